// engines/cluster/zel_demo_kernel.cc
// Construction and destruction of the demographic clustering kernel.
#include "engines/cluster/zel_demo_kernel.h"

#include "engines/cluster/zel_demo_cluster.h"
#include "engines/cluster/zel_demo_lists.h"
#include "engines/cluster/zel_demo_similarity_matrix.h"
#include "engines/cluster/zel_demo_value_weights.h"
#include "kernel/data/zel_data_input.h"
#include "kernel/data/zel_field.h"
#include "kernel/data/zel_lookaside_buffer.h"
#include "kernel/data/zel_numeric_field.h"
#include "kernel/params/zel_output_cursor.h"
#include "kernel/results/zel_clustering_result.h"

namespace {

using zeldemo::deleteEach;
using zeldemo::deleteEachArray;

// Takes the pointer by reference, so the caller's member itself becomes null after the delete; a
// null pointer passes through without effect. Only the object itself is deleted: for a list of
// pointers the elements stay alive with their owner, while lists whose elements the kernel owns go
// through deleteEach or deleteEachArray. It also serves single objects such as populationCluster.
template <class T>
void deleteList(T*& list) {
    delete list;
    list = nullptr;
}

// Searches by address, not by field name or content. A null list or a null p answers false, so a
// generated field that was never made does not count as listed.
template <class T>
bool listed(const ZELArray<T*>* list, const void* p) {
    if (list == nullptr || p == nullptr) return false;
    for (long i = 0; i < list->size(); ++i) {
        if (list->get(i) == p) return true;
    }
    return false;
}

}  // namespace

// Makes an empty kernel for loading or scoring; trainingRun 0 keeps it out of the mining branches.
// Each pointer starts as null, which lets the destructor run after any later set-up step, however
// far it got. bestClusterIndex starts at -1 because 0 is a valid cluster position, so
// haveBestCluster answers false until a record has been compared.
ZELDemoClusteringKernel::ZELDemoClusteringKernel(short& status, long useMode)
    : activeFieldNames(nullptr),
      supplementaryFieldNames(nullptr),
      fieldNames(nullptr),
      outputFieldNames(nullptr),
      continuousFields(nullptr),
      discreteNumericFields(nullptr),
      categoricalFields(nullptr),
      suppContinuousFields(nullptr),
      suppDiscreteNumericFields(nullptr),
      suppCategoricalFields(nullptr),
      outputFields(nullptr),
      categoricalStatistics(nullptr),
      discreteNumericStatistics(nullptr),
      continuousStatistics(nullptr),
      suppCategoricalStatistics(nullptr),
      suppDiscreteNumericStatistics(nullptr),
      suppContinuousStatistics(nullptr),
      updatableField(nullptr),
      updatableFields(nullptr),
      categoricalMatrixFlags(nullptr),
      categoricalSimilarityMatrices(nullptr),
      discreteNumericMatrices(nullptr),
      continuousSimilarityTables(nullptr),
      clusterSimilarityA(nullptr),
      clusterSimilarityB(nullptr),
      clusterRecordCounts(nullptr),
      clusterMoveCounts(nullptr),
      outlierTreatment(0),
      similarityThreshold(0.5),
      maxNumberOfClusters(0),
      mode(useMode),
      scoringVariant(1),
      maxNumberOfPasses(1),
      accuracy(0.0),
      previousQuality(0.0),
      passNumber(0),
      outliersTreated(0),
      outliersUntreated(0),
      clusters(nullptr),
      newClusters(nullptr),
      populationCluster(nullptr),
      categoricalWeights(nullptr),
      discreteNumericWeights(nullptr),
      continuousWeights(nullptr),
      categoricalValueWeighting(nullptr),
      discreteNumericValueWeighting(nullptr),
      continuousValueWeighting(nullptr),
      continuousDistanceUnits(nullptr),
      discreteDistanceUnits(nullptr),
      paramDistanceUnits(nullptr),
      widthUnits(nullptr),
      valueMappings(nullptr),
      inputResultFile(nullptr),
      result(nullptr),
      modelText(nullptr),
      modelTextLength(0),
      modelTextReserved(0),
      outputFile(nullptr),
      resultType(static_cast<ZEL_ResultType>(0)),
      resultName(nullptr),
      importedCategoricalMatrices(nullptr),
      importedDiscreteNumericMatrices(nullptr),
      langContext(nullptr),
      resultVersion(0.0),
      miningSettings(nullptr),
      useFieldWeights(0),
      useValueWeighting(0),
      sumClusterQualityA(0.0),
      sumClusterQualityB(0.0),
      globalCondorcetValue(0.0),
      statusPhase(3050),
      statusIteration(1),
      statusQualityMeasure(3060),
      statusMessage(0),
      statusProgress(0.0),
      statusQuality(0.0),
      currentInput(nullptr),
      sourceInput(nullptr),
      statisticsFilter(nullptr),
      lookasideBuffer(nullptr),
      outputCursor(nullptr),
      scoreField(nullptr),
      clusterField(nullptr),
      secondScoreField(nullptr),
      secondClusterField(nullptr),
      confidenceField(nullptr),
      bestCondorcetValue(0.0),
      bestSimilarity(0.0),
      bestClusterIndex(-1),
      secondCondorcetValue(0.0),
      secondSimilarity(0.0),
      secondClusterIndex(-1),
      totalRecords(0),
      noClusterWarnings(0),
      paramFieldWeights(nullptr),
      paramWeightingFlags(nullptr),
      continuousWeightingTypes(nullptr),
      discreteNumericWeightingTypes(nullptr),
      categoricalWeightingTypes(nullptr),
      workingDirectory(nullptr),
      options(nullptr),
      clusterSkipped(0),
      unbufferedOutputField(0),
      outputOpened(0),
      clusterText{},
      secondClusterText{},
      ownsSourceInput(1),
      inputResult(nullptr),
      halfFieldCount(0.0),
      trainingRun(0) {
    status = 0;
    // Only the cluster list and the three supplementary lists exist from here on. The active field
    // lists stay null until a later step makes them, so code that runs before that step must allow
    // for null.
    clusters = new ZELArray<ZELDemoCluster*>(nullptr, 100);
    suppDiscreteNumericFields = new ZELArray<ZELNumericField*>(nullptr, 2);
    suppCategoricalFields = new ZELArray<ZELField*>(nullptr, 2);
    suppContinuousFields = new ZELArray<ZELNumericField*>(nullptr, 2);
}

