// engines/cluster/zel_demo_loading.cc
// Loading a demographic clustering model from PMML into the kernel, and the
// set-up steps that prepare the comparisons.
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

#include "engines/cluster/zel_demo_cluster.h"
#include "engines/cluster/zel_demo_field_lookups.h"
#include "engines/cluster/zel_demo_kernel.h"
#include "engines/cluster/zel_demo_lists.h"
#include "engines/cluster/zel_demo_similarity.h"
#include "engines/cluster/zel_demo_similarity_matrix.h"
#include "engines/cluster/zel_demo_value_weights.h"
#include "kernel/data/zel_continuous_statistics.h"
#include "kernel/data/zel_data_input.h"
#include "kernel/data/zel_discrete_statistics.h"
#include "kernel/data/zel_numeric_field.h"
#include "kernel/foundation/zel_dom_document.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/foundation/zel_status.h"
#include "kernel/foundation/zel_string.h"
#include "kernel/results/zel_basic_descr_stats_result.h"
#include "kernel/results/zel_basic_partition.h"
#include "kernel/results/zel_clustering_result.h"
#include "kernel/results/zel_result_text.h"

namespace {

using zeldemo::sizeOf;

// A missing indicator list makes each field active; otherwise a negative indicator marks the field
// at that position as supplementary. The indicators run parallel to the result's full field list,
// so i has to be a position there and not one in a kernel list.
bool activeAt(const ZELArray<long>* indicators, long i) { return indicators == nullptr || indicators->get(i) >= 0; }

// Position of the named field among the result's active discrete fields
// (where the reader stores per-field weights and types); -1 when absent.
long activeDiscretePosition(const ZELDClusteringResult* result, const char* name) {
    // Supplementary fields take no position and active ones do, even an active entry that is null,
    // which keeps the count in step with the stored lists. With A active, B supplementary and C
    // active, C is found at position 1 although it stands at index 2 of the discrete fields.
    long position = 0;
    for (long i = 0; i < sizeOf(result->discreteFields); ++i) {
        if (!activeAt(result->discreteIndicators, i)) continue;
        const ZELField* field = result->discreteFields->get(i);
        if (field != nullptr && field->name != nullptr && std::strcmp(field->name, name) == 0) return position;
        ++position;
    }
    return -1;
}

// A distance unit from the model, or half the standard deviation.
double distanceUnit(double modelUnit, double variance, const char* fieldName, short& status) {
    // NaN, infinity, zero and negative numbers all fail this test, so the callers can pass -1.0 to
    // say that the model has no unit for the field.
    if (std::isfinite(modelUnit) && modelUnit > 0) return modelUnit;
    // A variance of 4 gives a deviation of 2 and a unit of 1.0. A negative or NaN variance fails
    // the comparison and counts as 0.
    double unit = 0.5 * std::sqrt(variance > 0 ? variance : 0.0);
    // A field whose values do not vary ends up here. The unit serves as a divisor when values are
    // compared, so 0 is replaced by a small positive number; the caller gets a warning through
    // status and the load goes on.
    if (unit == 0.0 || !std::isfinite(unit)) {
        status = zelWorseStatus(status, ZELMsg::getInstance().iexception(1, ZEL_KERNEL, 3106, fieldName));
        unit = 0.001;
    }
    return unit;
}

// Gives strcmp and the message calls a non-null text even when the field or its name is missing.
const char* nameOf(const ZELField* field) { return field != nullptr && field->name != nullptr ? field->name : ""; }

}  // namespace

// Loads in three steps: readResult parses the text and fills the kernel's field lists, units and
// weights; setUp turns these into similarity matrices and clusters; importSetUp follows on
// request. A negative status stops the sequence, while a warning is carried along and returned. If
// a step after the reading fails, loaded is already set, so the caller has a result to release in
// that case too.
short ZELDemoClusteringKernel::loadModel(ZELDMemData text, ZELLangContext* context, ZELDClusteringResult*& loaded,
                                         int withImportSetUp) {
    loaded = nullptr;
    // readResult chooses between file and text by this pointer, so an earlier file name has to go
    // before the text can be read.
    delete[] inputResultFile;
    inputResultFile = nullptr;
    // Only the pointer is stored, so the caller's buffer has to stay alive while the model is
    // being read.
    modelText = text.buffer;
    modelTextLength = static_cast<long>(text.length);
    modelTextReserved = 0;
    langContext = context;
    short status = readResult(loaded);
    if (status < 0) return status;
    status = zelWorseStatus(status, setUp(loaded));
    if (withImportSetUp && status >= 0) status = zelWorseStatus(status, importSetUp(loaded));
    return status;
}

