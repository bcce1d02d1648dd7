// engines/predict/zel_rbf_setup.cc
// ZELRBFModel: the set-up of a training, test or application run from the
// static parameter holders, the options, the input chain and the opening of
// the input with the rescaled sample fractions.
#include <algorithm>
#include <cstring>
#include <memory>

#include "engines/predict/zel_rbf_input_filter.h"
#include "engines/predict/zel_rbf_model.h"
#include "kernel/data/zel_categorical_field.h"
#include "kernel/data/zel_continuous_statistics.h"
#include "kernel/data/zel_data_source_input.h"
#include "kernel/data/zel_lookaside_buffer.h"
#include "kernel/data/zel_sample_filter.h"
#include "kernel/data/zel_sort_filter.h"
#include "kernel/foundation/zel_status.h"
#include "kernel/foundation/zel_string.h"
#include "kernel/params/zel_prediction_parameters.h"
#include "kernel/results/zel_statistics_filter.h"

namespace {

// Returns a new list, which the caller owns, holding the same string pointers as names. Removing
// or adding entries in the copy leaves the source list as it was, but the strings themselves stay
// shared and must outlive the copy. A null list gives an empty one, so callers need no null check
// on the result.
ZELArray<char*>* copyNames(const ZELArray<char*>* names) {
    auto* copy = new ZELArray<char*>(nullptr, names != nullptr && names->size() > 0 ? names->size() : 2);
    for (long i = 0; names != nullptr && i < names->size(); ++i) copy->addAsLast(names->get(i));
    return copy;
}

// Linear search by content from position from. A null list, a null name or a null entry matches
// nothing, so a missing predicted field name can be passed in directly and gives -1.
long findName(const ZELArray<char*>* names, const char* name, long from = 0) {
    for (long i = from; names != nullptr && name != nullptr && i < names->size(); ++i) {
        if (names->get(i) != nullptr && std::strcmp(names->get(i), name) == 0) return i;
    }
    return -1;
}

// Removes the later occurrences of every name (warning 3205 each time).
short removeRepeatedNames(ZELArray<char*>* names) {
    short status = 0;
    for (long i = 0; i < names->size(); ++i) {
        long j = 0;
        // Each search starts again at i + 1 and not behind the last hit, because a removal moves
        // the following names up. With a, b, a, a the first name is found at 2, removed, and found
        // at 2 again, which leaves a, b after two warnings. The warning is issued before the
        // removal, while position i still supplies the text.
        while ((j = findName(names, names->get(i), i + 1)) >= 0) {
            status = zelWorseStatus(status, ZELMsg::getInstance().iexception(1, ZEL_KERNEL, 3205, names->get(i)));
            names->removeAtPosition(j);
        }
    }
    return status;
}

// The text after the first occurrence of keyword in options, or null.
const char* afterKeyword(const char* options, const char* keyword) {
    // A plain substring search: the keyword counts wherever it stands in the options, and the
    // returned pointer lies inside that same string.
    const char* at = std::strstr(options, keyword);
    return at != nullptr ? at + std::strlen(keyword) : nullptr;
}

// Two fields count as the same when they are one object or have equal names; the one already
// listed stays. A field without a name is compared by its address alone.
template <class F>
void addOnce(ZELArray<F*>& list, F* field) {
    for (long i = 0; i < list.size(); ++i) {
        const char* a = list.get(i)->name;
        if (list.get(i) == field || (a != nullptr && field->name != nullptr && std::strcmp(a, field->name) == 0)) return;
    }
    list.addAsLast(field);
}

template <class F>
void addAll(ZELArray<F*>& list, const ZELArray<F*>* fields) {
    for (long i = 0; fields != nullptr && i < fields->size(); ++i) addOnce(list, fields->get(i));
}

// An unchecked downcast. It holds because setUp stores nothing but a ZELInSampleFilter in
// sampleFilter, and does so in training, the one mode in which this is called.
ZELInSampleFilter* asSample(ZELDataInput* input) { return static_cast<ZELInSampleFilter*>(input); }

}  // namespace

