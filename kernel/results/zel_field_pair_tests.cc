// kernel/results/zel_field_pair_tests.cc
// F tests and chi-square tests between the fields of a descriptive-statistics
// result and its partitions, from the statistics the result holds.
#include <cstring>
#include <memory>

#include "kernel/data/zel_continuous_statistics.h"
#include "kernel/data/zel_discrete_statistics.h"
#include "kernel/data/zel_field.h"
#include "kernel/data/zel_numeric_field.h"
#include "kernel/data/zel_statistical_tests.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/foundation/zel_string.h"
#include "kernel/results/zel_basic_descr_stats_result.h"
#include "kernel/results/zel_basic_partition.h"

namespace {

// An absent list counts as empty, so loops bounded by this size need no null test of their own.
template <class T>
long sizeOf(const ZELArray<T>* list) {
    return list != nullptr ? list->size() : 0;
}

// Decides which discrete fields fTest casts to ZELNumericField, so a type may be added here only
// if its fields are of that class.
bool isNumericType(ZEL_FieldType type) {
    return type == ZEL_CONTINUOUS || type == ZEL_DISCRETE_NUMERIC || type == ZEL_NUMERIC;
}

// The bucket frequencies in bucket order 0 to n + 1: the stored array for
// dense storage; hashed storage (more than 42 buckets without limits) keeps
// them in first-use order, which differs between a field and each of its
// partitions, so they are gathered by bucket number. Null without counts.
std::unique_ptr<ZELArray<long>> bucketOrder(const ZELContinuousStatistics* statistics) {
    if (statistics == nullptr || statistics->frequencies == nullptr) return nullptr;
    const ZELArray<long>* stored = statistics->frequencies;
    // For hashed storage the length comes from the bucket count plus the two outer positions: 10
    // buckets give 12 entries, numbered 0 to 11.
    long n = statistics->bucketIndex == nullptr ? stored->size() : statistics->numberOfBuckets + 2;
    auto ordered = std::make_unique<ZELArray<long>>(0L, n < 2 ? 2 : n);
    for (long b = 0; b < n; ++b) {
        ordered->addAsLast(statistics->bucketIndex == nullptr ? stored->get(b) : statistics->getFrequency(b));
    }
    return ordered;
}

}  // namespace

// A negative count means that it has not been taken yet. Once set, it is kept by later calls, so
// the length of a first/next walk does not change between calls.
void ZELDBasicDescrStatsResult::initFTestChiSquareVars() {
    if (testNbContinuousFields < 0) testNbContinuousFields = sizeOf(continuousFields);
    if (testNbDiscreteFields < 0) testNbDiscreteFields = sizeOf(discreteFields);
    if (testNbPartitions < 0) testNbPartitions = sizeOf(partitions);
}

// The field at index i, continuous fields first; null outside the lists.
static const ZELField* fieldAt(const ZELArray<ZELNumericField*>* continuous, const ZELArray<ZELField*>* discrete,
                               long nbContinuous, long i) {
    // With three continuous and two discrete fields, index 4 gives j = 1, the second discrete
    // field. The list size is tested as well because nbContinuous is a stored count that need not
    // match the list.
    if (i < nbContinuous) return i < sizeOf(continuous) ? continuous->get(i) : nullptr;
    long j = i - nbContinuous;
    return j < sizeOf(discrete) ? discrete->get(j) : nullptr;
}

// A true answer also guarantees a non-null field, which getNextFTestFields relies on when it reads
// the name. The type matters for discrete fields alone.
static bool isNumericAt(const ZELArray<ZELNumericField*>* continuous, const ZELArray<ZELField*>* discrete,
                        long nbContinuous, long i) {
    const ZELField* field = fieldAt(continuous, discrete, nbContinuous, i);
    if (field == nullptr) return false;
    return i < nbContinuous || isNumericType(field->type);
}

