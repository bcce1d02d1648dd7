// The kernel's output and parameter operations and its accessors: centre
// fields and vectors, field names, distance units and histogram limits from
// the parameters, output fields and records, the pass report, the typical
// records, the distance-unit accessor and the similarities of clusters.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "engines/cluster/zel_demo_cluster.h"
#include "engines/cluster/zel_demo_kernel.h"
#include "engines/cluster/zel_demo_similarity_matrix.h"
#include "kernel/data/zel_categorical_field.h"
#include "kernel/data/zel_data_input.h"
#include "kernel/data/zel_normalized_field.h"
#include "kernel/data/zel_numeric_field.h"
#include "kernel/foundation/zel_string.h"
#include "kernel/params/zel_output_cursor.h"
#include "kernel/results/zel_clustering_result.h"
#include "tests/engines/cluster/zel_cluster_model_util.h"
#include "tests/engines/cluster/zel_demo_old_files.h"
#include "tests/kernel/data/zel_ended_input.h"
#include "tests/kernel/params/zel_recording_output_cursor.h"
#include "tests/kernel/results/zel_results_test_support.h"

namespace zel_demo_run_ops_test {

using namespace zeldemofiles;
using zeltest::MessageScope;
using zeltest::readFile;
using zeltest::TempFile;
using zeltest::writeFile;

// An output cursor that keeps the texts of every record put.
class RecordingCursor : public zeltest::RecordingOutputCursor {
public:
    // The base class receives the conversion as a function. It can be passed before this object is
    // complete because text is static and needs no instance.
    RecordingCursor() : RecordingOutputCursor(text) {}

private:
    // Gives the field's current value as text. The cast is unchecked, so whatever is not
    // categorical must really be a ZELNumericField.
    static std::string text(ZELField* field) {
        if (field->type == ZEL_CATEGORICAL) return field->getStringValue();
        int ok = 0;
        return ZELString::fromRealC(static_cast<ZELNumericField*>(field)->value, ok, 6, 32).c_str();
    }
};

// Drops the constructor's status; callers look only at what the kernel does later. The tests use
// mode 0 for training and mode 2 for application.
std::unique_ptr<ZELDemoClusteringKernel> kernelInMode(long mode) {
    short status = 0;
    return std::make_unique<ZELDemoClusteringKernel>(status, mode);
}

// The list and the text copies are both on the heap. A caller that keeps the list instead of
// handing it to a kernel frees each text with delete[] and then the list, as the distance-unit
// test does.
ZELArray<char*>* names(std::initializer_list<const char*> texts) {
    auto* list = new ZELArray<char*>(nullptr, 2);
    for (const char* text : texts) list->addAsLast(zelNewStr(text));
    return list;
}

// Copies into std::string so that lists compare by content and not by pointer. A null list gives
// an empty vector.
std::vector<std::string> texts(const ZELArray<char*>* list) {
    std::vector<std::string> result;
    for (long i = 0; list != nullptr && i < list->size(); ++i) result.push_back(list->get(i));
    return result;
}

// The centre fields and the centre vector share one order: continuous, discrete numeric, then one
// entry per category. An index into one is therefore valid for the other. The supplementary
// "region" adds no entry.
TEST(DemoCenters, CategoricalFieldGivesOneFrequencyPerValue) {
    LoadedFile loaded(dataPath("demo_full_62.res"), 0);
    ASSERT_EQ(0, loaded.status);
    const ZELDemoClusteringKernel& kernel = *loaded.kernel;
    std::unique_ptr<ZELArray<ZELDNormalizedField*>> fields(kernel.normalizedCenterFields());
    ASSERT_EQ(5, fields->size());   // income, rooms, red, green, blue
    EXPECT_STREQ("income", fields->get(0)->field->name);
    // The original values are the smallest and largest incomes in the model, 5 and 95, not the
    // histogram's ends 0 and 100.
    EXPECT_DOUBLE_EQ(5.0, fields->get(0)->origValues.get(0));
    EXPECT_DOUBLE_EQ(95.0, fields->get(0)->origValues.get(1));
    EXPECT_STREQ("rooms", fields->get(1)->field->name);
    EXPECT_DOUBLE_EQ(1.0, fields->get(1)->origValues.get(0));
    EXPECT_DOUBLE_EQ(4.0, fields->get(1)->origValues.get(1));
    const char* categories[] = {"red", "green", "blue"};
    for (long j = 0; j < 3; ++j) EXPECT_STREQ(categories[j], fields->get(2 + j)->category);
    // The unique_ptr frees only the list, so its entries are deleted one by one.
    for (long i = 0; i < fields->size(); ++i) delete fields->get(i);

    std::unique_ptr<ZELArray<double>> center(kernel.clusterCenterVector(*kernel.clusters->get(0)));
    ASSERT_EQ(5, center->size());
    EXPECT_DOUBLE_EQ(186 / 12.0, center->get(0));   // mean of the low incomes
    // The mean of the values weighted by their frequencies: (6 + 8 + 3 + 4) / 12 = 1.75.
    EXPECT_DOUBLE_EQ((1 * 6 + 2 * 4 + 3 * 1 + 4 * 1) / 12.0, center->get(1));
    // A category's entry is its share of the cluster's 12 records, here 9, 2 and 1, so the shares
    // add up to 1.
    EXPECT_DOUBLE_EQ(9 / 12.0, center->get(2));
    EXPECT_DOUBLE_EQ(2 / 12.0, center->get(3));
    EXPECT_DOUBLE_EQ(1 / 12.0, center->get(4));
    EXPECT_DOUBLE_EQ(1.0, center->get(2) + center->get(3) + center->get(4));
}

// A cluster without records has no count to divide by. Its means and shares must come out as
// exactly 0.0, and the vector keeps its full length of five.
TEST(DemoCenters, EmptyClusterHasZeroEverywhere) {
    LoadedFile loaded(dataPath("demo_empty_cluster_62.res"), 0);
    ASSERT_EQ(0, loaded.status);
    std::unique_ptr<ZELArray<double>> center(loaded.kernel->clusterCenterVector(*loaded.kernel->clusters->get(1)));
    ASSERT_EQ(5, center->size());
    for (long i = 0; i < center->size(); ++i) EXPECT_EQ(0.0, center->get(i)) << i;
}

// The second "a" goes as a repeat, "b" leaves the supplementary list because it is already active,
// and of the two "c" the first stays. The order of the remaining names is kept.
TEST(DemoRunFields, DedupeKeepsFirstActiveNamesAndDropsThemFromSupplementary) {
    auto kernel = kernelInMode(0);
    kernel->activeFieldNames = names({"a", "b", "a"});
    kernel->supplementaryFieldNames = names({"b", "c", "c"});
    kernel->dedupeFieldNames();
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), texts(kernel->activeFieldNames));
    EXPECT_EQ((std::vector<std::string>{"c"}), texts(kernel->supplementaryFieldNames));
}

