// Tests of the classification result: its setters, its result file (golden
// file, read back, damaged files), the test-result form with an embedded
// clustering result.
#include "kernel/results/zel_classification_result.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/data/zel_categorical_field.h"
#include "kernel/data/zel_numeric_field.h"
#include "tests/kernel/results/zel_results_test_support.h"

namespace zel_classification_result_test {

using zeltest::array;
using zeltest::MessageScope;
using zeltest::TempFile;
using zeltest::textsOf;
using zeltest::valuesOf;

// The array holds pointers to the caller's literals, and the cast only satisfies its element type,
// so nothing may write through or free them. Null and empty entries are passed on unchanged
// because several tests need them.
std::unique_ptr<ZELArray<char*>> labels(std::initializer_list<const char*> items) {
    auto* a = new ZELArray<char*>(nullptr, 2);
    for (const char* item : items) a->addAsLast(const_cast<char*>(item));
    return std::unique_ptr<ZELArray<char*>>(a);
}

// A null row and an empty row both give an empty vector. Tests that must tell them apart compare
// the pointer with null as well.
std::vector<long> rowOf(const ZELArray<long>* row) {
    std::vector<long> values;
    for (long i = 0; row != nullptr && i < row->size(); ++i) values.push_back(row->get(i));
    return values;
}

// ---- setters --------------------------------------------------------------------

TEST(ClassificationLabels, SetLabelsKeepsEachLabelOnceAndIsAllowedOnce) {
    MessageScope messages;
    ZELDClassificationResult result;
    // Null is accepted without a warning and does not use up the one permitted call, since the
    // next setLabels still succeeds.
    EXPECT_EQ(0, result.setLabels(nullptr));
    EXPECT_EQ(nullptr, result.labelIndex);

    auto given = labels({"a", "b", "a", "", nullptr});
    // Of the five entries the second "a", the empty text and the null are skipped, which gives
    // status 1. The two that remain are numbered without gaps, 0 and 1.
    EXPECT_EQ(1, result.setLabels(given.get()));
    EXPECT_EQ(2042, messages.number());
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), textsOf(result.classLabels));
    EXPECT_EQ(0, result.labelIndex->lookup("a"));
    EXPECT_EQ(1, result.labelIndex->lookup("b"));
    // Setting labels creates the list of predictions but no rows in it; a row appears when
    // predictions for its label arrive.
    ASSERT_NE(nullptr, result.predictions);
    EXPECT_EQ(0, result.predictions->size());

    messages.restart();
    auto clean = labels({"x", "y"});
    // This list has nothing to skip, so the refusal can only come from the labels already present,
    // and those stay as they were.
    EXPECT_EQ(-2, result.setLabels(clean.get()));
    EXPECT_EQ(2039, messages.number());
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), textsOf(result.classLabels));

    // Labels without skipped entries: no warning.
    messages.restart();
    ZELDClassificationResult second;
    EXPECT_EQ(0, second.setLabels(clean.get()));
    EXPECT_EQ(0, messages.number());
}

TEST(ClassificationLabels, AddLabelGivesTheNextIndexAndWarnsForBadLabels) {
    MessageScope messages;
    ZELDClassificationResult result;
    // An index of -1 marks labels that are not looked up afterwards. The repeated "yes" keeps
    // index 0 and uses up no number, so "maybe" gets 2 and not 3.
    struct Case { const char* label; short status; long index; } cases[] = {
        {nullptr, 1, -1},
        {"", 1, -1},
        {"yes", 0, 0},
        {"no", 0, 1},
        {"yes", 1, 0},
        {"maybe", 0, 2},
    };
    for (const Case& c : cases) {
        messages.restart();
        EXPECT_EQ(c.status, result.addLabel(c.label)) << (c.label ? c.label : "null");
        EXPECT_EQ(c.status == 1 ? 2042 : 0, messages.number());
        if (c.index >= 0) {
            EXPECT_EQ(c.index, result.labelIndex->lookup(c.label));
        }
    }
    EXPECT_EQ((std::vector<std::string>{"yes", "no", "maybe"}), textsOf(result.classLabels));
    // Labels added one by one cannot be set as a whole any more.
    auto more = labels({"later"});
    EXPECT_EQ(-2, result.setLabels(more.get()));
}