// Finds both fields by name, takes the count and variance of each into the result and leaves the
// test itself to computeFTest. The reset comes first, so an error return leaves no values of an
// earlier test behind.
short ZELDBasicDescrStatsResult::fTest(const char* firstName, const char* secondName, ZELDFTestResult& result) {
    result.reinit();
    if (firstName == nullptr || secondName == nullptr) {
        return ZELMsg::getInstance().iexception(-2, ZEL_RESULT_API, 2170);
    }
    const ZELNumericField* first = nullptr;
    const ZELNumericField* second = nullptr;
    // Keeps the first field found for each name; since continuous fields are searched first, they
    // win over discrete ones of the same name. The two comparisons are independent, so equal names
    // select one field twice.
    auto consider = [&](const ZELNumericField* field) {
        if (field == nullptr || field->name == nullptr) return;
        if (first == nullptr && std::strcmp(field->name, firstName) == 0) first = field;
        if (second == nullptr && std::strcmp(field->name, secondName) == 0) second = field;
    };
    for (long i = 0; i < sizeOf(continuousFields) && (first == nullptr || second == nullptr); ++i) {
        consider(continuousFields->get(i));
    }
    for (long i = 0; i < sizeOf(discreteFields) && (first == nullptr || second == nullptr); ++i) {
        const ZELField* field = discreteFields->get(i);
        // Discrete fields of these types are numeric fields.
        if (field != nullptr && isNumericType(field->type)) consider(static_cast<const ZELNumericField*>(field));
    }
    // When both names are unknown, the message carries the first one.
    if (first == nullptr || second == nullptr) {
        return ZELMsg::getInstance().iexception(-2, ZEL_RESULT_API, 2171, first == nullptr ? firstName : secondName,
                                                nameText());
    }
    result.setNumFieldName(1, firstName);
    result.setNumFieldName(2, secondName);
    // These three only satisfy the signature of numericStats; the second call overwrites what the
    // first one stored.
    double mean = 0.0;
    double minimum = 0.0;
    double maximum = 0.0;
    first->numericStats(result.firstCount, mean, result.firstVariance, minimum, maximum);
    second->numericStats(result.secondCount, mean, result.secondVariance, minimum, maximum);
    return result.computeFTest();
}

// Counts unordered pairs, as many as the first/next walk delivers: four numeric fields give 4 * 3
// / 2 = 6, and one or none gives 0.
long ZELDBasicDescrStatsResult::numberOfFTestResults() {
    initFTestChiSquareVars();
    long a = 0;
    for (long i = 0; i < testNbContinuousFields + testNbDiscreteFields; ++i) {
        a += isNumericAt(continuousFields, discreteFields, testNbContinuousFields, i) ? 1 : 0;
    }
    return a * (a - 1) / 2;
}

// Steps through the pairs a < b of numeric fields by combined index. With three numeric fields it
// yields (0,1), (0,2), (1,2) and then returns 0. The names are meaningful only when 1 is returned,
// since firstName may be set before the search for a partner fails.
int ZELDBasicDescrStatsResult::getNextFTestFields(const char*& firstName, const char*& secondName) {
    const long n = testNbContinuousFields + testNbDiscreteFields;
    // Both cursors are references to members, so the position survives between calls. They index
    // the combined field list here, not the continuous and discrete lists separately.
    long& a = testContinuousCursor;
    long& b = testDiscreteCursor;
    for (;;) {
        if (b >= n) {
            ++a;
            b = a;
        }
        // Moves a on to a numeric field and drags b along, so that the search for a partner starts
        // right after a. In the middle of a row a is already numeric and nothing moves.
        while (a < n && !isNumericAt(continuousFields, discreteFields, testNbContinuousFields, a)) {
            ++a;
            b = a;
        }
        if (a >= n) return 0;
        firstName = fieldAt(continuousFields, discreteFields, testNbContinuousFields, a)->name;
        for (++b; b < n; ++b) {
            if (isNumericAt(continuousFields, discreteFields, testNbContinuousFields, b)) {
                secondName = fieldAt(continuousFields, discreteFields, testNbContinuousFields, b)->name;
                return 1;
            }
        }
    }
}

int ZELDBasicDescrStatsResult::getFirstFTestResult(short& status, ZELDFTestResult& result) {
    initFTestChiSquareVars();
    // With a at -1 and b at the end, the next step finds its row exhausted and starts at a = 0.
    testContinuousCursor = -1;
    testDiscreteCursor = testNbContinuousFields + testNbDiscreteFields;
    return getNextFTestResult(status, result);
}

int ZELDBasicDescrStatsResult::getNextFTestResult(short& status, ZELDFTestResult& result) {
    initFTestChiSquareVars();
    const char* firstName = nullptr;
    const char* secondName = nullptr;
    // The return value says whether a pair was left, and status says how its test went. A failed
    // test therefore does not end the walk, and status is left untouched at the end.
    if (!getNextFTestFields(firstName, secondName)) return 0;
    status = fTest(firstName, secondName, result);
    return 1;
}

