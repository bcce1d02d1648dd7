// engines/predict/zel_rbf_defaults.cc
// ZELRBFModel: the screening of a training run's fields after the
// statistics pass and the training limits derived from the data size.
#include <cmath>
#include <cstring>

#include "engines/predict/zel_rbf_model.h"
#include "engines/predict/zel_rbf_region.h"
#include "kernel/data/zel_continuous_statistics.h"
#include "kernel/data/zel_data_input.h"
#include "kernel/data/zel_discrete_statistics.h"
#include "kernel/data/zel_sample_filter.h"
#include "kernel/foundation/zel_hash_table.h"
#include "kernel/foundation/zel_status.h"
#include "kernel/foundation/zel_string.h"
#include "kernel/params/zel_prediction_parameters.h"

namespace {

// Prepares a training run once the statistics pass has filled the field statistics. screenFields
// drops input fields that carry too little information and stops the run when the target has no
// values or just one. deriveTrainingDefaults turns record count, input dimensions and sample
// fractions into region size, pass limits and centre limit, filling in settings left at 0 and
// adjusting those that conflict. Its dimension count uses the field lists, so screening has to
// come first if dropped fields are not to count. Both return the worst warning met, or a negative
// status at once.
long occurredValues(const ZELField* field) {
    const ZELDiscreteStatistics* stats = field->getDiscrStatistics();
    return stats != nullptr ? stats->getNumberOfValues() : 0;
}

// Drops the fields for which keep says no (keep reports why).
template <class F, class Keep>
short screen(ZELArray<F*>* fields, Keep keep) {
    short status = 0;
    for (long i = 0; fields != nullptr && i < fields->size();) {
        const short s = keep(fields->get(i));
        if (s == 0) {
            ++i;
            continue;
        }
        status = zelWorseStatus(status, s);
        // Removal moves the next field into position i, so i must not advance here or that field
        // would go unchecked.
        fields->removeAtPosition(i);
    }
    return status;
}

short unusable(const ZELField* field) {
    return ZELMsg::getInstance().iexception(1, ZEL_KERNEL, 3249, field->name);
}

// The text of the one value a discrete target took.
const char* onlyValue(const ZELField* target) {
    // Called when exactly one value occurred, so the mode is that value.
    const long index = target->getDiscrStatistics()->getMode();
    const char* text = target->valueTable != nullptr ? target->valueTable->originalSafe(index) : nullptr;
    return text != nullptr ? text : "";
}

// floor(log2(x)) of x >= 1.
int log2Floor(long x) {
    int k = 0;
    while (x > 1) {
        x /= 2;
        ++k;
    }
    return k;
}

}  // namespace

short ZELRBFModel::screenFields() {
    ZELMsg& msg = ZELMsg::getInstance();
    short status = screen(continuousFields, [](const ZELNumericField* f) -> short {
        // A continuous field without statistics is kept, whereas a discrete one without them
        // counts 0 values and is dropped.
        const ZELContinuousStatistics* s = f->contStatistics;
        return s != nullptr && s->minimumValue == s->maximumValue ? unusable(f) : 0;
    });
    status = zelWorseStatus(status, screen(discreteNumericFields, [](const ZELNumericField* f) -> short {
        return occurredValues(f) < 2 ? unusable(f) : 0;
    }));
    const long sampleSize =
        sampleFilter != nullptr ? static_cast<ZELInSampleFilter*>(sampleFilter)->getInputSize() : progressTotal;
    status = zelWorseStatus(status, screen(categoricalFields, [&](const ZELField* f) -> short {
        const long values = occurredValues(f);
        if (values <= 1) return unusable(f);
        // Asks for about three records per value: 100 records allow 33 values, and a field with 34
        // is dropped with 3238.
        if (sampleSize / 3 >= values) return 0;
        ZELMsg::updateStatusMessage(3238, f->name);
        return msg.iexception(1, ZEL_KERNEL, 3238, f->name);
    }));

    ZELField* target = nullptr;
    // A target that is not named or not found ends the checks with the inputs' status; it is not
    // an error here.
    if (predictedFieldName == nullptr || !currentInput->getField(predictedFieldName, target)) return status;
    if (target->type == ZEL_CONTINUOUS) {
        const auto* numeric = static_cast<const ZELNumericField*>(target);
        const ZELContinuousStatistics* s = numeric->contStatistics;
        if (s == nullptr || s->nbValidValues == 0) return msg.iexception(-2, ZEL_KERNEL, 3271, target->name);
        if (s->minimumValue == s->maximumValue) {
            return msg.iexception(-2, ZEL_KERNEL, 3272, target->name, zelRBFDecimal3(s->minimumValue).c_str());
        }
    } else {
        const ZELDiscreteStatistics* s = target->getDiscrStatistics();
        if (s == nullptr || s->getSumOfFrequencies() == 0) return msg.iexception(-2, ZEL_KERNEL, 3271, target->name);
        if (s->getNumberOfValues() == 1) return msg.iexception(-2, ZEL_KERNEL, 3272, target->name, onlyValue(target));
    }
    return status;
}

