/*
 * Writes data samples to result files in a scratch directory, loads them back and compares bytes,
 * records, title and chart lines, matrices and message numbers. Writing runs from the constructor
 * through optional title and chart calls to initialize, one putRecord per record and close, and
 * each step reports failure through its status. Loading goes through Loaded, which owns the
 * samples it gets, and records() then replays one sample's data input. Failure tests remove the
 * temporary record file before close or edit the text of a good file, so each case has a single
 * cause.
 */
#include "kernel/params/zel_data_sample.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "kernel/data/zel_categorical_field.h"
#include "kernel/data/zel_numeric_field.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/params/zel_output_cursor.h"
#include "tests/kernel/data/zel_data_test_util.h"
#include "tests/kernel/foundation/zel_test_scratch.h"

namespace zel_data_sample_test {

// A numeric field of width 4 and a categorical one of width 3.
struct SampleFields {
    // The damage cases search for literal text such as "recllen 9" in a file written with these
    // two fields, so a change of name or width here has to be checked against those texts and the
    // golden file.
    ZELNumericField x{"x", 4, ZEL_CONTINUOUS};
    ZELCategoricalField c{"c", 3, ZEL_CATEGORICAL};
    // Holds the addresses of x and c, so it is declared after them and goes before them. A moved
    // SampleFields would have a list that still points into the old object; create it where it is
    // used.
    std::unique_ptr<ZELArray<ZELField*>> list{makeArray<ZELField*>({&x, &c})};
    // The number is assigned directly, so its validity has to be set by hand. The text goes
    // through setValue, and an empty text comes back from the file as missing.
    void set(double v, const char* t) {
        x.value = v;
        x.validity = 1;
        c.setValue(t);
    }
};

// Writes a sample of the given records to file; the status of close.
short writeSample(const std::string& file, const char* name,
                  const std::vector<std::pair<double, const char*>>& records) {
    // Declared before the sample so that the fields outlive it: putRecord takes the current values
    // from them each time.
    SampleFields f;
    short status = 0;
    ZELDDataSample sample(status, name, file.c_str());
    if (status != 0) return status;
    status = sample.initialize(f.list.get());
    if (status != 0) return status;
    for (const auto& [v, t] : records) {
        f.set(v, t);
        // The value -9 is this helper's own, so a refused record can be told apart from the -2 of
        // a failed constructor, initialize or close.
        if (!sample.putRecord()) return -9;
    }
    return sample.close();
}

// Loads on construction and deletes the loaded samples on destruction. Assert on status and size
// before calling get(), since a failed load leaves the array empty.
struct Loaded {
    ZELArray<ZELDDataSample*> samples{nullptr, 2};
    short status = 0;
    explicit Loaded(const std::string& file) { status = ZELDDataSample::loadDataSamples(file.c_str(), samples); }
    ~Loaded() {
        for (long i = 0; i < samples.size(); ++i) delete samples.get(i);
    }
};

// Reads one sample's records into plain pairs. Missing values become -1 and "<missing>", so test
// data must not use these as real values. A sample without input, or one that cannot be opened,
// gives an empty list, the same as one without records; the callers therefore compare with lists
// that are not empty.
std::vector<std::pair<double, std::string>> records(ZELDDataSample* sample) {
    std::vector<std::pair<double, std::string>> out;
    ZELDataInput* in = sample->dataInput;
    if (!in || in->open() != 0) return out;
    ZELNumericField* x = nullptr;
    ZELCategoricalField* c = nullptr;
    // The two field pointers are fetched once. Each getNextRecord changes what they point to, so
    // the loop copies the values out before it reads on.
    in->getNumericField("x", x);
    in->getDiscreteNonNumericField("c", c);
    while (in->getNextRecord()) {
        out.push_back({x->validity ? x->value : -1, c->validity ? c->value : "<missing>"});
    }
    in->close();
    return out;
}

TEST(DataSample, FirstSampleOnAnEmptyFileMatchesTheGoldenFile) {
    ScratchDir dir;
    std::string file = dir.file("result");
    ASSERT_EQ(0, writeSample(file, "first", {{1.5, "ab"}, {-2, "c"}}));
    std::string written = readFile(file);
    std::string golden = readFile(std::string(ZEL_TEST_DATA_DIR) + "/params/data_sample_first.txt");
    EXPECT_EQ(golden, written);
    // On a difference the bytes are kept for comparison with the golden file. Binary mode keeps
    // the \r\n line ends as they were written.
    if (golden != written) std::ofstream("/tmp/zel_data_sample_first.txt", std::ios::binary) << written;
}

TEST(DataSample, TwoSamplesComeBackInOrderEachWithItsOwnRecords) {
    ScratchDir dir;
    std::string file = dir.file("result");
    ASSERT_EQ(0, writeSample(file, "first", {{1.5, "ab"}, {-2, "c"}}));
    // The file exists by now, so this sample is appended. The counts differ, two records against
    // three, so records read from the wrong sample would show.
    ASSERT_EQ(0, writeSample(file, "second", {{7, "x"}, {8, ""}, {9, "zzz"}}));
    Loaded loaded(file);
    ASSERT_EQ(0, loaded.status);
    ASSERT_EQ(2, loaded.samples.size());
    EXPECT_STREQ("first", loaded.samples.get(0)->sampleName);
    EXPECT_STREQ("second", loaded.samples.get(1)->sampleName);
    using R = std::vector<std::pair<double, std::string>>;
    EXPECT_EQ((R{{1.5, "ab"}, {-2, "c"}}), records(loaded.samples.get(0)));
    EXPECT_EQ((R{{7, "x"}, {8, "<missing>"}, {9, "zzz"}}), records(loaded.samples.get(1)));
}

TEST(DataSample, AppendedToAResultFileOfAnotherTypeKeepsItsFirstLine) {
    ScratchDir dir;
    std::string file = dir.file("result");
    // The 200 blanks leave room on the offsets line. The new offset is filled in there without
    // changing the length of the header, which the position checked below relies on.
    std::string header = "ZEL-RESULT-TYPE       4\r\n"
                         "ZEL-DATA-SAMPLE-OFFSET-BASE 0                              \r\n"
                         "ZEL-DATA-SAMPLE-OFFSETS 0" + std::string(200, ' ') + "\r\n"
                         "tree result text\r\n";
    dir.write("result", header);
    ASSERT_EQ(0, writeSample(file, "s", {{1, "a"}}));
    std::string written = readFile(file);
    EXPECT_EQ("ZEL-RESULT-TYPE       4\r\n", written.substr(0, 25));
    EXPECT_EQ("tree result text\r\nZEL-DATA-SAMPLE-RESULT 2.0\r\n", written.substr(header.size() - 18, 46));
    Loaded loaded(file);
    ASSERT_EQ(0, loaded.status);
    ASSERT_EQ(1, loaded.samples.size());
    EXPECT_EQ(1u, records(loaded.samples.get(0)).size());
}

TEST(DataSample, FailedCloseLeavesTheFileAsItWas) {
    ScratchDir dir;
    // No room for another offset: 2181 before anything is written.
    std::string full = "ZEL-RESULT-TYPE       27\r\nZEL-DATA-SAMPLE-OFFSETS 3 0\r\nrest\r\n";
    dir.write("full", full);
    MessageLog log;
    EXPECT_EQ(-2, writeSample(dir.file("full"), "s", {{1, "a"}}));
    EXPECT_EQ(std::vector<long>{2181}, log.takeNumbers());
    EXPECT_EQ(full, readFile(dir.file("full")));

    // The records cannot be copied after the section lines were appended.
    for (bool existing : {true, false}) {
        // Both outcomes of a failed close are covered: an existing file gets its earlier bytes
        // back, and a file that the close itself created is gone again.
        std::string file = dir.file(existing ? "kept" : "created");
        if (existing) {
            ASSERT_EQ(0, writeSample(file, "first", {{1, "a"}}));
        }
        std::string before = existing ? readFile(file) : "";
        SampleFields f;
        short status = 0;
        ZELDDataSample sample(status, "s", file.c_str());
        ASSERT_EQ(0, sample.initialize(f.list.get()));
        f.set(2, "b");
        ASSERT_EQ(1, sample.putRecord());
        // The name has to be asked for before close. Removing this file leaves the sample with a
        // record it has counted but can no longer copy.
        std::string temp = sample.outputCursor->getFirstDataFileName();
        // Empties the log, so that the comparison after close sees the messages of close alone.
        log.takeNumbers();
        ASSERT_TRUE(std::filesystem::remove(temp));
        EXPECT_EQ(-2, sample.close());
        EXPECT_EQ(std::vector<long>{2000}, log.takeNumbers());
        EXPECT_EQ(existing, std::filesystem::exists(file));
        if (existing) {
            EXPECT_EQ(before, readFile(file));
        }
    }
}

TEST(DataSample, RecordsNeedInitializeAndTitlesAndChartsAreReplaced) {
    ScratchDir dir;
    MessageLog log;
    short status = 0;
    ZELDDataSample sample(status, "s", dir.file("r").c_str());
    ASSERT_EQ(0, status);
    // Without initialize there is no place for a record, so putRecord returns 0 and close fails.
    // The two calls together leave one message.
    EXPECT_EQ(0, sample.putRecord());
    EXPECT_EQ(-2, sample.close());
    EXPECT_EQ(std::vector<long>{2180}, log.takeNumbers());
    // The constructor reports an empty file name through status, which the first sample had left
    // at 0.
    ZELDDataSample nameless(status, "s", "");
    EXPECT_EQ(-2, status);
    EXPECT_EQ(std::vector<long>{2024}, log.takeNumbers());

    std::unique_ptr<ZELArray<const char*>> lines(makeArray<const char*>({"data.txt", "3"}));
    sample.setTitle(2088, lines.get());
    // The mode is a message number and the lines fill the gaps of its text: "data.txt" and "3" go
    // in, in this order.
    EXPECT_STREQ("The data file data.txt has fewer lines than the file offset 3.", sample.getTitle());
    ZELArray<const char*> none(nullptr, 2);
    // An empty list removes the title lines set before; it does not leave them in place.
    sample.setTitle(2088, &none);
    EXPECT_EQ(nullptr, sample.titleLines);
    sample.setChartingInfo(ZEL_CHART_GAIN, lines.get());
    // Both variables start with values other than the expected ones, so the getter has to set
    // them. The last check works the same way: texts is not null until the charting info is
    // cleared.
    ZEL_ChartingType type = ZEL_CHART_NONE;
    ZELArray<char*>* texts = nullptr;
    sample.getChartingInfo(type, texts);
    EXPECT_EQ(ZEL_CHART_GAIN, type);
    ASSERT_NE(nullptr, texts);
    EXPECT_STREQ("3", texts->get(1));
    sample.setChartingInfo(ZEL_CHART_NONE, nullptr);
    sample.getChartingInfo(type, texts);
    EXPECT_EQ(nullptr, texts);
}

TEST(DataSample, TitleAndChartLinesRoundTrip) {
    ScratchDir dir;
    std::string file = dir.file("r");
    SampleFields f;
    {
        // This block ends the sample and its line arrays before the load, so what is compared
        // below can come only from the file.
        short status = 0;
        ZELDDataSample sample(status, "charted", file.c_str());
        // The blanks around the second line check that title lines are stored without trimming.
        std::unique_ptr<ZELArray<const char*>> title(makeArray<const char*>({"t one", "  t two  "}));
        std::unique_ptr<ZELArray<const char*>> axes(makeArray<const char*>({"x axis"}));
        sample.setTitle(2088, title.get());
        sample.setChartingInfo(static_cast<ZEL_ChartingType>(3), axes.get());
        ASSERT_EQ(0, sample.initialize(f.list.get()));
        f.set(4, "q");
        ASSERT_EQ(1, sample.putRecord());
        ASSERT_EQ(0, sample.close());
    }
    Loaded loaded(file);
    ASSERT_EQ(0, loaded.status);
    ASSERT_EQ(1, loaded.samples.size());
    ZELDDataSample* s = loaded.samples.get(0);
    EXPECT_EQ(2088, s->titleMode);
    ASSERT_NE(nullptr, s->titleLines);
    EXPECT_STREQ("  t two  ", s->titleLines->get(1));
    EXPECT_EQ(3, s->chartingType);
    EXPECT_STREQ("x axis", s->chartingTexts->get(0));
}

TEST(DataSample, LoadedSampleBecomesMatrices) {
    ScratchDir dir;
    std::string file = dir.file("r");
    ASSERT_EQ(0, writeSample(file, "m", {{1.5, "ab"}, {-2, ""}, {3, "c"}}));
    // A second sample follows in the same file, so the matrices must stop at three rows, the end
    // of the first one's own records.
    ASSERT_EQ(0, writeSample(file, "after", {{9, "z"}}));
    Loaded loaded(file);
    ASSERT_EQ(0, loaded.status);
    ZELMatrix0<char*>* texts = nullptr;
    ZELMatrix0<double>* numbers = nullptr;
    ASSERT_EQ(0, loaded.samples.get(0)->getTableAsMatrix(texts, numbers));
    std::unique_ptr<ZELMatrix0<char*>> t(texts);
    std::unique_ptr<ZELMatrix0<double>> n(numbers);
    ASSERT_TRUE(t && n);
    EXPECT_EQ(3, t->getNbRows());
    EXPECT_EQ(3, n->getNbRows());
    // Numbers and texts go to separate matrices, each counting its columns from 0: x is column 0
    // of one and c is column 0 of the other. Row 1 is the record {-2, ""}, whose missing text is a
    // null pointer.
    EXPECT_EQ(-2, n->getValue(1, 0));
    EXPECT_STREQ("ab", t->getValue(0, 0));
    EXPECT_EQ(nullptr, t->getValue(1, 0));
    EXPECT_STREQ("c", t->getValue(2, 0));
    // The matrix does not free its texts, so each is deleted here while t still exists. Deleting
    // the null entry of row 1 does nothing.
    for (long r = 0; r < 3; ++r) delete[] t->getValue(r, 0);

    MessageLog log;
    ZELDDataSample unloaded;
    EXPECT_EQ(-2, unloaded.getTableAsMatrix(texts, numbers));
    EXPECT_EQ(std::vector<long>{2123}, log.takeNumbers());
}

TEST(DataSample, DamagedFilesEndTheLoadWithAMessage) {
    ScratchDir dir;
    std::string good = dir.file("good");
    ASSERT_EQ(0, writeSample(good, "first", {{1.5, "ab"}, {-2, "c"}}));
    std::string content = readFile(good);
    // Damages a fresh copy of the good content at the first match, so cases do not add up. If the
    // text is not found the test fails here, since the case would otherwise load an undamaged
    // file.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string s = content;
        size_t at = s.find(from);
        EXPECT_NE(std::string::npos, at) << from;
        if (at != std::string::npos) s.replace(at, from.size(), to);
        return s;
    };
    // Counts, lengths and offsets that the file cannot hold give 2038. An offset that stays inside
    // the file but names another line, 4 for 3, gives 2001.
    struct Case {
        const char* what;
        std::string text;
        std::vector<long> messages;
    } cases[] = {
        {"cut inside the section", content.substr(0, content.find("0\r\n0\r\ndatatype")), {2038}},
        {"huge title count", replaced("first\r\n0\r\n0\r\n", "first\r\n0\r\n99999999999\r\n"), {2038}},
        {"negative charting count", replaced("0\r\n0\r\ndatatype", "0\r\n-4\r\ndatatype"), {2038}},
        {"count that is no number", replaced("first\r\n0\r\n0\r\n", "first\r\n0\r\nmany\r\n"), {2038}},
        {"offset beyond the file", replaced("OFFSETS 3 0", "OFFSETS 9999999 0"), {2038}},
        {"offset far beyond the file", replaced("OFFSETS 3 0", "OFFSETS 9223372036854775807 0"), {2038}},
        {"offset at another line", replaced("OFFSETS 3 0", "OFFSETS 4 0"), {2001}},
        {"huge record count", replaced("max-nb-records 2", "max-nb-records 2000000000"), {2038}},
        {"huge record length", replaced("recllen 9", "recllen 900000000"), {2038}},
        {"huge file offset", replaced("file-offset 20", "file-offset 2000000000"), {2038}},
    };
    for (const Case& c : cases) {
        MessageLog log;
        dir.write("bad", c.text);
        Loaded loaded(dir.file("bad"));
        EXPECT_EQ(-2, loaded.status) << c.what;
        // A failed load must leave no sample in the array.
        EXPECT_EQ(0, loaded.samples.size()) << c.what;
        std::vector<long> numbers = log.takeNumbers();
        // The assertion has to stop the test here, because front() on an empty vector is
        // undefined. Just the first message is compared; others may follow it.
        ASSERT_FALSE(numbers.empty()) << c.what;
        EXPECT_EQ(c.messages, std::vector<long>{numbers.front()}) << c.what;
    }
}

