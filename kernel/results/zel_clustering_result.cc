// kernel/results/zel_clustering_result.cc
#include "kernel/results/zel_clustering_result.h"

#include <string>

#include "kernel/data/zel_normalized_field.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/foundation/zel_string.h"
#include "kernel/results/zel_result_text.h"

namespace {

// These values go into stateTag: a live object carries its own class's tag and the destructors
// overwrite it with kDestroyedTag.
constexpr int32_t kResultTag = 890;
constexpr int32_t kClusterTag = 3838;
constexpr int32_t kDestroyedTag = -3;

// A copy of a non-empty array (same default, same elements), else null.
template <class T>
ZELArray<T>* copyOf(const ZELArray<T>* source) {
    // An empty array is treated like a missing one, so a stored member is either null or has at
    // least one element.
    if (source == nullptr || source->size() == 0) return nullptr;
    // get(-1) yields the source's default element. The size given here only sets aside room, since
    // the elements themselves arrive through addAsLast below.
    ZELArray<T>* copy = new ZELArray<T>(source->get(-1), source->size());
    for (long i = 0; i < source->size(); ++i) copy->addAsLast(source->get(i));
    return copy;
}

// The old array is deleted before the source is read, so source must not be the member's own
// array. Clearing the pointer in between keeps the member from dangling if the copy throws. The
// constant 0 lets the setters return the result directly.
template <class T>
short replaceWithCopy(ZELArray<T>*& member, const ZELArray<T>* source) {
    delete member;
    member = nullptr;
    member = copyOf(source);
    return 0;
}

}  // namespace

// On a failed read the type keeps its earlier value. A number that was read is cast as it stands,
// so 3 becomes ZEL_WEIGHTING_COMP_INFO and a number outside 0 to 4 is stored unchanged.
std::istream& operator>>(std::istream& in, ZEL_WeightingType& type) {
    long value = 0;
    if (zelReadResultInteger(in, value)) type = static_cast<ZEL_WeightingType>(value);
    return in;
}

// ---- ZELDCluster --------------------------------------------------------------------

ZELDCluster::ZELDCluster()
    : clusterValue(0.0),
      centerVector(nullptr),
      discrFieldCondorcetValues(nullptr),
      contFieldCondorcetValues(nullptr),
      useMode(ZEL_CLUSTER_BOTH),
      stateTag(kClusterTag) {}

// useMode has to be set in the initializer list because enter reads it to choose the cluster
// lists. The base constructor runs first, so enter sees the status it left.
ZELDCluster::ZELDCluster(short& status, const char* name, ZELDClusteringResult* result, ZEL_ClusterUseMode mode)
    : ZELDBasicPartition(status, name, result), useMode(mode) {
    enter(status, result);
}

ZELDCluster::ZELDCluster(short& status, const char* name, ZELDClusteringResult* result,
                         const ZELArray<ZELContinuousStatistics*>* contStats,
                         const ZELArray<ZELDiscreteStatistics*>* discrStats, ZEL_ClusterUseMode mode)
    : ZELDBasicPartition(status, name, result, contStats, discrStats), useMode(mode) {
    enter(status, result);
}

// Sets the members before looking at the status, so that a cluster whose base construction failed
// can still be destroyed normally; such a cluster joins no list.
void ZELDCluster::enter(short status, ZELDClusteringResult* result) {
    clusterValue = 0.0;
    centerVector = nullptr;
    discrFieldCondorcetValues = new ZELArray<double>(0.0, 2);
    contFieldCondorcetValues = new ZELArray<double>(0.0, 2);
    stateTag = kClusterTag;
    if (status < 0 || result == nullptr) return;
    // Each test excludes only the opposite mode. Mode 0 passes both and lands in both lists, mode
    // 1 only in the visualization list and mode 2 only in the application list.
    if (useMode != ZEL_CLUSTER_VISUALIZATION) result->addToClustersForApplication(this);
    if (useMode != ZEL_CLUSTER_APPLICATION) result->addToClustersForVisualization(this);
}

// Nothing here takes the cluster out of the result's lists, which hold bare pointers, so a listed
// cluster must live for as long as those lists are read.
ZELDCluster::~ZELDCluster() {
    delete centerVector;
    delete discrFieldCondorcetValues;
    delete contFieldCondorcetValues;
    stateTag = kDestroyedTag;
}

void ZELDCluster::setCenterVector(const ZELArray<double>* vector) { replaceWithCopy(centerVector, vector); }

// A null or empty argument leaves the member null, not the empty array that enter created, so
// readers have to test the pointer first.
short ZELDCluster::setDiscrFieldCondorcetValues(const ZELArray<double>* values) {
    return replaceWithCopy(discrFieldCondorcetValues, values);
}

