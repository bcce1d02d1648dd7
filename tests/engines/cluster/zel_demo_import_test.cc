// The import of old demographic clustering result files into PMML
// (zelDemoClusteringImportResultFile): round trips through the scoring
// engine, versions, the value-similarity part of 6.2 files, clusters left
// out, and output failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <cstdlib>
#include <string>
#include <vector>

#include "engines/cluster/zel_demo_cluster.h"
#include "engines/cluster/zel_demo_clustering_engine.h"
#include "engines/cluster/zel_demo_kernel.h"
#include "kernel/results/zel_clustering_result.h"
#include "tests/engines/cluster/zel_cluster_model_util.h"
#include "tests/engines/cluster/zel_demo_old_files.h"
#include "tests/engines/zel_engine_fault.h"
#include "tests/kernel/results/zel_results_test_support.h"

namespace zel_demo_import_test {

using namespace zeldemofiles;
using zelclustermodel::Opened;
using zeltest::MessageScope;
using zeltest::readFile;
using zeltest::TempFile;
using zeltest::writeFile;

// The checked-in file written to a temporary file after edit.
struct EditedFile {
    TempFile file{".res"};
    explicit EditedFile(const std::string& text) { writeFile(file.path, text); }
};

// Replaces the first occurrence only. If from is not found, the test fails but runs on, and the
// text comes back unchanged.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(std::string::npos, at) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// Version 2.0 has no weighting block: its line and the four arrays go.
std::string asVersion20(const std::string& text) {
    std::string edited = replaced(text, "ZEL-CLUSTERING-RESULTS 6.2", "ZEL-CLUSTERING-RESULTS 2.0");
    const size_t start = edited.find("weighting-flags\r\n");
    size_t end = start;
    // Each pass moves end just behind the next newline, so five passes cover the flags line and
    // the four array lines.
    for (int line = 0; line < 5 && end != std::string::npos; ++line) end = edited.find('\n', end) + 1;
    edited.erase(start, end - start);
    return edited;
}

TEST(DemoTestFiles, CheckedInFilesAreWhatTheBuilderWrites) {
    for (const CheckedIn& file : kCheckedIn) {
        // With the variable set, the files are rewritten before they are compared; without it, a
        // difference between builder and file fails the test.
        if (std::getenv("ZEL_REGENERATE_DEMO_MODELS") != nullptr) writeFile(dataPath(file.name), file.text());
        EXPECT_EQ(file.text(), readFile(dataPath(file.name))) << file.name;
    }
}

// Takes one old file along two ways and expects equal records: loaded and scored directly, and
// converted to PMML and opened by the scoring engine. The text searches at the end pin how the
// cluster count, a field weight and a weighting type are written.
TEST(DemoImport, PmmlScoresEveryRowLikeTheOldFile) {
    MessageScope messages;
    TempFile out(".pmml");
    const std::string path = dataPath("demo_full_62.res");
    ASSERT_EQ(0, zelDemoClusteringImportResultFile(path.c_str(), out.path.c_str())) << messages.number();
    LoadedFile direct(path, 0);
    ASSERT_EQ(0, direct.status);
    Opened imported(storedText(out.path));
    ASSERT_EQ(0, imported.status) << messages.number();
    for (const std::string& text : rows()) expectSameRecord(direct.fetch(text), imported.fetch(text), text);

    const std::string pmml = readFile(out.path);
    EXPECT_NE(std::string::npos, pmml.find("numberOfClusters=\"3\""));
    EXPECT_NE(std::string::npos, pmml.find("fieldWeight=\"0.75\""));
    EXPECT_NE(std::string::npos, pmml.find("x-weightingType=\"prob\""));
    EXPECT_EQ(std::string::npos, pmml.find("<Comparisons"));
}

// Converts the same model with and without the value-similarity part. The part has to show up
// twice: as a table in the element of the field color, and as a higher score for a green row.
TEST(DemoImport, ValueSimilarityPartBecomesComparisonsThatScoringUses) {
    MessageScope messages;
    TempFile plain(".pmml"), withPart(".pmml");
    ASSERT_EQ(0, zelDemoClusteringImportResultFile(dataPath("demo_full_62.res").c_str(), plain.path.c_str()));
    ASSERT_EQ(0, zelDemoClusteringImportResultFile(dataPath("demo_full_62_part.res").c_str(), withPart.path.c_str()))
        << messages.number();
    const std::string pmml = readFile(withPart.path);
    const size_t color = pmml.find("<ClusteringField field=\"color\"");
    ASSERT_NE(std::string::npos, color);
    const size_t end = pmml.find("</ClusteringField>", color);
    // Cut down to the color element, so that a table written to another field cannot satisfy the
    // checks.
    const std::string element = pmml.substr(color, end - color);
    EXPECT_NE(std::string::npos, element.find("compareFunction=\"table\"")) << element;
    EXPECT_NE(std::string::npos, element.find("<Comparisons>")) << element;
    EXPECT_NE(std::string::npos, element.find("0.9")) << element;

    Opened without(storedText(plain.path));
    Opened with(storedText(withPart.path));
    ASSERT_EQ(0, with.status) << messages.number();
    // Green is now close to red: a green row's scores change, and they rise
    // for the red cluster 0.
    const std::string green = row("1", "green", "12");
    const ZELModelAssignedCluster* a = without.fetch(green);
    ASSERT_NE(nullptr, a);
    const double scoreWithout = a->score1;
    const int32_t clusterWithout = a->clusterId1;
    const ZELModelAssignedCluster* b = with.fetch(green);
    ASSERT_NE(nullptr, b);
    // Both models choose cluster 0, so the two scores speak of the same cluster; the margin of
    // 1e-6 keeps rounding from passing as a rise.
    EXPECT_EQ(0, clusterWithout);
    EXPECT_EQ(0, b->clusterId1);
    EXPECT_GT(b->score1, scoreWithout + 1e-6);

    // The old file itself scores without its matrices, as before.
    LoadedFile direct(dataPath("demo_full_62_part.res"), 0);
    LoadedFile plainDirect(dataPath("demo_full_62.res"), 0);
    ASSERT_EQ(0, direct.status);
    // The matrices are read and kept, yet direct scoring has to give the same records as the file
    // without the part.
    ASSERT_NE(nullptr, direct.kernel->importedCategoricalMatrices);
    for (const std::string& text : rows()) expectSameRecord(direct.fetch(text), plainDirect.fetch(text), text);
}

// All three texts carry the value-similarity part, but it is read only under version 6.2. Version
// 2.0 also lacks the weighting block, so field weights are off. An older version is a warning,
// status 1 with 3149, and not a failure: the import passes the 1 on and still writes the model.
TEST(DemoImport, OlderVersionsWarnAndStillWrite) {
    struct Case {
        const char* name;
        std::string text;
        long useFieldWeights;
        bool partRead;
    } cases[] = {
        {"6.1", replaced(readFile(dataPath("demo_full_62_part.res")), "RESULTS 6.2", "RESULTS 6.1"), 1, false},
        {"2.0", asVersion20(readFile(dataPath("demo_full_62_part.res"))), 0, false},
        {"6.2", readFile(dataPath("demo_full_62_part.res")), 1, true},
    };
    for (const Case& c : cases) {
        MessageScope messages;
        EditedFile file(c.text);
        LoadedFile loaded(file.file.path, 1);
        const bool older = std::string(c.name) != "6.2";
        ASSERT_EQ(older ? 1 : 0, loaded.status) << c.name << " " << messages.number();
        if (older) {
            EXPECT_EQ(3149, messages.number()) << c.name;
            EXPECT_EQ(2, loaded.kernel->outlierTreatment) << c.name;
        }
        EXPECT_EQ(c.useFieldWeights, loaded.kernel->useFieldWeights) << c.name;
        if (c.useFieldWeights) {
            EXPECT_DOUBLE_EQ(1.5, loaded.kernel->discreteNumericWeights->get(0)) << c.name;
        }
        EXPECT_EQ(c.partRead, loaded.kernel->importedCategoricalMatrices != nullptr) << c.name;

        messages.restart();
        TempFile out(".pmml");
        EXPECT_EQ(older ? 1 : 0, zelDemoClusteringImportResultFile(file.file.path.c_str(), out.path.c_str()))
            << c.name;
        EXPECT_NE(std::string::npos, readFile(out.path).find("<ClusteringModel")) << c.name;
    }
}

// A version 1 file loads as version 6.2, so the warning for older versions, 3149, must not appear.
// The status is still 1, and the warning 3147 is expected exactly once.
TEST(DemoImport, VersionOneFilesCountAs62) {
    MessageScope messages;
    LoadedFile loaded(std::string(ZEL_TEST_DATA_DIR) + "/results/clustering_v10.res", 1);
    ASSERT_EQ(1, loaded.status) << messages.number();
    EXPECT_DOUBLE_EQ(6.2, loaded.kernel->resultVersion);
    const std::vector<std::string> reported = messages.reported();
    EXPECT_EQ(0, std::count(reported.begin(), reported.end(), std::string("3149 (W)")));
    EXPECT_EQ(1, std::count(reported.begin(), reported.end(), std::string("3147 (W)")));
}

TEST(DemoImport, DataSampleBeforeThePartMeansNoPart) {
    const std::string text = readFile(dataPath("demo_full_62.res"));
    long partLine = 0;
    for (char ch : text) partLine += ch == '\n';
    // The first data sample starts at the part's first line, or one later.
    for (long offset : {partLine, partLine + 1}) {
        MessageScope messages;
        // The offset goes in front of the existing 0 on the same line, so the line count taken
        // above stays right.
        const std::string header = "ZEL-DATA-SAMPLE-OFFSETS " + std::to_string(offset) + " 0";
        EditedFile file(replaced(text, "ZEL-DATA-SAMPLE-OFFSETS 0", header) + colorPart());
        LoadedFile loaded(file.file.path, 0);
        ASSERT_EQ(0, loaded.status) << offset << " " << messages.number();
        EXPECT_EQ(offset != partLine, loaded.kernel->importedCategoricalMatrices != nullptr) << offset;
    }
}

// The value-similarity part read into the small model: a, b categorical,
// n discrete numeric. NAN: no matrix for that field.
TEST(DemoValueSimilarityPart, SectionsLandOnTheirFields) {
    // NaN can mark a missing matrix because no part contains it. It compares unequal to itself,
    // which is why the checks go through the lambda same.
    const double none = NAN;
    // A part is a section count, then per section the field name, the size m and the lower
    // triangle row by row. In the first case the last row of b is 0.25 0.125 1, so b21 = 0.125,
    // and that of a is 0.75 1, so a10 = 0.75. Sections may come in any order. One with an unknown
    // name is read over to reach the next, and a matrix larger than its field is cut: a keeps 2
    // rows of 3. Without a count there is no part; a broken section is an error.
    struct Case {
        const char* name;
        const char* part;
        short status;
        double a10;   // element (1, 0) of a's matrix
        double b21;   // element (2, 1) of b's matrix
        double n21;   // element (2, 1) of n's matrix
        long aRows;
    } cases[] = {
        {"reverse order", "2\nb\n3\n1\n0.5 1\n0.25 0.125 1\na\n2\n1\n0.75 1\n", 0, 0.75, 0.125, none, 2},
        {"reverse order, CR LF", "2\r\nb\r\n3\r\n1\r\n0.5 1\r\n0.25 0.125 1\r\na\r\n2\r\n1\r\n0.75 1\r\n", 0, 0.75,
         0.125, none, 2},
        {"unknown name skipped", "2\n  zzz  \n2\n1\n0.3 1\n\n a \n2\n1\n0.75 1\n", 0, 0.75, none, none, 2},
        {"m larger than the field", "1\na\n3\n1\n0.75 1\n0.5 0.5 1\n", 0, 0.75, none, none, 2},
        {"discrete numeric", "1\nn\n3\n1\n0.5 1\n0.25 0.625 1\n", 0, none, none, 0.625, 0},
        {"no count", "", 0, none, none, none, 0},
        {"no number as count", "none\n", 0, none, none, none, 0},
        {"negative m", "1\na\n-1\n", -2, none, none, none, 0},
        {"no name at the end", "1\n", -2, none, none, none, 0},
        {"huge count, file ends", "1000000000\na\n2\n1\n0.75 1\n", -2, none, none, none, 0},
        {"huge m, file ends", "1\na\n1000000000\n1\n0.5 1\n", -2, none, none, none, 0},
        {"bad number", "1\na\n2\n1\n0.5x 1\n", -2, none, none, none, 0},
    };
    const std::string text = readFile(dataPath("demo_small_62.res"));
    for (const Case& c : cases) {
        MessageScope messages;
        EditedFile file(text + c.part);
        LoadedFile loaded(file.file.path, 0);
        ASSERT_EQ(c.status, loaded.status) << c.name << " " << messages.number();
        if (c.status < 0) {
            EXPECT_NE(std::string::npos, messages.reported().front().find("2038")) << c.name;
            continue;
        }
        const ZELDemoClusteringKernel& k = *loaded.kernel;
        // Yields NaN both for a missing list and for a list without a matrix at the position, so
        // either counts as no matrix.
        auto element = [](const ZELArray<ZELDSymmMatrix<double>*>* list, long position, long i, long j) {
            const ZELDSymmMatrix<double>* m = list != nullptr ? list->get(position) : nullptr;
            return m != nullptr ? m->getElement(i, j) : NAN;
        };
        auto same = [](double expected, double actual) {
            return std::isnan(expected) ? std::isnan(actual) : expected == actual;
        };
        // Positions count within a kind of field: a and b are categorical 0 and 1, while n is
        // discrete numeric 0.
        EXPECT_TRUE(same(c.a10, element(k.importedCategoricalMatrices, 0, 1, 0))) << c.name;
        EXPECT_TRUE(same(c.b21, element(k.importedCategoricalMatrices, 1, 2, 1))) << c.name;
        EXPECT_TRUE(same(c.n21, element(k.importedDiscreteNumericMatrices, 0, 2, 1))) << c.name;
        // aRows of 0 means that a has no matrix; the list may then be null and must not be
        // followed.
        if (c.aRows > 0) {
            EXPECT_EQ(c.aRows, k.importedCategoricalMatrices->get(0)->getNbRows()) << c.name;
        }
    }
}

// Ends the file after each of the first 13 of the part's 14 tokens. Wherever it stops, the load
// must fail with -2 and report 2038 once, as the first message.
TEST(DemoValueSimilarityPart, FileCutAfterAnyTokenFailsOnce) {
    const std::string text = readFile(dataPath("demo_small_62.res"));
    const std::string part = "2\nb\n3\n1\n0.5 1\n0.25 0.125 1\na\n2\n1\n0.75 1\n";
    std::vector<size_t> cuts;
    for (size_t i = 1; i < part.size(); ++i) {
        // A cut at the separator keeps the token before it whole, so the end of the file follows a
        // complete name or number.
        if (part[i] == '\n' || part[i] == ' ') cuts.push_back(i);
    }
    cuts.pop_back();   // the whole part
    for (size_t cut : cuts) {
        MessageScope messages;
        EditedFile file(text + part.substr(0, cut));
        LoadedFile loaded(file.file.path, 0);
        EXPECT_EQ(-2, loaded.status) << cut;
        std::vector<std::string> reported = messages.reported();
        ASSERT_FALSE(reported.empty()) << cut;
        EXPECT_EQ("2038 (E)", reported.front()) << cut;
        EXPECT_EQ(1, std::count(reported.begin(), reported.end(), std::string("2038 (E)"))) << cut;
    }
}

// Texts are read in the thread's code page, which the document declares: a
// Latin-1 field name converts on a Latin-1 thread and the model opens; on a
// UTF-8 thread the same byte is no text, the conversion is refused with the
// file and the line (8686) and no file is left.
TEST(DemoImport, TextsAreTextOfTheThreadsCodePage) {
    MessageScope messages;
    std::string latin1 = readFile(dataPath("demo_full_62.res"));
    const size_t at = latin1.find("color");
    ASSERT_NE(std::string::npos, at);
    // Five bytes replace five, so nothing else in the file moves. The escape ends before the r,
    // which is no hexadecimal digit.
    latin1.replace(at, 5, "col\xE9r");
    TempFile old(".res"), converted(".pmml");
    writeFile(old.path, latin1);

    // In UTF-8 the byte E9 needs a continuation byte next, and r is none, so the name cannot be
    // read.
    EXPECT_EQ(-2, zelDemoClusteringImportResultFile(old.path.c_str(), converted.path.c_str()));
    EXPECT_EQ(8686, messages.number());
    EXPECT_EQ(old.path, messages.arg(1));
    EXPECT_EQ("26", messages.arg(2));
    EXPECT_FALSE(std::ifstream(converted.path).good());

    short rc = 0;
    UConverter* previous = ZELString::temporarilyReplaceDefaultConverter(rc, 819);
    ASSERT_EQ(0, rc);
    messages.restart();
    const short status = zelDemoClusteringImportResultFile(old.path.c_str(), converted.path.c_str());
    // Put back before the next ASSERT, which leaves the test on failure and would let later tests
    // run with the Latin-1 converter.
    ZELString::setDefaultConverter(previous);
    ASSERT_EQ(0, status) << messages.number();
    const std::string pmml = readFile(converted.path);
    EXPECT_EQ(0u, pmml.find("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"")) << pmml.substr(0, 80);
    EXPECT_NE(std::string::npos, pmml.find("name=\"col\xE9r\"")) << pmml;
}

// Writes through the kernel itself, so that its counters can be read afterwards. The remaining
// clusters are not renumbered: two are left, named 0 and 2. The matrix of cluster similarities has
// no rows here, while the file with all clusters written gives 3 in the next test.
TEST(DemoImport, EmptyClusterIsLeftOutByName) {
    MessageScope messages;
    TempFile out(".pmml");
    const std::string path = dataPath("demo_empty_cluster_62.res");
    LoadedFile loaded(path, 1);
    ASSERT_EQ(0, loaded.status) << messages.number();
    ZELDemoClusteringKernel& kernel = *loaded.kernel;
    ASSERT_EQ(0, kernel.writePMMLFile(out.path.c_str())) << messages.number();
    EXPECT_EQ(1, kernel.clusterSkipped);
    EXPECT_EQ(5, kernel.result->nbOfPasses);
    EXPECT_EQ(0, kernel.result->clusterSimilarities.getNbRows());
    const std::string pmml = readFile(out.path);
    EXPECT_NE(std::string::npos, pmml.find("numberOfClusters=\"2\""));
    EXPECT_NE(std::string::npos, pmml.find("<Cluster name=\"0\""));
    EXPECT_NE(std::string::npos, pmml.find("<Cluster name=\"2\""));
    EXPECT_EQ(std::string::npos, pmml.find("<Cluster name=\"1\""));
}

// The field values in kernel.result must be those of the population cluster. Discrete numeric and
// categorical fields share one array with the discrete numeric ones first: position 0 is the
// numeric field, position 1 the categorical one.
TEST(DemoImport, ModelLevelValuesAreThePopulationsAndPassesStay) {
    MessageScope messages;
    TempFile out(".pmml");
    LoadedFile loaded(dataPath("demo_full_62.res"), 1);
    ASSERT_EQ(0, loaded.status);
    ZELDemoClusteringKernel& kernel = *loaded.kernel;
    ASSERT_EQ(0, kernel.writePMMLFile(out.path.c_str())) << messages.number();
    EXPECT_EQ(5, kernel.result->nbOfPasses);
    EXPECT_EQ(3, kernel.result->clusterSimilarities.getNbRows());
    const ZELDemoCluster& population = *kernel.populationCluster;
    const ZELArray<double>* discrete = kernel.result->discrFieldCondorcetValues;
    ASSERT_EQ(2, discrete->size());
    EXPECT_DOUBLE_EQ(population.discreteNumericCondorcetValues->get(0), discrete->get(0));
    EXPECT_DOUBLE_EQ(population.categoricalCondorcetValues->get(0), discrete->get(1));
    EXPECT_DOUBLE_EQ(population.continuousCondorcetValues->get(0), kernel.result->contFieldCondorcetValues->get(0));
    // Without this, zeros on both sides would pass the comparisons above.
    for (long i = 0; i < discrete->size(); ++i) EXPECT_GT(discrete->get(i), 0.0) << i;
    EXPECT_GT(kernel.result->contFieldCondorcetValues->get(0), 0.0);
    // The clusters' quality and the global value.
    EXPECT_GT(kernel.globalCondorcetValue, 0.0);
    EXPECT_DOUBLE_EQ(kernel.globalCondorcetValue, kernel.result->statisticsValue);
}

// Covers two failures: a target in a directory that does not exist, reported as 2023 with its
// path, and a save refused because of the model's content.
TEST(DemoImport, OutputThatCannotBeWrittenLeavesNothing) {
    MessageScope messages;
    const std::string missing = "/nonexistent-zel-dir/model.pmml";
    EXPECT_EQ(-2, zelDemoClusteringImportResultFile(dataPath("demo_full_62.res").c_str(), missing.c_str()));
    EXPECT_EQ(2023, messages.number());
    EXPECT_EQ(missing, messages.arg(1));
    EXPECT_FALSE(std::ifstream(missing).good());

    // A save that fails (0 passes: 2079) leaves an existing target as it was.
    messages.restart();
    TempFile target(".pmml");
    writeFile(target.path, "earlier model");
    // The 5 is the number of passes; the 0.75 line before it is part of the search so that this 5
    // is the one replaced.
    EditedFile noPasses(replaced(readFile(dataPath("demo_full_62.res")), "0.75\r\n5\r\n", "0.75\r\n0\r\n"));
    EXPECT_EQ(-2, zelDemoClusteringImportResultFile(noPasses.file.path.c_str(), target.path.c_str()));
    EXPECT_EQ(2079, messages.number());
    EXPECT_EQ("earlier model", readFile(target.path));
}

// Makes the import fail at the point convert in three ways, each with its own pair of status and
// message: only the exception gives -3, and silentStop still ends with a message, 2530. The target
// holds text beforehand, which shows that a failed import neither empties nor replaces it.
TEST(DemoImport, FailuresInsideTheCallAreReportedAndWriteNothing) {
    struct Case {
        EngineFault fault;
        short status;
        long message;
    } cases[] = {
        {EngineFault::memory, -2, 1003},
        {EngineFault::exception, -3, 2530},
        {EngineFault::silentStop, -2, 2530},
    };
    for (const Case& c : cases) {
        MessageScope messages;
        TempFile target(".pmml");
        writeFile(target.path, "earlier model");
        // Created inside the loop, so each fault ends with its pass and does not reach the next
        // case.
        InjectedFault fault("convert", c.fault);
        EXPECT_EQ(c.status, zelDemoClusteringImportResultFile(dataPath("demo_full_62.res").c_str(), target.path.c_str()));
        EXPECT_EQ(c.message, messages.number());
        EXPECT_EQ("earlier model", readFile(target.path));
    }
}

// A missing input is told apart from an output that cannot be written by its number, 3112 and not
// 2023, and no file appears at the target path.
TEST(DemoImport, UnreadableFileFailsWithItsMessage) {
    MessageScope messages;
    TempFile out(".pmml");
    EXPECT_EQ(-2, zelDemoClusteringImportResultFile("/nonexistent-zel-dir/old.res", out.path.c_str()));
    EXPECT_EQ(3112, messages.number());
    EXPECT_FALSE(std::ifstream(out.path).good());
}

}  // namespace zel_demo_import_test