// Builds a contingency table with the field's values or buckets as columns and the partitions as
// rows, then has the result compute the test. The index n found here is also used to reach the
// field's statistics inside each partition, so those lists must run parallel to the field lists.
short ZELDBasicDescrStatsResult::chiSquareTest(const char* fieldName, ZELDChiSquareResult& result) {
    if (fieldName == nullptr) return ZELMsg::getInstance().iexception(-2, ZEL_RESULT_API, 2170);
    long n = findFirstIndexOfField(continuousFields, fieldName);
    const bool continuous = n >= 0;
    if (!continuous) n = findFirstIndexOfField(discreteFields, fieldName);
    if (n < 0) return ZELMsg::getInstance().iexception(-2, ZEL_RESULT_API, 2118, fieldName, nameText());
    result.reinit();
    result.setFieldName(fieldName);

    // Columns.
    if (continuous) {
        // Without statistics the list is null and v is 0, so the loop does not run and
        // contStatistics is not dereferenced in it.
        std::unique_ptr<ZELArray<long>> frequencies = bucketOrder(continuousFields->get(n)->contStatistics);
        const long v = sizeOf(frequencies.get());
        for (long i = 0; i < v; ++i) {
            char* text = nullptr;
            continuousFields->get(n)->contStatistics->getBucketLimitsAsString(i, text);
            if (text != nullptr) result.setOccuringValue(i, text, v);
        }
    } else {
        const ZELField* field = discreteFields->get(n);
        const ZELDiscreteStatistics* statistics = field->getDiscrStatistics();
        if (statistics != nullptr && sizeOf(statistics->frequencies) > 0) {
            result.setOccuringValues(field->getAllStringValues());
        }
    }

    // Rows: the partitions that hold counts for the field.
    const long nbPartitions = sizeOf(partitions);
    // Counts filled rows separately from p, so skipped partitions leave no gap: if partition 1 of
    // 0 to 2 is empty, partition 2 becomes row 1.
    long row = 0;
    for (long p = 0; p < nbPartitions; ++p) {
        const ZELDBasicPartition* partition = partitions->get(p);
        if (partition == nullptr) continue;
        std::unique_ptr<ZELArray<long>> counts;
        if (continuous) {
            const ZELContinuousStatistics* statistics =
                n < sizeOf(partition->continuousStatistics) ? partition->continuousStatistics->get(n) : nullptr;
            if (statistics == nullptr || statistics->getSumOfFrequencies(0) <= 0) continue;
            // Brings the row into the same bucket order as the column labels.
            counts = bucketOrder(statistics);
        } else {
            const ZELDiscreteStatistics* statistics =
                n < sizeOf(partition->discreteStatistics) ? partition->discreteStatistics->get(n) : nullptr;
            if (statistics == nullptr || statistics->getSumOfFrequencies() <= 0 || statistics->frequencies == nullptr) {
                continue;
            }
            // Copies the counts in stored order, with the source list's own default value taken
            // from get(-1).
            counts = std::make_unique<ZELArray<long>>(statistics->frequencies->get(-1), 2);
            for (long i = 0; i < statistics->frequencies->size(); ++i) counts->addAsLast(statistics->frequencies->get(i));
        }
        if (sizeOf(counts.get()) == 0) continue;
        // An unnamed partition is labelled with its index p, which can differ from its row number.
        char* rowName = partition->name != nullptr ? zelNewStr(partition->name)
                                                   : zelNewStr(ZELString::fromInt(p).c_str());
        result.setRowOfContingencyTable(row++, counts.get(), rowName, nbPartitions);
    }
    return result.computeChiSquareTest(nameText());
}

// One test per field, and none unless there are at least two partitions to compare.
long ZELDBasicDescrStatsResult::numberOfChiSquareResults() {
    initFTestChiSquareVars();
    return testNbPartitions > 1 ? testNbContinuousFields + testNbDiscreteFields : 0;
}

// This cursor runs over the combined field index, despite its name; -1 makes the first step land
// on field 0.
int ZELDBasicDescrStatsResult::getFirstChiSquareResult(short& status, ZELDChiSquareResult& result) {
    initFTestChiSquareVars();
    testPartitionCursor = -1;
    return getNextChiSquareResult(status, result);
}

int ZELDBasicDescrStatsResult::getNextChiSquareResult(short& status, ZELDChiSquareResult& result) {
    initFTestChiSquareVars();
    if (testNbPartitions <= 1) return 0;
    ++testPartitionCursor;
    if (testPartitionCursor >= testNbContinuousFields + testNbDiscreteFields) return 0;
    const ZELField* field = fieldAt(continuousFields, discreteFields, testNbContinuousFields, testPartitionCursor);
    // A null field passes a null name, which chiSquareTest reports through status; the walk then
    // continues with the next field.
    status = chiSquareTest(field != nullptr ? field->name : nullptr, result);
    return 1;
}
