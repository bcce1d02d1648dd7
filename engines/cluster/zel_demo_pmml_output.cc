// engines/cluster/zel_demo_pmml_output.cc
// Writing a loaded demographic clustering model as PMML: the similarities
// between clusters and the global quality, the clustering result built from
// the kernel (fields, clusters, Condorcet values, centres, units, weights,
// imported value similarity matrices), and its save.
#include <memory>
#include <vector>

#include "engines/cluster/zel_demo_cluster.h"
#include "engines/cluster/zel_demo_field_stats.h"
#include "engines/cluster/zel_demo_kernel.h"
#include "engines/cluster/zel_demo_lists.h"
#include "engines/cluster/zel_demo_similarity_matrix.h"
#include "kernel/data/zel_normalized_field.h"
#include "kernel/data/zel_numeric_field.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/foundation/zel_status.h"
#include "kernel/foundation/zel_string.h"
#include "kernel/results/zel_clustering_result.h"
#include "kernel/results/zel_matrix.h"

namespace {

using zeldemo::sizeOf;

// Appends exactly count values even when there is no source list: the filler is then what the
// target itself answers for index -1. The fixed count keeps combined lists aligned, because
// discrete numeric fields are appended first and categorical fields after them. With 2 discrete
// numeric fields, categorical field 0 has to land at position 2 whether or not the numeric list
// exists.
template <class T>
void appendAll(ZELArray<T>& to, const ZELArray<T>* from, long count) {
    for (long i = 0; i < count; ++i) to.addAsLast(from != nullptr ? from->get(i) : to.get(-1));
}

// Grows the field list and the indicator list in step, so position i of one always describes
// position i of the other.
template <class F>
void appendFields(ZELArray<F*>& to, ZELArray<long>& indicators, const auto* fields, long indicator) {
    for (long i = 0; i < sizeOf(fields); ++i) {
        to.addAsLast(fields->get(i));
        indicators.addAsLast(indicator);
    }
}

void deleteStatistics(ZELArray<ZELContinuousStatistics*>* continuous, ZELArray<ZELDiscreteStatistics*>* discrete) {
    zeldemo::deleteEach(continuous);
    zeldemo::deleteEach(discrete);
}

}  // namespace

