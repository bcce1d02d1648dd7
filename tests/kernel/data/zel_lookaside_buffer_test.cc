// tests/kernel/data/zel_lookaside_buffer_test.cc
#include "kernel/data/zel_lookaside_buffer.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/foundation/zel_file.h"
#include "kernel/params/zel_mining_parameters.h"
#include "tests/kernel/data/zel_data_test_util.h"
#include "tests/kernel/data/zel_memory_input.h"

namespace zel_lookaside_buffer_test {

// Buffer files go to a scratch directory of the test.
class LookasideTest : public ::testing::Test {
protected:
    // The parameter holds a bare pointer into dir.path's own buffer, so dir must outlive its use
    // and path must not be reassigned while a test runs.
    void SetUp() override { ZELMiningParameters::pcvWorkingDirectory = dir.path.data(); }
    // The parameter is static and outlives the fixture. Clearing it here, before dir is destroyed,
    // keeps the next test from seeing a dangling pointer.
    void TearDown() override { ZELMiningParameters::pcvWorkingDirectory = nullptr; }

    // One record per pass as "n0|n1|c0" texts (missing: "?").
    static std::vector<std::string> pass(ZELDataInput& in, MemoryInput& fields) {
        // Records are advanced through in but read from fields, because the buffer delivers its
        // values into the lower input's field objects. The input is left at its end, so a caller
        // must rewind before the next pass. It needs at least two numeric fields and one
        // categorical field.
        std::vector<std::string> got;
        while (in.getNextRecord()) {
            std::string r;
            for (size_t i = 0; i < 2; ++i) {
                ZELNumericField* f = fields.num(i);
                // Validity decides, not the value, since a missing number still leaves some number
                // in the field. The cast drops decimals, so 10.0 becomes "10".
                r += f->validity ? std::to_string(static_cast<int>(f->value)) : "?";
                r += "|";
            }
            const char* t = nullptr;
            r += fields.cat(0)->getStringValue(t) && t ? t : "?";
            got.push_back(r);
        }
        return got;
    }

    // Row 2 lacks its second number and row 3 its text, so both kinds of missing value go through
    // the file. The text "a" comes back in row 4 after another category.
    static void fill(MemoryInput& in) {
        in.add({1, 10}, {"a"});
        in.add({2, NAN}, {"b"});
        in.add({3, 30}, {nullptr});
        in.add({4, 40}, {"a"});
    }