TEST(ClassificationPredictions, SetPredictionsChecksTheLabelAndKeepsACopy) {
    MessageScope messages;
    short status = 0;
    ZELDClassificationResult result(status, "model", "model.res");
    std::unique_ptr<ZELArray<long>> row(array<long>({4, 1}));
    // The label itself is checked before the presence of labels: null and "" give 2041 although
    // the result has no labels yet, and only a usable text such as "a" gets as far as 2046.
    struct Case { const char* label; long message; } before[] = {
        {"a", 2046},     // no labels yet
        {nullptr, 2041},
        {"", 2041},
    };
    for (const Case& c : before) {
        messages.restart();
        EXPECT_EQ(-2, result.setPredictions(c.label, row.get()));
        EXPECT_EQ(c.message, messages.number());
        EXPECT_EQ("model", messages.arg(1));
    }
    auto given = labels({"a", "b"});
    ASSERT_EQ(0, result.setLabels(given.get()));
    messages.restart();
    // Once labels exist, an unknown one is reported with 2040, and the label comes before the
    // result name in the arguments.
    EXPECT_EQ(-2, result.setPredictions("c", row.get()));
    EXPECT_EQ(2040, messages.number());
    EXPECT_EQ("c", messages.arg(1));
    EXPECT_EQ("model", messages.arg(2));

    EXPECT_EQ(0, result.setPredictions("b", row.get()));
    row->replaceAtPosition(0, 99);   // the result keeps its own copy
    EXPECT_EQ((std::vector<long>{4, 1}), rowOf(result.getPredictions("b")));
    // Null answers two different questions alike: "a" is a known label without a row, "c" is no
    // label at all.
    EXPECT_EQ(nullptr, result.getPredictions("a"));
    EXPECT_EQ(nullptr, result.getPredictions("c"));
    // A null row is a valid argument that removes the stored row, after which "b" looks as if it
    // had never been counted.
    EXPECT_EQ(0, result.setPredictions("b", nullptr));
    EXPECT_EQ(nullptr, result.getPredictions("b"));
}

TEST(ClassificationPredictions, UpdatePredictionCountsIntoTheActualLabelsRow) {
    MessageScope messages;
    short status = 0;
    ZELDClassificationResult result(status, "model", "model.res");
    EXPECT_EQ(-2, result.updatePrediction(0, 0));
    EXPECT_EQ(2046, messages.number());

    auto given = labels({"a", "b"});
    ASSERT_EQ(0, result.setLabels(given.get()));
    // Three records of label 1 predicted as label 0 give the row [3]. It reaches only to the
    // highest predicted index used so far, so it is not padded to [3, 0] for the two labels.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(0, result.updatePrediction(1, 0));
    EXPECT_EQ((std::vector<long>{3}), rowOf(result.getPredictions("b")));
    EXPECT_EQ(nullptr, result.getPredictions("a"));

    // With labels a and b the valid indexes are 0 and 1, so 2 is the first one refused. Negative
    // indexes are passed over with status 0 and no message, which index set to nullptr stands for
    // here.
    struct Case { long actual; long predicted; short status; const char* index; } cases[] = {
        {2, 0, -2, "2"},
        {0, 2, -2, "2"},
        {5, 7, -2, "5"},   // the actual index is checked first
        {-1, 0, 0, nullptr},
        {0, -1, 0, nullptr},
        {-3, -3, 0, nullptr},
    };
    for (const Case& c : cases) {
        messages.restart();
        EXPECT_EQ(c.status, result.updatePrediction(c.actual, c.predicted)) << c.actual << " " << c.predicted;
        if (c.index != nullptr) {
            EXPECT_EQ(2047, messages.number());
            EXPECT_EQ(c.index, messages.arg(1));
            EXPECT_EQ("model", messages.arg(2));
        } else {
            EXPECT_EQ(0, messages.number());
        }
    }
    // Nothing above was counted.
    EXPECT_EQ(nullptr, result.getPredictions("a"));
    EXPECT_EQ((std::vector<long>{3}), rowOf(result.getPredictions("b")));
    // A later predicted index extends the row with zeros.
    EXPECT_EQ(0, result.updatePrediction(1, 1));
    // Label 0 has no row yet, so its first count at predicted index 1 creates the row with a zero
    // in front: [0, 1].
    EXPECT_EQ(0, result.updatePrediction(0, 1));
    EXPECT_EQ((std::vector<long>{3, 1}), rowOf(result.getPredictions("b")));
    EXPECT_EQ((std::vector<long>{0, 1}), rowOf(result.getPredictions("a")));
}