// Compares two clusters by weighing each value or bucket that occurs in c1, times its frequency
// there, against the statistics of c2. Returns b / (b + rest), or 0.0 when that denominator is
// zero; sum receives b and rest the opposing part. The two arguments play different roles, so
// swapping them changes whose frequencies are used.
double ZELDemoClusteringKernel::clusterSimilarity(const ZELDemoCluster& c1, const ZELDemoCluster& c2, double& sum,
                                                  double& rest) const {
    const double t = similarityThreshold;
    double b = 0.0;
    double q = 0.0;
    // b collects weighted similarity, and q the part of it above the threshold share of the total.
    // With t = 0.5, w = 1, sumS = 6 and sumD = 2, b is 6 and q is 6 - 8 * 0.5 = 2.
    auto addField = [&](double w, double sumS, double sumD) {
        b += w * sumS;
        q += w * (sumS - (sumS + sumD) * t);
    };
    double s = 0.0;
    double d = 0.0;
    // Stops at the shorter of the two lists, since field i is read from both clusters.
    for (long i = 0; i < sizeOf(c1.categoricalStats) && i < sizeOf(c2.categoricalStats); ++i) {
        const ZELDiscreteStatistics& own = c1.categoricalStats->get(i)->statistics;
        const ZELDemoCategoricalStats* other = c2.categoricalStats->get(i);
        const long n = sizeOf(other->statistics.frequencies);
        double sumS = 0.0;
        double sumD = 0.0;
        for (long k = 0; k < sizeOf(own.frequencies); ++k) {
            const long f = own.frequencies->get(k);
            // A value that does not occur in c1 adds nothing, and a field with no values in c2
            // gives nothing to compare with, so valueSimilarity is not asked in either case.
            if (f <= 0 || n <= 0) continue;
            other->valueSimilarity(k, n, &s, &d, i);
            sumS += static_cast<double>(f) * s;
            sumD += static_cast<double>(f) * d;
        }
        addField(fieldWeight(categoricalWeights, i), sumS, sumD);
    }
    for (long i = 0; i < sizeOf(c1.discreteNumericStats) && i < sizeOf(c2.discreteNumericStats); ++i) {
        const ZELDiscreteStatistics& own = c1.discreteNumericStats->get(i)->statistics;
        const ZELDemoDiscreteNumericStats* other = c2.discreteNumericStats->get(i);
        // The matrix is optional; without a list of matrices, valueSimilarity receives null for
        // every field.
        const ZELDemoSimilarityMatrix* matrix = discreteNumericMatrices != nullptr ? discreteNumericMatrices->get(i) : nullptr;
        double sumS = 0.0;
        double sumD = 0.0;
        for (long k = 0; k < sizeOf(own.frequencies); ++k) {
            const long f = own.frequencies->get(k);
            if (f <= 0) continue;
            other->valueSimilarity(k, &s, &d, matrix);
            sumS += static_cast<double>(f) * s;
            sumD += static_cast<double>(f) * d;
        }
        addField(fieldWeight(discreteNumericWeights, i), sumS, sumD);
    }
    for (long i = 0; i < sizeOf(c1.continuousStats) && i < sizeOf(c2.continuousStats); ++i) {
        const ZELContinuousStatistics& own = c1.continuousStats->get(i)->statistics;
        const ZELDemoContinuousStats* other = c2.continuousStats->get(i);
        double sumS = 0.0;
        double sumD = 0.0;
        // The two outlier members move the ends of the bucket range. With 10 buckets,
        // outliersTreated 1 and outliersUntreated 0 visit buckets 1 to 10, while 0 and 1 visit 0
        // to 11, taking in one more bucket at each end.
        const long last = own.numberOfBuckets + outliersUntreated;
        for (long bucket = outliersTreated; bucket <= last; ++bucket) {
            const long f = own.getFrequency(bucket);
            // Also guards the division by f in the next statement.
            if (f <= 0) continue;
            // The records of a bucket are represented by their mean, the sum of values divided by
            // the frequency: a bucket with sum 30 and 4 records is compared as the value 7.5.
            other->valueSimilarity(own.getValuesSum(bucket) / static_cast<double>(f), &s, &d, i);
            sumS += static_cast<double>(f) * s;
            sumD += static_cast<double>(f) * d;
        }
        addField(fieldWeight(continuousWeights, i), sumS, sumD);
    }
    sum = b;
    // Continuing the example with b = 6 and q = 2, rest is 2, the denominator is 12 - 4 = 8, which
    // equals b + rest, and the result is 0.75. At a threshold of 0.5, rest equals the weighted
    // dissimilarity; other thresholds shift the balance.
    rest = b - 2.0 * q;
    const double denominator = 2.0 * b - 2.0 * q;
    return denominator != 0.0 ? b / denominator : 0.0;
}

// Rebuilds both matrices from the current clusters. They are handed to the members only once
// complete, so a failed create leaves both members null, which saveResultXML takes as having no
// similarities to write.
void ZELDemoClusteringKernel::computeClusterSimilarities() {
    delete clusterSimilarityA;
    delete clusterSimilarityB;
    clusterSimilarityA = nullptr;
    clusterSimilarityB = nullptr;
    const long n = sizeOf(clusters);
    auto a = std::make_unique<ZELDemoSimilarityMatrix>();
    auto b = std::make_unique<ZELDemoSimilarityMatrix>();
    // n is bounded by the clusters in memory; create refuses only beyond maxSize.
    if (a->create(n) < 0 || b->create(n) < 0) return;
    for (long i = 0; i < n; ++i) {
        // Only pairs with j <= i are computed, the diagonal included: 4 clusters take 10
        // comparisons. The cluster with the higher index is therefore the one that supplies the
        // frequencies.
        for (long j = 0; j <= i; ++j) {
            double sum = 0.0;
            double rest = 0.0;
            b->set(i, j, clusterSimilarity(*clusters->get(i), *clusters->get(j), sum, rest));
            // The first matrix holds the difference, the second the ratio. A pair with sum 6 and
            // rest 2 stores 4 here and 0.75 in b.
            a->set(i, j, sum - rest);
        }
    }
    clusterSimilarityA = a.release();
    clusterSimilarityB = b.release();
}

