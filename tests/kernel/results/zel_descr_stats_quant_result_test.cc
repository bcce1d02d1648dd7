// Tests of the quantile statistics result, its quantile results, its
// partitions and its result file.
#include "kernel/results/zel_descr_stats_quant_result.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <memory>
#include <string>
#include <vector>

#include "kernel/data/zel_categorical_field.h"
#include "kernel/data/zel_continuous_statistics.h"
#include "kernel/data/zel_discrete_statistics.h"
#include "kernel/data/zel_numeric_field.h"
#include "kernel/foundation/zel_text_lines.h"
#include "kernel/results/zel_partition.h"
#include "tests/kernel/results/zel_results_test_support.h"

namespace zel_descr_stats_quant_result_test {

using zeltest::MessageScope;
using zeltest::TempFile;

// A quantile result over a categorical field "kind" and the continuous
// fields "x" (values 1, 6, 7) and "y", bound to a file name.
struct Fixture {
    // Owns the objects that the raw pointers below refer to. Members are destroyed in reverse
    // order of declaration, so the result goes first, while the fields whose statistics it reads
    // still exist.
    std::vector<std::unique_ptr<ZELField>> fields;
    ZELCategoricalField* kind;
    ZELNumericField* x;
    ZELNumericField* y;
    TempFile file{".res"};
    std::unique_ptr<ZELDDescrStatsQuantResult> result;

    Fixture() {
        kind = zeltest::categoricalField("kind", {"a", "b"}, {2, 1}, 0, 3);
        x = zeltest::continuousField("x", 2, 0, 10, {1, 6, 7});
        // The limits -2, 0 and 5 enclose two buckets, a count that the partition test relies on.
        y = zeltest::continuousField("y", 0, 0, 0, {-1.5, 2.5, 4}, {-2, 0, 5});
        fields.emplace_back(kind);
        fields.emplace_back(x);
        fields.emplace_back(y);
        // Starts at 1 so that a 0 afterwards shows that the constructor really set it. The other
        // tests do the same.
        short status = 1;
        result.reset(new ZELDDescrStatsQuantResult(status, "stats", file.path.c_str()));
        EXPECT_EQ(0, status);
        ZELArray<ZELField*> discrete(nullptr, 2);
        // The arrays are locals that hold plain pointers; the fields themselves stay with the
        // vector above.
        discrete.addAsLast(kind);
        ZELArray<ZELNumericField*> continuous(nullptr, 2);
        continuous.addAsLast(x);
        continuous.addAsLast(y);
        EXPECT_EQ(0, result->initialize(&continuous, &discrete, nullptr, nullptr));
    }