TEST(ClassificationSensitivity, EmptyNamesAreRefusedAndTheListIsCopied) {
    MessageScope messages;
    ZELDClassificationResult result;
    auto names = labels({"age", "income"});
    std::unique_ptr<ZELArray<double>> values(array<double>({0.25, 0.75}));
    ASSERT_EQ(0, result.setSensitivity(names.get(), values.get()));
    // Changing the caller's array after the call must not reach the result, which is expected to
    // hold 0.25 still.
    values->replaceAtPosition(0, 9.0);
    EXPECT_EQ((std::vector<std::string>{"age", "income"}), textsOf(result.sensitivityFields));
    EXPECT_EQ((std::vector<double>{0.25, 0.75}), valuesOf(result.sensitivityValues));

    // The loop variable has to be a reference, because the list elements are unique pointers and
    // cannot be copied. The first bad list has a good name before the empty one, so a partly valid
    // list is refused as a whole.
    for (const auto& bad : {labels({"age", ""}), labels({nullptr})}) {
        messages.restart();
        EXPECT_EQ(-2, result.setSensitivity(bad.get(), values.get()));
        EXPECT_EQ(2065, messages.number());
        EXPECT_EQ(nullptr, result.sensitivityFields);   // the old list is dropped
        EXPECT_EQ(nullptr, result.sensitivityValues);
    }
    // Names without values are allowed; the value list is then null and the call still succeeds.
    EXPECT_EQ(0, result.setSensitivity(names.get(), nullptr));
    EXPECT_EQ(nullptr, result.sensitivityValues);
}

// ---- the result file ---------------------------------------------------------------

// A tree classification result "churn" over a categorical field "colour"
// and a continuous field "x", bound to a temporary file: labels a and b,
// row b = [3] (three records of b predicted as a), no class field, no
// sensitivity list.
struct Model {
    // Members are destroyed in reverse order of declaration, so the fields must stand before the
    // result, which only borrows them.
    std::vector<std::unique_ptr<ZELField>> owned;   // outlive the result
    TempFile file{".res"};
    std::unique_ptr<ZELDClassificationResult> result;

    Model() {
        owned.emplace_back(zeltest::categoricalField("colour", {"red", "blue"}, {2, 1}, 0, 3));
        owned.emplace_back(zeltest::continuousField("x", 2, 0, 10, {1, 6, 7}));
        short status = 1;
        result.reset(new ZELDClassificationResult(status, "churn", file.path.c_str()));
        EXPECT_EQ(0, status);
        ZELArray<ZELField*> discrete(nullptr, 2);
        discrete.addAsLast(owned[0].get());
        ZELArray<ZELNumericField*> continuous(nullptr, 2);
        continuous.addAsLast(static_cast<ZELNumericField*>(owned[1].get()));
        EXPECT_EQ(0, result->initialize(&continuous, &discrete, nullptr, nullptr));
        // The type is assigned directly, not through a setter, and the read-back test expects to
        // find it again in the file.
        result->resultType = ZEL_TREE_CLASSIFICATION_RESULT;
        auto given = labels({"a", "b"});
        // The labels have to be set before the counting below, since updatePrediction returns -2
        // while there are none.
        EXPECT_EQ(0, result->setLabels(given.get()));
        for (int i = 0; i < 3; ++i) EXPECT_EQ(0, result->updatePrediction(1, 0));
    }

    // Writes the same sections as save but into memory, so tests can inspect or damage the text
    // without touching the file.
    std::string text() const {
        std::ostringstream out;
        EXPECT_EQ(0, result->saveResultsV6(out));
        return out.str();
    }
};

// The lines of a text, split at CR LF.
std::vector<std::string> crlfLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    // Only the full pair ends a line; a lone line feed stays inside it. Stepping by 2 passes over
    // both characters.
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(text.substr(start, end - start));
    }
    // A last line without a line end is kept, while a text that ends in CR LF gives no extra empty
    // line: "a\r\nb" and "a\r\nb\r\n" both give a, b.
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