// Fields of the parameter tests: "c" categorical; "d" discrete numeric
// {1, 2, 3, 5}; "x0" continuous with variance 0; "x4" continuous with the
// values 2, 4, 6 (variance 4, range 4).
struct ParameterFields {
    ZELCategoricalField c{"c", 0, ZEL_CATEGORICAL};
    ZELNumericField d{"d", 0, ZEL_DISCRETE_NUMERIC};
    ZELNumericField x0{"x0", 0, ZEL_CONTINUOUS};
    ZELNumericField x4{"x4", 0, ZEL_CONTINUOUS};
    ParameterFields() {
        ZELArray<double> values(0.0, 4);
        for (double v : {1.0, 2.0, 3.0, 5.0}) values.addAsLast(v);
        d.setValueRange(&values);
        // Three equal values give variance 0, which the distance-unit cases need to reach the
        // smallest unit.
        x0.setStatistics(zelclustermodel::ModelBuilder::histogram(4, 0, 8, {3, 3, 3}));
        // The mean is 4 and the variance (4 + 0 + 4) / 2 = 4, dividing by one less than the count.
        // The standard deviation is therefore 2.
        x4.setStatistics(zelclustermodel::ModelBuilder::histogram(4, 0, 12, {2, 4, 6}));
    }
};