// Resolves the active and supplementary names against the top of the input chain and sorts the
// fields by kind. setUp calls it once the chain stands, and statisticsPass calls it again after
// the data has been read, so pointers to the old lists must not be kept across a call.
void ZELRBFModel::getFieldLists() {
    ZELArray<char*> none(nullptr, 2);
    const ZELArray<char*>& active = activeFieldNames != nullptr ? *activeFieldNames : none;
    const ZELArray<char*>& supp = suppFieldNames != nullptr ? *suppFieldNames : none;
    deleteFieldLists();
    continuousFields = currentInput->getContinuousFields(active);
    discreteNumericFields = currentInput->getDiscreteNumericFields(active);
    // The typed list is a temporary that is freed here. Its field pointers move into a list of the
    // base type, which is why users of categoricalFields cast its entries back.
    std::unique_ptr<ZELArray<ZELCategoricalField*>> cats(currentInput->getDiscreteNonNumericFields(active));
    categoricalFields = new ZELArray<ZELField*>(nullptr, cats->size() > 0 ? cats->size() : 2);
    for (long i = 0; i < cats->size(); ++i) categoricalFields->addAsLast(cats->get(i));
    suppContinuousFields = currentInput->getContinuousFields(supp);
    suppDiscreteNumericFields = currentInput->getDiscreteNumericFields(supp);
    std::unique_ptr<ZELArray<ZELCategoricalField*>> suppCats(currentInput->getDiscreteNonNumericFields(supp));
    suppCategoricalFields = new ZELArray<ZELField*>(nullptr, suppCats->size() > 0 ? suppCats->size() : 2);
    for (long i = 0; i < suppCats->size(); ++i) suppCategoricalFields->addAsLast(suppCats->get(i));
}

// Gathers the union of the fields the run needs from the buffer: active, supplementary, output and
// predicted ones, each once within its kind. It needs the lists of getFieldLists and an existing
// lookasideBuffer, so setUp calls it late and under a null check.
short ZELRBFModel::setLookasideFields() {
    ZELArray<ZELCategoricalField*> categorical(nullptr, 8);
    ZELArray<ZELNumericField*> discrete(nullptr, 8);
    ZELArray<ZELNumericField*> continuous(nullptr, 8);
    // The downcast is valid because getFieldLists fills both lists from categorical fields.
    for (const ZELArray<ZELField*>* list : {categoricalFields, suppCategoricalFields}) {
        for (long i = 0; list != nullptr && i < list->size(); ++i) {
            addOnce(categorical, static_cast<ZELCategoricalField*>(list->get(i)));
        }
    }
    addAll(discrete, discreteNumericFields);
    addAll(discrete, suppDiscreteNumericFields);
    addAll(continuous, continuousFields);
    addAll(continuous, suppContinuousFields);
    // Works on a copy, since the predicted name is put in front and the parameter holder's own
    // output list must not change.
    std::unique_ptr<ZELArray<char*>> names(copyNames(outputFieldNames));
    if (predictedFieldName != nullptr) names->addAtPosition(0, const_cast<char*>(predictedFieldName));
    for (long i = 0; i < names->size(); ++i) {
        ZELNumericField* cont = nullptr;
        ZELNumericField* discr = nullptr;
        ZELCategoricalField* cat = nullptr;
        // A name that the input does not know is skipped without a message. The three pointers
        // start as null in each round, so a hit from the previous name cannot be added again.
        if (!currentInput->getField(names->get(i), cont, discr, cat)) continue;
        if (cont != nullptr) addOnce(continuous, cont);
        if (discr != nullptr) addOnce(discrete, discr);
        if (cat != nullptr) addOnce(categorical, cat);
    }
    return static_cast<ZELLookasideBuffer*>(lookasideBuffer)->setInputBufferFields(&discrete, &continuous, &categorical);
}