// Drops each '\r' wherever it stands, which turns CR LF into LF as long as the text has no other
// carriage returns.
std::string withoutCarriageReturns(const std::string& text) {
    std::string lineFeeds;
    for (char c : text) {
        if (c != '\r') lineFeeds += c;
    }
    return lineFeeds;
}

// The result is replaced even when reading fails, so callers judge by the returned status.
// "old.res" is only a name here; the text comes from the stream, and the name turns up in error
// messages.
short readText(std::unique_ptr<ZELDClassificationResult>& result, const std::string& text) {
    std::istringstream in(text);
    short status = 1;
    result.reset(new ZELDClassificationResult(status, in, "old.res"));
    return status;
}

// The classification sections of two results are the same.
void expectSameClassification(const ZELDClassificationResult& expected, const ZELDClassificationResult& actual) {
    EXPECT_STREQ(expected.classFieldName, actual.classFieldName);
    EXPECT_EQ(textsOf(expected.classLabels), textsOf(actual.classLabels));
    for (long i = 0; expected.classLabels != nullptr && i < expected.classLabels->size(); ++i) {
        const char* label = expected.classLabels->get(i);
        // The lookup index is compared with the position in the list, which shows that reading
        // rebuilt it in the order of the labels.
        EXPECT_EQ(i, actual.labelIndex->lookup(label)) << label;
        EXPECT_EQ(rowOf(expected.getPredictions(label)), rowOf(actual.getPredictions(label))) << label;
        // Needed beside the line above because rowOf gives an empty vector for a missing row and
        // for an empty one.
        EXPECT_EQ(expected.getPredictions(label) == nullptr, actual.getPredictions(label) == nullptr) << label;
    }
    EXPECT_EQ(textsOf(expected.sensitivityFields), textsOf(actual.sensitivityFields));
    EXPECT_EQ(valuesOf(expected.sensitivityValues), valuesOf(actual.sensitivityValues));
}

TEST(ClassificationFile, WrittenFileMatchesTheGoldenFileAndReadsBackEqual) {
    MessageScope messages;
    Model model;
    ASSERT_EQ(0, model.result->save(1));
    const std::string written = zeltest::readFile(model.file.path);
    EXPECT_EQ(zeltest::readFile(zeltest::dataFile("classification_v20.res")), written);
    const std::vector<std::string> lines = crlfLines(written);
    // Line by line: 0 for no class field, 2 labels, a, b, then one row per label. Row a is 0
    // because it has no counts; row b is "1 3 ", one count with the value 3 and a blank after it.
    // The last two zeros are the numbers of sensitivity fields and values.
    const std::vector<std::string> tail = {"0", "2", "a", "b", "0", "1 3 ", "0", "0"};
    ASSERT_GE(lines.size(), tail.size());
    EXPECT_EQ(tail, std::vector<std::string>(lines.end() - tail.size(), lines.end()));
    // Removing the carriage returns must shorten the text by one character for each line found.
    EXPECT_EQ(written.size(), withoutCarriageReturns(written).size() + lines.size());   // CR LF everywhere

    short status = 1;
    ZELDClassificationResult back(status, model.file.path.c_str());
    ASSERT_EQ(0, status) << messages.number();
    EXPECT_EQ(ZEL_TREE_CLASSIFICATION_RESULT, back.resultType);
    EXPECT_EQ(2.0, back.version);
    EXPECT_STREQ("churn", back.name);
    EXPECT_EQ(1, back.discreteFields->size());
    EXPECT_EQ(1, back.continuousFields->size());
    expectSameClassification(*model.result, back);
    // Saves over the file it was just read from, so equal bytes show that reading lost nothing
    // that writing needs.
    ASSERT_EQ(0, back.save(1));
    EXPECT_EQ(written, zeltest::readFile(model.file.path));

    // Text after the result's sections is kept and written back.
    zeltest::writeFile(model.file.path, written + "notes\r\n");
    ZELDClassificationResult withRest(status, model.file.path.c_str());
    ASSERT_EQ(0, status);
    EXPECT_STREQ("notes\r\n", withRest.resultRest);
    ASSERT_EQ(0, withRest.save(1));
    EXPECT_EQ(written + "notes\r\n", zeltest::readFile(model.file.path));

    // The same file with LF line ends reads the same and is written back
    // with CR LF.
    zeltest::writeFile(model.file.path, withoutCarriageReturns(written));
    ZELDClassificationResult fromLineFeeds(status, model.file.path.c_str());
    ASSERT_EQ(0, status);
    expectSameClassification(*model.result, fromLineFeeds);
    ASSERT_EQ(0, fromLineFeeds.save(1));
    EXPECT_EQ(written, zeltest::readFile(model.file.path));
}

