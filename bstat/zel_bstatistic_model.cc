// bstat/zel_bstatistic_model.cc
// The model's state and its set-up: tasks, validation, field lists, the
// filter chain and the extreme-value arrays.
#include "bstat/zel_bstatistic_model.h"

#include <cfloat>
#include <chrono>
#include <cstring>

#include "bstat/zel_bstat_internal.h"
#include "kernel/data/zel_data_source_input.h"
#include "kernel/data/zel_field.h"
#include "kernel/data/zel_numeric_field.h"
#include "kernel/data/zel_sample_filter.h"
#include "kernel/data/zel_sort_filter.h"
#include "kernel/foundation/zel_diagnostics.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/foundation/zel_string.h"
#include "kernel/params/zel_data_sample.h"
#include "kernel/params/zel_output_cursor.h"
#include "kernel/results/zel_descr_stats_quant_result.h"
#include "kernel/results/zel_partition.h"
#include "kernel/results/zel_statistics_filter.h"

// The whole state is static, so the process has one model and two runs cannot overlap. Several
// members point at objects that the model made; owned() records which ones, and release() frees by
// that record and not by the members.
ZELDataSourceInput* ZELBStatisticModel::pivDataSourceInput = nullptr;
ZELDataInput* ZELBStatisticModel::pivDataInput = nullptr;
ZELOutputCursor* ZELBStatisticModel::pivOutputCursor = nullptr;
ZELInStatisticsFilter* ZELBStatisticModel::pivStatFilter = nullptr;
ZELInSampleFilter* ZELBStatisticModel::pivSampleFilter = nullptr;
ZELInSortFilter* ZELBStatisticModel::pivSortFilter = nullptr;
const char* ZELBStatisticModel::pivMiningSettings = nullptr;
const char* ZELBStatisticModel::pivSettingsName = nullptr;
const char* ZELBStatisticModel::pivResultFileName = nullptr;
const char* ZELBStatisticModel::pivOptions = nullptr;
ZELDDescrStatsQuantResult* ZELBStatisticModel::pivResult = nullptr;
ZELDDataSample* ZELBStatisticModel::pivSampleResult = nullptr;
ZELArray<char*>* ZELBStatisticModel::pivOutputFldNames = nullptr;
ZELArray<char*>* ZELBStatisticModel::pivStatFldNames = nullptr;
ZELArray<char*>* ZELBStatisticModel::pivSampleFldNames = nullptr;
ZELArray<char*>* ZELBStatisticModel::pivQuantFldNames = nullptr;
const char* ZELBStatisticModel::pivSplitFldName = nullptr;
ZELArray<ZELField*>* ZELBStatisticModel::pivDiscFields = nullptr;
ZELArray<ZELNumericField*>* ZELBStatisticModel::pivContFields = nullptr;
ZELArray<ZELField*>* ZELBStatisticModel::pivOutputFields = nullptr;
ZELArray<ZELField*>* ZELBStatisticModel::pivSampleFields = nullptr;
ZELArray<ZELNumericField*>* ZELBStatisticModel::pivQuantFields = nullptr;
ZELField* ZELBStatisticModel::pivSplitField = nullptr;
ZELArray<long>* ZELBStatisticModel::pivContInd = nullptr;
ZELArray<long>* ZELBStatisticModel::pivDiscInd = nullptr;
ZELArray<ZELDPartition*>* ZELBStatisticModel::pivSegments = nullptr;
const ZELArray<double>* ZELBStatisticModel::pivQuantLimits = nullptr;
ZELArray<ZELArray<double>*>* ZELBStatisticModel::pivHighValues = nullptr;
ZELArray<ZELArray<double>*>* ZELBStatisticModel::pivLowValues = nullptr;
ZELArray<int>* ZELBStatisticModel::pivValidValues = nullptr;
int ZELBStatisticModel::ivStat = 0;
int ZELBStatisticModel::ivSampl = 0;
int ZELBStatisticModel::ivQuant = 0;
int ZELBStatisticModel::ivOutput = 0;
ZEL_SampleType ZELBStatisticModel::ivSampleType = ZEL_FIRST_RECORDS;
long ZELBStatisticModel::ivSampleSize = 0;
long ZELBStatisticModel::ivSeed = 0;
int ZELBStatisticModel::ivNumExtrValues = 0;
int ZELBStatisticModel::ivLastStatPass = 0;
long ZELBStatisticModel::ivRecNumber = 0;
long ZELBStatisticModel::ivTotalNumRecords = 0;
double ZELBStatisticModel::ivProgress = 0;