// The records' temporary files go when the sample is closed, initialized
// again or destroyed, never only at process exit.
TEST(DataSample, TemporaryRecordFilesAreRemoved) {
    ScratchDir dir;
    ScratchDir tmp;
    // Sends temporary files to a directory of their own, so that entries() counts those of this
    // test and nothing else.
    EnvGuard redirect("TMPDIR", tmp.path().c_str());
    // Way 0 closes the sample, way 1 initializes it again, and way 2 leaves the cleanup to the
    // destructor.
    for (int way = 0; way < 3; ++way) {
        SampleFields f;
        short status = 0;
        {
            ZELDDataSample sample(status, "s", dir.file("r" + std::to_string(way)).c_str());
            ASSERT_EQ(0, sample.initialize(f.list.get()));
            f.set(1, "a");
            ASSERT_EQ(1, sample.putRecord());
            EXPECT_EQ(1u, tmp.entries().size());
            if (way == 0) {
                ASSERT_EQ(0, sample.close());
                EXPECT_TRUE(tmp.entries().empty());
                EXPECT_EQ(0, sample.putRecord());
            } else if (way == 1) {
                ASSERT_EQ(0, sample.initialize(f.list.get()));
                // Still one file: the second initialize has removed the first file and made a new
                // one.
                EXPECT_EQ(1u, tmp.entries().size());
            }
        }
        EXPECT_TRUE(tmp.entries().empty()) << way;
    }
    // Just way 0 called close, so r0 is the file that can be loaded.
    Loaded back(dir.file("r0"));
    ASSERT_EQ(0, back.status);
    EXPECT_EQ(1, back.samples.size());
}

}  // namespace zel_data_sample_test