TEST(ClassificationFile, ClassFieldAndSensitivityListReadBack) {
    MessageScope messages;
    Model model;
    // The blanks are written as they are, giving "1   cls  " after the flag and its separating
    // blank, and go only on reading. That is why the expected name is set to "cls" before the
    // comparison.
    model.result->setClassFieldName("  cls  ");
    auto names = labels({"colour", "x"});
    // One third has no finite decimal form. The 16 digits expected below are enough to read back
    // the identical double, which the exact comparison of the values demands.
    std::unique_ptr<ZELArray<double>> values(array<double>({1.0 / 3.0, -2.5}));
    ASSERT_EQ(0, model.result->setSensitivity(names.get(), values.get()));
    std::unique_ptr<ZELArray<long>> row(array<long>({0, 7}));
    ASSERT_EQ(0, model.result->setPredictions("a", row.get()));
    const std::string text = model.text();
    // One search across all sections also fixes their order: class field, labels, rows,
    // sensitivity fields, values. Row a = [0, 7] appears as "2 0 7 ", its length first.
    EXPECT_NE(std::string::npos, text.find("\r\n1   cls  \r\n2\r\na\r\nb\r\n2 0 7 \r\n1 3 \r\n2\r\ncolour\r\nx\r\n"
                                           "2\r\n0.3333333333333333\r\n-2.5\r\n"));

    std::unique_ptr<ZELDClassificationResult> back;
    ASSERT_EQ(0, readText(back, text));
    EXPECT_STREQ("cls", back->classFieldName);   // surrounding blanks go
    model.result->setClassFieldName("cls");
    expectSameClassification(*model.result, *back);

    // A file without a final line end still reads whole.
    ASSERT_EQ(0, readText(back, text.substr(0, text.size() - 2)));
    expectSameClassification(*model.result, *back);
}

TEST(ClassificationFile, TextsWithLineBreaksAreRefusedBeforeAnythingIsWritten) {
    MessageScope messages;
    Model model;
    ASSERT_EQ(0, model.result->save(1));
    const std::string before = zeltest::readFile(model.file.path);
    // Case 1 writes straight into the list, since setLabels would refuse a second call.
    // replaceAtPosition hands back the old text, which must be freed here, while the new one now
    // belongs to the result.
    auto breakIn = [](ZELDClassificationResult& r, int which) {
        switch (which) {
            case 0: r.setClassFieldName("class\nfield"); break;
            case 1: delete[] r.classLabels->replaceAtPosition(1, zelNewStr("b\r\nc")); break;
            default: {
                auto names = labels({"ok", "two\nlines"});
                r.setSensitivity(names.get(), nullptr);
            }
        }
    };
    for (int which = 0; which < 3; ++which) {
        Model broken;
        breakIn(*broken.result, which);
        messages.restart();
        std::ostringstream out;
        EXPECT_EQ(-2, broken.result->saveResultsV6(out)) << which;
        EXPECT_EQ(2213, messages.number()) << which;
        // An empty stream shows that the texts are checked before the first section goes out, not
        // when their own section is reached.
        EXPECT_EQ("", out.str()) << which;
        // Points the broken result at the intact file of the first model, so a save that opened or
        // cleared the file before checking would change its contents.
        ASSERT_EQ(0, broken.result->updateResultFile(model.file.path.c_str()));
        EXPECT_EQ(-2, broken.result->save(1)) << which;
        EXPECT_EQ(before, zeltest::readFile(model.file.path)) << which;
    }
    // Built without a name and without a file path, so save has nowhere to write.
    ZELDClassificationResult unnamed;
    EXPECT_EQ(-2, unnamed.save(0));
    EXPECT_EQ(2024, messages.number());
}