// Adds up both quality parts of the clusters and divides the totals, so the result is not an
// average of the clusters' own ratios. Parts 6 of 8 and 1 of 4 give 7 / 12. Outside scoring
// variants 1 to 3, or with a zero comparison total, the ratio is 0.0.
double ZELDemoClusteringKernel::computeGlobalQuality(double& sumA, double& sumB, double& ratio) {
    // The totals are built in locals because importSetUp passes the kernel's own members as the
    // output references.
    double a = 0.0;
    double b = 0.0;
    if (scoringVariant >= 1 && scoringVariant <= 3) {
        for (long i = 0; i < sizeOf(clusters); ++i) {
            double similarity = 0.0;
            double comparison = 0.0;
            clusters->get(i)->quality1(similarity, comparison);
            a += similarity;
            b += comparison;
        }
    }
    sumA = a;
    sumB = b;
    ratio = b != 0.0 ? a / b : 0.0;
    sumClusterQualityA = a;
    sumClusterQualityB = b;
    globalCondorcetValue = ratio;
    return ratio;
}

// Replaces any earlier result with a new one that knows the fields but has no clusters exported to
// it yet. It has to run before exportClusters and saveResultXML, which both work on this object.
short ZELDemoClusteringKernel::buildClusteringResult() {
    short status = 0;
    delete result;
    result = new ZELDClusteringResult(status, resultName, outputFile);
    result->resultType = resultType;
    ZELArray<ZELNumericField*> continuous(nullptr, 2);
    ZELArray<long> continuousIndicators(0, 2);
    // Indicator 0 marks the active fields and -1 the supplementary ones, with active fields first.
    appendFields(continuous, continuousIndicators, continuousFields, 0);
    appendFields(continuous, continuousIndicators, suppContinuousFields, -1);
    ZELArray<ZELField*> discrete(nullptr, 2);
    ZELArray<long> discreteIndicators(0, 2);
    // This order, discrete numeric before categorical, is repeated wherever values per discrete
    // field are written: Condorcet values, weights, weighting types and comparison matrices.
    // Changing it here alone would attach those values to the wrong fields.
    appendFields(discrete, discreteIndicators, discreteNumericFields, 0);
    appendFields(discrete, discreteIndicators, categoricalFields, 0);
    appendFields(discrete, discreteIndicators, suppDiscreteNumericFields, -1);
    appendFields(discrete, discreteIndicators, suppCategoricalFields, -1);
    if (status >= 0) {
        status = zelWorseStatus(status, result->initialize(&continuous, &discrete, &continuousIndicators,
                                                           &discreteIndicators));
    }
    result->outlierTreatment = static_cast<decltype(result->outlierTreatment)>(outlierTreatment);
    result->setAndManageCenterFields(normalizedCenterFields());
    return status;
}