    // Sets the fields' current record.
    void record(const char* kindValue, double xValue, double yValue) {
        // updateStatsWithCreate takes no values, so a record reaches the result only through the
        // fields. Call this before an update, or the previous record is counted once more.
        kind->setValue(kindValue);
        x->value = xValue;
        y->value = yValue;
    }
};

// The returned pointer keeps ownership. Tests hand only get() to the constructors, and one list
// may serve several quantile results.
std::unique_ptr<ZELArray<double>> list(std::initializer_list<double> values) {
    return std::unique_ptr<ZELArray<double>>(zeltest::array<double>(values, 0.0));
}

// The rows with a fault build a quantile result that breaks one rule and name the message expected
// for it; message 0 marks a row that must be accepted. Field x has values 1 to 7, which gives the
// bounds: 0.5 is refused as below 1 and 8 as above 7.
TEST(QuantileResult, ParametersAreCheckedInOrder) {
    MessageScope messages;
    struct Case {
        const char* field;
        // Limits must rise strictly, so {0, 0} is refused, while quantile values may repeat, so
        // {3.5, 7, 7} passes. Both lists need the same length.
        std::vector<double> limits, values, lows, highs;
        // True passes a null limits array instead of an empty one. Null counts as length 0, so a
        // single value then gives the arguments "0" and "1".
        bool noLimits;
        long message;
        // Null means the argument is not checked. Limits appear in messages without their
        // fraction, so 2.7 followed by 2.5 reports "2" and "2", whereas quantile values keep
        // theirs, as in "3.5".
        const char* arg2;
        const char* arg3;
    } cases[] = {
        {"x", {25, 50, 75}, {3.5, 7, 7}, {1}, {7}, false, 0, nullptr, nullptr},
        {"x", {25, 50, 75}, {7, 3.5, 7}, {}, {}, false, 2155, "7", "3.5"},
        {"x", {-1.5}, {}, {}, {}, false, 2152, "-1", nullptr},
        {"x", {2.7, 2.5}, {}, {}, {}, false, 2153, "2", "2"},
        {"x", {0, 0}, {}, {}, {}, false, 2153, "0", "0"},
        {"x", {25, 50}, {3}, {}, {}, false, 2154, "2", "1"},
        {"x", {}, {3}, {}, {}, true, 2154, "0", "1"},
        {"x", {50}, {0.5}, {}, {}, false, 2156, "0.5", "1"},
        {"x", {50}, {8}, {}, {}, false, 2157, "8", "7"},
        {"x", {}, {}, {0}, {}, false, 2158, "0", "1"},
        {"x", {}, {}, {}, {9}, false, 2159, "9", "7"},
        // A field outside the result's continuous fields: no range checks.
        {"other", {50}, {1000}, {-5}, {5000}, false, 0, nullptr, nullptr},
        {"kind", {50}, {1000}, {}, {}, false, 0, nullptr, nullptr},
        {"", {50}, {}, {}, {}, false, 2151, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        messages.restart();
        // Each row needs a new result: a field accepts only one quantile result, and the refused
        // rows also check that no list was created.
        Fixture f;
        auto toArray = [](const std::vector<double>& v) {
            auto* a = new ZELArray<double>(0.0, 2);
            for (double d : v) a->addAsLast(d);
            return std::unique_ptr<ZELArray<double>>(a);
        };
        auto limits = toArray(c.limits), values = toArray(c.values), lows = toArray(c.lows),
             highs = toArray(c.highs);
        short status = 1;
        auto* q = new ZELDQuantileResult(status, f.result.get(), c.field,
                                         c.noLimits ? nullptr : limits.get(),
                                         c.values.empty() ? nullptr : values.get(), lows.get(),
                                         highs.get());
        if (c.message == 0) {
            EXPECT_EQ(0, status) << c.field;
            // Success registers the object with the result, which owns it from here on.
            EXPECT_EQ(q, f.result->getQuantileResult(c.field));
            EXPECT_EQ(f.result.get(), q->result);
            continue;   // the result frees it
        }
        EXPECT_EQ(-2, status) << c.message;
        EXPECT_EQ(c.message, messages.number());
        if (c.arg2 != nullptr) {
            EXPECT_EQ(c.arg2, messages.arg(2)) << c.message;
        }
        if (c.arg3 != nullptr) {
            EXPECT_EQ(c.arg3, messages.arg(3)) << c.message;
        }
        // A refused object has no link to the result and is in no list, so the caller still owns
        // it and must delete it.
        EXPECT_EQ(nullptr, q->result);
        EXPECT_EQ(nullptr, f.result->quantileResults);
        delete q;
    }
}

TEST(QuantileResult, NoResultIncompleteStatisticsOrASecondResultForAFieldIsRefused) {
    MessageScope messages;
    auto limits = list({50});
    short status = 1;
    // Objects that are expected to be refused sit in a unique_ptr because no result takes them
    // over.
    std::unique_ptr<ZELDQuantileResult> orphan(
        new ZELDQuantileResult(status, nullptr, "x", limits.get(), nullptr, nullptr, nullptr));
    EXPECT_EQ(2150, messages.number());

    Fixture f;
    // The pointer is dropped on purpose: after success the result frees the object.
    new ZELDQuantileResult(status, f.result.get(), "x", limits.get(), nullptr, nullptr, nullptr);
    ASSERT_EQ(0, status);
    std::unique_ptr<ZELDQuantileResult> second(
        new ZELDQuantileResult(status, f.result.get(), "x", limits.get(), nullptr, nullptr, nullptr));
    EXPECT_EQ(-2, status);
    EXPECT_EQ(2160, messages.number());
    EXPECT_EQ("x", messages.arg(2));
    EXPECT_EQ(1, f.result->quantileResults->size());

    // Field x is made incomplete although the new quantile result is for y. The refusal shows that
    // the check covers the statistics of the whole result, not just those of the named field.
    f.x->contStatistics->basicStatistics = 0;
    std::unique_ptr<ZELDQuantileResult> incomplete(
        new ZELDQuantileResult(status, f.result.get(), "y", limits.get(), nullptr, nullptr, nullptr));
    EXPECT_EQ(2026, messages.number());
    f.x->contStatistics->basicStatistics = 1;
}

// Apart from the list checks, this passes if both scopes end without a crash or a double free.
TEST(QuantileResult, DestructionWorksInBothOrders) {
    MessageScope messages;
    auto limits = list({50});
    short status = 1;
    {
        Fixture f;
        auto* q = new ZELDQuantileResult(status, f.result.get(), "x", limits.get(), nullptr,
                                         nullptr, nullptr);
        new ZELDQuantileResult(status, f.result.get(), "y", limits.get(), nullptr, nullptr, nullptr);
        delete q;   // leaves the list first
        // The destructor took x out of the list, so y moved from position 1 to position 0.
        ASSERT_EQ(1, f.result->quantileResults->size());
        EXPECT_STREQ("y", f.result->quantileResults->get(0)->fieldName);
    }
    {
        Fixture f;   // the result frees both quantile results
        new ZELDQuantileResult(status, f.result.get(), "x", limits.get(), nullptr, nullptr, nullptr);
        new ZELDQuantileResult(status, f.result.get(), "y", limits.get(), nullptr, nullptr, nullptr);
        f.result->setBivarStatsField("x");
    }
}

TEST(QuantileResult, UpdateStatsWithCreateMakesTheNextPartitionOnly) {
    MessageScope messages;
    Fixture f;
    f.record("a", 3, 1);
    ASSERT_EQ(0, f.result->updateStatsWithCreate("first", 0));
    ASSERT_EQ(1, f.result->partitions->size());
    EXPECT_NE(nullptr, dynamic_cast<ZELDPartition*>(f.result->partitions->get(0)));
    EXPECT_STREQ("first", f.result->partitions->get(0)->name);
    EXPECT_EQ(1, f.result->partitions->get(0)->getFrequency());
    // Position 0 is x, because the fixture adds x before y to the continuous fields.
    EXPECT_EQ(1, f.result->partitions->get(0)->continuousStatistics->get(0)->getFrequency(1L));

    // With one partition present, the valid indexes are 0, which updates it, and 1, which creates
    // the next. Index 2 would leave a gap, so nothing is created.
    EXPECT_EQ(-2, f.result->updateStatsWithCreate("third", 2));
    EXPECT_EQ(2162, messages.number());
    EXPECT_EQ("third", messages.arg(2));
    EXPECT_EQ("1", messages.arg(3));
    EXPECT_EQ("2", messages.arg(4));
    EXPECT_EQ(1, f.result->partitions->size());

    f.record("b", 8, 2);
    // Index 0 exists, so the record is counted there and the name has no effect. The frequency
    // becomes 1 + 1 = 2, which also shows that the refused call counted nothing.
    EXPECT_EQ(0, f.result->updateStatsWithCreate("ignored name", 0));
    // The same record is counted a second time, now in a new partition, since index 1 equals the
    // present number of partitions.
    EXPECT_EQ(0, f.result->updateStatsWithCreate("second", 1));
    EXPECT_EQ(2, f.result->partitions->get(0)->getFrequency());
    EXPECT_STREQ("second", f.result->partitions->get(1)->name);
}

TEST(QuantileResult, BivariateFieldMustBeAFieldOfTheResult) {
    MessageScope messages;
    Fixture f;
    EXPECT_EQ(0, f.result->setBivarStatsField("kind"));
    // Passes the result its own string. A setter that freed the old name before copying the new
    // one would read freed memory here.
    EXPECT_EQ(0, f.result->setBivarStatsField(f.result->bivarStatsField));
    EXPECT_STREQ("kind", f.result->bivarStatsField);
    // Names are compared with case, and a refused name leaves the earlier one in place.
    EXPECT_EQ(-2, f.result->setBivarStatsField("KIND"));
    EXPECT_EQ(2161, messages.number());
    EXPECT_STREQ("kind", f.result->bivarStatsField);
}

// A result with two partitions, three quantile results (one with an empty
// array, one with a lowest value only) and a bivariate field, saved.
void buildAndSave(Fixture& f) {
    // The three records repeat the fixture's field values: x is 1, 6, 7, y is -1.5, 2.5, 4, and
    // kind is a twice and b once.
    f.record("a", 1, -1.5);
    // A failing ASSERT returns from this helper only, which is why it must return void; the
    // calling test carries on.
    ASSERT_EQ(0, f.result->updateStatsWithCreate("north", 0));
    f.record("b", 6, 2.5);
    ASSERT_EQ(0, f.result->updateStatsWithCreate("south", 1));
    f.record("a", 7, 4);
    // Index 1 exists by now, so this record joins "south", which ends with two records against one
    // in "north".
    ASSERT_EQ(0, f.result->updateStatsWithCreate("south", 1));
    // Stands between the last record and the steps that follow, since both quantile results and
    // save refuse incomplete statistics.
    f.result->completeStatistics();
    auto limits = list({25, 50, 75});
    auto values = list({3.5, 7, 7});
    auto empty = list({});
    auto lows = list({1});
    auto highs = list({7});
    short status = 1;
    new ZELDQuantileResult(status, f.result.get(), "x", limits.get(), values.get(), empty.get(),
                           highs.get());
    ASSERT_EQ(0, status);
    // The lowest value 1 is valid for y because it is not below that field's minimum of -1.5.
    new ZELDQuantileResult(status, f.result.get(), "y", nullptr, nullptr, lows.get(), nullptr);
    ASSERT_EQ(0, status);
    ASSERT_EQ(0, f.result->setBivarStatsField("y"));
    f.result->setMiningSettings("split kind");
    ASSERT_EQ(0, f.result->save());
}

std::vector<std::string> fileLines(const std::string& path) {
    // Binary mode leaves the line ends to zelReadLine, which returns the lines without them.
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; zelReadLine(in, line);) lines.push_back(line);
    return lines;
}

TEST(QuantileResultFile, SavedFileHasTheQuantileSectionsAndLoadsBackToTheSameFile) {
    MessageScope messages;
    Fixture f;
    buildAndSave(f);
    const std::string written = zeltest::readFile(f.file.path);
    ASSERT_EQ(0, written.find("ZEL-RESULT-TYPE       20\r\n"));
    EXPECT_NE(std::string::npos, written.find("\r\nZEL-DESCR-STATS-QUANT-RESULTS 2.0\r\nstats\r\n3 3\r\n"));
    std::vector<std::string> lines = fileLines(f.file.path);
    // After the mining settings come the bivariate field, marked by a leading 1, and the number of
    // quantile results. Each of these has its field name and then four lines: limits, quantile
    // values, lowest and highest values. An array line starts with its element count, and -1
    // stands for an absent or empty array.
    const std::vector<std::string> tail = {"0", "split kind", "1 y", "2",
                                           "x", "3 0 25 50 75", "3 0 3.5 7 7", "-1", "1 0 7",
                                           "y", "-1", "-1", "1 0 1", "-1"};
    // Guards the next line, where a shorter file would put the start iterator before the
    // beginning.
    ASSERT_GE(lines.size(), tail.size());
    EXPECT_EQ(tail, std::vector<std::string>(lines.end() - tail.size(), lines.end()));

    ZELDBasicDescrStatsResult* loaded = nullptr;
    ZEL_ResultType type = ZEL_NO_RESULT_TYPE;
    // The base class loader chooses the class to create from the file and returns object and type
    // through its reference arguments. The caller owns the object.
    ASSERT_EQ(0, ZELDBasicDescrStatsResult::load(f.file.path.c_str(), loaded, type));
    std::unique_ptr<ZELDBasicDescrStatsResult> owner(loaded);
    EXPECT_EQ(ZEL_QUANTILE_STATISTICS_RESULT, type);
    auto* quantiles = dynamic_cast<ZELDDescrStatsQuantResult*>(loaded);
    ASSERT_NE(nullptr, quantiles);
    EXPECT_STREQ("y", quantiles->bivarStatsField);
    ASSERT_EQ(2, quantiles->partitions->size());
    EXPECT_NE(nullptr, dynamic_cast<ZELDPartition*>(quantiles->partitions->get(1)));
    EXPECT_EQ(2, quantiles->partitions->get(1)->getFrequency());
    const ZELDQuantileResult* x = quantiles->getQuantileResult("x");
    ASSERT_NE(nullptr, x);
    // The array was saved empty, was written as -1 and so comes back as null.
    EXPECT_EQ(nullptr, x->lowestValues);
    EXPECT_DOUBLE_EQ(3.5, x->quantileValues->get(0));

    // The loaded result remembers its path and overwrites the same file, so equal bytes show that
    // nothing was lost in either direction.
    ASSERT_EQ(0, quantiles->save());
    EXPECT_EQ(written, zeltest::readFile(f.file.path));

    // The same file with LF line ends reads the same and is written back
    // with CR LF.
    std::string lineFeeds;
    for (char c : written) {
        if (c != '\r') lineFeeds += c;
    }
    zeltest::writeFile(f.file.path, lineFeeds);
    short status = 1;
    // Reads through the constructor this time, where the class is known beforehand and failure is
    // reported in status.
    ZELDDescrStatsQuantResult fromLineFeeds(status, f.file.path.c_str());
    ASSERT_EQ(0, status);
    ASSERT_EQ(0, fromLineFeeds.save());
    EXPECT_EQ(written, zeltest::readFile(f.file.path));
}

TEST(QuantileResultFile, EmbeddedDataSamplesAreKeptAndTheHeaderPointsAtThem) {
    MessageScope messages;
    Fixture f;
    buildAndSave(f);
    std::string text = zeltest::readFile(f.file.path);
    // Counted before the samples are appended, so it is the number of lines that precede the first
    // sample.
    const size_t lineCount = fileLines(f.file.path).size();
    const std::string offsetsLine = "ZEL-DATA-SAMPLE-OFFSETS 0" + std::string(200, ' ');
    std::string pointing = "ZEL-DATA-SAMPLE-OFFSETS " + std::to_string(lineCount) + " 0";
    // Pads the new header line to the length of the old one, 225 characters. With 40 lines, for
    // example, the text takes 28 characters and 197 spaces follow.
    pointing += std::string(offsetsLine.size() - pointing.size(), ' ');
    size_t at = text.find(offsetsLine);
    ASSERT_NE(std::string::npos, at);
    text.replace(at, offsetsLine.size(), pointing);
    text += "sample 1\r\nsample 2\r\n";
    zeltest::writeFile(f.file.path, text);

    short status = 1;
    ZELDDescrStatsQuantResult read(status, f.file.path.c_str());
    ASSERT_EQ(0, status);
    // The samples are kept as raw text, including their CR LF line ends.
    EXPECT_STREQ("sample 1\r\nsample 2\r\n", read.embeddedData);
    ASSERT_EQ(0, read.save());
    EXPECT_EQ(text, zeltest::readFile(f.file.path));
}

// The names in a directory that start with a prefix.
std::vector<std::string> filesLike(const std::string& directory, const std::string& prefix) {
    std::vector<std::string> names;
    // A directory that cannot be opened gives an empty list.
    if (DIR* d = opendir(directory.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n.find(prefix) != std::string::npos) names.push_back(n);
        }
        closedir(d);
    }
    return names;
}