short ZELRBFModel::deriveTrainingDefaults() {
    ZELMsg& msg = ZELMsg::getInstance();
    // An input that cannot tell its size counts the records the statistics
    // pass read.
    long n = sourceInput != nullptr ? sourceInput->getInputSize() : -1;
    if (n < 0) n = progressTotal;
    long dimensions = (continuousFields != nullptr ? continuousFields->size() : 0) +
                      (discreteNumericFields != nullptr ? discreteNumericFields->size() : 0);
    // A categorical field counts once per value, so one with 4 values adds 4 dimensions where a
    // numeric field adds 1.
    for (long k = 0; categoricalFields != nullptr && k < categoricalFields->size(); ++k) {
        const long values = categoricalFields->get(k)->getNbValues();
        if (values > 0) dimensions += values;
    }
    const long in = inFraction;
    const long sum = static_cast<long>(inFraction) + outFraction;
    const long trainRecords = sum > 0 ? n * in / sum : 0;
    // Aims at ten training records per dimension. With fractions 80 and 20 and 5 dimensions, 100 *
    // 5 * 10 / 80 + 1 gives 63 records, of which 50 are for training.
    const long recommended = in > 0 ? sum * dimensions * 10 / in + 1 : 1;
    const ZELString nText = ZELString::fromInt(n);
    const ZELString recommendedText = ZELString::fromInt(recommended);
    // Message 3220 is fatal below 2 training records, which includes a zero inFraction, and
    // otherwise just a warning when n is under the recommended size.
    if (trainRecords < 2) return msg.iexception(-2, ZEL_KERNEL, 3220, nText.c_str(), recommendedText.c_str());
    short status = 0;
    if (n < recommended) {
        status = msg.iexception(1, ZEL_KERNEL, 3220, nText.c_str(), recommendedText.c_str());
    }

    if (minRegionSize == 0) minRegionSize = 15;
    if (minRegionSize < 2) minRegionSize = 2;
    // trainRecords is at least 2 by now, so this cap cannot undo the lower bound of 2, and the
    // division below has a non-zero divisor.
    if (minRegionSize > trainRecords) minRegionSize = static_cast<int>(trainRecords);
    if (minRegionSize != ZELValuePredictionParameters::cvMinRegionSize) {
        msg.iexception(0, ZEL_KERNEL, 3210, ZELString::fromInt(minRegionSize).c_str());
    }
    // For 1000 records and regions of 15, 1000 / 15 = 66 and log2Floor gives 6, so h = 7 and l =
    // 3.
    int h = log2Floor(n / minRegionSize) + 1;
    if (h < 2) h = 2;
    int l = h / 2;
    if (l < 2) l = 2;

    if (minPasses == 0) {
        // With h = 7 this gives 2; the result first reaches 3 at h = 9.
        minPasses = h / 3 > 1 ? h / 3 : 2;
    } else if (minPasses < 2) {
        minPasses = 2;
        status = zelWorseStatus(status, msg.iexception(1, ZEL_KERNEL, 3208, "2"));
    }
    if (maxPasses == 0 && maxNumberOfCentres == 0) {
        // With h = 7 and l = 3, zero accuracy gives 3 passes and 8 centres, any other accuracy 7
        // passes and 128 centres.
        maxPasses = accuracy == 0.0 ? l : h;
        maxNumberOfCentres = 1 << maxPasses;
    } else if (maxPasses == 0) {
        maxPasses = h;
    } else if (maxNumberOfCentres == 0) {
        maxNumberOfCentres = 1 << h;
    }
    // With 10 centres, 4 passes stay because 8 fits, but 5 would need 16 and are cut to
    // log2Floor(10) = 3.
    if ((1L << (minPasses - 1)) > maxNumberOfCentres) {
        minPasses = log2Floor(maxNumberOfCentres);
        status = zelWorseStatus(status, msg.iexception(1, ZEL_KERNEL, 3211, ZELString::fromInt(1L << minPasses).c_str(),
                                                       ZELString::fromInt(minPasses).c_str()));
    }
    // Runs after minPasses has its final value; on conflict the upper limit gives way and is
    // raised.
    if (maxPasses < minPasses) {
        maxPasses = minPasses;
        status = zelWorseStatus(status, msg.iexception(1, ZEL_KERNEL, 3209, ZELString::fromInt(maxPasses).c_str()));
    }
    return status;
}