// Fills the kernel from a result file, if one is named, or else from the model text; mode 0 takes
// the separate path for training input. The order inside matters: version first, then field lists,
// then units and weights, because each later part is sized or selected by the earlier ones. The
// result is handed over at the very end, so loaded stays null on each failing return outside mode
// 0.
short ZELDemoClusteringKernel::readResult(ZELDClusteringResult*& loaded) {
    loaded = nullptr;
    if (mode == 0) return readTrainingInputResult(loaded);
    std::unique_ptr<ZELDClusteringResult> result;
    std::ifstream file;   // an old result file, open up to its value-similarity part
    // Starts as a failure, so a file that does not open, or a text that is null or empty, reaches
    // the common error return below without a branch of its own.
    short status = -2;
    if (inputResultFile != nullptr) {
        file.open(inputResultFile, std::ios::in | std::ios::binary);
        if (!file) {
            ZELMsg::getInstance().iexception(-2, ZEL_DATA_ACCESS_API, 2038, inputResultFile);
        } else {
            status = 0;
            // The result is read from the open stream rather than by name, because
            // readValueSimilarities later continues in the same stream where this constructor and
            // the line-end skip have left it.
            result = std::make_unique<ZELDClusteringResult>(status, file, inputResultFile);
            zelSkipResultLineEnd(file);
        }
    } else {
        result = std::make_unique<ZELDClusteringResult>();
        ZELDMemData data{modelText, static_cast<unsigned int>(modelTextLength), nullptr};
        if (modelText != nullptr && modelTextLength > 0) status = result->loadResults(data, langContext);
    }
    if (status < 0) return ZELMsg::getInstance().iexception(-2, ZEL_KERNEL, 3112);
    resultVersion = result->version;
    // Files of versions 1.0 and 1.1 name no version of the common form:
    // they count as 6.2, as every version text other than 2.0 and 6.1 does.
    if (inputResultFile != nullptr && resultVersion == 0.0) resultVersion = 6.2;
    // The comparison is strict: a 6.1 result gets treatment 2 and a warning here, yet still has
    // its field weights read further down, where the test is >= 6.1.
    if (resultVersion > 6.1) {
        outlierTreatment = result->outlierTreatment;
    } else {
        outlierTreatment = 2;
        status = zelWorseStatus(status, ZELMsg::getInstance().iexception(1, ZEL_KERNEL, 3149));
    }
    // Has to come before the similarities, units and weights, which are all matched to the
    // kernel's lists. Those lists hold pointers to the fields of this result and do not own them,
    // so the result must outlive their use.
    setFieldLists(result.get());
    if (inputResultFile != nullptr && resultVersion >= 6.2) {
        status = zelWorseStatus(status, readValueSimilarities(file, *result));
        if (status < 0) return status;
    }

    // Distance units: the discrete ones belong to the discrete numeric
    // fields (the first part of the discrete lookup list), the continuous
    // ones to the continuous fields. A unit that is no number above 0 is
    // computed as half the standard deviation.
    delete discreteDistanceUnits;
    delete continuousDistanceUnits;
    // Both unit lists get exactly one entry per active numeric field, in the order of the field
    // lists, so that position i means the same field in both.
    discreteDistanceUnits = new ZELArray<double>(-1.0, sizeOf(discreteNumericFields));
    continuousDistanceUnits = new ZELArray<double>(-1.0, sizeOf(continuousFields));
    const ZELArray<double>* discreteUnits = result->discrFieldDistanceUnits;
    const ZELArray<double>* continuousUnits = result->contFieldDistanceUnits;
    // One warning covers the whole model when it has no units at all but has fields that need
    // them. A single unusable unit is replaced without this message.
    if (discreteUnits == nullptr && continuousUnits == nullptr &&
        sizeOf(discreteNumericFields) + sizeOf(continuousFields) > 0) {
        const long missingUnits = inputResultFile != nullptr ? 3147 : 3148;
        status = zelWorseStatus(status, ZELMsg::getInstance().iexception(1, ZEL_KERNEL, missingUnits));
    }
    for (long i = 0; i < sizeOf(discreteNumericFields); ++i) {
        const ZELNumericField* field = discreteNumericFields->get(i);
        long count = 0;
        double mean = 0, variance = 0, minimum = 0, maximum = 0;
        // Only the variance is used, as the fallback for a missing unit; the other four are there
        // because the call delivers them together.
        field->numericStats(count, mean, variance, minimum, maximum);
        const double model = discreteUnits != nullptr ? discreteUnits->get(i) : -1.0;
        discreteDistanceUnits->addAsLast(distanceUnit(model, variance, nameOf(field), status));
    }
    for (long i = 0; i < sizeOf(continuousFields); ++i) {
        const ZELNumericField* field = continuousFields->get(i);
        // Without statistics the variance counts as 0, so a field that also lacks a model unit
        // ends with the minimum unit of 0.001 and a warning.
        const double variance = field->contStatistics != nullptr ? field->contStatistics->getVariance() : 0.0;
        const double model = continuousUnits != nullptr ? continuousUnits->get(i) : -1.0;
        continuousDistanceUnits->addAsLast(distanceUnit(model, variance, nameOf(field), status));
    }

    // Field weights and value weighting types, where the reader stored them:
    // at a discrete field's position among the active discrete fields.
    useFieldWeights = 0;
    // Both switches are cleared first, so that settings from an earlier load cannot remain in
    // force for a result that carries no weights.
    useValueWeighting = 0;
    if (resultVersion >= 6.1) {
        auto discrete = [&](const ZELArray<ZELField*>* fields, ZELArray<double>*& weights,
                            ZELArray<long>*& types) -> short {
            weights = new ZELArray<double>(1.0, sizeOf(fields));
            types = new ZELArray<long>(0, sizeOf(fields));
            for (long i = 0; i < sizeOf(fields); ++i) {
                // The kernel splits the discrete fields into two lists, while the stored weights
                // follow the result's single order. If the active fields are categorical A,
                // numeric B and categorical C, then C is at 1 in the kernel's categorical list but
                // its weight is at 2, so the position is looked up by name.
                const long p = activeDiscretePosition(result.get(), nameOf(fields->get(i)));
                // A kernel field that the result does not know would shift the weights of all
                // fields after it, so the load fails instead of skipping the field.
                if (p < 0) return ZELMsg::getInstance().iexception(-2, ZEL_KERNEL, 3136, nameOf(fields->get(i)));
                if (result->discrFieldWeights != nullptr) weights->addAsLast(result->discrFieldWeights->get(p));
                if (result->discrValueWeightingTypes != nullptr) {
                    types->addAsLast(result->discrValueWeightingTypes->get(p));
                }
            }
            return 0;
        };
        // An array of ZELNumericField pointers does not convert to an array of ZELField pointers,
        // even though the single pointers do. The copy lets one lambda serve both discrete lists;
        // it is temporary and owns no fields.
        ZELArray<ZELField*> numericAsFields(nullptr, sizeOf(discreteNumericFields));
        for (long i = 0; i < sizeOf(discreteNumericFields); ++i) numericAsFields.addAsLast(discreteNumericFields->get(i));
        delete discreteNumericWeights;
        delete discreteNumericWeightingTypes;
        delete categoricalWeights;
        delete categoricalWeightingTypes;
        delete continuousWeights;
        delete continuousWeightingTypes;
        // The lambda can fail on the first list and return before the later ones are made. Without
        // the nulls those members would still point to the lists just deleted.
        discreteNumericWeights = categoricalWeights = continuousWeights = nullptr;
        discreteNumericWeightingTypes = categoricalWeightingTypes = continuousWeightingTypes = nullptr;
        short found = discrete(&numericAsFields, discreteNumericWeights, discreteNumericWeightingTypes);
        if (found >= 0) found = discrete(categoricalFields, categoricalWeights, categoricalWeightingTypes);
        if (found < 0) return found;
        // Continuous fields need no lookup by name: the stored values are taken in the order of
        // the kernel's active continuous fields.
        continuousWeights = new ZELArray<double>(1.0, sizeOf(continuousFields));
        continuousWeightingTypes = new ZELArray<long>(0, sizeOf(continuousFields));
        for (long i = 0; i < sizeOf(continuousFields); ++i) {
            if (result->contFieldWeights != nullptr) continuousWeights->addAsLast(result->contFieldWeights->get(i));
            if (result->contValueWeightingTypes != nullptr) {
                continuousWeightingTypes->addAsLast(result->contValueWeightingTypes->get(i));
            }
        }
        // One stored list is enough to switch weighting on for both kinds of field. A result with
        // weights for its continuous fields only still sets useFieldWeights to 1.
        useFieldWeights = result->discrFieldWeights != nullptr || result->contFieldWeights != nullptr;
        useValueWeighting = result->discrValueWeightingTypes != nullptr || result->contValueWeightingTypes != nullptr;
    } else {
        // Older results carry no weights: those of the parameters (none
        // outside a training run) apply.
        weightsInUseFromParameters();
        // The two switches are tested after the call above and decide whether weight lists are
        // built; a missing flag list is replaced by an empty local one, since the function takes a
        // reference.
        if (useFieldWeights || useValueWeighting) {
            const ZELArray<long> none(0, 2);
            weightsFromParameters(paramWeightingFlags != nullptr ? *paramWeightingFlags : none);
        }
    }
    // Ownership passes to the caller here. The field lists filled above keep pointing into this
    // object.
    loaded = result.release();
    return status;
}

