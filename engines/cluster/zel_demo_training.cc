// engines/cluster/zel_demo_training.cc
// The training constructor of the demographic kernel: the settings of a
// run from the parameter holders, the input chain (lookaside buffer,
// statistics filter), the statistics passes of the basic statistics model
// or the input result, and the similarity and weighting set-up.
#include <cstring>
#include <memory>

#include "bstat/zel_bstatistic_model.h"
#include "engines/cluster/zel_demo_cluster.h"
#include "engines/cluster/zel_demo_kernel.h"
#include "engines/cluster/zel_demo_lists.h"
#include "kernel/data/zel_categorical_field.h"
#include "kernel/data/zel_continuous_statistics.h"
#include "kernel/data/zel_data_input.h"
#include "kernel/data/zel_lookaside_buffer.h"
#include "kernel/data/zel_numeric_field.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/foundation/zel_status.h"
#include "kernel/params/zel_clustering_parameters.h"
#include "kernel/params/zel_data_cursor.h"
#include "kernel/results/zel_statistics_filter.h"

namespace {

using zeldemo::sizeOf;

// Copies the terminating zero too. Null stays null, which the constructor relies on when it tests
// inputResultFile to choose between an earlier result and the statistics passes.
char* copyText(const char* text) {
    if (text == nullptr) return nullptr;
    const size_t n = std::strlen(text);
    char* copy = new char[n + 1];
    std::memcpy(copy, text, n + 1);
    return copy;
}

// A new list of copies (new[]) of the names; the caller owns both.
ZELArray<char*>* copyNames(const ZELArray<char*>* names) {
    auto* list = new ZELArray<char*>(nullptr, sizeOf(names) > 2 ? sizeOf(names) : 2);
    for (long i = 0; i < sizeOf(names); ++i) list->addAsLast(copyText(names->get(i)));
    return list;
}

// Copies the elements by assignment only. For valueMappings this means a new list whose pointers
// still refer to the mappings in the parameter holder.
template <class T>
ZELArray<T>* copyList(const ZELArray<T>* list, T defaultValue) {
    auto* copy = new ZELArray<T>(defaultValue, sizeOf(list) > 2 ? sizeOf(list) : 2);
    for (long i = 0; i < sizeOf(list); ++i) copy->addAsLast(list->get(i));
    return copy;
}

// Fields count as equal when their names are equal, even if they are different objects; the first
// one stays in the list. Returns 1 when the field was appended and 0 when the name was already
// there.
template <class F>
long appendByName(ZELArray<F*>& list, F* field) {
    for (long i = 0; i < list.size(); ++i) {
        if (std::strcmp(list.get(i)->name, field->name) == 0) return 0;
    }
    list.addAsLast(field);
    return 1;
}

void reportPhase(long phase, long iteration) { ZELMsg::updateStatusPhase(phase, iteration, 0.0); }

}  // namespace