TEST(DemoRunFields, FieldListsComeFromTheInputByKind) {
    // Declared before the kernel and so destroyed after it: the kernel's lists hold pointers to
    // these fields.
    ParameterFields f;
    auto kernel = kernelInMode(0);
    kernel->currentInput = new EndedInput({&f.c, &f.d, &f.x0, &f.x4}, 10);
    // The names are in another order than the input's fields. The field's type decides which list
    // it joins, and the name list decides between active and supplementary.
    kernel->activeFieldNames = names({"x4", "c", "d"});
    kernel->supplementaryFieldNames = names({"x0"});
    kernel->fieldListsFromInput();
    ASSERT_EQ(1, kernel->categoricalFields->size());
    EXPECT_EQ(&f.c, kernel->categoricalFields->get(0));
    ASSERT_EQ(1, kernel->discreteNumericFields->size());
    EXPECT_EQ(&f.d, kernel->discreteNumericFields->get(0));
    ASSERT_EQ(1, kernel->continuousFields->size());
    EXPECT_EQ(&f.x4, kernel->continuousFields->get(0));
    ASSERT_EQ(1, kernel->suppContinuousFields->size());
    EXPECT_EQ(&f.x0, kernel->suppContinuousFields->get(0));
    EXPECT_EQ(0, kernel->suppCategoricalFields->size());
    EXPECT_EQ(0, kernel->suppDiscreteNumericFields->size());
}

TEST(DemoRunFields, WeightsFromParametersGoToTheListOfTheFieldsKind) {
    ParameterFields f;
    auto kernel = kernelInMode(0);
    kernel->currentInput = new EndedInput({&f.c, &f.d, &f.x0, &f.x4}, 10);
    kernel->activeFieldNames = names({"x4", "c", "d"});
    ZELArray<double> weights(1.0, 2);   // the parameters' (not the kernel's)
    for (double w : {2.0, 3.0, 4.0}) weights.addAsLast(w);
    kernel->paramFieldWeights = &weights;
    ZELArray<long> flags(0, 2);
    for (long t : {1, 2, 3}) flags.addAsLast(t);
    kernel->useFieldWeights = 1;
    kernel->useValueWeighting = 1;
    kernel->weightsFromParameters(flags);
    // The kernel only borrowed this stack list, which is destroyed before the kernel is, so the
    // pointer is cleared first.
    kernel->paramFieldWeights = nullptr;
    EXPECT_DOUBLE_EQ(2.0, kernel->continuousWeights->get(0));
    EXPECT_DOUBLE_EQ(3.0, kernel->categoricalWeights->get(0));
    EXPECT_DOUBLE_EQ(4.0, kernel->discreteNumericWeights->get(0));
    EXPECT_EQ(1, kernel->continuousWeightingTypes->get(0));
    EXPECT_EQ(2, kernel->categoricalWeightingTypes->get(0));
    EXPECT_EQ(3, kernel->discreteNumericWeightingTypes->get(0));
    // One entry although three weights were given: the other two belong to other kinds.
    EXPECT_EQ(1, kernel->categoricalWeights->size());
}