namespace zel_bstat_detail {

int collectExtremeValues = 1;

Owned& owned() {
    static Owned state;
    return state;
}

// The inner loop runs from the back, so removing position j shifts only names that were already
// compared. A B A B C becomes A B B C after i = 0 and A B C after i = 1. Two null entries count as
// duplicates, and the size is read afresh because the list shrinks.
void eliminateDuplicateFields(ZELArray<char*>* names) {
    if (names == nullptr) return;
    for (long i = 0; i < names->size(); ++i) {
        const char* first = names->get(i);
        for (long j = names->size() - 1; j > i; --j) {
            const char* other = names->get(j);
            bool same = first == nullptr ? other == nullptr
                                         : other != nullptr && std::strcmp(first, other) == 0;
            if (same) delete[] names->removeAtPosition(j);
        }
    }
}

}  // namespace zel_bstat_detail

namespace {

using zel_bstat_detail::Owned;
using zel_bstat_detail::owned;

// The browse and explore sample types use these fixed sizes and ignore ivSampleSize.
constexpr long kExploreSampleSize = 5000;
constexpr long kBrowseSampleSize = 1000;
constexpr long kSegmentRoom = 5;

// Callers return this result directly as their own status.
short report(short severity, long number, const char* argument = nullptr) {
    return ZELMsg::getInstance().iexception(severity, ZEL_KERNEL, number, argument);
}

bool nonEmpty(const ZELArray<char*>* names) { return names != nullptr && names->size() > 0; }

// A copy of a name list with copies of its texts; an empty list for null.
ZELArray<char*>* copyNames(const ZELArray<char*>* names) {
    // Null gives an empty list and not null, so initialize can append to the copy without a test.
    // The texts are copied because freeNames later deletes each one.
    auto* copy = new ZELArray<char*>(nullptr, names != nullptr ? names->size() : 2);
    for (long i = 0; names != nullptr && i < names->size(); ++i) {
        copy->addAsLast(zelNewStr(names->get(i)));
    }
    return copy;
}

// Slot 0..3 of the owned name lists: output, statistics, sample, quantile.
ZELArray<char*>* ownNames(int slot, ZELArray<char*>* names) {
    // The slot is overwritten without freeing what it held, so a caller that replaces a list must
    // call freeNames on the slot first.
    owned().nameLists[slot] = names;
    return names;
}

void freeNames(ZELArray<char*>*& names) {
    if (names == nullptr) return;
    for (long i = 0; i < names->size(); ++i) delete[] names->get(i);
    delete names;
    names = nullptr;
}

void freeValueArrays(ZELArray<ZELArray<double>*>*& arrays) {
    if (arrays == nullptr) return;
    for (long i = 0; i < arrays->size(); ++i) delete arrays->get(i);
    delete arrays;
    arrays = nullptr;
}

// Sets a member back to null when it still holds what the model freed.
template <class M, class P>
void forget(M*& member, P* freed) {
    // Compares addresses only, so a member that a caller has pointed at its own object keeps its
    // value. It must run before the owned pointer is set to null, or nothing would match.
    if (freed != nullptr && member == freed) member = nullptr;
}

// Frees what the model owns of one kind and forgets it in the member.
template <class T>
void drop(T*& member, T*& own) {
    forget(member, own);
    // Only the object itself is deleted here; pointers held in an array are not walked. Lists
    // whose elements the model also owns go through freeNames or freeValueArrays instead.
    delete own;
    own = nullptr;
}

bool hasOption(const char* options, const char* word) {
    // This is a substring search: the word is also found inside a longer option.
    return options != nullptr && std::strstr(options, word) != nullptr;
}

// A seed from the current time; the C library's generator is not touched.
long randomSeedFromTime() {
    auto now = std::chrono::system_clock::now().time_since_epoch().count();
    unsigned long x = static_cast<unsigned long>(now) + 0x9E3779B97F4A7C15UL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9UL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBUL;
    x ^= x >> 31;
    // The mask keeps 31 bits, so the seed lies in 0 to 2147483647. It fits a 32-bit long and is
    // never negative, which applySampleType would take as no seed.
    return static_cast<long>(x & 0x7FFFFFFFUL);
}

// Applies the sample type to the sample filter.
short applySampleType(ZELInSampleFilter* filter) {
    using M = ZELBStatisticModel;
    short status = 0;
    long seed = -1;   // -1: no seed to set afterwards
    switch (M::ivSampleType) {
        case ZEL_FIRST_RECORDS: status = filter->setSampleFirstN(M::ivSampleSize); break;
        case ZEL_LAST_RECORDS: status = filter->setSampleLastN(M::ivSampleSize); break;
        case ZEL_FIRST_LAST_RECORDS:
            // The one size serves both ends: 10 asks for the first 10 and the last 10 records.
            status = filter->setSampleFirstMLastN(M::ivSampleSize, M::ivSampleSize);
            break;
        case ZEL_EVERY_NTH_RECORD: status = filter->setSampleEveryNth(M::ivSampleSize); break;
        case ZEL_RANDOM_PERCENT_REP:
        case ZEL_RANDOM_PERCENT_NONREP:
            // For the percent types ivSampleSize is the percentage, not a number of records.
            status = filter->setSamplePercent(static_cast<float>(M::ivSampleSize));
            // In these paired cases the REP type takes the caller's seed, so that a run can be
            // repeated, and the NONREP type takes a new one from the clock.
            seed = M::ivSampleType == ZEL_RANDOM_PERCENT_REP ? M::ivSeed : randomSeedFromTime();
            break;
        case ZEL_RANDOM_NTH_REP:
        case ZEL_RANDOM_NTH_NONREP:
            status = filter->setSampleRandomNth(M::ivSampleSize);
            seed = M::ivSampleType == ZEL_RANDOM_NTH_REP ? M::ivSeed : randomSeedFromTime();
            break;
        case ZEL_RANDOM_FIXED_SIZE_REP:
        case ZEL_RANDOM_FIXED_SIZE_NONREP:
            status = filter->setSampleRandomSize(M::ivSampleSize);
            seed = M::ivSampleType == ZEL_RANDOM_FIXED_SIZE_REP ? M::ivSeed : randomSeedFromTime();
            break;
        case ZEL_BROWSE_SAMPLE: status = filter->setSampleFirstN(kBrowseSampleSize); break;
        case ZEL_EXPLORE_SAMPLE:
            status = filter->setSampleRandomSize(kExploreSampleSize);
            // An explore sample has no NONREP twin and always takes the caller's seed.
            seed = M::ivSeed;
            break;
        default: break;
    }
    // A negative ivSeed reads like the -1 above: the filter then gets no seed. The seed is set
    // only after the sample type was accepted, and a failure here replaces the status.
    if (status >= 0 && seed >= 0) {
        short seeded = filter->setRandomReproducible(seed);
        if (seeded < 0) return seeded;
    }
    return status;
}

// Puts a new filter on top of the chain; the model owns it.
template <class F>
F* pushFilter(F* filter) {
    Owned& own = owned();
    if (own.filters == nullptr) own.filters = new ZELArray<ZELDataInput*>(nullptr, 4);
    own.filters->addAsLast(filter);
    // The new filter was built over the previous pivDataInput, so moving the member up here is
    // what links the next filter to this one. The order of the pushFilter calls is therefore the
    // order of the chain.
    ZELBStatisticModel::pivDataInput = filter;
    return filter;
}

}  // namespace