short ZELDCluster::setContFieldCondorcetValues(const ZELArray<double>* values) {
    return replaceWithCopy(contFieldCondorcetValues, values);
}

short ZELDCluster::saveCenterVector(ZELUXMLostream& out) const {
    if (centerVector == nullptr) return 1;
    zelpmml::writeArray(out, centerVector);
    return 0;
}

// ---- ZELDClusteringResult: construction -----------------------------------------------

void ZELDClusteringResult::initClusteringMembers() {
    contFieldDistanceUnits = nullptr;
    discrFieldDistanceUnits = nullptr;
    discrFieldCondorcetValues = nullptr;
    contFieldCondorcetValues = nullptr;
    clustersForApplication = nullptr;
    clustersForVisualization = nullptr;
    nbOfPasses = 0;
    accuracy = 0.0;
    statisticsValue = 0.0;
    comparisonMatrices = nullptr;
    centerFields = nullptr;
    discrFieldWeights = nullptr;
    contFieldWeights = nullptr;
    discrValueWeightingTypes = nullptr;
    contValueWeightingTypes = nullptr;
    removedClusters = nullptr;
    stateTag = kResultTag;
    version = 6.2;
}

ZELDClusteringResult::ZELDClusteringResult() { initClusteringMembers(); }

ZELDClusteringResult::ZELDClusteringResult(short& status, const char* resultName, const char* resultFile)
    : ZELDBasicDescrStatsResult(status, resultName, resultFile) {
    initClusteringMembers();
}

// Frees what this class owns and returns the members to their initial state, so a second call
// finds only null pointers and does no harm. The clusters still in the partition list are not
// deleted here; they belong to the base.
void ZELDClusteringResult::releaseClusteringMembers() {
    delete contFieldDistanceUnits;
    delete discrFieldDistanceUnits;
    delete discrFieldCondorcetValues;
    delete contFieldCondorcetValues;
    delete discrFieldWeights;
    delete contFieldWeights;
    delete discrValueWeightingTypes;
    delete contValueWeightingTypes;
    if (comparisonMatrices != nullptr) {
        for (long i = 0; i < comparisonMatrices->size(); ++i) delete comparisonMatrices->get(i);
        delete comparisonMatrices;
    }
    deleteFieldNorm();
    // Only the list objects go here. Their clusters are deleted through the partition list or
    // through removedClusters, and deleting them here as well would free them twice.
    delete clustersForApplication;
    delete clustersForVisualization;
    if (removedClusters != nullptr) {
        for (long i = 0; i < removedClusters->size(); ++i) delete removedClusters->get(i);
        delete removedClusters;
    }
    clusterSimilarities = ZELMatrix<double>();
    initClusteringMembers();
}

ZELDClusteringResult::~ZELDClusteringResult() {
    releaseClusteringMembers();
    stateTag = kDestroyedTag;
}

// ---- setters ------------------------------------------------------------------------

short ZELDClusteringResult::setContFieldDistanceUnits(const ZELArray<double>* values) {
    return replaceWithCopy(contFieldDistanceUnits, values);
}
short ZELDClusteringResult::setDiscrFieldDistanceUnits(const ZELArray<double>* values) {
    return replaceWithCopy(discrFieldDistanceUnits, values);
}
short ZELDClusteringResult::setDiscrFieldCondorcetValues(const ZELArray<double>* values) {
    return replaceWithCopy(discrFieldCondorcetValues, values);
}
short ZELDClusteringResult::setContFieldCondorcetValues(const ZELArray<double>* values) {
    return replaceWithCopy(contFieldCondorcetValues, values);
}
short ZELDClusteringResult::setDiscrFieldWeights(const ZELArray<double>* values) {
    return replaceWithCopy(discrFieldWeights, values);
}
short ZELDClusteringResult::setContFieldWeights(const ZELArray<double>* values) {
    return replaceWithCopy(contFieldWeights, values);
}
short ZELDClusteringResult::setDiscrValueWeightingTypes(const ZELArray<ZEL_WeightingType>* values) {
    return replaceWithCopy(discrValueWeightingTypes, values);
}
short ZELDClusteringResult::setContValueWeightingTypes(const ZELArray<ZEL_WeightingType>* values) {
    return replaceWithCopy(contValueWeightingTypes, values);
}