// Accepts more kinds of file than a clustering run alone produces, because a training run needs
// only the statistics of the earlier one. It does not touch the kernel's field lists, units or
// weights.
short ZELDemoClusteringKernel::readTrainingInputResult(ZELDClusteringResult*& loaded) {
    // The statistics of an earlier run (any statistics result file); a file
    // of no known result type is read as a clustering result.
    ZELDBasicDescrStatsResult* any = nullptr;
    ZEL_ResultType type = static_cast<ZEL_ResultType>(0);
    short status = ZELDBasicDescrStatsResult::load(inputResultFile, any, type);
    if (status < 0) return ZELMsg::getInstance().iexception(-2, ZEL_KERNEL, 3112);
    std::unique_ptr<ZELDBasicDescrStatsResult> result(any);
    // A load that succeeds without producing an object means the type was not recognised. The
    // second attempt reads the file from its name again, this time as a clustering result, and its
    // failure is final.
    if (result == nullptr) {
        status = 0;
        auto clustering = std::make_unique<ZELDClusteringResult>(status, inputResultFile);
        if (status < 0) return ZELMsg::getInstance().iexception(-2, ZEL_KERNEL, 3112);
        result = std::move(clustering);
    }
    resultVersion = result->version;
    if (resultVersion == 0.0) resultVersion = 6.2;
    if (resultVersion > 6.1) {
        outlierTreatment = result->outlierTreatment;
    } else {
        outlierTreatment = 2;
        status = zelWorseStatus(status, ZELMsg::getInstance().iexception(1, ZEL_KERNEL, 3149));
    }
    if (currentInput != nullptr && fieldNames != nullptr) {
        // The list of fields is released at the end of this block; the array does not delete its
        // elements, so the fields stay with the input.
        std::unique_ptr<ZELArray<ZELField*>> fields(currentInput->getFields(*fieldNames));
        status = zelWorseStatus(status, result->checkFieldsForStatistic(fields.get()));
    }
    // Only a clustering result is handed out; the statistics are in the fields.
    auto* clustering = dynamic_cast<ZELDClusteringResult*>(result.get());
    // release() is called only after the cast has succeeded. For another kind of statistics result
    // the unique_ptr keeps ownership and deletes it on return, and loaded remains null.
    if (clustering != nullptr) {
        result.release();
        loaded = clustering;
    }
    return status;
}