// Works in two passes: the first creates a result cluster for each kernel cluster that is not
// empty, the second fills in the values that are set on the finished clusters. It expects a newly
// built result, because the second pass finds its targets by position, counting from 0.
short ZELDemoClusteringKernel::exportClusters(long useMode) {
    clusterSkipped = 0;
    std::vector<const ZELDemoCluster*> exported;
    for (long i = 0; i < sizeOf(clusters); ++i) {
        const ZELDemoCluster* cluster = clusters->get(i);
        // Empty depends on the scoring variant. In variant 1 a cluster still at its starting count
        // is empty: with startRecordCount 100, a count of 100 is skipped and 101 is exported.
        // Variants 2 and 3 skip a count of 0, and other variants skip nothing.
        const bool empty = (scoringVariant == 1 && cluster->recordCount == cluster->startRecordCount) ||
                           ((scoringVariant == 2 || scoringVariant == 3) && cluster->recordCount == 0);
        if (empty) {
            // Remembered for saveResultXML, which then leaves out the cluster similarities.
            clusterSkipped = 1;
            continue;
        }
        ZELArray<ZELContinuousStatistics*>* continuous = nullptr;
        ZELArray<ZELDiscreteStatistics*>* discrete = nullptr;
        cluster->exportToResult(continuous, discrete);
        short status = 0;
        // The name is the index in the kernel, not the position in the result. If cluster 1 of 0,
        // 1, 2 is skipped, the result holds the names 0 and 2 at positions 0 and 1.
        const ZELString name = ZELString::fromInt(i);
        auto made = std::make_unique<ZELDCluster>(status, name.c_str(), result, continuous, discrete,
                                                  static_cast<ZEL_ClusterUseMode>(useMode));
        // Released before the status check, so the temporary statistics are freed on the failure
        // path as well.
        deleteStatistics(continuous, discrete);
        if (status < 0) return status;
        made.release();   // the result's partition list owns it now
        exported.push_back(cluster);
    }

    // The model's Condorcet values are the population's.
    ZELArray<double> continuousValues(0.0, 2);
    ZELArray<double> discreteValues(0.0, 2);
    if (populationCluster != nullptr) {
        appendAll(continuousValues, populationCluster->continuousCondorcetValues, sizeOf(continuousFields));
        appendAll(discreteValues, populationCluster->discreteNumericCondorcetValues, sizeOf(discreteNumericFields));
        appendAll(discreteValues, populationCluster->categoricalCondorcetValues, sizeOf(categoricalFields));
    }
    result->setContFieldCondorcetValues(&continuousValues);
    result->setDiscrFieldCondorcetValues(&discreteValues);

    // Picks the list that matches useMode, so that position k there corresponds to exported[k].
    auto target = [&](long k) -> ZELDCluster* {
        if (useMode == ZEL_CLUSTER_VISUALIZATION) {
            return result->clustersForVisualization != nullptr ? result->clustersForVisualization->get(k) : nullptr;
        }
        if (useMode == ZEL_CLUSTER_APPLICATION) {
            return result->clustersForApplication != nullptr ? result->clustersForApplication->get(k) : nullptr;
        }
        // Only clusters enter a clustering result's partition list.
        return result->partitions != nullptr ? static_cast<ZELDCluster*>(result->partitions->get(k)) : nullptr;
    };
    for (size_t k = 0; k < exported.size(); ++k) {
        ZELDCluster* written = target(static_cast<long>(k));
        if (written == nullptr) continue;
        const ZELDemoCluster& cluster = *exported[k];
        written->clusterValue = cluster.quality;
        ZELArray<double> discrete(0.0, 2);
        appendAll(discrete, cluster.discreteNumericCondorcetValues, sizeOf(discreteNumericFields));
        appendAll(discrete, cluster.categoricalCondorcetValues, sizeOf(categoricalFields));
        written->setDiscrFieldCondorcetValues(&discrete);
        written->setContFieldCondorcetValues(cluster.continuousCondorcetValues);
        // The centre vector belongs to this loop pass and is freed at its end, after it has been
        // handed to the result cluster.
        std::unique_ptr<ZELArray<double>> center(clusterCenterVector(cluster));
        written->setCenterVector(center.get());
    }
    return 0;
}