TEST(ClassificationFile, SaveOnAStreamLeavesItOpenAtTheEnd) {
    MessageScope messages;
    Model model;
    std::fstream f;
    // The test never opens f; save opens it on the result's file. The position after the call is
    // the end of the written text, so the next output follows it directly.
    ASSERT_EQ(0, model.result->save(f));
    ASSERT_TRUE(f.is_open());
    f << "rest\r\n";
    f.close();
    const std::string text = zeltest::readFile(model.file.path);
    EXPECT_EQ(model.text() + "rest\r\n", text);
}

// A file cut after each section, a word for a number, counts out of range
// and a label given twice: -2 with 2038, nothing passed off as data.
TEST(ClassificationFile, DamagedFilesAreRefused) {
    Model model;
    model.result->setClassFieldName("cls");
    auto names = labels({"colour"});
    std::unique_ptr<ZELArray<double>> values(array<double>({0.5}));
    ASSERT_EQ(0, model.result->setSensitivity(names.get(), values.get()));
    const std::string text = model.text();
    // Adding 2 skips the line end in front, so classAt is the position of the flag "1". Searches
    // start there because short pieces such as "2\r\n" may also occur in the statistics sections
    // before it.
    const size_t classAt = text.find("\r\n1 cls\r\n") + 2;
    // Keeps everything up to and including the first match, so the name of a case tells which part
    // was still complete.
    auto cut = [&](const std::string& after) {
        size_t at = text.find(after, classAt);
        EXPECT_NE(std::string::npos, at) << after;
        return text.substr(0, at + after.size());
    };
    // Works on a copy and changes only the first match, which leaves the rest of the file valid
    // and makes the one change the cause of the refusal.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string damaged = text;
        size_t at = damaged.find(from, classAt);
        EXPECT_NE(std::string::npos, at) << from;
        return damaged.replace(at, from.size(), to);
    };
    // The number in brackets is the section where reading stopped: 1 class field, 2 labels, 3
    // rows, 4 sensitivity fields, 5 values. A cut directly after one section is reported for the
    // next, so a file ending after the labels gives (3).
    struct Case { const char* name; std::string text; std::string argument; } cases[] = {
        {"cut after the statistics sections", text.substr(0, classAt), "(1)"},
        {"cut after the class field", cut("1 cls\r\n"), "(2)"},
        {"cut after the label count", cut("1 cls\r\n2\r\n"), "(2)"},
        {"cut in the labels", cut("2\r\na\r\n"), "(2)"},
        {"cut after the labels", cut("a\r\nb\r\n"), "(3)"},
        {"cut in the rows", cut("b\r\n0\r\n"), "(3)"},
        {"cut in a row", cut("b\r\n0\r\n1 "), "(3)"},
        {"cut after the rows", cut("1 3 \r\n"), "(4)"},
        {"cut in the sensitivity fields", cut("1 3 \r\n1\r\n"), "(4)"},
        {"cut after the sensitivity fields", cut("colour\r\n"), "(5)"},
        {"cut before the last value", cut("colour\r\n1\r\n"), "(5)"},
        {"a class flag out of range", replaced("1 cls", "2 cls"), "(1)"},
        {"a word for the label count", replaced("cls\r\n2\r\n", "cls\r\ntwo\r\n"), "(2)"},
        {"a negative label count", replaced("cls\r\n2\r\n", "cls\r\n-2\r\n"), "(2)"},
        {"a huge label count", replaced("cls\r\n2\r\n", "cls\r\n999999999999\r\n"), "(2)"},
        {"a huge row", replaced("1 3 ", "99999999 3 "), "(3)"},
        {"a negative row length", replaced("1 3 ", "-1 3 "), "(3)"},
        {"a huge sensitivity count", replaced("1 3 \r\n1\r\n", "1 3 \r\n999999999\r\n"), "(4)"},
        {"a huge value count", replaced("colour\r\n1\r\n", "colour\r\n999999999\r\n"), "(5)"},
        {"a word for a value", replaced("colour\r\n1\r\n0.5", "colour\r\n1\r\nhalf"), "(5)"},
        {"a label given twice", replaced("a\r\nb\r\n", "a\r\na\r\n"), "a  (2)"},
    };
    for (const Case& c : cases) {
        // Each damage is tried with both kinds of line end, and the same message is expected for
        // both.
        for (const std::string& form : {c.text, withoutCarriageReturns(c.text)}) {
            MessageScope messages;
            std::unique_ptr<ZELDClassificationResult> back;
            EXPECT_EQ(-2, readText(back, form)) << c.name;
            EXPECT_EQ(2038, messages.number()) << c.name;
            // A bare section such as "(3)" is 3 characters long and is expected behind the file
            // name, as "old.res  (3)". The repeated label has the longer argument "a  (2)", where
            // the label takes the place of the file name.
            const std::string expected = c.argument.size() > 3 ? c.argument : "old.res  " + c.argument;
            EXPECT_EQ(expected, messages.arg(1)) << c.name;
        }
    }
    MessageScope messages;
    std::unique_ptr<ZELDClassificationResult> back;
    // The unchanged text must read without error; otherwise the refusals in this test would prove
    // nothing about the damage.
    ASSERT_EQ(0, readText(back, text));
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"RESULTS 2.0", "RESULTS 6.1"},
                                   {"ZEL-CLASSIFICATION-RESULTS", "ZEL-CLUSTERING-RESULTS"}}) {
        // These searches start at the beginning of the text because the version and the kind of
        // result stand in the header. Both changes give 2001, unlike the 2038 for damaged
        // sections.
        std::string damaged = text;
        damaged.replace(damaged.find(from), from.size(), to);
        messages.restart();
        EXPECT_EQ(-2, readText(back, damaged)) << to;
        EXPECT_EQ(2001, messages.number()) << to;
    }
}