// Sorts the result's fields into six lists, by kind and by active or supplementary, keeping their
// relative order. Active fields A (categorical), B (numeric) and C (categorical) give the
// categorical list A, C and the discrete numeric list B. Much of the kernel addresses units,
// weights and matrices by position in these lists, so such data must be rebuilt whenever the lists
// change.
short ZELDemoClusteringKernel::setFieldLists(ZELDClusteringResult* result) {
    const long nbDiscrete = sizeOf(result->discreteFields);
    const long nbContinuous = sizeOf(result->continuousFields);
    // Deletes the lists but not the fields in them, which belong to the result they came from.
    delete discreteNumericFields;
    delete categoricalFields;
    delete suppDiscreteNumericFields;
    delete suppCategoricalFields;
    delete continuousFields;
    delete suppContinuousFields;
    discreteNumericFields = new ZELArray<ZELNumericField*>(nullptr, nbDiscrete > 2 ? nbDiscrete : 2);
    categoricalFields = new ZELArray<ZELField*>(nullptr, nbDiscrete);
    suppDiscreteNumericFields = new ZELArray<ZELNumericField*>(nullptr, nbDiscrete);
    suppCategoricalFields = new ZELArray<ZELField*>(nullptr, nbDiscrete);
    continuousFields = new ZELArray<ZELNumericField*>(nullptr, nbContinuous);
    suppContinuousFields = new ZELArray<ZELNumericField*>(nullptr, nbContinuous);
    for (long j = 0; j < nbDiscrete; ++j) {
        ZELField* field = result->discreteFields->get(j);
        // A null entry is dropped and leaves no gap, so positions in the kernel's lists can differ
        // from those in the result.
        if (field == nullptr) continue;
        const bool active = activeAt(result->discreteIndicators, j);
        // The type decides the cast: only fields marked as discrete numeric are treated as
        // ZELNumericField, and any other discrete type is handled as categorical.
        if (field->type == ZEL_DISCRETE_NUMERIC) {
            (active ? discreteNumericFields : suppDiscreteNumericFields)->addAsLast(static_cast<ZELNumericField*>(field));
        } else {
            (active ? categoricalFields : suppCategoricalFields)->addAsLast(field);
        }
    }
    for (long i = 0; i < nbContinuous; ++i) {
        ZELNumericField* field = result->continuousFields->get(i);
        if (field == nullptr) continue;
        (activeAt(result->continuousIndicators, i) ? continuousFields : suppContinuousFields)->addAsLast(field);
    }
    return 0;
}

// The steps build on one another. The outlier flags are needed by the value weighting, the
// matrices by the weighting of discrete numeric values, and the collected statistics by the
// population cluster. Model matrices are applied after the computed ones because they overwrite
// parts of them.
short ZELDemoClusteringKernel::setUp(ZELDClusteringResult* loaded) {
    setOutlierFlags();
    short status = buildValueSimilarities();
    if (status < 0) return status;
    status = applyModelMatrices(loaded);
    if (status < 0) return status;
    if (useValueWeighting) setUpValueWeighting();
    status = clustersFromResult(loaded);
    // Set before the status is tested, so it reflects the clusters actually in the list even when
    // building them stopped early.
    maxNumberOfClusters = sizeOf(clusters);
    if (status < 0) return status;
    collectFieldStatistics();
    createPopulationCluster();
    return status;
}