// Frees what the last set-up made and clears the members that still point to it. It also works on
// an empty or half-built state, since each kind is tested for null, so initialize can call it
// after a run that failed midway.
void ZELBStatisticModel::release() {
    Owned& own = owned();
    if (own.filters != nullptr) {
        // Filters go from the top down, because each was built over the one below it and must not
        // outlive its input.
        for (long i = own.filters->size() - 1; i >= 0; --i) {
            ZELDataInput* filter = own.filters->get(i);
            forget(pivDataInput, filter);
            // The typed members name the same objects as the chain, so each is compared as the
            // base type and cleared before the delete leaves it dangling.
            if (pivStatFilter != nullptr && static_cast<ZELDataInput*>(pivStatFilter) == filter) {
                pivStatFilter = nullptr;
            }
            if (pivSampleFilter != nullptr && static_cast<ZELDataInput*>(pivSampleFilter) == filter) {
                pivSampleFilter = nullptr;
            }
            if (pivSortFilter != nullptr && static_cast<ZELDataInput*>(pivSortFilter) == filter) {
                pivSortFilter = nullptr;
            }
            delete filter;
        }
        delete own.filters;
        own.filters = nullptr;
        // pivDataInput is null here if it pointed into the freed chain; it then falls back to the
        // source. An input that a caller set itself stays in place.
        if (pivDataInput == nullptr) pivDataInput = pivDataSourceInput;
    }
    // The order must match the slot numbers given to ownNames: output 0, statistics 1, sample 2,
    // quantile 3.
    ZELArray<char*>** members[4] = {&pivOutputFldNames, &pivStatFldNames, &pivSampleFldNames,
                                    &pivQuantFldNames};
    for (int slot = 0; slot < 4; ++slot) {
        forget(*members[slot], own.nameLists[slot]);
        freeNames(own.nameLists[slot]);
    }
    drop(pivDiscFields, own.discFields);
    drop(pivContFields, own.contFields);
    drop(pivOutputFields, own.outputFields);
    drop(pivSampleFields, own.sampleFields);
    drop(pivQuantFields, own.quantFields);
    drop(pivContInd, own.contInd);
    drop(pivDiscInd, own.discInd);
    drop(pivSegments, own.segments);
    // The inner arrays were created one by one in initialize, so they need freeValueArrays; drop
    // would delete only the outer array.
    forget(pivHighValues, own.highValues);
    freeValueArrays(own.highValues);
    forget(pivLowValues, own.lowValues);
    freeValueArrays(own.lowValues);
    drop(pivValidValues, own.validValues);
    drop(pivSampleResult, own.sample);
    own = Owned();
    // The split field was handed out by the data input and is not in the owned record, so it is
    // only forgotten, not deleted.
    pivSplitField = nullptr;
}

