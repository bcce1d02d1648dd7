// Loading old result files by their result type: the family's result class
// is built and reads the whole file; other types, files without a common
// header, missing and damaged files give no result.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>

#include "kernel/results/zel_basic_descr_stats_result.h"
#include "kernel/results/zel_classification_result.h"
#include "kernel/results/zel_clustering_result.h"
#include "kernel/results/zel_prediction_result.h"
#include "kernel/results/zel_descr_stats_quant_result.h"
#include "tests/kernel/results/zel_results_test_support.h"

namespace zel_result_load_test {

using zeltest::MessageScope;
using zeltest::TempFile;

// The result written again in its old form: the file's bytes, or "" for a
// family without a writer of that form.
std::string writtenAgain(ZELDBasicDescrStatsResult* result, const std::string& path) {
    if (auto* classification = dynamic_cast<ZELDClassificationResult*>(result)) {
        EXPECT_EQ(0, classification->updateResultFile(path.c_str()));
        EXPECT_EQ(0, classification->save(1));
        return zeltest::readFile(path);
    }
    if (auto* quantiles = dynamic_cast<ZELDDescrStatsQuantResult*>(result)) {
        EXPECT_EQ(0, quantiles->updateResultFile(path.c_str()));
        EXPECT_EQ(0, quantiles->save());
        return zeltest::readFile(path);
    }
    if (auto* prediction = dynamic_cast<ZELDPredictionResult*>(result)) {
        EXPECT_EQ(0, prediction->updateResultFile(path.c_str()));
        EXPECT_EQ(0, prediction->save());
        return zeltest::readFile(path);
    }
    if (auto* clustering = dynamic_cast<ZELDClusteringResult*>(result)) {
        std::ostringstream out;
        out.precision(16);
        EXPECT_EQ(0, clustering->saveResultsV6(out));
        return out.str();
    }
    return "";
}

TEST(ResultLoad, BuildsTheResultOfEachFamilyByResultType) {
    using Check = std::function<void(ZELDBasicDescrStatsResult*)>;
    struct Case {
        const char* fixture;
        int type;
        Check check;   // null: no result is built
    } cases[] = {
        {"classification_v20.res", ZEL_TREE_CLASSIFICATION_RESULT,
         [](ZELDBasicDescrStatsResult* r) {
             auto* c = dynamic_cast<ZELDClassificationResult*>(r);
             ASSERT_NE(nullptr, c);
             EXPECT_STREQ("churn", c->name);
             EXPECT_STREQ("b", c->classLabels->get(1));
             EXPECT_EQ(3, c->getPredictions("b")->get(0));
         }},
        {"clustering_v62.res", ZEL_DEMOGRAPHIC_CLUSTERING_RESULT,
         [](ZELDBasicDescrStatsResult* r) {
             auto* c = dynamic_cast<ZELDClusteringResult*>(r);
             ASSERT_NE(nullptr, c);
             EXPECT_EQ(6.2, c->version);
             ASSERT_EQ(1, c->partitions->size());
             EXPECT_EQ(1.5, static_cast<const ZELDCluster*>(c->partitions->get(0))->clusterValue);
             EXPECT_EQ(3, c->nbOfPasses);
         }},
        {"quantiles_type20.res", ZEL_QUANTILE_STATISTICS_RESULT,
         [](ZELDBasicDescrStatsResult* r) {
             auto* q = dynamic_cast<ZELDDescrStatsQuantResult*>(r);
             ASSERT_NE(nullptr, q);
             ASSERT_NE(nullptr, q->getQuantileResult("x"));
             EXPECT_EQ(6, q->getQuantileResult("x")->quantileValues->get(0));
         }},
        {"quantiles_type29.res", ZEL_QUANTILE_STATISTICS_RESULT2,
         [](ZELDBasicDescrStatsResult* r) {
             auto* q = dynamic_cast<ZELDDescrStatsQuantResult*>(r);
             ASSERT_NE(nullptr, q);
             EXPECT_EQ(ZEL_QUANTILE_STATISTICS_RESULT2, q->resultType);
         }},
        // No common header, so no result type: their own constructors read them.
        {"classification_test_v10.res", ZEL_NO_RESULT_TYPE, nullptr},
        {"clustering_v10.res", ZEL_NO_RESULT_TYPE, nullptr},
        {"prediction_v61.res", ZEL_RBF_PREDICTION_RESULT,
         [](ZELDBasicDescrStatsResult* r) {
             auto* p = dynamic_cast<ZELDPredictionResult*>(r);
             ASSERT_NE(nullptr, p);
             EXPECT_EQ(ZEL_RBF_PREDICTION_RESULT, p->resultType);
         }},
        {"statistics_type1.res", 1, nullptr},
    };
    TempFile copy(".res");
    for (const Case& c : cases) {
        MessageScope messages;
        const std::string fixture = zeltest::dataFile(c.fixture);
        ZELDBasicDescrStatsResult* loaded = reinterpret_cast<ZELDBasicDescrStatsResult*>(1);
        ZEL_ResultType type = static_cast<ZEL_ResultType>(-1);
        EXPECT_EQ(0, ZELDBasicDescrStatsResult::load(fixture.c_str(), loaded, type))
            << c.fixture << " " << messages.number() << " " << messages.arg(1);
        std::unique_ptr<ZELDBasicDescrStatsResult> owner(loaded);
        EXPECT_EQ(c.type, type) << c.fixture;
        if (!c.check) {
            EXPECT_EQ(nullptr, loaded) << c.fixture;
            continue;
        }
        ASSERT_NE(nullptr, loaded) << c.fixture;
        EXPECT_EQ(c.type, loaded->resultType) << c.fixture;
        c.check(loaded);
        EXPECT_EQ(zeltest::readFile(fixture), writtenAgain(loaded, copy.path)) << c.fixture;
    }
}

TEST(ResultLoad, MissingAndDamagedFilesGiveAnErrorAndNoResult) {
    TempFile damaged(".res");
    // Each family's fixture without its last line.
    auto cut = [&](const char* fixture) {
        std::string text = zeltest::readFile(zeltest::dataFile(fixture));
        text.erase(text.rfind("\r\n", text.size() - 3) + 2);
        zeltest::writeFile(damaged.path, text);
        return damaged.path;
    };
    struct Case { const char* name; std::function<std::string()> file; long message; int type; } cases[] = {
        {"an empty name", [] { return std::string(); }, 2024, -1},
        {"a missing file", [&] { return damaged.path + ".missing"; }, 2038, -1},
        {"a cut classification file", [&] { return cut("classification_v20.res"); }, 2038,
         ZEL_TREE_CLASSIFICATION_RESULT},
        {"a cut clustering file", [&] { return cut("clustering_v62.res"); }, 2038, ZEL_DEMOGRAPHIC_CLUSTERING_RESULT},
        {"a cut quantile file", [&] { return cut("quantiles_type20.res"); }, 2038, ZEL_QUANTILE_STATISTICS_RESULT},
        {"a cut prediction file", [&] { return cut("prediction_v61.res"); }, 2038, ZEL_RBF_PREDICTION_RESULT},
    };
    for (const Case& c : cases) {
        MessageScope messages;
        const std::string file = c.file();
        ZELDBasicDescrStatsResult* loaded = reinterpret_cast<ZELDBasicDescrStatsResult*>(1);
        ZEL_ResultType type = static_cast<ZEL_ResultType>(-1);
        EXPECT_EQ(-2, ZELDBasicDescrStatsResult::load(file.c_str(), loaded, type)) << c.name;
        EXPECT_EQ(nullptr, loaded) << c.name;
        EXPECT_EQ(c.type, type) << c.name;
        EXPECT_EQ(c.message, messages.number()) << c.name;
    }
}

// The number (from 1) of the first line of the text's second half that
// holds at least two characters besides blanks, and the text with the byte
// put after that line's first such character.
std::pair<long, std::string> damagedInside(std::string text, char byte) {
    const long half = static_cast<long>(std::count(text.begin(), text.end(), '\n')) / 2;
    long number = 0;
    size_t start = 0;
    while (start < text.size()) {
        ++number;
        const size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end - start);
        const size_t first = line.find_first_not_of(" \r");
        if (number > half && first != std::string::npos && line.find_first_not_of(" \r", first + 1) != std::string::npos) {
            text.insert(start + first + 1, 1, byte);
            return {number, text};
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return {0, text};
}

// A zero byte or a carriage return inside a line of an old result file of
// any family refuses the file before anything is read (the text after it
// would be dropped, or a value end there and not read back): 2038 names the
// file and the line, and no result is handed over. A zero byte in an
// embedded data sample is data.
TEST(ResultLoad, AZeroByteOrACarriageReturnInsideALineRefusesTheFile) {
    TempFile damaged(".res");
    const char* fixtures[] = {"classification_v20.res", "clustering_v62.res", "quantiles_type20.res",
                              "quantiles_type29.res", "prediction_v61.res"};
    for (const char* fixture : fixtures) {
        for (char byte : {'\0', '\r'}) {
            const auto [line, text] = damagedInside(zeltest::readFile(zeltest::dataFile(fixture)), byte);
            ASSERT_GT(line, 0) << fixture;
            zeltest::writeFile(damaged.path, text);
            MessageScope messages;
            ZELDBasicDescrStatsResult* loaded = reinterpret_cast<ZELDBasicDescrStatsResult*>(1);
            ZEL_ResultType type = ZEL_NO_RESULT_TYPE;
            EXPECT_EQ(-2, ZELDBasicDescrStatsResult::load(damaged.path.c_str(), loaded, type))
                << fixture << " " << int(byte);
            EXPECT_EQ(nullptr, loaded) << fixture << " " << int(byte);
            EXPECT_EQ(2038, messages.number()) << fixture << " " << int(byte);
            EXPECT_EQ(damaged.path + "  (line " + std::to_string(line) + ")", messages.arg(1))
                << fixture << " " << int(byte);
        }
    }

    // The files without a common header, read by their own constructors.
    for (char byte : {'\0', '\r'}) {
        const auto classification = damagedInside(zeltest::readFile(zeltest::dataFile("classification_test_v10.res")), byte);
        zeltest::writeFile(damaged.path, classification.second);
        MessageScope messages;
        short status = 0;
        ZELDClassificationResult test(status, damaged.path.c_str());
        EXPECT_EQ(-2, status) << int(byte);
        EXPECT_EQ(damaged.path + "  (line " + std::to_string(classification.first) + ")", messages.arg(1));

        const auto clustering = damagedInside(zeltest::readFile(zeltest::dataFile("clustering_v10.res")), byte);
        zeltest::writeFile(damaged.path, clustering.second);
        messages.restart();
        std::ifstream in(damaged.path, std::ios::binary);
        ZELDClusteringResult old(status, in, damaged.path.c_str());
        EXPECT_EQ(-2, status) << int(byte);
        EXPECT_EQ(damaged.path + "  (line " + std::to_string(clustering.first) + ")", messages.arg(1));
    }

    // A file that the fuzzer found: a result that loaded, and whose text after
    // the zero bytes and carriage returns was dropped without a word.
    const char found[] = "ZEL-RESULT-TYPE 7\nZEL-DATA-SAMPLE-OFFSETS 0\nZEL-CLASSIFICATION-RESULTS 2.0\n\n"
                         "4\r0\n2 0 0\r\0\n\n\n\n0 0\r1 0\r1\n1 \0\n\n0\n0 0 0\n";
    zeltest::writeFile(damaged.path, std::string(found, sizeof found - 1));
    {
        MessageScope messages;
        ZELDBasicDescrStatsResult* loaded = nullptr;
        ZEL_ResultType type = ZEL_NO_RESULT_TYPE;
        EXPECT_EQ(-2, ZELDBasicDescrStatsResult::load(damaged.path.c_str(), loaded, type));
        EXPECT_EQ(nullptr, loaded);
        EXPECT_EQ(damaged.path + "  (line 5)", messages.arg(1));
    }

    // An embedded data sample is data: a zero byte there loads.
    std::string text = zeltest::readFile(zeltest::dataFile("classification_v20.res"));
    const size_t offsets = text.find("ZEL-DATA-SAMPLE-OFFSETS 0  ");
    ASSERT_NE(std::string::npos, offsets);
    text.replace(offsets, 27, "ZEL-DATA-SAMPLE-OFFSETS 31 0");
    zeltest::writeFile(damaged.path, text + std::string("sample\0 1\r\n", 11));
    MessageScope messages;
    ZELDBasicDescrStatsResult* loaded = nullptr;
    ZEL_ResultType type = ZEL_NO_RESULT_TYPE;
    EXPECT_EQ(0, ZELDBasicDescrStatsResult::load(damaged.path.c_str(), loaded, type)) << messages.arg(1);
    std::unique_ptr<ZELDBasicDescrStatsResult> owner(loaded);
    ASSERT_NE(nullptr, loaded);
    EXPECT_EQ(11, loaded->embeddedDataLength);
}

}  // namespace zel_result_load_test