// Translates the treatment into two complementary numbers that are added to bucket bounds. With 10
// buckets, treated outliers give the range 1 to 10 and untreated ones 0 to 11. A treatment outside
// 0 to 3 leaves both flags as they were.
void ZELDemoClusteringKernel::setOutlierFlags() {
    if (outlierTreatment == 0) {
        outliersTreated = 0;
        outliersUntreated = 1;
    } else if (outlierTreatment >= 1 && outlierTreatment <= 3) {
        outliersTreated = 1;
        outliersUntreated = 0;
    }
}

// Prepares the comparison of numeric values: a full matrix for each discrete numeric field, whose
// values can be listed, and a table for each continuous field, whose values cannot. Both need the
// distance units, so readResult or its equivalent must have run.
short ZELDemoClusteringKernel::buildValueSimilarities() {
    if (discreteNumericMatrices == nullptr) {
        discreteNumericMatrices = new ZELArray<ZELDemoSimilarityMatrix*>(nullptr, sizeOf(discreteNumericFields));
    }
    short status = buildDiscreteNumericSimilarities();
    if (status < 0) return status;
    // One table per continuous field from its distance unit; the base table
    // of the normal distribution lives for this set-up only.
    auto base = std::make_unique<double[]>(zelDemoBaseTableSize);
    zelDemoNormalTable(base.get());
    if (continuousSimilarityTables == nullptr) {
        continuousSimilarityTables = new ZELArray<double*>(nullptr, sizeOf(continuousFields));
    }
    // Tables are added in field order, one per field, so a table shares its position with the
    // field and its unit. The kernel's list holds the allocated arrays, which need delete[].
    for (long i = 0; i < sizeOf(continuousFields); ++i) {
        auto* table = new double[zelDemoTableSize];
        zelDemoSimilarityTable(base.get(), continuousDistanceUnits->get(i), table);
        continuousSimilarityTables->addAsLast(table);
    }
    if (scoringVariant == 2) {
        // Per cluster of a training run: records placed, records moved out.
        const long n = maxNumberOfClusters > 2 ? maxNumberOfClusters : 2;
        delete clusterRecordCounts;
        delete clusterMoveCounts;
        clusterRecordCounts = new ZELArray<long>(0, n);
        clusterMoveCounts = new ZELArray<long>(0, n);
        // The count of the first cluster starts at 1 because that cluster is created together with
        // the record it is given, as startFirstCluster does.
        clusterRecordCounts->replaceAtPosition(0, 1);
        clusterRecordCounts->replaceAtPosition(n - 1, 0);
        clusterMoveCounts->replaceAtPosition(n - 1, 0);
    }
    delete clusterSimilarityB;
    clusterSimilarityB = nullptr;
    return status;
}

// Computes the similarity of each pair of values of a field. Work and memory grow with the square
// of the number of values: 1001 values mean 501,501 entries in the lower triangle with its
// diagonal. Hence the warning above 1000 values and the error above the largest matrix size.
short ZELDemoClusteringKernel::buildDiscreteNumericSimilarities() {
    short status = 0;
    for (long p = 0; p < sizeOf(discreteNumericFields); ++p) {
        const ZELNumericField* field = discreteNumericFields->get(p);
        std::unique_ptr<ZELArray<double>> values(field->getAllRealValues());
        const long n = sizeOf(values.get());
        const ZELString count = ZELString::fromInt(n);
        // Tested before anything is allocated for the field, so the matrix below is created only
        // for a size within the limit.
        if (n > ZELDemoSimilarityMatrix::maxSize) {
            return ZELMsg::getInstance().iexception(-2, ZEL_KERNEL, 3150, nameOf(field), count.c_str());
        }
        if (n > 1000) {
            status = zelWorseStatus(status, ZELMsg::getInstance().iexception(1, ZEL_KERNEL, 3146, nameOf(field),
                                                                             count.c_str()));
            statusMessage = 3146;
            ZELMsg::writeStatus(statusPhase, statusIteration, statusProgress, statusQualityMeasure, statusQuality,
                                statusMessage, nameOf(field), count.c_str());
        }
        auto matrix = std::make_unique<ZELDemoSimilarityMatrix>();
        matrix->create(n);
        const double unit = discreteDistanceUnits->get(p);
        const double cycle = field->getCycleLength();
        for (long i = 0; i < n; ++i) {
            const double x = values->get(i);
            // A value is fully similar to itself, so the diagonal needs no computation. The inner
            // loop fills only the entries with j < i; the matrix is read for either order of the
            // two indexes elsewhere.
            matrix->set(i, i, 1.0);
            for (long j = 0; j < i; ++j) {
                double y = values->get(j);
                // On a cycle of 7, the values 6 and 0 are 6 apart directly but only 1 apart when 0
                // is moved up to 7, so 6 is compared with 7. A cycle length of 0 or less means a
                // field without a cycle.
                if (cycle > 0) {
                    // The nearest of y, y - c and y + c (y on a tie).
                    const double lower = y - cycle;
                    const double upper = y + cycle;
                    double nearest = y;
                    if (std::fabs(x - lower) < std::fabs(x - nearest)) nearest = lower;
                    if (std::fabs(x - upper) < std::fabs(x - nearest)) nearest = upper;
                    y = nearest;
                }
                matrix->set(i, j, zelDemoValueSimilarity(x, y, unit));
            }
        }
        // Exactly one matrix is added per field, which lets the other methods find it by the
        // position of the field.
        discreteNumericMatrices->addAsLast(matrix.release());
    }
    // Warnings of large matrices are reported; the set-up goes on.
    return status < 0 ? status : 0;
}