// Reads the parameters, cleans the name lists, builds the input chain, resolves the fields and
// then applies the options. Nothing is opened yet; openInput does that. Warnings are merged into
// status and the work goes on, while a negative status leaves through fail.
short ZELRBFModel::setUp() {
    ZELMsg& msg = ZELMsg::getInstance();
    targetOffset = 0.0;
    delete errorField;
    // Starts with empty statistics; setErrorLimits gives it its range once the target's statistics
    // are known.
    errorField = new ZELNumericField("<Error>", 0, ZEL_CONTINUOUS);
    errorField->setStatistics(ZELContinuousStatistics());
    ownsRunFields = 0;

    settingsName = ZELMiningParameters::pcvSettingsName;
    traceLevel = static_cast<int>(ZELMiningParameters::pcvTraceLevel);
    useMode = ZELClusPredParameters::cvUseMode;
    resultFile = ZELPredictionParameters::pcvResultFile;
    inputResultFile = ZELPredictionParameters::pcvInputResultFile.load();
    // The active and supplementary names are copied because repeated names and the predicted field
    // are removed from them below. The output names are not edited, so that member points straight
    // at the parameter holder's list, which has to live as long as the run.
    delete ownActiveNames;
    delete ownSuppNames;
    ownActiveNames = copyNames(ZELClusPredParameters::pcvActiveFields);
    ownSuppNames = copyNames(ZELClusPredParameters::pcvSupplementaryFields);
    activeFieldNames = ownActiveNames;
    suppFieldNames = ownSuppNames;
    outputFieldNames = ZELClusPredParameters::pcvOutputFields;
    predictedFieldName = ZELPredictionParameters::pcvPredictedField;

    // Every negative return of setUp passes through here, so a failed set-up leaves errorField
    // null and not half prepared.
    auto fail = [this](short status) {
        delete errorField;
        errorField = nullptr;
        return status;
    };
    // An application run has output records as its one product, so a missing or empty output list
    // ends it before any filter is created.
    if (useMode == ZEL_USE_APPLICATION && (outputFieldNames == nullptr || outputFieldNames->size() == 0)) {
        return fail(msg.iexception(-2, ZEL_KERNEL, 3279));
    }

    produceGainChart = ZELPredictionParameters::cvProduceGainChart;
    computeQuantiles = ZELPredictionParameters::cvComputeQuantiles;
    if (computeQuantiles) {
        lowerQuantileFieldName = ZELPredictionParameters::pcvLowerQuantileField;
        upperQuantileFieldName = ZELPredictionParameters::pcvUpperQuantileField;
        quantileLimits = ZELPredictionParameters::pcvQuantileLimits;
    }
    parameterResult = ZELPredictionParameters::pcvResult;
    workingDirectory = ZELMiningParameters::pcvWorkingDirectory;
    valueFieldName = ZELPredictionParameters::pcvValueField;
    regionNbFieldName = ZELValuePredictionParameters::pcvRegionNbField;
    // currentInput starts at the source and is moved up with each filter added below.
    sourceInput = currentInput = ZELMiningParameters::pcvDataSourceInput.load();
    if (sourceInput == nullptr) return fail(msg.iexception(-2, ZEL_KERNEL, 3270));

    // Names first: the input filter takes its active fields from the final
    // list, and the statistics filter's names come from it.
    zelRBFTrace(1, ZEL_KERNEL, 3251, traceLevel);
    short status = removeRepeatedNames(ownActiveNames);
    for (long i = 0; i < ownActiveNames->size(); ++i) {
        const long j = findName(ownSuppNames, ownActiveNames->get(i));
        if (j < 0) continue;
        status = zelWorseStatus(status, msg.iexception(1, ZEL_KERNEL, 3205, ownActiveNames->get(i)));
        ownSuppNames->removeAtPosition(j);
    }
    status = zelWorseStatus(status, removeRepeatedNames(ownSuppNames));
    // In training and test the predicted field must not serve as an input to its own prediction.
    // Both lists are free of repeats by now, so one removal from each is enough. A null predicted
    // name passes through here unmatched and is rejected further down with 3299.
    if (useMode != ZEL_USE_APPLICATION) {
        long j = findName(ownActiveNames, predictedFieldName);
        if (j >= 0) {
            status = zelWorseStatus(status, msg.iexception(1, ZEL_KERNEL, 3206, predictedFieldName));
            ownActiveNames->removeAtPosition(j);
        }
        j = findName(ownSuppNames, predictedFieldName);
        if (j >= 0) {
            status = zelWorseStatus(status, msg.iexception(1, ZEL_KERNEL, 3207, predictedFieldName));
            ownSuppNames->removeAtPosition(j);
        }
    }

    // The input chain.
    auto* filter = new ZELRBFInputFilter(sourceInput);
    rbfFilter = filter;
    currentInput = rbfFilter;
    // Training reads source, input filter, optional lookaside buffer, sample filter, statistics
    // filter, in that order. Test puts the statistics filter directly on the input filter, and
    // application reads the input filter itself. The buffer exists only when a working directory
    // is given.
    if (useMode == ZEL_USE_TRAINING) {
        if (workingDirectory != nullptr && workingDirectory[0] != '\0') {
            lookasideBuffer = new ZELLookasideBuffer(currentInput);
            currentInput = lookasideBuffer;
        }
        sampleFilter = new ZELInSampleFilter(currentInput);
        auto* statistics = new ZELInStatisticsFilter(sampleFilter);
        // Statistics are wanted for the inputs and the target together. The predicted name was
        // taken out of both lists above, so adding it at the end does not list it twice.
        std::unique_ptr<ZELArray<char*>> names(copyNames(ownActiveNames));
        names->append(ownSuppNames);
        if (predictedFieldName != nullptr) names->addAsLast(const_cast<char*>(predictedFieldName));
        statistics->setWithStatistics(names.get());
        statisticsFilter = statistics;
        currentInput = statisticsFilter;
    } else if (useMode == ZEL_USE_TEST) {
        auto* statistics = new ZELInStatisticsFilter(rbfFilter);
        // Test needs statistics of the target alone, for the range worked out below.
        ZELArray<char*> names(nullptr, 2);
        if (predictedFieldName != nullptr) names.addAsLast(const_cast<char*>(predictedFieldName));
        statistics->setWithStatistics(&names);
        statisticsFilter = statistics;
        currentInput = statisticsFilter;
    }

    // The quantile field is the single sort key of the sort filter, so both are created together,
    // after any earlier pair is deleted.
    if (computeQuantiles) {
        delete quantileField;
        quantileField = new ZELNumericField();
        delete sortFilter;
        sortFilter = new ZELOutSortFilter();
        ZELArray<ZELNumericField*> values(nullptr, 2);
        values.addAsLast(quantileField);
        sortFilter->sortFilter.setSortValueFields(&values);
    }

    // Must follow the chain set-up, because the names are looked up through currentInput.
    getFieldLists();
    delete categoryCounts;
    delete categoryOffsets;
    delete missingFields;
    categoryCounts = new ZELArray<int>(0, 2);
    categoryOffsets = new ZELArray<int>(0, 2);
    const long actives = ownActiveNames->size() > 2 ? ownActiveNames->size() : 2;
    missingFields = new ZELArray<int>(0, actives);
    // One zero per active name, so missingFields can be indexed by the position in the cleaned
    // active list.
    for (long i = 0; i < ownActiveNames->size(); ++i) missingFields->addAsLast(0);

    if (useMode != ZEL_USE_APPLICATION) {
        ZELField* target = nullptr;
        // The null test comes first, so getField is not called without a name.
        if (predictedFieldName == nullptr || !currentInput->getField(predictedFieldName, target)) {
            return fail(msg.iexception(-2, ZEL_KERNEL, 3299, predictedFieldName != nullptr ? predictedFieldName : ""));
        }
        predictedField = target;
        ZELNumericField* numeric = nullptr;
        ZELCategoricalField* categorical = nullptr;
        // A target is tried as numeric first and as categorical only when that fails, so at most
        // one of the two typed pointers is set.
        if (currentInput->getNumericField(predictedFieldName, numeric)) {
            predictedNumericField = numeric;
        } else if (currentInput->getDiscreteNonNumericField(predictedFieldName, categorical)) {
            predictedCategoricalField = categorical;
        }
        // A categorical training target with listed values gets that list as its value range, and
        // three listed values give a count of 3. Without a list, or with an empty one, the count
        // is 1 and the range is left alone.
        if (useMode == ZEL_USE_TRAINING && categorical != nullptr) {
            predictedValues = ZELValuePredictionParameters::pcvPredictedValues;
            if (predictedValues != nullptr && predictedValues->size() > 0) {
                numberOfPredictedValues = static_cast<int>(predictedValues->size());
                categorical->setValueRange(predictedValues);
            } else {
                numberOfPredictedValues = 1;
            }
        }
        if (useMode == ZEL_USE_TEST) {
            if (categorical != nullptr || target->type == ZEL_BINARY) {
                targetMinimum = 0.0;
                targetMaximum = 1.0;
            } else if (numeric != nullptr) {
                // A numeric target with a list of values spans that list,
                // any other one the range of its statistics.
                std::unique_ptr<ZELArray<double>> values(numeric->getAllRealValues());
                // With the values 3, 1 and 7 the range becomes 1 to 7. Without listed values and
                // without statistics both limits keep what they had.
                if (values != nullptr && values->size() > 0) {
                    targetMinimum = targetMaximum = values->get(0);
                    for (long i = 1; i < values->size(); ++i) {
                        targetMinimum = std::min(targetMinimum, values->get(i));
                        targetMaximum = std::max(targetMaximum, values->get(i));
                    }
                } else if (numeric->contStatistics != nullptr) {
                    targetMinimum = numeric->contStatistics->minimumValue;
                    targetMaximum = numeric->contStatistics->maximumValue;
                }
            }
        }
    }
    filter->attachModel(this);

    const char* options = ZELMiningParameters::pcvOptions;
    int accuracyGiven = 0;
    if (options != nullptr && options[0] != '\0') {
        // Text that does not parse as a number falls back to the cvAccuracy parameter.
        // accuracyGiven then stays 0, and a training run sets the same parameter value again
        // below.
        if (const char* rest = afterKeyword(options, "NORMALIZED_ERROR=")) {
            int ok = 0;
            const double value = zelStringToRealC(rest, ok);
            accuracy = ok ? value : ZELValuePredictionParameters::cvAccuracy;
            accuracyGiven = ok;
        }
        // MissingValues may stand anywhere behind -outliers. Any other text there leaves the
        // treatment as it was.
        if (const char* rest = afterKeyword(options, "-outliers")) {
            if (std::strstr(rest, "MissingValues") != nullptr) {
                outlierTreatment = ZEL_OUTLIERS_AS_MISSING_VALUES;
                outliersOptionGiven = 1;
            }
        }
        // The text kept runs to the end of the options string, not just to the next blank.
        if (const char* rest = afterKeyword(options, "-quantiles ")) quantileLimitsText = ZELString(rest);
    }

    if (useMode == ZEL_USE_TRAINING) {
        if (!accuracyGiven) accuracy = ZELValuePredictionParameters::cvAccuracy;
        minRegionSize = static_cast<int>(ZELValuePredictionParameters::cvMinRegionSize);
        maxPasses = static_cast<int>(ZELPredictionParameters::cvMaxNumberOfPasses);
        minPasses = static_cast<int>(ZELValuePredictionParameters::cvMinNumberOfPasses);
        maxNumberOfCentres = static_cast<int>(ZELValuePredictionParameters::cvMaxNumberOfCenters);
        const long in = ZELPredictionParameters::cvInFraction;
        const long out = ZELPredictionParameters::cvOutFraction;
        // The checks for at least 1 come first and protect the integer division from a zero
        // divisor. The quotient is cut, so 109 to 10 gives 10 and is accepted, while 110 to 10
        // gives 11 and is replaced.
        const bool inOverOut = in >= 1 && out >= 1 && in / out > 10;
        const bool outOverIn = in >= 1 && out >= 1 && out / in > 10;
        if (in < 1 || out < 1 || inOverOut || outOverIn) {
            // A fraction below 1 takes these defaults silently; a warning is given only for a
            // ratio that is too large.
            inFraction = 200;
            outFraction = 100;
            if (inOverOut) status = zelWorseStatus(status, msg.iexception(1, ZEL_KERNEL, 3218, "200", "100"));
            if (outOverIn) status = zelWorseStatus(status, msg.iexception(1, ZEL_KERNEL, 3219, "200", "100"));
        } else {
            inFraction = static_cast<int>(in);
            outFraction = static_cast<int>(out);
        }
        // The buffer gets its fields here because the field lists and the predicted field's name
        // are settled by now.
        if (lookasideBuffer != nullptr) {
            const short s = setLookasideFields();
            if (s < 0) return fail(s);
            status = zelWorseStatus(status, s);
        }
        const short s = asSample(sampleFilter)->setSampleAlternate(inFraction, outFraction);
        if (s < 0) return fail(s);
        status = zelWorseStatus(status, s);
    }

    // Collects the numeric inputs and, outside application, a numeric target. The target was
    // removed from both name lists in those modes, so it is not checked twice.
    delete outlierCheckFields;
    outlierCheckFields = currentInput->getNumericFields(*ownActiveNames);
    std::unique_ptr<ZELArray<ZELNumericField*>> supp(currentInput->getNumericFields(*ownSuppNames));
    outlierCheckFields->append(supp.get());
    if (useMode != ZEL_USE_APPLICATION && predictedNumericField != nullptr) {
        outlierCheckFields->addAsLast(predictedNumericField);
    }
    return status;
}