// Builds the state of a run in a fixed order: parameters, tasks, checks, fields, filters, then
// result arrays. An early return leaves what was already made in the owned record, where the next
// release finds it. The result is 0, the status of message 7604, or the status of the step that
// failed.
short ZELBStatisticModel::initialize() {
    using P = ZELDescQuantSampleParameters;
    using zel_bstat_detail::eliminateDuplicateFields;
    // This must come before the members are overwritten below, since release recognises its own
    // objects by comparing them with the members.
    release();
    Owned& own = owned();

    // 1. The parameters.
    pivOutputCursor = ZELMiningParameters::getOutputCursor();
    pivSettingsName = ZELMiningParameters::getSettingsName();
    pivMiningSettings = ZELMiningParameters::getMiningSettings();
    pivOptions = ZELMiningParameters::getOptions();
    pivDataSourceInput = ZELMiningParameters::getDataSourceInput();
    pivResult = P::getResult();
    pivResultFileName = P::getResultFile();
    pivOutputFldNames = ownNames(0, copyNames(P::getOutputFields()));
    pivStatFldNames = ownNames(1, copyNames(P::getStatsFields()));
    pivSampleFldNames = ownNames(2, copyNames(P::getSampleFields()));
    pivQuantFldNames = ownNames(3, copyNames(P::getQuantileFields()));
    pivSplitFldName = P::getBivarStatField();
    ivSampleSize = P::getSampleSize();
    ivSampleType = P::getSampleType();
    pivQuantLimits = P::getQuantileLimits();
    ivNumExtrValues = static_cast<int>(P::getNbExtremeValues());
    pivDataInput = pivDataSourceInput;
    pivStatFilter = nullptr;
    pivSampleFilter = nullptr;
    pivSortFilter = nullptr;
    pivSplitField = nullptr;
    zel_bstat_detail::collectExtremeValues = 1;
    if (pivDataInput == nullptr) return report(-2, 7602);
    pivDataInput->allValuesAreValid(0);

    // 2. Tasks.
    ivStat = nonEmpty(pivStatFldNames);
    ivSampl = 0;
    ivQuant = 0;
    ivOutput = 0;
    bool explore = hasOption(pivOptions, "-explore");
    if (nonEmpty(pivSampleFldNames)) {
        ivSampl = 1;
        // An explore sample also needs statistics; with none requested, the sample's fields are
        // used. The old list in slot 1 is empty but still allocated, so it is freed before the
        // slot is refilled.
        if ((ivSampleType == ZEL_EXPLORE_SAMPLE || explore) && !ivStat) {
            ivStat = 1;
            freeNames(own.nameLists[1]);
            pivStatFldNames = ownNames(1, copyNames(pivSampleFldNames));
        }
    }
    ivQuant = nonEmpty(pivQuantFldNames);
    ivOutput = nonEmpty(pivOutputFldNames);
    short status = 0;
    // The reverse case: the option asks for exploring but no sample fields were named, so the
    // statistics fields are sampled. The status of 7604 is kept and returned at the end if no
    // later step fails. The split field is not yet in the list, so the sample does not take it
    // over.
    if (!ivSampl && explore) {
        status = report(1, 7604);
        ivSampleType = ZEL_EXPLORE_SAMPLE;
        freeNames(own.nameLists[2]);
        pivSampleFldNames = ownNames(2, copyNames(pivStatFldNames));
        ivSampl = 1;
    }

    // 3. Validation.
    if (!ivStat) {
        if (!ivSampl && !ivQuant && !ivOutput) return report(-2, 7603);
        if (ivQuant) {
            long number = !ivSampl ? (ivOutput ? 7606 : 7605) : (ivOutput ? 7608 : 7607);
            return report(-2, number);
        }
    }
    // 4.
    if (ivNumExtrValues < 0) return report(-2, 7613);

    // 5. Output.
    if (ivOutput) {
        eliminateDuplicateFields(pivOutputFldNames);
        // The array is stored in the member and in the owned record together, so the error return
        // below does not lose it.
        pivOutputFields = own.outputFields = pivDataInput->getFields(*pivOutputFldNames);
        if (pivOutputCursor == nullptr) return report(-2, 7611);
    }
    // 6. Statistics (the split field counts among them).
    if (pivSplitFldName != nullptr) pivStatFldNames->addAsLast(zelNewStr(pivSplitFldName));
    eliminateDuplicateFields(pivStatFldNames);
    // Runs after the duplicates are gone, so a field is looked up once, and while pivDataInput is
    // still the source, before filters are stacked on it.
    retrieveFields();
    // 7. Sample.
    if (ivSampl) {
        eliminateDuplicateFields(pivSampleFldNames);
        pivSampleFields = own.sampleFields = pivDataInput->getFields(*pivSampleFldNames);
    }
    // 8. Quantiles.
    if (ivQuant) {
        eliminateDuplicateFields(pivQuantFldNames);
        pivQuantFields = own.quantFields = pivDataInput->getNumericFields(*pivQuantFldNames);
        for (long i = 0; pivQuantLimits != nullptr && i < pivQuantLimits->size(); ++i) {
            double limit = pivQuantLimits->get(i);
            // The negated form also refuses NaN, for which both comparisons are false. 0 and 100
            // themselves are accepted; 100.5 is reported with its value.
            if (!(limit >= 0 && limit <= 100)) {
                ZELString text = ZELString::fromRealCDecimal(limit, 6);
                return report(-2, 7610, text.c_str());
            }
        }
    }

    // 9. The filter chain.
    bool exploreSample = ivSampl && (ivSampleType == ZEL_EXPLORE_SAMPLE || explore);
    if (exploreSample) pivSampleFilter = pushFilter(new ZELInSampleFilter(pivDataInput));
    if (ivStat) {
        pivStatFilter = pushFilter(new ZELInStatisticsFilter(pivDataInput));
        pivStatFilter->setWithStatistics(pivStatFldNames);
    }
    if (ivQuant) {
        pivSortFilter = pushFilter(new ZELInSortFilter(pivDataInput));
        pivSortFilter->sortFilter.setSortValueFields(pivQuantFields);
    }
    if (ivSampl && !exploreSample) {
        pivSampleFilter = pushFilter(new ZELInSampleFilter(pivDataInput));
        zelDiagnostic("Mdl::initialise sampFilter created\n");
    }

    // 10. The sample.
    if (pivSampleFilter != nullptr) {
        short sampled = applySampleType(pivSampleFilter);
        if (sampled < 0) return sampled;
        // Set only for a sample that sits above a statistics or sort filter, not for an explore
        // sample below them.
        if ((ivStat || ivQuant) && !exploreSample) pivSampleFilter->getAll(1);
        pivSampleFilter->setComplementBehavior(P::getComplementOfSample());
        short made = 0;
        // The constructor reports failure through made. The object is recorded as owned before
        // that is tested, so a failed one is still freed by release.
        pivSampleResult = own.sample = new ZELDDataSample(made, pivSettingsName, pivResultFileName);
        if (made < 0) return made;
    }

    // 11. Extreme values.
    if (ivQuant) {
        long n = pivQuantFields->size();
        // Room for at least two values per field: 0 extreme values give 2, and 5 give 5.
        long room = ivNumExtrValues > 2 ? ivNumExtrValues : 2;
        pivHighValues = own.highValues = new ZELArray<ZELArray<double>*>(nullptr, n);
        pivLowValues = own.lowValues = new ZELArray<ZELArray<double>*>(nullptr, n);
        // Position i in both outer arrays belongs to quantile field i. The high arrays are built
        // with -DBL_MAX and the low ones with DBL_MAX, the far ends of the range, which no finite
        // value falls short of.
        for (long i = 0; i < n; ++i) {
            pivHighValues->addAsLast(new ZELArray<double>(-DBL_MAX, room));
            pivLowValues->addAsLast(new ZELArray<double>(DBL_MAX, room));
        }
        pivValidValues = own.validValues = new ZELArray<int>(0, n);
    }

    // 12, 13.
    ivLastStatPass = pivStatFilter == nullptr ? 1 : pivStatFilter->completeStatsInNextPass();
    if (pivSplitFldName != nullptr) {
        pivSegments = own.segments = new ZELArray<ZELDPartition*>(nullptr, kSegmentRoom);
    }
    return status;
}