// Turns a unit given by the parameters into an absolute distance unit and files it by the field's
// kind. A unit that is not usable is replaced with a warning; a categorical field gets no unit at
// all.
TEST(DemoRunFields, DistanceUnitsFromParameters) {
    struct Case {
        const char* field;
        // Says how the unit is read. With 0 it is taken as it is, with 1 it multiplies the
        // standard deviation (2.0 * 2 = 4), and with 2 the range (0.5 * 4 = 2). The value 7
        // behaves like 0 in the case below.
        long widthUnit;
        double unit;
        const char* kind;   // "c" continuous, "d" discrete numeric, "" none
        // For "x0" the product 2.0 * 0 is no usable unit, and half a standard deviation is 0 as
        // well. That explains two warnings and the final 0.001. Where kind is empty this value is
        // not compared.
        double expected;
        std::vector<std::string> messages;
    } cases[] = {
        {"x4", 0, 3.0, "c", 3.0, {}},
        {"x4", 0, -5.0, "c", 1.0, {"3107 (W)"}},   // half a standard deviation
        {"x4", 1, 2.0, "c", 4.0, {}},
        {"x0", 1, 2.0, "c", 0.001, {"3107 (W)", "3106 (W)"}},
        {"x4", 2, 0.5, "c", 2.0, {}},               // half the range 2..6
        {"d", 2, 0.5, "d", 2.0, {}},                // half the values' range 1..5
        {"d", 7, 0.25, "d", 0.25, {}},
        {"c", 0, 2.0, "", 0.0, {"3108 (W)"}},
        {"c", 0, -1.0, "", 0.0, {}},
    };
    for (const Case& t : cases) {
        MessageScope messages;
        ParameterFields f;
        // A new kernel for each case, since the size checks below expect one unit at most.
        auto kernel = kernelInMode(0);
        kernel->currentInput = new EndedInput({&f.c, &f.d, &f.x0, &f.x4}, 10);
        kernel->widthUnits = new ZELArray<long>(0, 2);
        kernel->widthUnits->addAsLast(t.widthUnit);
        std::unique_ptr<ZELArray<char*>> list(names({t.field}));
        ZELArray<double> units(-1.0, 2);
        units.addAsLast(t.unit);
        const short status = kernel->distanceUnitsFromParameters(*list, units);
        // This name list stays with the test, so its texts are freed here; the unique_ptr takes
        // care of the list alone.
        for (long i = 0; i < list->size(); ++i) delete[] list->get(i);
        const std::string what = std::string(t.field) + " w=" + std::to_string(t.widthUnit);
        // The status is 1 as soon as a warning was reported and 0 otherwise. A negative unit for a
        // categorical field passes silently, while a positive one gives 3108.
        EXPECT_EQ(t.messages.empty() ? 0 : 1, status) << what;
        EXPECT_EQ(t.messages, messages.reported()) << what;
        const std::string kind = t.kind;
        EXPECT_EQ(kind == "c" ? 1 : 0, kernel->continuousDistanceUnits->size()) << what;
        EXPECT_EQ(kind == "d" ? 1 : 0, kernel->discreteDistanceUnits->size()) << what;
        if (!kind.empty()) {
            const ZELArray<double>* list2 = kind == "c" ? kernel->continuousDistanceUnits : kernel->discreteDistanceUnits;
            EXPECT_DOUBLE_EQ(t.expected, list2->get(0)) << what;
        }
    }
}

// Buckets are numbered from 1, and n buckets have n + 1 limits. The lower limit of each is taken,
// and the upper one only from the last: two buckets over 0, 10, 20 give 0 and 10, then 20.
std::vector<double> limitsOf(const ZELContinuousStatistics& s) {
    std::vector<double> limits;
    for (long b = 1; b <= s.numberOfBuckets; ++b) {
        double lower = 0, upper = 0;
        s.getBucketLimits(b, lower, upper);
        limits.push_back(lower);
        if (b == s.numberOfBuckets) limits.push_back(upper);
    }
    return limits;
}