// Copies the model-wide values into the result and saves it last. It relies on the clusters having
// been exported and on the similarities and global quality having been computed beforehand.
short ZELDemoClusteringKernel::saveResultXML() {
    short status = result->setMiningSettings(miningSettings);
    if (status < 0) return status;
    // importSetUp stores the loaded number of passes plus one, and this takes the one off again: 5
    // loaded passes become 6 and are written as 5. The member itself changes, so the count holds
    // for one save per set-up.
    --passNumber;
    status = zelWorseStatus(status, result->setNbOfPasses(passNumber));
    if (status < 0) return status;
    // The matrix is indexed by kernel cluster, empty ones included. Once a cluster has been
    // skipped, its rows no longer match the clusters in the result, so it is not written.
    if (!clusterSkipped && clusterSimilarityB != nullptr) {
        std::unique_ptr<ZELMatrix<double>> similarities(clusterSimilarityB->toMatrix());
        if (similarities != nullptr) status = zelWorseStatus(status, result->setClusterSimilarities(*similarities));
        if (status < 0) return status;
    }
    result->setContFieldDistanceUnits(continuousDistanceUnits);
    // A failure here does not return at once; the status is carried down and stops the save at the
    // end.
    status = zelWorseStatus(status, result->setDiscrFieldDistanceUnits(discreteDistanceUnits));

    std::unique_ptr<ZELArray<double>> discreteWeights;
    // Without field weights the pointer stays null, and null is what the result receives.
    if (useFieldWeights) {
        discreteWeights = std::make_unique<ZELArray<double>>(1.0, 2);
        appendAll(*discreteWeights, discreteNumericWeights, sizeOf(discreteNumericFields));
        appendAll(*discreteWeights, categoricalWeights, sizeOf(categoricalFields));
    }
    result->setDiscrFieldWeights(discreteWeights.get());
    result->setContFieldWeights(continuousWeights);

    auto types = [](ZELArray<ZEL_WeightingType>& to, const ZELArray<long>* from, long count) {
        for (long i = 0; i < count; ++i) {
            // A missing source list yields type 0 for each of the count fields, which keeps the
            // categorical types behind the discrete numeric ones.
            to.addAsLast(static_cast<ZEL_WeightingType>(from != nullptr ? from->get(i) : 0));
        }
    };
    std::unique_ptr<ZELArray<ZEL_WeightingType>> discreteTypes;
    if (useValueWeighting) {
        discreteTypes = std::make_unique<ZELArray<ZEL_WeightingType>>(ZEL_WEIGHTING_NONE, 2);
        types(*discreteTypes, discreteNumericWeightingTypes, sizeOf(discreteNumericFields));
        types(*discreteTypes, categoricalWeightingTypes, sizeOf(categoricalFields));
    }
    result->setDiscrValueWeightingTypes(discreteTypes.get());
    ZELArray<ZEL_WeightingType> continuousTypes(ZEL_WEIGHTING_NONE, 2);
    types(continuousTypes, continuousWeightingTypes, sizeOf(continuousWeightingTypes));
    result->setContValueWeightingTypes(&continuousTypes);

    result->statisticsValue = globalCondorcetValue;

    // The imported value similarity matrices, at the fields' active discrete
    // positions: discrete numeric fields first, then categorical fields.
    const long numericCount = sizeOf(discreteNumericFields);
    for (long i = 0; importedDiscreteNumericMatrices != nullptr && i < numericCount; ++i) {
        result->setComparisonMatrix(i, importedDiscreteNumericMatrices->get(i));
    }
    for (long i = 0; importedCategoricalMatrices != nullptr && i < sizeOf(categoricalFields); ++i) {
        // With 2 discrete numeric fields, the matrix of categorical field 1 goes to position 3.
        result->setComparisonMatrix(numericCount + i, importedCategoricalMatrices->get(i));
    }

    if (status >= 0) status = zelWorseStatus(status, result->save());
    return status;
}

// Runs build, export and save in that order, each only if the status so far is not negative. The
// model must be loaded with the import set-up first, since that provides the result name and type,
// the pass count and the quality values. The path is copied after the old outputFile is freed, so
// it must not point to that string.
short ZELDemoClusteringKernel::writePMMLFile(const char* path) {
    delete[] outputFile;
    outputFile = zelNewStr(path);
    short status = buildClusteringResult();
    if (status >= 0) status = zelWorseStatus(status, exportClusters(ZEL_CLUSTER_APPLICATION));
    if (status >= 0) status = zelWorseStatus(status, saveResultXML());
    return status;
}

// Hands out the kernel's own arrays, not copies. They remain the kernel's to free, and a pointer
// is null where the kernel holds no such array.
short ZELDemoClusteringKernel::getFieldWeights(ZELArray<double>*& continuous, ZELArray<double>*& discreteNumeric,
                                               ZELArray<double>*& categorical) const {
    continuous = continuousWeights;
    discreteNumeric = discreteNumericWeights;
    categorical = categoricalWeights;
    return 0;
}

// As with the field weights, the caller receives the kernel's own lists and must not delete them.
short ZELDemoClusteringKernel::getValueWeighting(ZELArray<ZELDemoValueWeights*>*& continuous,
                                                 ZELArray<ZELDemoValueWeights*>*& discreteNumeric,
                                                 ZELArray<ZELDemoValueWeights*>*& categorical) const {
    continuous = continuousValueWeighting;
    discreteNumeric = discreteNumericValueWeighting;
    categorical = categoricalValueWeighting;
    return 0;
}

double ZELDemoClusteringKernel::getDistanceUnit(long kind, long index) const {
    if (kind == 1) return continuousDistanceUnits != nullptr ? continuousDistanceUnits->get(index) : -1.0;
    if (kind == 2) return discreteDistanceUnits != nullptr ? discreteDistanceUnits->get(index) : -1.0;
    const ZELString text = ZELString::fromInt(kind);
    ZELMsg::getInstance().iexception(-2, ZEL_KERNEL, 3109, text.c_str());
    return -1.0;
}