// Looks up the statistics fields again from the current name list and input. The old arrays are
// dropped first, so it can be called repeatedly without a leak.
void ZELBStatisticModel::retrieveFields() {
    Owned& own = owned();
    drop(pivDiscFields, own.discFields);
    drop(pivContFields, own.contFields);
    // Stands in for a null name list, because the lookups take a reference. It lives only for this
    // call.
    ZELArray<char*> none(nullptr, 2);
    const ZELArray<char*>& names = pivStatFldNames != nullptr ? *pivStatFldNames : none;
    pivDiscFields = own.discFields = pivDataInput->getDiscreteFields(names);
    pivContFields = own.contFields = pivDataInput->getContinuousFields(names);
    // Cleared first, so that a lookup that sets nothing leaves null and not the field of an
    // earlier call.
    pivSplitField = nullptr;
    if (pivSplitFldName != nullptr) pivDataInput->getField(pivSplitFldName, pivSplitField);
}

// Makes one index array per field array, position for position, and hands all four to the result.
// It relies on retrieveFields having filled the field arrays; a missing array counts as empty.
short ZELBStatisticModel::initializeResult() {
    Owned& own = owned();
    drop(pivContInd, own.contInd);
    drop(pivDiscInd, own.discInd);
    long nc = pivContFields != nullptr ? pivContFields->size() : 0;
    long nd = pivDiscFields != nullptr ? pivDiscFields->size() : 0;
    pivContInd = own.contInd = new ZELArray<long>(0, nc);
    pivDiscInd = own.discInd = new ZELArray<long>(0, nd);
    bool splitContinuous = pivSplitField != nullptr && pivSplitField->type == ZEL_CONTINUOUS;
    for (long i = 0; i < nc; ++i) {
        const char* name = pivContFields->get(i)->name;
        // The split field is marked -3 and the others 0: continuous fields AGE and INCOME split by
        // INCOME give 0, -3. pivSplitFldName needs no null test, since retrieveFields sets
        // pivSplitField only when there is a name.
        bool group = splitContinuous && name != nullptr && std::strcmp(name, pivSplitFldName) == 0;
        pivContInd->addAsLast(group ? -3 : 0);
    }
    for (long i = 0; i < nd; ++i) {
        const char* name = pivDiscFields->get(i)->name;
        // A split field that was not found has no type, so splitContinuous is false and its name
        // is still compared with the discrete fields.
        bool group = pivSplitFldName != nullptr && !splitContinuous && name != nullptr &&
                     std::strcmp(name, pivSplitFldName) == 0;
        pivDiscInd->addAsLast(group ? -3 : 0);
    }
    // initialize does not test the result object, so a null one is reported only here. The index
    // arrays made above stay owned and are freed by the next call or by release.
    if (pivResult == nullptr) return report(-2, 2150);
    return pivResult->initialize(pivContFields, pivDiscFields, pivContInd, pivDiscInd);
}