// Values beyond the ends add buckets, each twice as wide as its neighbour and cut off at the
// extreme value. Above 20 the neighbour is 10 wide, so the next limit is 40; the one after would
// be 80 and is cut to 45. Below 0 the step of 20 would reach -20 and is cut to -15.
TEST(DemoRunFields, ExtendHistogramLimitsDoublesTowardsTheValuesAndEnds) {
    struct Case {
        std::vector<double> limits;
        std::vector<double> values;
        // Once one end is extended, the first limit also moves up to the smallest value, as from 0
        // to 3. It stays at 0 when that value, 15, lies above the second limit 10. With no value
        // outside, nothing moves.
        std::vector<double> expected;
    } cases[] = {
        {{0, 10, 20}, {-15, 5, 45}, {-15, 0, 10, 20, 40, 45}},
        {{5, 5}, {1, 9}, {1, 5, 9}},          // a bucket of width 0
        {{0, 10, 20}, {3, 17}, {0, 10, 20}},   // inside: unchanged
        {{0, 10, 20}, {3, 25}, {3, 10, 20, 25}},
        {{0, 10, 20}, {15, 25}, {0, 10, 20, 25}},   // the first limit stays below the second
    };
    for (const Case& c : cases) {
        ZELArray<double> given(0.0, 4);
        for (double l : c.limits) given.addAsLast(l);
        ZELNumericField field("x", 0, ZEL_CONTINUOUS);
        ZELContinuousStatistics statistics(&given, ZEL_ABSOLUTE);
        // Values outside the limits are counted too, so the statistics know the extremes before
        // the limits are extended.
        for (double v : c.values) statistics.update(v, 1, 1);
        field.setStatistics(statistics);
        ZELArray<ZELNumericField*> fields(nullptr, 2);
        fields.addAsLast(&field);
        auto kernel = kernelInMode(0);
        kernel->extendHistogramLimits(&fields);
        // Read back through the field, because the kernel is given the field and not the local
        // statistics. Exact comparison works since the limits are small whole numbers.
        EXPECT_EQ(c.expected, limitsOf(*field.contStatistics)) << c.limits.size();
    }
}

// Without output field names or an input, a kernel in mode 2 refuses with 3116, while one in mode
// 0 returns 0.
TEST(DemoRunOutput, CreateOutputFieldsKindsAndRefusals) {
    MessageScope messages;
    auto application = kernelInMode(2);
    EXPECT_EQ(-2, application->createOutputFields("score", "cluster", nullptr, nullptr, nullptr));
    EXPECT_EQ(3116, messages.number());
    auto training = kernelInMode(0);
    EXPECT_EQ(0, training->createOutputFields("score", "cluster", nullptr, nullptr, nullptr));

    // Clears the 3116 of the first part so that the next number read is a new one.
    messages.restart();
    ParameterFields f;
    auto kernel = kernelInMode(2);
    kernel->currentInput = new EndedInput({&f.c, &f.x4}, 3);
    kernel->outputFieldNames = names({"x4"});
    // No outputCursor is set here and the call ends with -2 and 3118. The field list is complete
    // by then, so it can still be checked below.
    EXPECT_EQ(-2, kernel->createOutputFields("score", "cluster", "score2", "cluster2", "confidence"));
    EXPECT_EQ(3118, messages.number());
    struct Expected {
        const char* name;
        ZEL_FieldType type;
        // A width of 0 means the width is not compared. Fields taken from the input come first,
        // and each cluster column stands before its score although the call names the score first.
        long width;
    } expected[] = {
        {"x4", ZEL_CONTINUOUS, 0},     {"cluster", ZEL_CATEGORICAL, 5}, {"score", ZEL_NUMERIC, 12},
        {"cluster2", ZEL_CATEGORICAL, 5}, {"score2", ZEL_NUMERIC, 12},  {"confidence", ZEL_NUMERIC, 12},
    };
    ASSERT_EQ(6, kernel->outputFields->size());
    for (long i = 0; i < 6; ++i) {
        const ZELField* field = kernel->outputFields->get(i);
        EXPECT_STREQ(expected[i].name, field->name) << i;
        EXPECT_EQ(expected[i].type, field->type) << i;
        if (expected[i].width > 0) {
            EXPECT_EQ(expected[i].width, field->getFieldWidth()) << i;
        }
        // Only the computed scores have this type. "x4" is continuous and keeps the precision of
        // its own.
        if (field->type == ZEL_NUMERIC) {
            EXPECT_DOUBLE_EQ(6.0, static_cast<const ZELNumericField*>(field)->precision) << i;
        }
    }
}