// Brings in similarities that the model states explicitly. A categorical field gets a matrix of
// its own and a flag of 1; a discrete numeric field already has a computed matrix, which is
// overwritten where the model has entries. Fields without a model matrix keep flag 0 or their
// computed values.
short ZELDemoClusteringKernel::applyModelMatrices(ZELDClusteringResult* result) {
    delete categoricalMatrixFlags;
    categoricalMatrixFlags = new ZELArray<long>(0, sizeOf(categoricalFields));
    for (long a = 0; a < sizeOf(categoricalFields); ++a) categoricalMatrixFlags->addAsLast(0);
    if (categoricalSimilarityMatrices == nullptr) {
        categoricalSimilarityMatrices = new ZELArray<ZELDemoSimilarityMatrix*>(nullptr, sizeOf(categoricalFields));
    }
    const ZELArray<ZELDMatrix<double>*>* matrices = result->comparisonMatrices;
    if (matrices == nullptr) return 0;
    long k = 0;   // the k-th matrix belongs to the k-th active discrete field
    for (long j = 0; j < sizeOf(result->discreteFields); ++j) {
        if (!activeAt(result->discreteIndicators, j)) continue;
        // k moves on before the null test, so a missing matrix still uses up its place and the
        // following ones stay with their fields. Supplementary fields were skipped earlier and use
        // up none.
        const ZELDMatrix<double>* model = matrices->get(k++);
        const ZELField* field = result->discreteFields->get(j);
        if (model == nullptr || field == nullptr) continue;
        // Used up to the field's number of values, whatever the matrix says.
        long m = model->getNbRows();
        const long values = field->getNbValues() > 0 ? field->getNbValues() : 0;
        // For a discrete numeric field with 5 values and a model matrix of 3 rows, m is 3: rows 0
        // to 2 are overwritten and rows 3 and 4 keep their computed similarities. A matrix with
        // more rows than the field has values is cut to the number of values.
        if (m > values) m = values;
        const long a = zelDemoFieldPosition(categoricalFields, nameOf(field));
        if (a >= 0) {
            auto matrix = std::make_unique<ZELDemoSimilarityMatrix>();
            if (matrix->create(m) < 0) {
                const ZELString count = ZELString::fromInt(values);
                return ZELMsg::getInstance().iexception(-2, ZEL_KERNEL, 3150, nameOf(field), count.c_str());
            }
            for (long r = 0; r < m; ++r) {
                // Only the lower triangle of the model is read, so it is taken as symmetric and
                // entries above its diagonal have no effect.
                for (long c = 0; c <= r; ++c) matrix->set(r, c, model->getElement(r, c));
            }
            categoricalMatrixFlags->replaceAtPosition(a, 1);
            // replaceAtPosition hands back the previous matrix, which is deleted here, while the
            // list takes over the new one.
            delete categoricalSimilarityMatrices->replaceAtPosition(a, matrix.release());
            continue;
        }
        const long b = zelDemoFieldPosition(discreteNumericFields, nameOf(field));
        if (b < 0) continue;   // not an active field of the kernel: not used
        ZELDemoSimilarityMatrix* target = discreteNumericMatrices->get(b);
        for (long r = 0; target != nullptr && r < m; ++r) {
            for (long c = 0; c <= r; ++c) target->set(r, c, model->getElement(r, c));
        }
    }
    return 0;
}