    // Members are destroyed in reverse order: the directory goes first, while messaging is still
    // running.
    MessageLog log;
    SpillDir dir;
};

// Buffers the lower input's numeric fields, and its categorical ones when
// asked; returns the status of the definition.
short bufferFields(ZELLookasideBuffer& lab, MemoryInput& lower, bool categorical) {
    // Both lists are freed on return while the buffer stays in use, so the buffer may depend on
    // the fields but not on the arrays. The fields themselves belong to lower.
    std::unique_ptr<ZELArray<ZELNumericField*>> num(lower.numericList());
    std::unique_ptr<ZELArray<ZELCategoricalField*>> cat(lower.categoricalList());
    return lab.setInputBufferFields(num.get(), categorical ? cat.get() : nullptr);
}

const std::vector<std::string> kFilled = {"1|10|a", "2|?|b", "3|30|?", "4|40|a"};

TEST(InputFilter, ForwardsToTheLowerInputAndSharesItsFields) {
    MemoryInput lower({"x"}, {"c"});
    lower.addSequence(3);
    auto* filter = new ZELInputFilter(&lower);
    EXPECT_EQ(ZELDataInput::ZEL_FILTER_INPUT, filter->getInputType());
    EXPECT_EQ(&lower, filter->getLowerLevelInput());
    ZELArray<ZELField*>* fields = filter->getFields();
    ASSERT_EQ(2, fields->size());
    EXPECT_EQ(lower.num(0), fields->get(0));
    EXPECT_EQ(lower.cat(0), fields->get(1));
    // The caller owns the returned list, but not the fields in it.
    delete fields;

    EXPECT_EQ(0, filter->open());
    EXPECT_EQ(3, filter->getInputSize());
    ASSERT_EQ(1, filter->getNextRecord());
    EXPECT_EQ(1.0, lower.num(0)->value);
    // One record read and one skipped put the lower position at 1 + 1 = 2, which the filter passes
    // on as its record number.
    EXPECT_EQ(1, filter->skipRecord(1));
    EXPECT_EQ(2, filter->getRecordNumber());
    EXPECT_EQ(0, filter->rewind());
    filter->close();
    EXPECT_EQ(ZEL_STATE_CLOSED, filter->getState());
    EXPECT_EQ(1, lower.opens);
    EXPECT_EQ(1, lower.skips);
    EXPECT_EQ(1, lower.rewinds);
    EXPECT_EQ(1, lower.closes);
    delete filter;   // does not own the lower input
    EXPECT_EQ(3, lower.getInputSize());
}

TEST_F(LookasideTest, LaterPassesReadTheFileWithoutTouchingTheLowerInput) {
    MemoryInput lower({"x", "y"}, {"c"});
    fill(lower);
    ZELLookasideBuffer lab(&lower);
    ASSERT_EQ(0, bufferFields(lab, lower, true));
    ASSERT_EQ(0, lab.open());
    EXPECT_EQ(kFilled, pass(lab, lower));
    EXPECT_EQ(ZEL_STATE_END_OF_DATA, lab.getState());
    ASSERT_EQ(0, lab.rewind());
    // The count is taken after the rewind, so reads that belong to the first pass or to its
    // completion are not held against the later passes.
    int reads = lower.reads;
    for (int p = 2; p <= 3; ++p) {
        EXPECT_EQ(ZEL_STATE_OPEN, lab.getState()) << p;
        EXPECT_EQ(kFilled, pass(lab, lower)) << p;
        // The failed read at the end does not count as a record, so the number stays at 4.
        EXPECT_EQ(4, lab.getRecordNumber());
        EXPECT_EQ(ZEL_STATE_END_OF_DATA, lab.getState()) << p;
        ASSERT_EQ(0, lab.rewind());
    }
    EXPECT_EQ(reads, lower.reads);
    EXPECT_EQ(1, lower.rewinds);   // only at the end of the first pass
    EXPECT_EQ(4, lab.getInputSize());
    // Numeric and categorical fields share one file.
    EXPECT_EQ(1u, dir.files("LB").size());
    lab.close();
    EXPECT_TRUE(dir.files().empty());
    EXPECT_EQ(1, lower.closes);
}

TEST_F(LookasideTest, SkipsInTheFirstAndInLaterPasses) {
    MemoryInput lower({"x", "y"}, {"c"});
    fill(lower);
    ZELLookasideBuffer lab(&lower);
    ASSERT_EQ(0, bufferFields(lab, lower, true));
    ASSERT_EQ(0, lab.open());
    for (int p = 1; p <= 2; ++p) {
        EXPECT_EQ(1, lab.skipRecord(2)) << p;
        // The second round shows that skipped records reach the file too: if the first pass had
        // stored just records 3 and 4, skipping two here would leave nothing to read.
        EXPECT_EQ((std::vector<std::string>{"3|30|?", "4|40|a"}), pass(lab, lower)) << p;
        ASSERT_EQ(0, lab.rewind());
    }
    // The third pass has 4 records. Skipping 3 succeeds with one left, and the next skip of 5 runs
    // past the end and returns 0.
    EXPECT_EQ(1, lab.skipRecord(3));
    EXPECT_EQ(0, lab.skipRecord(5));   // shortened at the end
    EXPECT_EQ(0, lab.getNextRecord());
    EXPECT_EQ(ZEL_STATE_END_OF_DATA, lab.getState());
}

TEST_F(LookasideTest, MissingNumericValueReadsBackByAllValuesValid) {
    // MemoryInput delivers a missing number as value 0.0 with validity 0. On reading back,
    // allValuesValid chooses the value put in its place: the marker for 0, zero for 1. Validity
    // stays 0 in both cases.
    struct Case { int allValuesValid; double value; } cases[] = {
        {0, ZELLookasideBuffer::cvMissingMarker},
        {1, 0.0},
    };
    for (const auto& c : cases) {
        MemoryInput lower({"x", "y"}, {"c"});
        fill(lower);
        ZELLookasideBuffer lab(&lower);
        ASSERT_EQ(0, bufferFields(lab, lower, false));
        ASSERT_EQ(0, lab.open());
        // The first pass has to finish before the rewind, so that the reads below come from the
        // file.
        while (lab.getNextRecord()) {}
        ASSERT_EQ(0, lab.rewind());
        // The flag is changed after the file was written, so it can act only on reading back.
        lower.num(1)->allValuesValid = c.allValuesValid;
        ASSERT_EQ(1, lab.getNextRecord());
        ASSERT_EQ(1, lab.getNextRecord());
        EXPECT_EQ(0, lower.num(1)->validity) << c.allValuesValid;
        EXPECT_EQ(c.value, lower.num(1)->value) << c.allValuesValid;
        // The third record holds 30, which shows that the missing state of the second does not
        // stick to the field.
        ASSERT_EQ(1, lab.getNextRecord());
        EXPECT_EQ(1, lower.num(1)->validity);
        EXPECT_EQ(30.0, lower.num(1)->value);
    }
}

// The first pass finds no record in the lower input and the next two find none in the file. Each
// rewind still succeeds, and an empty input is not worth a message.
TEST_F(LookasideTest, EmptyInputEndsEveryPass) {
    MemoryInput lower({"x"}, {});
    ZELLookasideBuffer lab(&lower);
    ASSERT_EQ(0, bufferFields(lab, lower, false));
    ASSERT_EQ(0, lab.open());
    EXPECT_EQ(0, lab.getNextRecord());
    ASSERT_EQ(0, lab.rewind());
    EXPECT_EQ(0, lab.getNextRecord());
    EXPECT_EQ(ZEL_STATE_END_OF_DATA, lab.getState());
    ASSERT_EQ(0, lab.rewind());
    EXPECT_EQ(0, lab.getNextRecord());
    EXPECT_EQ(ZEL_STATE_END_OF_DATA, lab.getState());
    EXPECT_TRUE(log.takeNumbers().empty());
}

TEST_F(LookasideTest, AnnouncedSizeGivesWayToTheRecordsOfTheFirstPass) {
    // The lower input has 12 rows whatever it announces. Announcing 10 is too few and gives a
    // warning, 14 is too many and gives an information. The value -1 reaches the buffer unchanged,
    // because MemoryInput treats only -2 as a request for its row count.
    struct Case { long announced; long message; const char* tag; const char* text; } cases[] = {
        {10, 2353, "(W)", "12"},
        {14, 2354, "(I)", "14"},
        {-1, 2336, "(I)", nullptr},   // unknown: no comparison at rewind
    };
    for (const auto& c : cases) {
        MemoryInput lower({"x"}, {});
        lower.addSequence(12);
        lower.announced = c.announced;
        ZELLookasideBuffer lab(&lower);
        bufferFields(lab, lower, false);
        ASSERT_EQ(0, lab.open());
        long n = 0;
        while (lab.getNextRecord()) ++n;
        EXPECT_EQ(12, n);
        ASSERT_EQ(0, lab.rewind());
        // This takes what was reported from the definition of the fields up to the rewind. Only
        // the last message is compared, so earlier ones do not matter.
        std::vector<MessageLog::Entry> messages = log.take();
        ASSERT_FALSE(messages.empty()) << c.announced;
        EXPECT_EQ(c.message, messages.back().number) << c.announced;
        EXPECT_EQ(c.tag, messages.back().tag);
        if (c.text) {
            EXPECT_NE(std::string::npos, messages.back().text.find("12")) << messages.back().text;
            // For 14 the text must name both the counted and the announced size. For 10 this
            // repeats the check for "12".
            EXPECT_NE(std::string::npos, messages.back().text.find(c.text));
        }
        for (int p = 2; p <= 3; ++p) {
            n = 0;
            while (lab.getNextRecord()) ++n;
            EXPECT_EQ(12, n) << c.announced << " pass " << p;
            EXPECT_EQ(ZEL_STATE_END_OF_DATA, lab.getState());
            ASSERT_EQ(0, lab.rewind());
        }
        // The counted 12 has replaced the announced size.
        EXPECT_EQ(12, lab.getInputSize());
    }
}

TEST_F(LookasideTest, LeavingTheFirstPassEarlyKeepsTheWholeInput) {
    MemoryInput lower({"x"}, {});
    lower.addSequence(5);
    ZELLookasideBuffer lab(&lower);
    ASSERT_EQ(0, bufferFields(lab, lower, false));
    ASSERT_EQ(0, lab.open());
    ASSERT_EQ(1, lab.getNextRecord());
    ASSERT_EQ(1, lab.getNextRecord());
    // Only 2 of 5 records have been read when the pass is given up. The next pass must still
    // deliver 1 to 5, so an early rewind may not cut the input down to what was seen.
    ASSERT_EQ(0, lab.rewind());
    std::vector<double> values;
    while (lab.getNextRecord()) values.push_back(lower.num(0)->value);
    EXPECT_EQ((std::vector<double>{1, 2, 3, 4, 5}), values);
}

// The updatable buffer keeps a value per record that a later pass rewrites.
TEST_F(LookasideTest, UpdatableBufferIsRewrittenAndReadBack) {
    MemoryInput lower({"x"}, {"c"});
    lower.addSequence(4);
    // These two fields do not belong to the lower input; the test sets them itself. They are
    // declared before lab, so they outlive the buffer that refers to them.
    ZELNumericField assigned("assigned", 12, ZEL_CONTINUOUS);
    ZELCategoricalField label("label", 10, ZEL_CATEGORICAL);
    ZELArray<ZELNumericField*> upNum(nullptr, 1);
    upNum.addAsLast(&assigned);
    ZELArray<ZELCategoricalField*> upCat(nullptr, 1);
    upCat.addAsLast(&label);
    const char* labels[] = {"p", "q"};

    ZELLookasideBuffer lab(&lower);
    ASSERT_EQ(0, bufferFields(lab, lower, false));
    ASSERT_EQ(0, lab.setUpdatableBufferFields(&upNum, &upCat));
    ASSERT_EQ(0, lab.open());
    while (lab.getNextRecord()) {
        assigned.value = lower.num(0)->value * 10;
        label.setValue(labels[0]);
        // Each record read is followed by one write of the fields' current values, here 10, 20, 30
        // and 40. A missed write would make the rewind fail with 2352.
        ASSERT_EQ(0, lab.writeRecordToUpdatableBuffer());
    }
    ASSERT_EQ(0, lab.rewind());
    // Reading now fills the lower field and the updatable fields together. For record 1 that gives
    // 1 and 10, and the write then replaces 10 by 11.
    while (lab.getNextRecord()) {
        EXPECT_EQ(lower.num(0)->value * 10, assigned.value);
        EXPECT_STREQ("p", label.getStringValue());
        assigned.value += 1;
        label.setValue(labels[1]);
        ASSERT_EQ(0, lab.writeRecordToUpdatableBuffer());
    }
    ASSERT_EQ(0, lab.rewind());
    // The third pass expects the rewritten values 11 and 21. It stops after two records so that
    // the updatable buffer is closed in the middle of a pass.
    for (int i = 1; i <= 2; ++i) {
        ASSERT_EQ(1, lab.getNextRecord());
        EXPECT_EQ(lower.num(0)->value * 10 + 1, assigned.value);
        EXPECT_STREQ("q", label.getStringValue());
    }
    // The input buffer and the updatable buffer each have a file of their own.
    EXPECT_EQ(2u, dir.files("LB").size());
    // Discarding the updatable buffer mid-pass leaves the input buffer's place.
    EXPECT_EQ(0, lab.closeUpdatableBuffer());
    EXPECT_EQ(1u, dir.files("LB").size());
    std::vector<double> rest;
    while (lab.getNextRecord()) rest.push_back(lower.num(0)->value);
    EXPECT_EQ((std::vector<double>{3, 4}), rest);
    EXPECT_EQ(4, lab.getRecordNumber());
    EXPECT_TRUE(log.takeNumbers().empty());
}

// Both ways of getting the updatable file out of step end in 2352.
TEST_F(LookasideTest, UpdatableBufferOutOfStepIsAnError) {
    // With false, 4 records are read but the second is not written, which leaves 3 updatable
    // records for 4 input records. With true, both records read are written, but the rewind comes
    // 2 records before the end of the input.
    for (bool leaveEarly : {false, true}) {
        MemoryInput lower({"x"}, {});
        lower.addSequence(4);
        ZELNumericField assigned("assigned", 12, ZEL_CONTINUOUS);
        ZELArray<ZELNumericField*> upNum(nullptr, 1);
        upNum.addAsLast(&assigned);
        ZELLookasideBuffer lab(&lower);
        ASSERT_EQ(0, bufferFields(lab, lower, false));
        ASSERT_EQ(0, lab.setUpdatableBufferFields(&upNum, nullptr));
        ASSERT_EQ(0, lab.open());
        for (int i = 0; i < (leaveEarly ? 2 : 4); ++i) {
            ASSERT_EQ(1, lab.getNextRecord());
            if (leaveEarly || i != 1) lab.writeRecordToUpdatableBuffer();
        }
        // The mismatch is expected to surface at the rewind, so the status of the single writes is
        // not checked above.
        EXPECT_EQ(-2, lab.rewind()) << leaveEarly;
        EXPECT_EQ(ZEL_STATE_ERROR, lab.getState());
        EXPECT_EQ(std::vector<long>{2352}, log.takeNumbers());
    }
}

TEST_F(LookasideTest, FieldsSetTwiceIsAnError) {
    MemoryInput lower({"x"}, {});
    ZELLookasideBuffer lab(&lower);
    std::unique_ptr<ZELArray<ZELNumericField*>> num(lower.numericList());
    ASSERT_EQ(0, lab.setInputBufferFields(num.get(), nullptr));
    EXPECT_EQ(-2, lab.setInputBufferFields(num.get(), nullptr));
    // The rejected call before this one does not block the definition of the updatable buffer.
    // Each buffer accepts its fields once and reports a second attempt under its own number.
    ASSERT_EQ(0, lab.setUpdatableBufferFields(num.get(), nullptr));
    EXPECT_EQ(-2, lab.setUpdatableBufferFields(num.get(), nullptr));
    EXPECT_EQ((std::vector<long>{2333, 2334}), log.takeNumbers());
    EXPECT_EQ(ZEL_STATE_ERROR, lab.getState());
}

TEST_F(LookasideTest, UnwritableWorkingDirectoryFailsWith2338) {
    // This subdirectory is never created, so no file can be opened in it. The string is declared
    // before lab and therefore outlives the buffer.
    std::string missing = dir.path + "/missing";
    ZELMiningParameters::pcvWorkingDirectory = missing.data();
    MemoryInput lower({"x"}, {});
    ZELLookasideBuffer lab(&lower);
    // The failure already shows when the fields are defined, before any open.
    EXPECT_EQ(-2, bufferFields(lab, lower, false));
    EXPECT_EQ(std::vector<long>{2338}, log.takeNumbers());
    EXPECT_EQ(ZEL_STATE_ERROR, lab.getState());
}

TEST_F(LookasideTest, WithoutWorkingDirectoryFilesGoToTheTemporaryDirectory) {
    const char* old = std::getenv("TMPDIR");
    // The value is copied because setenv may invalidate the pointer that getenv returned.
    std::string saved = old ? old : "";
    // The log and the scratch directory were set up before the test body, so this change affects
    // only what the buffer looks up. The checks up to the restoring line do not return early, so
    // the old value is put back even if one fails.
    setenv("TMPDIR", dir.path.c_str(), 1);
    ZELMiningParameters::pcvWorkingDirectory = nullptr;
    {
        MemoryInput lower({"x"}, {});
        lower.addSequence(2);
        // This buffer is neither opened nor closed, so its file must appear with the definition
        // and vanish through the destructor.
        ZELLookasideBuffer lab(&lower);
        EXPECT_EQ(0, bufferFields(lab, lower, false));
        EXPECT_EQ(std::vector<long>{2345}, log.takeNumbers());
        EXPECT_EQ(1u, dir.files("LB").size());
    }
    EXPECT_TRUE(dir.files().empty());   // removed at destruction
    if (old) setenv("TMPDIR", saved.c_str(), 1); else unsetenv("TMPDIR");
}

TEST_F(LookasideTest, FilesAreRemovedOnATerminatingSignal) {
    int fds[2];
    ASSERT_EQ(0, pipe(fds));
    // The signal has to end a whole process, so the buffer lives in a child, and the parent
    // inspects the directory afterwards.
    pid_t child = fork();
    ASSERT_NE(-1, child);
    if (child == 0) {
        close(fds[0]);
        MemoryInput lower({"x"}, {});
        lower.addSequence(3);
        // The buffer is never deleted, so its destructor cannot be what removes the files.
        auto* lab = new ZELLookasideBuffer(&lower);
        std::unique_ptr<ZELArray<ZELNumericField*>> num(lower.numericList());
        lab->setInputBufferFields(num.get(), nullptr);
        lab->setUpdatableBufferFields(num.get(), nullptr);
        lab->open();
        lab->getNextRecord();
        char files = static_cast<char>(dir.files("LB").size());
        if (write(fds[1], &files, 1) != 1) _exit(3);
        raise(SIGTERM);
        // Reached only if the signal did not end the child; the parent then sees a normal exit and
        // fails. Unlike exit or a return, _exit runs no destructors, so the child's copy of the
        // fixture cannot remove the directory itself.
        _exit(2);
    }
    // The parent gives up its write end first. Otherwise the read below would block forever if the
    // child died before writing.
    close(fds[1]);
    char files = 0;
    ASSERT_EQ(1, read(fds[0], &files, 1));
    close(fds[0]);
    EXPECT_EQ(2, files);   // both files existed when the signal came
    int status = 0;
    // Waiting comes before the directory check, because the removal happens while the child is
    // ending.
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFSIGNALED(status));
    // Cleaning up must not swallow the signal: the child still has to die of SIGTERM.
    EXPECT_EQ(SIGTERM, WTERMSIG(status));
    EXPECT_TRUE(dir.files().empty());
}

}  // namespace zel_lookaside_buffer_test