// Opens the chain and, in training, shrinks the sample fractions when the input is shorter than
// one full in-and-out cycle. The new values stay in the model, where outlierLimitsPass reads them
// for its own sample filter.
short ZELRBFModel::openInput() {
    const short opened = currentInput->open();
    // Any status other than 0 ends the opening, positive ones too; the run maps 2 to a failure.
    if (opened != 0) return opened;
    if (useMode != ZEL_USE_TRAINING) return 0;
    ZELInSampleFilter* sample = asSample(sampleFilter);
    // The size is asked for with getAll switched on. It is switched off again on both ways out,
    // before a record is read.
    sample->getAll(1);
    long n = currentInput->getInputSize();
    if (n == 0) {
        sample->getAll(0);
        return ZELMsg::getInstance().iexception(-2, ZEL_KERNEL, 3270);
    }
    progressTotal = static_cast<int>(n);
    sample->getAll(0);
    // With 200 and 100, an input of 300 records or more keeps its fractions. An unknown size of -1
    // is below any sum and goes on to the next test.
    if (n >= static_cast<long>(inFraction) + outFraction) return 0;
    // An input that cannot tell its size is treated as 12 records, which turns 200 and 100 into 8
    // and 4.
    if (n == -1) {
        ZELMsg::getInstance().iexception(0, ZEL_KERNEL, 3277);
        n = 12;
    }
    // Keeps the ratio and makes the two parts add up to n, since the second takes the remainder:
    // 150 records with 200 and 100 give 100 and 50. The old inFraction must be used before it is
    // overwritten.
    const long in = n * inFraction / (static_cast<long>(inFraction) + outFraction);
    inFraction = static_cast<int>(in);
    outFraction = static_cast<int>(n - in);
    ZELMsg::getInstance().iexception(0, ZEL_KERNEL, 3217, ZELString::fromInt(inFraction).c_str(),
                                     ZELString::fromInt(outFraction).c_str());
    // The chain was opened with the old fractions, so it is closed, given the new ones and opened
    // again.
    currentInput->close();
    const short status = sample->setSampleAlternate(inFraction, outFraction);
    if (status != 0) return status;
    return currentInput->open();
}