TEST(QuantileResultFile, AFailedSaveLeavesTheOldFileUntouched) {
    MessageScope messages;
    Fixture f;
    buildAndSave(f);
    const std::string before = zeltest::readFile(f.file.path);
    // Splits at the last slash: "/tmp/a.res" gives the directory "/tmp" and the base name "a.res".
    const std::string directory = f.file.path.substr(0, f.file.path.rfind('/'));
    const std::string base = f.file.path.substr(f.file.path.rfind('/') + 1);
    // A temporary file left beside the result file, with the base name in its own name, would
    // raise this count after a failed save.
    const size_t filesBefore = filesLike(directory, base).size();

    // The result reads the field's own statistics when saving, so changing the flag here is enough
    // to make it refuse.
    f.kind->discrStatistics->complete = 0;   // incomplete statistics: 2025
    EXPECT_EQ(-2, f.result->save());
    EXPECT_EQ(2025, messages.number());
    f.kind->discrStatistics->complete = 1;

    f.result->updateName("two\nlines");       // a line break: 2213
    EXPECT_EQ(-2, f.result->save());
    EXPECT_EQ(2213, messages.number());
    f.result->updateName("stats");

    auto limits = list({1});
    short status = 1;
    // A name that is not one of the continuous fields is accepted without range checks, so the
    // line break in it is noticed only by save, as it would split a line of the file.
    new ZELDQuantileResult(status, f.result.get(), "not\r\na field", limits.get(), nullptr,
                           nullptr, nullptr);
    ASSERT_EQ(0, status);
    EXPECT_EQ(-2, f.result->save());
    EXPECT_EQ(2213, messages.number());

    EXPECT_EQ(before, zeltest::readFile(f.file.path));
    EXPECT_EQ(filesBefore, filesLike(directory, base).size());

    // Setting the path succeeds even though the directory does not exist; the error appears only
    // when save tries to write.
    ASSERT_EQ(0, f.result->updateResultFile((directory + "/no such directory/x.res").c_str()));
    // Removes the quantile result with the line break, third after x and y. Otherwise save could
    // stop at 2213 again and not reach the path error.
    delete f.result->quantileResults->get(2);
    EXPECT_EQ(-2, f.result->save());
    EXPECT_EQ(2023, messages.number());
}