// The delegated constructor finishes first, so the body starts from a fully constructed object.
// Each step's result is merged into status by zelWorseStatus. Where a negative step leads to a
// return, the later steps have not run and the kernel is only partly set up, so the caller has to
// look at status before using it.
ZELDemoClusteringKernel::ZELDemoClusteringKernel(short& status) : ZELDemoClusteringKernel(status, 0) {
    ZELMsg& msg = ZELMsg::getInstance();
    // 1. Status file: set-up phase, no quality yet.
    statusPhase = 3050;
    statusIteration = 1;
    statusProgress = 0.0;
    ZELMsg::updateStatusPhase(statusPhase, statusIteration, statusProgress);
    statusQualityMeasure = 3060;
    statusQuality = 0.0;
    ZELMsg::updateStatusQuality(statusQualityMeasure, statusQuality);

    // 2. The settings. What the holders own stays theirs: the kernel keeps
    // copies of the lists and texts it deletes, and borrows the rest.
    ownsSourceInput = 0;
    trainingRun = 1;
    sourceInput = ZELMiningParameters::pcvDataSourceInput.load();
    currentInput = sourceInput;
    outputCursor = ZELMiningParameters::pcvOutputCursor;
    options = ZELMiningParameters::pcvOptions;
    workingDirectory = const_cast<char*>(ZELMiningParameters::getWorkingDirectory());
    miningSettings = const_cast<char*>(ZELMiningParameters::getMiningSettings());
    mode = static_cast<long>(ZELClusPredParameters::cvUseMode);
    activeFieldNames = copyNames(ZELClusPredParameters::pcvActiveFields);
    supplementaryFieldNames = copyNames(ZELClusPredParameters::pcvSupplementaryFields);
    outputFieldNames = copyNames(ZELClusPredParameters::pcvOutputFields);
    inputResultFile = copyText(ZELClusteringParameters::pcvInputResultFile.load());
    outlierTreatment = static_cast<long>(ZELClusteringParameters::cvOutlierTreatment);
    paramFieldWeights = ZELClusteringParameters::pcvFieldWeights;
    paramWeightingFlags = copyList<long>(ZELDemoClusteringParameters::pcvWeightingFlags, 0);
    widthUnits = copyList<long>(ZELDemoClusteringParameters::pcvWidthUnits, 0);
    paramDistanceUnits = ZELDemoClusteringParameters::pcvDistanceUnits;
    valueMappings = copyList<ZELDValueMapping*>(ZELDemoClusteringParameters::pcvSimMatrixVmps, nullptr);
    similarityThreshold = ZELDemoClusteringParameters::cvSimilarityThreshold;

    // 3., 4. Threshold and supplementary fields of an application run.
    if (!(similarityThreshold > 0.0 && similarityThreshold < 1.0)) {
        status = zelWorseStatus(status, msg.iexception(1, ZEL_KERNEL, 3142));
        similarityThreshold = 0.5;
    }
    if (mode == 2 && sizeOf(supplementaryFieldNames) > 0) {
        zeldemo::deleteEachArray(supplementaryFieldNames);
        // An empty list takes the place of the old one, so the steps below, such as the loop that
        // extends fieldNames, find no supplementary field in an application run.
        supplementaryFieldNames = new ZELArray<char*>(nullptr, 2);
        status = zelWorseStatus(status, msg.iexception(1, ZEL_KERNEL, 3137));
    }

    // 5. Names without duplicates; the input's fields are fetched by fieldNames.
    dedupeFieldNames();
    // Has to follow both the removal of supplementary fields and the dedupe, since fieldNames is a
    // snapshot: later changes to the two lists would not reach it. It holds its own copies of the
    // texts, so no text is shared between the lists.
    fieldNames = copyNames(activeFieldNames);
    for (long i = 0; i < sizeOf(supplementaryFieldNames); ++i) {
        fieldNames->addAsLast(copyText(supplementaryFieldNames->get(i)));
    }

    // 6. Variant, limits, accuracy.
    const bool versionOne = options != nullptr && std::strcmp(options, "VERSION_1_SCORING") == 0;
    // The variant decides the input chain: only 2 gets a lookaside buffer and the updatable
    // cluster field of step 17. It takes mode 0, a working directory and options other than the
    // scoring option tested above.
    if (mode != 0 || versionOne) {
        scoringVariant = 1;
    } else {
        scoringVariant = workingDirectory != nullptr ? 2 : 3;
    }
    if (mode == 0) {
        // A parameter of 0 stands for "not given" and becomes 10000 passes; the cluster limit and
        // the accuracy below treat 0 the same way. Modes other than 0 make a single pass whatever
        // the parameter says.
        maxNumberOfPasses = ZELClusteringParameters::cvMaxNumberOfPasses == 0
                                ? 10000
                                : ZELClusteringParameters::cvMaxNumberOfPasses;
    } else {
        maxNumberOfPasses = 1;
    }
    maxNumberOfClusters =
        ZELClusteringParameters::cvMaxNumberOfClusters == 0 ? 100 : ZELClusteringParameters::cvMaxNumberOfClusters;
    const double percent = ZELDemoClusteringParameters::cvAccuracy == 0.0 ? 1.0 : ZELDemoClusteringParameters::cvAccuracy;
    // The parameter is a percentage, the member a fraction: 0 is taken as 1 percent and gives
    // 0.01, a setting of 5 gives 0.05.
    accuracy = percent * 0.01;

    // 7. Weights in use.
    if (mode == 0) weightsInUseFromParameters();

    // 8. Output fields.
    short step = createOutputFields(ZELClusteringParameters::pcvScoreField, ZELClusteringParameters::pcvClusterOutputField,
                                    ZELClusteringParameters::pcvSecondScoreField,
                                    ZELClusteringParameters::pcvSecondClusterField,
                                    ZELClusteringParameters::pcvConfidenceField);
    status = zelWorseStatus(status, step);
    if (step < 0) return;

    // 9., 10. The cluster list grows beyond 100 as clusters arrive.
    zeldemo::deleteEach(clusters);
    clusters = new ZELArray<ZELDemoCluster*>(nullptr, maxNumberOfClusters < 100 ? maxNumberOfClusters : 100);
    setOutlierFlags();

    // 11., 12. The input chain.
    if (scoringVariant == 2) {
        // Must come before setUpLookasideBuffer, which reads the field lists to decide what the
        // buffer carries. At this point currentInput is still the source.
        fieldListsFromInput();
        step = setUpLookasideBuffer();
        status = zelWorseStatus(status, step);
        if (step < 0) return;
    }
    // Wraps whatever currentInput is by now, so the buffer has to be in place already. The chain
    // is then source, buffer (variant 2 only), filter, and open is called on its outermost link.
    setUpStatisticsFilter();
    step = currentInput != nullptr ? currentInput->open() : msg.iexception(-2, ZEL_KERNEL, 3101);
    status = zelWorseStatus(status, step);
    if (step < 0) return;

    const ZELArray<double> noUnits(-1.0, 2);
    // units may refer to the local noUnits list, so the reference is good only until the
    // constructor ends and must not be kept by the kernel.
    const ZELArray<double>& units = paramDistanceUnits != nullptr ? *paramDistanceUnits : noUnits;
    if (inputResultFile != nullptr) {
        // 13. The statistics (and, in application, the clusters) of an earlier run.
        statusPhase = 3055;
        reportPhase(statusPhase, 1);
        ZELDClusteringResult* loaded = nullptr;
        step = readResult(loaded);
        // The fields may refer to the loaded statistics: the kernel keeps
        // the result for its life.
        inputResult = loaded;
        status = zelWorseStatus(status, step);
        if (step < 0) return;
        // No statistics pass follows in this branch, so the filter is taken off the front of the
        // chain and reading goes on from the buffer or the source. The field lists are then
        // fetched again, because they have to match the new currentInput.
        currentInput = lookasideBuffer != nullptr ? static_cast<ZELDataInput*>(lookasideBuffer) : sourceInput;
        fieldListsFromInput();
        if (mode == 2) {
            // An application run does its similarity set-up here, since step 15 is for mode 0
            // only. The order is the same: similarities, then the mappings applied to them, then
            // value weighting, and the clusters of the earlier result last.
            step = buildValueSimilarities();
            status = zelWorseStatus(status, step);
            if (step < 0) return;
            applySimilarityValueMappings();
            if (useValueWeighting) setUpValueWeighting();
            step = clustersFromResult(loaded);
            status = zelWorseStatus(status, step);
            // The loaded clusters replace the parameter as the limit: a result with 7 clusters
            // sets it to 7, even if 100 was in force above.
            maxNumberOfClusters = sizeOf(clusters);
        } else {
            status = zelWorseStatus(status, distanceUnitsFromParameters(*activeFieldNames, units));
        }
    } else {
        // 14. One or two statistics passes of the basic statistics model.
        statusPhase = 3051;
        reportPhase(statusPhase, 1);
        // The model's inputs point into this kernel only while it runs.
        struct ModelInputs {
            ZELDataInput* input = ZELBStatisticModel::pivDataInput;
            ZELInStatisticsFilter* filter = ZELBStatisticModel::pivStatFilter;
            ZELArray<char*>* names = ZELBStatisticModel::pivStatFldNames;
            ~ModelInputs() {
                ZELBStatisticModel::pivDataInput = input;
                ZELBStatisticModel::pivStatFilter = filter;
                ZELBStatisticModel::pivStatFldNames = names;
            }
        } restore;
        ZELBStatisticModel::ivTotalNumRecords = currentInput->getInputSize();
        ZELBStatisticModel::pivDataInput = currentInput;
        // The downcast holds because setUpStatisticsFilter stored an object of exactly this type.
        ZELBStatisticModel::pivStatFilter = static_cast<ZELInStatisticsFilter*>(statisticsFilter);
        ZELBStatisticModel::pivStatFldNames = fieldNames;
        ZELBStatisticModel::ivStat = 1;
        // The model's statics outlive a run: an earlier run's last pass must
        // not stand for this one's.
        ZELBStatisticModel::ivLastStatPass = 0;
        step = ZELBStatisticModel::doPass(1);
        status = zelWorseStatus(status, step);
        if (step < 0) return;
        fieldListsFromInput();
        step = distanceUnitsFromParameters(*activeFieldNames, units);
        status = zelWorseStatus(status, step);
        // The second pass runs only if the distance units were set without an error and pass 1
        // left ivLastStatPass at 0. A nonzero value means that pass 1 was already the last one.
        if (step >= 0 && ZELBStatisticModel::ivLastStatPass == 0) {
            // The limits are changed between the passes so that pass 2 already runs with them. All
            // fields get absolute limits before the first histogram is extended; fields without
            // continuous statistics are passed over.
            if (outlierTreatment == 1) {
                for (auto* list : {continuousFields, suppContinuousFields}) {
                    for (long i = 0; i < sizeOf(list); ++i) {
                        if (list->get(i)->contStatistics != nullptr) list->get(i)->contStatistics->makeAbsoluteLimits();
                    }
                }
                extendHistogramLimits(continuousFields);
                extendHistogramLimits(suppContinuousFields);
            }
            statusIteration = 2;
            reportPhase(statusPhase, statusIteration);
            step = ZELBStatisticModel::doPass(2);
            status = zelWorseStatus(status, step);
            if (step < 0) return;
        }
    }

    // 15. Similarities and weights of a training run.
    if (mode == 0) {
        step = buildValueSimilarities();
        status = zelWorseStatus(status, step);
        if (step < 0) return;
        applySimilarityValueMappings();
        // The flags can be dereferenced without a test because copyList returns a list in every
        // case, if need be an empty one.
        if (useFieldWeights || useValueWeighting) weightsFromParameters(*paramWeightingFlags);
        if (useValueWeighting) setUpValueWeighting();
    }

    // 16. The population.
    collectFieldStatistics();
    createPopulationCluster();
    if (populationCluster != nullptr) {
        double similarity = 0.0;
        double comparison = 0.0;
        populationCluster->quality1(similarity, comparison);
    }

    // 17. The field that carries each record's cluster between passes.
    if (scoringVariant == 2 && lookasideBuffer != nullptr) {
        updatableField = new ZELNumericField("_cluster_", 10, ZEL_CONTINUOUS);
        updatableFields = new ZELArray<ZELField*>(nullptr, 2);
        updatableFields->addAsLast(updatableField);
        ZELArray<ZELNumericField*> numeric(nullptr, 2);
        numeric.addAsLast(updatableField);
        // The list numeric ends with this block, so the buffer may read it during the call but
        // must not keep its address. The field itself lives on through updatableField.
        status = zelWorseStatus(status, lookasideBuffer->setUpdatableBufferFields(&numeric, nullptr));
    }
}