// Two kernels run one after the other, each with its own cursor, so a cursor or an opened state
// shared between kernels would show up in the counts. The unknown name "none" produces no column.
TEST(DemoRunOutput, EveryKernelOpensItsOwnCursorAndWritesItsRecords) {
    MessageScope messages;
    RecordingCursor first, second;
    for (RecordingCursor* cursor : {&first, &second}) {
        auto kernel = kernelInMode(2);
        kernel->outputFieldNames = new ZELArray<char*>(nullptr, 2);
        kernel->outputFieldNames->addAsLast(zelNewStr("none"));   // no such input field
        kernel->outputCursor = cursor;
        ASSERT_EQ(0, kernel->createOutputFields("score", "cluster", "score2", "cluster2", "confidence"));
        // The divisor is twice the similarity less the Condorcet value: 2 * 1.5 - 1 = 2, and the
        // score is 1.5 / 2 = 0.75. For the second cluster the divisor is 2 * 1 - 3 = -1. A
        // negative one leaves the cluster blank and sets its score and the confidence to -1.
        kernel->bestClusterIndex = 3;
        kernel->bestCondorcetValue = 1.0;   // A1
        kernel->bestSimilarity = 1.5;       // B1: D1 = 2
        kernel->secondClusterIndex = 0;
        kernel->secondCondorcetValue = 3.0;   // D2 = 2 * 1 - 3 < 0
        kernel->secondSimilarity = 1.0;
        ASSERT_EQ(0, kernel->writeOutputRecord()) << messages.number();
        ASSERT_EQ(0, kernel->writeOutputRecord());
        // The cursor belongs to the test and is read after the loop, so it is detached before the
        // kernel is destroyed.
        kernel->outputCursor = nullptr;
    }
    for (const RecordingCursor* cursor : {&first, &second}) {
        // One opening for two records: the second write goes on with the cursor already open.
        EXPECT_EQ(1, cursor->opens);
        ASSERT_EQ(2u, cursor->records.size());
        // cluster, score, cluster2, score2, confidence
        EXPECT_EQ((std::vector<std::string>{"3", "0.75", " ", "-1", "-1"}), cursor->records[0]);
    }
}

TEST(DemoRunOutput, FailingPutReports3144) {
    MessageScope messages;
    RecordingCursor cursor;
    cursor.failPut = true;
    auto kernel = kernelInMode(2);
    kernel->outputFieldNames = names({"none"});
    kernel->outputCursor = &cursor;
    // A null name leaves its column out, so only the cluster column is created.
    ASSERT_EQ(0, kernel->createOutputFields(nullptr, "cluster", nullptr, nullptr, nullptr));
    EXPECT_EQ(-2, kernel->writeOutputRecord());
    EXPECT_EQ(3144, messages.number());
    kernel->outputCursor = nullptr;
}