// A negative position or a null matrix is ignored and still returns 0. Positions without a matrix
// read as null, the default of the array.
short ZELDClusteringResult::setComparisonMatrix(long position, const ZELDSymmMatrix<double>* matrix) {
    if (position < 0 || matrix == nullptr) return 0;
    if (comparisonMatrices == nullptr) comparisonMatrices = new ZELArray<ZELDMatrix<double>*>(nullptr, 2);
    long n = matrix->getNbRows();
    ZELDSymmMatrix<double>* copy = new ZELDSymmMatrix<double>(n);
    copy->setDiagDefault(matrix->getDiagDefault());
    copy->setOffDiagDefault(matrix->getOffDiagDefault());
    for (long i = 0; i < n; ++i) {
        // The matrix is symmetric, so the lower triangle with the diagonal is enough: for n = 3
        // that is 6 elements instead of 9.
        for (long j = 0; j <= i; ++j) copy->setElement(i, j, matrix->getElement(i, j));
    }
    // replaceAtPosition hands back the matrix that stood there before, which the result owned and
    // must free.
    delete comparisonMatrices->replaceAtPosition(position, copy);
    return 0;
}

short ZELDClusteringResult::setAccuracy(double value) {
    accuracy = value;
    return 0;
}

short ZELDClusteringResult::setNbOfPasses(long n) {
    if (n < 1) {
        return ZELMsg::getInstance().iexception(-2, ZEL_DATA_ACCESS_API, 2079, ZELString::fromInt(n).c_str(),
                                                name != nullptr ? name : "");
    }
    nbOfPasses = static_cast<int32_t>(n);
    return 0;
}

short ZELDClusteringResult::setClusterSimilarities(const ZELMatrix<double>& m) {
    const char* resultName = name != nullptr ? name : "";
    if (!m.hasElements()) return ZELMsg::getInstance().iexception(-2, ZEL_DATA_ACCESS_API, 2080, resultName);
    // The check counts the clusters listed at this moment, so they must be entered before the
    // matrix is set. With 4 clusters for visualization, a matrix of 3 columns is refused and one
    // of 4 or more is accepted.
    long visual = clustersForVisualization != nullptr ? clustersForVisualization->size() : 0;
    if (m.getNbColumns() < visual) {
        return ZELMsg::getInstance().iexception(-2, ZEL_DATA_ACCESS_API, 2081,
                                                ZELString::fromInt(m.getNbColumns()).c_str(), resultName,
                                                ZELString::fromInt(visual).c_str());
    }
    clusterSimilarities = m;
    return 0;
}

void ZELDClusteringResult::deleteFieldNorm() {
    if (centerFields == nullptr) return;
    for (long i = 0; i < centerFields->size(); ++i) delete centerFields->get(i);
    delete centerFields;
    centerFields = nullptr;
}

short ZELDClusteringResult::setAndManageCenterFields(ZELArray<ZELDNormalizedField*>* fields) {
    // Handing in the array already held must change nothing; without this test deleteFieldNorm
    // would free the very fields about to be stored.
    if (fields == centerFields) return 0;
    deleteFieldNorm();
    centerFields = fields;
    return 0;
}

// Moves clusters from one owner to the other, so each is still deleted once. A null entry is taken
// out as well.
void ZELDClusteringResult::removeEmptyClusters() {
    if (partitions == nullptr) return;
    for (long i = 0; i < partitions->size();) {
        ZELDBasicPartition* partition = partitions->get(i);
        if (partition != nullptr && partition->getFrequency() > 0) {
            ++i;
            continue;
        }
        partitions->removeAtPosition(i);
        if (removedClusters == nullptr) removedClusters = new ZELArray<ZELDCluster*>(nullptr, 2);
        // Only clusters enter a clustering result's partition list.
        removedClusters->addAsLast(static_cast<ZELDCluster*>(partition));
        // The scan starts again from the front after a removal. Frequencies 5, 0, 3 lose the
        // middle entry, then 5 and 3 are passed and the loop ends; it terminates because each
        // restart follows a shorter list.
        i = 0;
    }
}

// Appends without looking for duplicates, so a cluster should be entered once, as its constructor
// does.
void ZELDClusteringResult::addToClustersForApplication(ZELDCluster* cluster) {
    if (cluster == nullptr) return;
    if (clustersForApplication == nullptr) clustersForApplication = new ZELArray<ZELDCluster*>(nullptr, 2);
    clustersForApplication->addAsLast(cluster);
}

void ZELDClusteringResult::addToClustersForVisualization(ZELDCluster* cluster) {
    if (cluster == nullptr) return;
    if (clustersForVisualization == nullptr) clustersForVisualization = new ZELArray<ZELDCluster*>(nullptr, 2);
    clustersForVisualization->addAsLast(cluster);
}

short ZELDClusteringResult::writePMMLFooterExtensions(ZELUXMLostream&) const { return 0; }