// Sorts the fields the buffer has to carry into three lists, active and supplementary fields
// first, then output fields not yet among them. The lists are local and serve only the final call,
// whose status is returned. currentInput is switched to the buffer at once, so output fields are
// looked up through it.
short ZELDemoClusteringKernel::setUpLookasideBuffer() {
    lookasideBuffer = new ZELLookasideBuffer(sourceInput);
    currentInput = lookasideBuffer;
    ZELArray<ZELCategoricalField*> categorical(nullptr, 2);
    ZELArray<ZELNumericField*> discreteNumeric(nullptr, 2);
    ZELArray<ZELNumericField*> continuous(nullptr, 2);
    for (const auto* list : {categoricalFields, suppCategoricalFields}) {
        for (long i = 0; i < sizeOf(list); ++i) categorical.addAsLast(static_cast<ZELCategoricalField*>(list->get(i)));
    }
    for (const auto* list : {discreteNumericFields, suppDiscreteNumericFields}) {
        for (long i = 0; i < sizeOf(list); ++i) discreteNumeric.addAsLast(list->get(i));
    }
    for (const auto* list : {continuousFields, suppContinuousFields}) {
        for (long i = 0; i < sizeOf(list); ++i) continuous.addAsLast(list->get(i));
    }
    for (long i = 0; i < sizeOf(outputFieldNames); ++i) {
        // Declared inside the loop so that each name starts with three nulls; the branches below
        // tell the kind of field by which pointer was set.
        ZELNumericField* cont = nullptr;
        ZELNumericField* discrete = nullptr;
        ZELCategoricalField* cat = nullptr;
        currentInput->getField(outputFieldNames->get(i), cont, discrete, cat);
        if (cat != nullptr) {
            bool listed = false;
            // Categorical fields are compared by address, numeric ones by name in appendByName. An
            // output field that is also an active one is therefore not listed twice.
            for (long k = 0; k < categorical.size() && !listed; ++k) listed = categorical.get(k) == cat;
            if (!listed) {
                // The buffer cannot carry this text: the output reads the source.
                unbufferedOutputField = 1;
                // One such field is enough to send the output to the source, so the remaining
                // output fields need not be added to the buffer either.
                break;
            }
        } else if (discrete != nullptr) {
            appendByName(discreteNumeric, discrete);
        } else if (cont != nullptr) {
            appendByName(continuous, cont);
        }
    }
    return lookasideBuffer->setInputBufferFields(&discreteNumeric, &continuous, &categorical);
}

void ZELDemoClusteringKernel::setUpStatisticsFilter() {
    // The filter copies the input's field arrays at construction.
    auto* filter = new ZELInStatisticsFilter(currentInput);
    filter->setWithStatistics(ZELMiningParameters::getStatisticsFields());
    statisticsFilter = filter;
    currentInput = filter;
}