// ---- the test-result form -------------------------------------------------------------

// An old clustering result of version 1.0 (no common header): one partition
// and the fields "len" (continuous), "kind" (categorical), "num" (discrete
// numeric).
const std::string kClusteringV10 =
    "ZEL-CLUSTERING-RESULTS 1.0\r\nold clusters\r\n2 3\r\n0.5\r\n0\r\n-1\r\npart one\r\n8 5 \r\n"
    "len\r\n1\r\n3 0 30 1 25 60 1400 2 3 3\r\n2 20 30 500 1 2 1\r\n"
    "kind\r\n0\r\n2 values\r\nA\r\nB\r\n0\r\n5 3\r\n3 2\r\n"
    "num\r\n2\r\n2 1.5 2.5\r\n1 description\r\none and a half\r\n4 4\r\n2 3\r\n"
    "2.5\r\n";

const std::string kTestFormHead = "ZEL-CLASSIFCATION-TEST-RESULTS 1.0\r\n  old model \r\n";
// Two labels, "yes" and "no " with its blank; row "2 5 1 " for yes and 0 for no; then one
// sensitivity field and one value. The flag for an embedded result is left to the tests to append.
const std::string kTestFormBody = "2\r\nyes\r\nno \r\n2 5 1 \r\n0\r\n1\r\nage\r\n1\r\n0.5\r\n";

TEST(ClassificationTestForm, IsReadWithAndWithoutClassFieldThroughTheFileConstructor) {
    // A class field has its own line starting with -1 between the name and the label count.
    // Without one the count 2 follows the name directly, so the sign of that number tells the two
    // forms apart.
    struct Case { const char* name; std::string text; const char* classField; } cases[] = {
        {"no class field", kTestFormHead + kTestFormBody + "0\r\n", nullptr},
        {"class field", kTestFormHead + "-1  target  \r\n" + kTestFormBody + "0\r\n", "target"},
        {"LF line ends", withoutCarriageReturns(kTestFormHead + "-1 target\r\n" + kTestFormBody + "0"), "target"},
    };
    TempFile file(".res");
    for (const Case& c : cases) {
        MessageScope messages;
        zeltest::writeFile(file.path, c.text);
        short status = 1;
        ZELDClassificationResult back(status, file.path.c_str());
        ASSERT_EQ(0, status) << c.name << " " << messages.number() << " " << messages.arg(1);
        EXPECT_EQ(ZEL_NO_RESULT_TYPE, back.resultType) << c.name;
        EXPECT_EQ(1.0, back.version) << c.name;
        EXPECT_STREQ("old model", back.name) << c.name;
        EXPECT_STREQ(c.classField, back.classFieldName) << c.name;
        // Labels keep their trailing blank, unlike the name and the class field, so later lookups
        // must use "no " as well.
        EXPECT_EQ((std::vector<std::string>{"yes", "no "}), textsOf(back.classLabels)) << c.name;
        EXPECT_EQ((std::vector<long>{5, 1}), rowOf(back.getPredictions("yes"))) << c.name;
        // A row of length 0 in the file becomes a missing row, not an empty one.
        EXPECT_EQ(nullptr, back.getPredictions("no ")) << c.name;
        EXPECT_EQ((std::vector<std::string>{"age"}), textsOf(back.sensitivityFields)) << c.name;
        EXPECT_EQ((std::vector<double>{0.5}), valuesOf(back.sensitivityValues)) << c.name;
        EXPECT_EQ(nullptr, back.discreteFields) << c.name;
    }
    // Cut before the embedded-result flag, or another version.
    for (const std::string& text : {kTestFormHead + kTestFormBody, std::string(
                                    "ZEL-CLASSIFCATION-TEST-RESULTS 1.1\r\nx\r\n0\r\n0\r\n0\r\n0\r\n")}) {
        // The first text lacks only the flag at its end. The second has all its lines but gives
        // version 1.1, so it is the version that must be refused.
        MessageScope messages;
        zeltest::writeFile(file.path, text);
        short status = 1;
        ZELDClassificationResult back(status, file.path.c_str());
        EXPECT_EQ(-2, status);
        EXPECT_NE(0, messages.number());
    }
}