TEST(DemoRunOutput, ReportPassCountsWhatEachFieldMissed) {
    MessageScope messages;
    ParameterFields f;
    ZELArray<long> counts(0, 2);
    for (long g : {3, 4}) counts.addAsLast(g);
    ZELCategoricalField color("color", 0, ZEL_CATEGORICAL);
    ZELArray<char*> values(nullptr, 2);
    for (const char* v : {"red", "blue"}) values.addAsLast(const_cast<char*>(v));
    color.setValueRange(&values);
    color.setStatistics(&counts, 0, 8);   // one missing value among 8
    auto kernel = kernelInMode(0);
    kernel->currentInput = new EndedInput({&color, &f.x4}, 10);
    kernel->categoricalFields = new ZELArray<ZELField*>(nullptr, 2);
    kernel->categoricalFields->addAsLast(&color);
    kernel->continuousFields = new ZELArray<ZELNumericField*>(nullptr, 2);
    kernel->continuousFields->addAsLast(&f.x4);
    f.x4.contStatistics->totalFrequency = 4;   // four values counted, three in a bucket
    kernel->reportPass();
    EXPECT_EQ((std::vector<std::string>{"3119 (I)", "3120 (I)"}), messages.reported());
    // Ten input records less four counted values give 6 without a value. Four counted less three
    // in a bucket give 1 outside the buckets.
    EXPECT_EQ("x4", messages.arg(1));
    EXPECT_EQ("6", messages.arg(2));
    EXPECT_EQ("1", messages.arg(3));
}

// Puts that cannot reach the disk: data files may not grow, and every
// record ends its data file.
class FilesCannotGrow {
public:
    // SIGXFSZ is ignored before the limit drops, because its default action ends the process;
    // ignored, it lets the write fail with an error. Only the soft limit is lowered, since an
    // unprivileged process could not raise a lowered hard limit again.
    FilesCannotGrow() {
        getrlimit(RLIMIT_FSIZE, &saved);
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit none = saved;
        none.rlim_cur = 0;
        setrlimit(RLIMIT_FSIZE, &none);
        previousLimit = ZELFlatFileOutputCursor::cvDataFileLimit;
        ZELFlatFileOutputCursor::cvDataFileLimit = 1;
    }
    // The limit goes back up before the old signal handler returns, so no write can raise the
    // signal in between. All three settings are process-wide and would otherwise affect later
    // tests.
    ~FilesCannotGrow() {
        ZELFlatFileOutputCursor::cvDataFileLimit = previousLimit;
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);
    }
    // A copy would restore the settings a second time, at the wrong moment.
    FilesCannotGrow(const FilesCannotGrow&) = delete;
    FilesCannotGrow& operator=(const FilesCannotGrow&) = delete;

private:
    rlimit saved{};
    void (*previousHandler)(int) = nullptr;
    long previousLimit = 0;
};

TEST(DemoRunOutput, TypicalRecordsGoToTheResultFileAndAFailedPutReports3144) {
    for (bool fail : {false, true}) {
        MessageScope messages;
        TempFile out(".res");
        LoadedFile loaded(dataPath("demo_full_62.res"), 1);
        ASSERT_EQ(0, loaded.status);
        ZELDemoClusteringKernel& kernel = *loaded.kernel;
        kernel.outputFile = zelNewStr(out.path.c_str());
        // The result has to exist before the typical records are written.
        ASSERT_EQ(0, kernel.buildClusteringResult());
        // income missing: a warning of the feeder
        ASSERT_EQ(1, loaded.feeder->setRecordValues("<column name=\"rooms\">2</column><column name=\"color\">red</column>"));
        // The record is offered through the kernel's fields and not as a row, so the feeder must
        // have put the row's values into them first.
        kernel.clusters->get(0)->topRecords.offer(0.5, kernel.categoricalFields, kernel.discreteNumericFields,
                                                  kernel.continuousFields);
        // Declared outside the branches so that the checks run after the file limit is lifted
        // again.
        short status = 0;
        if (fail) {
            FilesCannotGrow limit;
            status = kernel.writeTypicalRecords();
        } else {
            status = kernel.writeTypicalRecords();
        }
        if (fail) {
            EXPECT_EQ(-2, status);
            // The same number as for a failed put of an output record.
            EXPECT_EQ(3144, messages.number());
        } else {
            EXPECT_EQ(0, status) << messages.number();
            EXPECT_NE(std::string::npos, readFile(out.path).find("ZEL-DATA-SAMPLE-RESULT"));
        }
    }
}