// Creates the value weights of each active field for its weighting type. The units, matrices and
// outlier flags must be ready, as they are passed to the constructors.
void ZELDemoClusteringKernel::setUpValueWeighting() {
    const bool scale = mode == 0 || resultVersion < 6.1;
    auto scaleWeight = [scale](ZELArray<double>* weights, long i, long t, long count) {
        // Types 3 and 4 divide the field weight by the number of values or buckets: a weight of
        // 1.0 with 4 values becomes 0.25. Weights read from a result of version 6.1 or later are
        // not divided, except in mode 0. The division changes the list in place, so a second run
        // on the same weights would give 0.0625.
        if (!scale || weights == nullptr || (t != 3 && t != 4)) return;
        weights->replaceAtPosition(i, weights->get(i) / static_cast<double>(count > 0 ? count : 1));
    };
    for (ZELArray<ZELDemoValueWeights*>** list :
         {&categoricalValueWeighting, &discreteNumericValueWeighting, &continuousValueWeighting}) {
        for (long i = 0; i < sizeOf(*list); ++i) delete (*list)->get(i);
        delete *list;
        *list = nullptr;
    }
    categoricalValueWeighting = new ZELArray<ZELDemoValueWeights*>(nullptr, sizeOf(categoricalFields));
    for (long i = 0; i < sizeOf(categoricalFields); ++i) {
        const long t = categoricalWeightingTypes != nullptr ? categoricalWeightingTypes->get(i) : 0;
        const ZELDiscreteStatistics* statistics = categoricalFields->get(i)->getDiscrStatistics();
        ZELDemoValueWeights* weights = nullptr;
        if (t != 0 && statistics != nullptr) weights = new ZELDemoValueWeights(this, *statistics, t, i);
        // A null is added for a field without weighting or statistics, so that the list keeps one
        // entry per field and positions still match.
        categoricalValueWeighting->addAsLast(weights);
        scaleWeight(categoricalWeights, i, t, statistics != nullptr ? sizeOf(statistics->frequencies) : 0);
    }
    discreteNumericValueWeighting = new ZELArray<ZELDemoValueWeights*>(nullptr, sizeOf(discreteNumericFields));
    for (long i = 0; i < sizeOf(discreteNumericFields); ++i) {
        const long t = discreteNumericWeightingTypes != nullptr ? discreteNumericWeightingTypes->get(i) : 0;
        const ZELNumericField* field = discreteNumericFields->get(i);
        const ZELDiscreteStatistics* statistics = field->getDiscrStatistics();
        ZELDemoValueWeights* weights = nullptr;
        if (t != 0 && statistics != nullptr) {
            weights = new ZELDemoValueWeights(this, discreteDistanceUnits->get(i), *statistics, field, t,
                                              discreteNumericMatrices->get(i));
        }
        discreteNumericValueWeighting->addAsLast(weights);
        scaleWeight(discreteNumericWeights, i, t, statistics != nullptr ? sizeOf(statistics->frequencies) : 0);
    }
    continuousValueWeighting = new ZELArray<ZELDemoValueWeights*>(nullptr, sizeOf(continuousFields));
    for (long i = 0; i < sizeOf(continuousFields); ++i) {
        const long t = continuousWeightingTypes != nullptr ? continuousWeightingTypes->get(i) : 0;
        const ZELContinuousStatistics* statistics = continuousFields->get(i)->contStatistics;
        ZELDemoValueWeights* weights = nullptr;
        if (t != 0 && statistics != nullptr) {
            weights = new ZELDemoValueWeights(this, continuousDistanceUnits->get(i), *statistics, t, i,
                                              outliersTreated, outliersUntreated);
        }
        continuousValueWeighting->addAsLast(weights);
        // The number of buckets takes the part that the number of distinct values has for discrete
        // fields.
        scaleWeight(continuousWeights, i, t, statistics != nullptr ? statistics->numberOfBuckets : 0);
    }
}

