// A statistics run as a driver makes it, from the parameter file in
// tests/data/bstat over its flat file of 200 shop records: the saved result
// loaded back and compared with values computed here, the data sample and
// the output records against golden files, and a failed save.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/data/zel_continuous_statistics.h"
#include "kernel/data/zel_discrete_statistics.h"
#include "kernel/data/zel_field.h"
#include "kernel/data/zel_numeric_field.h"
#include "kernel/data/zel_sort_filter.h"
#include "kernel/results/zel_basic_partition.h"
#include "kernel/results/zel_descr_stats_quant_result.h"
#include "tests/bstat/zel_bstat_test_util.h"
#include "tests/kernel/foundation/zel_test_text.h"

namespace zel_bstatistic_end_to_end_test {

using namespace zel_bstat_test;
using M = ZELBStatisticModel;

// Adjacent string literals are joined at compile time, so ZEL_TEST_DATA_DIR has to be a literal
// itself, and a file name can be appended only as another literal.
#define ZEL_BSTAT_DATA ZEL_TEST_DATA_DIR "/bstat"

// One line of shop.dat. A blank number column becomes 0 and a blank text column an empty string,
// which is how a record without a segment is recognised.
struct ShopRecord {
    double id, amount;
    std::string region, segment;
};

// Strips spaces only; tabs and carriage returns stay. For "  ab " b is 2 and e is 3, so two
// characters are kept. With nothing but spaces b is npos, and substr would throw without the
// check.
std::string trimmed(const std::string& s) {
    size_t b = s.find_first_not_of(' '), e = s.find_last_not_of(' ');
    return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

std::vector<ShopRecord> shopRecords() {
    std::vector<ShopRecord> records;
    std::ifstream in(ZEL_BSTAT_DATA "/shop.dat");
    for (std::string line; std::getline(in, line);) {
        // substr throws when its start lies beyond the end of the line, so a line that stops early
        // is padded before the columns are cut out.
        line.resize(40, ' ');
        // Columns count from 0: id in 0 to 3, amount in 5 to 12, region in 14 to 18, segment in
        // 23.
        records.push_back({std::atof(line.substr(0, 4).c_str()), std::atof(line.substr(5, 8).c_str()),
                           trimmed(line.substr(14, 5)), trimmed(line.substr(23, 1))});
    }
    return records;
}

double mean(const std::vector<double>& v) {
    double sum = 0;
    for (double x : v) sum += x;
    return sum / static_cast<double>(v.size());
}
// Divides by n - 1: 1 and 3 have mean 2 and squared distances 1 + 1, which gives 2 / 1 = 2. It
// needs two values at least, since one value gives 0 / 0.
double sampleVariance(const std::vector<double>& v) {
    double m = mean(v), sum = 0;
    for (double x : v) sum += (x - m) * (x - m);
    return sum / static_cast<double>(v.size() - 1);
}

class BstatEndToEnd : public BstatTest {
protected:
    // Fills the placeholders in the parameter file and reads the copy written to the test's own
    // directory. The copy stays there, and the failed-save test edits it for its second run.
    short readShopParameters() {
        std::string text = replaceAll(readFile(ZEL_BSTAT_DATA "/run.par"), "@DIR@", dir.path());
        dir.write("run.par", replaceAll(text, "@DATA@", ZEL_BSTAT_DATA));
        std::string program = "zelstats", file = dir.file("run.par");
        // The parser takes writable char pointers, so the arguments live in std::string objects
        // that outlast the call. The closing nullptr follows the convention of main and is not
        // counted in the 2.
        char* argv[] = {program.data(), file.data(), nullptr};
        return ZELDescQuantSampleParameters::readParameterFile(2, argv);
    }
    // The parameter file read, then the whole run.
    short shopRun() {
        // Model and parameter holder keep their state in statics, so what an earlier run in this
        // process left behind is cleared before new parameters are read.
        ZELBStatisticModel::release();
        Holder::reinitStaticVars();
        short status = readShopParameters();
        // Only a negative status stops the run; a positive one is a warning and the run goes on.
        // After an early return the release is left to the next call, which begins with one.
        if (status < 0) return status;
        if ((status = M::initialize()) < 0) return status;
        // The status is taken before the release, and the tests then look only at the files the
        // run wrote.
        short passed = passes();
        M::release();
        return passed;
    }
};

TEST_F(BstatEndToEnd, TheSavedResultHoldsTheStatisticsOfTheRecords) {
    ASSERT_EQ(0, shopRun());
    std::vector<ShopRecord> records = shopRecords();
    ASSERT_EQ(200u, records.size());

    ZELDBasicDescrStatsResult* loaded = nullptr;
    ZEL_ResultType type{};
    ASSERT_EQ(0, ZELDBasicDescrStatsResult::load(dir.file("shop.res").c_str(), loaded, type));
    ASSERT_NE(nullptr, loaded);
    // load hands back a base class pointer, while the quantiles belong to the derived result. Both
    // pointers name one object, so only loaded is deleted at the end.
    auto* result = dynamic_cast<ZELDDescrStatsQuantResult*>(loaded);
    ASSERT_NE(nullptr, result);
    EXPECT_STREQ("segment", result->bivarStatsField);

    // The field statistics of amount.
    std::vector<double> amounts, ids;
    for (const ShopRecord& r : records) {
        amounts.push_back(r.amount);
        ids.push_back(r.id);
    }
    const ZELField* amountField = result->findFieldByName("amount");
    ASSERT_NE(nullptr, amountField);
    // static_cast checks nothing at run time, so the field looked up here has to be a numeric one.
    const ZELContinuousStatistics* amount = static_cast<const ZELNumericField*>(amountField)->contStatistics;
    ASSERT_NE(nullptr, amount);
    EXPECT_EQ(200, amount->nbValidValues);
    EXPECT_NEAR(mean(amounts), amount->getMean(), 1e-9);
    EXPECT_NEAR(sampleVariance(amounts), amount->getVariance(), 1e-6);

    // Quantiles and extreme values of amount and id.
    std::vector<double> limits{10, 25, 50, 75, 90};
    for (auto [name, values] : {std::pair{"amount", amounts}, std::pair{"id", ids}}) {
        const ZELDQuantileResult* q = result->getQuantileResult(name);
        ASSERT_NE(nullptr, q) << name;
        std::vector<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        ASSERT_EQ(5, q->quantileValues->size()) << name;
        for (size_t i = 0; i < limits.size(); ++i) {
            // The rank comes from the same function the product offers, so this checks which value
            // is stored for a rank, not the rule that picks the rank. The limits above have to
            // match those in run.par in number and order.
            long at = ZELSortFilter::getQuantIndex(static_cast<long>(sorted.size()), limits[i]);
            EXPECT_DOUBLE_EQ(sorted[static_cast<size_t>(at)], q->quantileValues->get(static_cast<long>(i)))
                << name << " " << limits[i];
        }
        ASSERT_EQ(3, q->highestValues->size()) << name;
        ASSERT_EQ(3, q->lowestValues->size()) << name;
        for (long i = 0; i < 3; ++i) {
            // Highest values are stored in descending order, lowest in ascending: with 200
            // records, i = 2 compares sorted[197] and sorted[2].
            EXPECT_DOUBLE_EQ(sorted[sorted.size() - 1 - static_cast<size_t>(i)], q->highestValues->get(i));
            EXPECT_DOUBLE_EQ(sorted[static_cast<size_t>(i)], q->lowestValues->get(i));
        }
    }

    // One partition per segment; record 123 has none and keeps "Invalid Values".
    std::map<std::string, std::vector<double>> bySegment;
    for (const ShopRecord& r : records) {
        bySegment[r.segment.empty() ? "Invalid Values" : r.segment].push_back(r.amount);
    }
    ASSERT_NE(nullptr, result->partitions);
    ASSERT_EQ(static_cast<long>(bySegment.size()), result->partitions->size());
    EXPECT_STREQ("Invalid Values", result->partitions->get(0)->name);
    long amountIndex = -1;
    // A partition holds its continuous statistics by position, in the order of the result's
    // continuousFields, so the name is turned into an index first.
    for (long i = 0; i < result->continuousFields->size(); ++i) {
        if (std::string(result->continuousFields->get(i)->name) == "amount") amountIndex = i;
    }
    ASSERT_LE(0, amountIndex);
    for (long p = 0; p < result->partitions->size(); ++p) {
        const ZELDBasicPartition* partition = result->partitions->get(p);
        // operator[] adds an empty entry for an unknown name, so a wrong partition name shows up
        // as an expected frequency of 0. The number of partitions is compared earlier, before this
        // can enlarge the map.
        const std::vector<double>& expected = bySegment[partition->name];
        EXPECT_EQ(static_cast<long>(expected.size()), partition->getFrequency()) << partition->name;
        const ZELContinuousStatistics* s = partition->continuousStatistics->get(amountIndex);
        EXPECT_NEAR(mean(expected), s->getMean(), 1e-9) << partition->name;
        // A partition of one record has no sample variance, because the divisor would be 0.
        if (expected.size() > 1) {
            EXPECT_NEAR(sampleVariance(expected), s->getVariance(), 1e-6) << partition->name;
        }
    }
    delete loaded;
}

TEST_F(BstatEndToEnd, TheDataSampleAndTheOutputRecordsMatchTheirGoldenFiles) {
    ASSERT_EQ(0, shopRun());
    std::string result = readFile(dir.file("shop.res"));
    size_t section = result.find("ZEL-DATA-SAMPLE-RESULT 2.0");
    ASSERT_NE(std::string::npos, section);
    // The sample section names the test directory, which is not a fixed path, so it is turned back
    // into the placeholder before the comparison.
    std::string sample = replaceAll(result.substr(section), dir.path(), "@DIR@");
    std::string output = readFile(dir.file("output.dat"));
    // Setting the variable to any value rewrites the golden files first, so the two comparisons
    // below then hold by construction. Binary mode keeps the "\r\n" line ends as they are.
    if (std::getenv("ZEL_REGENERATE_BSTAT_GOLDEN") != nullptr) {
        std::ofstream(ZEL_BSTAT_DATA "/shop_sample.golden", std::ios::binary) << sample;
        std::ofstream(ZEL_BSTAT_DATA "/shop_output.golden", std::ios::binary) << output;
    }
    EXPECT_EQ(readFile(ZEL_BSTAT_DATA "/shop_sample.golden"), sample);
    EXPECT_EQ(readFile(ZEL_BSTAT_DATA "/shop_output.golden"), output);
    EXPECT_NE(std::string::npos, sample.find("\r\n"));
    // With a sample, the output records are those of the sample.
    EXPECT_EQ(5, std::count(output.begin(), output.end(), '\n'));
    EXPECT_EQ(5, std::count(output.begin(), output.end(), '\r'));
}

// Makes a directory refuse new files, also for root (immutable flag);
// false when the file system cannot.
bool refuseNewFiles(const std::string& path, bool refuse) {
    chmod(path.c_str(), refuse ? 0555 : 0755);
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        // The flags are read, changed in one bit and written back, so the directory's other flags
        // survive.
        flags = refuse ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    close(fd);
    return ok;
}

TEST_F(BstatEndToEnd, AFailedSaveLeavesThePreviousResultFile) {
    ASSERT_EQ(0, shopRun());
    std::string before = readFile(dir.file("shop.res"));
    // The second run's result goes into a directory that takes no new file.
    std::string locked = dir.file("locked");
    ASSERT_EQ(0, mkdir(locked.c_str(), 0755));
    std::string target = locked + "/shop.res";
    // The old result has to be in place before the lock, as no entry can be added afterwards. The
    // temporary stream closes at the end of this statement, so the bytes are written by then. The
    // lock covers directory entries, not the contents of an existing file, so the run fails only
    // if the save creates a new file first.
    std::ofstream(target, std::ios::binary) << before;
    if (!refuseNewFiles(locked, true)) GTEST_SKIP() << "the file system cannot lock a directory";
    std::string text = readFile(dir.file("run.par"));
    // shopRun has already replaced the placeholders in this copy, so the full path is what gets
    // exchanged. Calling shopRun again would write run.par afresh from the template and lose the
    // new target.
    dir.write("run.par", replaceAll(text, dir.file("shop.res"), target));
    ZELBStatisticModel::release();
    Holder::reinitStaticVars();
    std::string program = "zelstats", file = dir.file("run.par");
    char* argv[] = {program.data(), file.data(), nullptr};
    short status = ZELDescQuantSampleParameters::readParameterFile(2, argv);
    if (status >= 0) status = M::initialize();
    if (status >= 0) status = passes();
    M::release();
    // Unlocked before the checks, because entries of an immutable directory cannot be removed when
    // the test directory is cleaned up.
    refuseNewFiles(locked, false);
    EXPECT_GT(0, status);
    EXPECT_EQ(before, readFile(target));
}

}  // namespace zel_bstatistic_end_to_end_test