TEST(QuantileResultFile, DamagedFilesAreRefused) {
    MessageScope messages;
    Fixture f;
    buildAndSave(f);
    const std::string good = zeltest::readFile(f.file.path);
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        // Searches from the end because the quantile section closes the file; a short pattern
        // might also occur earlier.
        size_t at = text.rfind(from);
        // ASSERT cannot be used in a lambda that returns a value, so a missing pattern is reported
        // and the text is returned unchanged.
        EXPECT_NE(std::string::npos, at) << from;
        if (at != std::string::npos) text.replace(at, from.size(), to);
        return text;
    };
    // Loading applies the same checks as building in memory: an unknown bivariate field gives 2161
    // and falling quantile values give 2155. Impossible counts, text in place of a number and a
    // missing end give 2038. The last row cuts 4 characters, exactly the closing "-1" with its CR
    // LF.
    struct Case { std::string text; long message; } cases[] = {
        {replaced("QUANT-RESULTS 2.0", "QUANT-RESULTS 3.0"), 2001},
        {replaced("\r\n1 y\r\n", "\r\n1 z\r\n"), 2161},
        {replaced("\r\n1 y\r\n2\r\n", "\r\n1 y\r\n99999999\r\n"), 2038},
        {replaced("3 0 25 50 75", "3 0 25 50 x"), 2038},
        {replaced("3 0 25 50 75", "99999999999 0 25 50 75"), 2038},
        {replaced("3 0 3.5 7 7", "3 0 7 3.5 7"), 2155},
        {good.substr(0, good.size() - 4), 2038},
    };
    TempFile damaged(".res");
    for (const auto& c : cases) {
        messages.restart();
        zeltest::writeFile(damaged.path, c.text);
        short status = 1;
        ZELDDescrStatsQuantResult read(status, damaged.path.c_str());
        EXPECT_EQ(-2, status) << c.message;
        EXPECT_EQ(c.message, messages.number());
    }

    // A bivariate line "0" leaves the field unset.
    zeltest::writeFile(damaged.path, replaced("\r\n1 y\r\n", "\r\n0\r\n"));
    short status = 1;
    ZELDDescrStatsQuantResult read(status, damaged.path.c_str());
    EXPECT_EQ(0, status);
    EXPECT_EQ(nullptr, read.bivarStatsField);
}