TEST(ClassificationTestForm, TakesOverTheFieldsOfTheEmbeddedClusteringResult) {
    MessageScope messages;
    TempFile file(".res");
    zeltest::writeFile(file.path, kTestFormHead + kTestFormBody + "1\r\n" + kClusteringV10 + "after\r\n");
    short status = 1;
    auto back = std::make_unique<ZELDClassificationResult>(status, file.path.c_str());
    ASSERT_EQ(0, status) << messages.number() << " " << messages.arg(1);
    // The name stays that of the classification result; "old clusters" from the embedded result
    // does not replace it.
    EXPECT_STREQ("old model", back->name);
    EXPECT_EQ(1, back->initialized);
    ASSERT_NE(nullptr, back->ownedFields);
    // Nobody outside holds the fields read from the file, so the result owns all three. They are
    // also sorted by kind: "kind" and "num" go to the discrete list, "len" to the continuous one.
    EXPECT_EQ(3, back->ownedFields->size());
    ASSERT_EQ(2, back->discreteFields->size());
    ASSERT_EQ(1, back->continuousFields->size());
    // The rest begins after the last line of the embedded result, not after the flag that
    // announces it.
    EXPECT_STREQ("after\r\n", back->resultRest);

    // The fields live on with the classification result: they answer with
    // their statistics and hand them to input fields (the sanitizers see any
    // use after free).
    const ZELField* kind = back->findFieldByName("kind");
    ASSERT_NE(nullptr, kind);
    // The frequencies line of "kind" is "5 3", and 5 + 3 = 8.
    EXPECT_EQ(8, kind->getDiscrStatistics()->totalFrequency);   // version 1.0: the total of the frequencies line
    EXPECT_DOUBLE_EQ(1, back->continuousFields->get(0)->contStatistics->minimumValue);
    // The new field shares only its name with the one in the file, so the total of 8 found after
    // the check must have come from the result.
    std::unique_ptr<ZELCategoricalField> input(new ZELCategoricalField("kind", 10, ZEL_CATEGORICAL));
    ZELArray<ZELField*> fields(nullptr, 2);
    fields.addAsLast(input.get());
    EXPECT_EQ(0, back->checkFieldsForStatistic(&fields));
    EXPECT_EQ(8, input->getDiscrStatistics()->totalFrequency);
    // Destroys the result while the input field and the statistics it was given are still alive;
    // the input is destroyed later, at the end of the test.
    back.reset();   // frees each field once

    // A damaged embedded result ends the read with its status.
    zeltest::writeFile(file.path, kTestFormHead + kTestFormBody + "1\r\n" +
                                      kClusteringV10.substr(0, kClusteringV10.size() - 5));
    // The 5 characters cut off are "2.5\r\n", the whole last line, so only the final value of the
    // embedded result is missing. status was 0 before this call, so the -2 comes from it.
    ZELDClassificationResult damaged(status, file.path.c_str());
    EXPECT_EQ(-2, status);
    EXPECT_EQ(2038, messages.number());
}

}  // namespace zel_classification_result_test