// Kind 1 reads the continuous units and kind 2 the discrete numeric ones. An index past the end
// gives -1 silently, whereas an unknown kind gives -1 and reports 3109 with the kind as its
// argument.
TEST(DemoAccessors, DistanceUnitOfAnUnknownKindIsAnError) {
    MessageScope messages;
    LoadedFile loaded(dataPath("demo_full_62.res"), 0);
    ASSERT_EQ(0, loaded.status);
    const ZELDemoClusteringKernel& kernel = *loaded.kernel;
    EXPECT_DOUBLE_EQ(12.0, kernel.getDistanceUnit(1, 0));
    EXPECT_DOUBLE_EQ(1.5, kernel.getDistanceUnit(2, 0));
    EXPECT_DOUBLE_EQ(-1.0, kernel.getDistanceUnit(2, 5));
    // Proves that the index 5 above reported nothing, so the 3109 below comes from the unknown
    // kind.
    EXPECT_EQ(0, messages.number());
    EXPECT_DOUBLE_EQ(-1.0, kernel.getDistanceUnit(3, 0));
    EXPECT_EQ(3109, messages.number());
    EXPECT_EQ("3", messages.arg(1));
}

// Clusters "0" and "1" have equal counts and incomes, so comparing them must give what each gives
// with itself. Cluster "2" is distributed differently and must score lower.
TEST(DemoClusterSimilarity, EqualStatisticsGiveTheSelfSimilarity) {
    zelclustermodel::ModelBuilder b;
    // The totals are the sums over the three clusters: red 8 + 8 + 4 = 20, green 2 + 2 + 2 = 6,
    // blue 2 + 2 + 6 = 10.
    b.categorical("color", {"red", "green", "blue"}, {20, 6, 10});
    b.discreteNumeric("rooms", {1, 2, 3}, {10, 14, 12});
    b.continuousField("income", 4, 0, 100, {10, 20, 30, 10, 20, 30, 80, 90, 70});
    b.begin();
    b.cluster("0", {{8, 2, 2}, {4, 5, 3}}, {{10, 20, 30}});
    b.cluster("1", {{8, 2, 2}, {4, 5, 3}}, {{10, 20, 30}});
    b.cluster("2", {{4, 2, 6}, {2, 4, 6}}, {{80, 90, 70}});
    b.result.setNbOfPasses(1);
    TempFile file(".res");
    writeFile(file.path, b.oldResultText());
    LoadedFile loaded(file.path, 1);
    ASSERT_EQ(1, loaded.status);   // no distance units in the file: 3147
    const ZELDemoClusteringKernel& kernel = *loaded.kernel;
    const ZELDemoSimilarityMatrix& similarity = *kernel.clusterSimilarityB;
    const ZELDemoSimilarityMatrix& condorcet = *kernel.clusterSimilarityA;
    // Rules out a matrix of zeros, with which the equalities below would hold without meaning
    // anything.
    EXPECT_GT(similarity.get(0, 0), 0.0);
    EXPECT_DOUBLE_EQ(similarity.get(0, 0), similarity.get(1, 0));
    EXPECT_DOUBLE_EQ(similarity.get(1, 1), similarity.get(1, 0));
    EXPECT_DOUBLE_EQ(condorcet.get(0, 0), condorcet.get(1, 0));
    EXPECT_LT(similarity.get(2, 0), similarity.get(0, 0));
    double sum = 0, rest = 0;
    // The two last arguments are filled by the call. The result is the first one's share of both
    // together, and it must equal the entry stored in the matrix at loading.
    const double direct = kernel.clusterSimilarity(*kernel.clusters->get(0), *kernel.clusters->get(1), sum, rest);
    EXPECT_DOUBLE_EQ(similarity.get(1, 0), direct);
    EXPECT_DOUBLE_EQ(sum / (sum + rest), direct);
}

}  // namespace zel_demo_run_ops_test