// Serves both constructors, so members of a run that never took place are simply null here. The
// order matters where one member refers to another. Pointers marked as not owned in the class,
// such as resultName or paramDistanceUnits, are left alone.
ZELDemoClusteringKernel::~ZELDemoClusteringKernel() {
    deleteEachArray(activeFieldNames);
    deleteEachArray(supplementaryFieldNames);
    deleteEachArray(fieldNames);
    deleteEachArray(outputFieldNames);
    // Only the lists go: the model's fields belong to the loaded result.
    deleteList(continuousFields);
    deleteList(discreteNumericFields);
    deleteList(categoricalFields);
    deleteList(suppContinuousFields);
    deleteList(suppDiscreteNumericFields);
    deleteList(suppCategoricalFields);
    // The same holds for the statistics, which belong to the fields.
    deleteList(categoricalStatistics);
    deleteList(discreteNumericStatistics);
    deleteList(continuousStatistics);
    deleteList(suppCategoricalStatistics);
    deleteList(suppDiscreteNumericStatistics);
    deleteList(suppContinuousStatistics);
    // The output list holds fields of the data input (their owner's) and the
    // generated fields, which are deleted below. A generated field may stand
    // in the updatable list as well: it is deleted once, with that list.
    ZELField* generated[] = {scoreField, clusterField, secondScoreField, secondClusterField, confidenceField,
                             updatableField};
    // The loop variable is a reference, so it clears the entry in the local array and leaves the
    // member as it is. This has to come before updatableFields is deleted, since the search reads
    // that list. For example, when updatableField is in the list, its entry becomes null, the
    // list's deletion releases it, and the last loop over generated passes a null.
    for (ZELField*& field : generated) {
        if (listed(updatableFields, field)) field = nullptr;
    }
    deleteList(outputFields);
    deleteEach(updatableFields);
    deleteList(categoricalMatrixFlags);
    deleteEach(categoricalSimilarityMatrices);
    deleteEach(discreteNumericMatrices);
    // The tables were made with new[], so each needs delete[], which deleteEach would not give
    // them.
    deleteEachArray(continuousSimilarityTables);
    deleteList(clusterSimilarityA);
    deleteList(clusterSimilarityB);
    deleteList(clusterRecordCounts);
    deleteList(clusterMoveCounts);
    // The clusters' field statistics point to the kernel's value weights without owning them, so
    // the clusters go before the weighting lists below.
    deleteEach(clusters);
    deleteEach(newClusters);
    deleteList(populationCluster);
    deleteList(categoricalWeights);
    deleteList(discreteNumericWeights);
    deleteList(continuousWeights);
    deleteEach(categoricalValueWeighting);
    deleteEach(discreteNumericValueWeighting);
    deleteEach(continuousValueWeighting);
    deleteList(continuousDistanceUnits);
    deleteList(discreteDistanceUnits);
    deleteList(widthUnits);
    // Value mappings belong to their registry (kept for the process).
    deleteList(valueMappings);
    // Allocated with new[] as the kernel's own copy of a path, as is outputFile below.
    delete[] inputResultFile;
    // The result refers to the imported matrices: it goes first.
    deleteList(result);
    deleteList(inputResult);
    delete[] outputFile;
    deleteEach(importedCategoricalMatrices);
    deleteEach(importedDiscreteNumericMatrices);
    // The record inputs of a run form a chain from the lookaside buffer
    // down to the source; each is deleted once.
    ZELDataInput* inputs[] = {currentInput, sourceInput, statisticsFilter,
                              static_cast<ZELDataInput*>(lookasideBuffer)};
    // Several members may name the same input. With currentInput equal to sourceInput and the
    // source owned, turn 0 deletes it and turn 1 finds the equal earlier entry and skips it. Only
    // addresses are compared, so an input that is already deleted is not read again.
    for (size_t i = 0; i < 4; ++i) {
        // The test is on the address, not on the position: when the source is not owned,
        // currentInput is spared too if it is the source itself, as in a chain without further
        // stages.
        if (!ownsSourceInput && inputs[i] == sourceInput) continue;   // the holders'
        bool earlier = false;
        for (size_t k = 0; k < i; ++k) earlier = earlier || inputs[k] == inputs[i];
        if (!earlier) delete inputs[i];
    }
    currentInput = sourceInput = statisticsFilter = nullptr;
    lookasideBuffer = nullptr;
    // What remains are the generated fields outside the updatable list; entries cleared above are
    // null, and deleting null does nothing.
    for (ZELField* field : generated) delete field;
    // Unlike paramDistanceUnits and paramFieldWeights, this list is the kernel's own.
    deleteList(paramWeightingFlags);
    deleteList(continuousWeightingTypes);
    deleteList(discreteNumericWeightingTypes);
    deleteList(categoricalWeightingTypes);
}