TEST(QuantilePartition, IsBuiltEmptyOrFromCheckedStatistics) {
    MessageScope messages;
    Fixture f;
    short status = 1;
    ZELDPartition orphan(status, "p", nullptr);
    EXPECT_EQ(2069, messages.number());

    // On success the partition enters the result's list and is not deleted here.
    auto* empty = new ZELDPartition(status, "empty", f.result.get());
    ASSERT_EQ(0, status);
    EXPECT_EQ(empty, f.result->partitions->get(0));
    ASSERT_EQ(2, empty->continuousStatistics->size());
    // Position 1 is y, whose three limits give 3 - 1 = 2 buckets.
    EXPECT_EQ(2, empty->continuousStatistics->get(1)->bucketLimits->size() - 1);

    ZELArray<ZELDiscreteStatistics*> discrete(nullptr, 2);
    discrete.addAsLast(f.kind->discrStatistics);
    ZELArray<ZELContinuousStatistics*> continuous(nullptr, 2);
    continuous.addAsLast(f.x->contStatistics);
    // A null entry is skipped: the array has three entries but supplies statistics for just the
    // two continuous fields.
    continuous.addAsLast(nullptr);
    continuous.addAsLast(f.y->contStatistics);
    auto* given = new ZELDPartition(status, "given", f.result.get(), &continuous, &discrete);
    ASSERT_EQ(0, status);
    EXPECT_EQ(given, f.result->partitions->get(1));

    // Drops the statistics of y. What remains is x and the null entry, one set of statistics for
    // two fields.
    continuous.removeAtPosition(2);
    // Can live on the stack because a refused partition is not added to the list, whose size
    // therefore stays 2.
    ZELDPartition tooFew(status, "few", f.result.get(), &continuous, &discrete);
    EXPECT_EQ(-2, status);
    EXPECT_EQ(2072, messages.number());
    EXPECT_EQ(2, f.result->partitions->size());

    // The arrays passed next are still one short, yet the message is 2026 and not 2072, so
    // completeness of the result's fields is checked before the number of statistics.
    f.y->contStatistics->basicStatistics = 0;
    ZELDPartition incomplete(status, "incomplete", f.result.get(), &continuous, &discrete);
    EXPECT_EQ(2026, messages.number());
    f.y->contStatistics->basicStatistics = 1;
}

}  // namespace zel_descr_stats_quant_result_test