// Rebuilds one kernel cluster from each non-null partition of the result. Partitions store their
// statistics in the order of the result's fields, so the places are looked up by name once and
// then reused for each partition.
short ZELDemoClusteringKernel::clustersFromResult(ZELDClusteringResult* result) {
    // Each kernel list's fields at their places in the result's lists.
    short status = 0;
    auto positions = [&](const auto* fields, const auto* descriptions) {
        std::vector<long> at;
        for (long i = 0; i < sizeOf(fields); ++i) {
            long p = -1;
            // The lookup goes on after a failure and status keeps the worst outcome, so the one
            // test after all six lookups is enough.
            status = zelWorseStatus(status, zelDemoDescriptionPosition(descriptions, nameOf(fields->get(i)), p));
            at.push_back(p);
        }
        return at;
    };
    const std::vector<long> categorical = positions(categoricalFields, result->discreteFields);
    const std::vector<long> discreteNumeric = positions(discreteNumericFields, result->discreteFields);
    const std::vector<long> continuous = positions(continuousFields, result->continuousFields);
    const std::vector<long> suppCategorical = positions(suppCategoricalFields, result->discreteFields);
    const std::vector<long> suppDiscreteNumeric = positions(suppDiscreteNumericFields, result->discreteFields);
    const std::vector<long> suppContinuous = positions(suppContinuousFields, result->continuousFields);
    if (status < 0) return status;   // clusters need statistics for every field

    auto pick = [](const auto* statistics, const std::vector<long>& at, auto& list) {
        // A partition without this kind of statistics contributes nulls, one for each field, so
        // the lists keep their full length.
        for (long p : at) list.addAsLast(statistics != nullptr ? statistics->get(p) : nullptr);
    };
    // Warnings from the name lookups end here; the returned status speaks only of the clusters.
    status = 0;
    for (long k = 0; k < sizeOf(result->partitions); ++k) {
        const ZELDBasicPartition* partition = result->partitions->get(k);
        if (partition == nullptr) continue;
        // These lists last for one partition and only borrow their elements; the statistics
        // themselves stay with the result.
        ZELArray<ZELDiscreteStatistics*> c(nullptr, 2), n(nullptr, 2), sc(nullptr, 2), sn(nullptr, 2);
        ZELArray<ZELContinuousStatistics*> x(nullptr, 2), sx(nullptr, 2);
        pick(partition->discreteStatistics, categorical, c);
        pick(partition->discreteStatistics, discreteNumeric, n);
        pick(partition->continuousStatistics, continuous, x);
        pick(partition->discreteStatistics, suppCategorical, sc);
        pick(partition->discreteStatistics, suppDiscreteNumeric, sn);
        pick(partition->continuousStatistics, suppContinuous, sx);
        short built = 0;
        auto cluster = std::make_unique<ZELDemoCluster>(built, &x, &n, &c, &sx, &sn, &sc, discreteNumericFields,
                                                        suppDiscreteNumericFields, continuousDistanceUnits,
                                                        discreteDistanceUnits, this);
        if (built < 0) return built;   // no cluster is left out and the rest renumbered
        status = zelWorseStatus(status, built);
        const long frequency = partition->getFrequency();
        // A negative frequency is not taken over, and the cluster keeps the count its constructor
        // gave it.
        if (frequency >= 0) cluster->recordCount = frequency;
        clusters->addAsLast(cluster.release());
    }
    return status;
}

// Gathers the statistics of whole fields, as opposed to single clusters, in lists parallel to the
// six field lists. The pointers are borrowed, so only the lists are deleted on a new call. A field
// without statistics gives a null entry, which keeps the positions aligned.
void ZELDemoClusteringKernel::collectFieldStatistics() {
    auto discrete = [](const auto* fields, ZELArray<ZELDiscreteStatistics*>*& list) {
        delete list;
        list = new ZELArray<ZELDiscreteStatistics*>(nullptr, sizeOf(fields));
        for (long i = 0; i < sizeOf(fields); ++i) {
            list->addAsLast(const_cast<ZELDiscreteStatistics*>(fields->get(i)->getDiscrStatistics()));
        }
    };
    auto continuous = [](const ZELArray<ZELNumericField*>* fields, ZELArray<ZELContinuousStatistics*>*& list) {
        delete list;
        list = new ZELArray<ZELContinuousStatistics*>(nullptr, sizeOf(fields));
        for (long i = 0; i < sizeOf(fields); ++i) list->addAsLast(fields->get(i)->contStatistics);
    };
    discrete(categoricalFields, categoricalStatistics);
    discrete(discreteNumericFields, discreteNumericStatistics);
    discrete(suppCategoricalFields, suppCategoricalStatistics);
    discrete(suppDiscreteNumericFields, suppDiscreteNumericStatistics);
    continuous(continuousFields, continuousStatistics);
    continuous(suppContinuousFields, suppContinuousStatistics);
}

// Builds one cluster over all records from the lists of collectFieldStatistics, which must have
// run before.
void ZELDemoClusteringKernel::createPopulationCluster() {
    short status = 0;
    delete populationCluster;
    populationCluster = new ZELDemoCluster(status, continuousStatistics, discreteNumericStatistics,
                                           categoricalStatistics, suppContinuousStatistics,
                                           suppDiscreteNumericStatistics, suppCategoricalStatistics,
                                           discreteNumericFields, suppDiscreteNumericFields,
                                           continuousDistanceUnits, discreteDistanceUnits, this);
    long records = 0;
    // The number of records is taken from the first field of the first usable list: categorical,
    // then discrete numeric, then continuous. If there are no categorical fields and the first
    // discrete numeric one has a total frequency of 1200, both counts become 1200. Supplementary
    // fields are not consulted, and without any usable statistics the count is 0.
    if (sizeOf(categoricalStatistics) > 0 && categoricalStatistics->get(0) != nullptr) {
        records = categoricalStatistics->get(0)->totalFrequency;
    } else if (sizeOf(discreteNumericStatistics) > 0 && discreteNumericStatistics->get(0) != nullptr) {
        records = discreteNumericStatistics->get(0)->totalFrequency;
    } else if (sizeOf(continuousStatistics) > 0 && continuousStatistics->get(0) != nullptr) {
        records = continuousStatistics->get(0)->totalFrequency;
    }
    if (records >= 0) populationCluster->recordCount = records;
    totalRecords = records;
}
