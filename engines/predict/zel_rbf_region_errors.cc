// engines/predict/zel_rbf_region_errors.cc
// The errors of a region's records, the quality tests built on them, the
// reports, and the export of a region into a prediction result:
//
//   case                         type  name         arrays         weight
//   quantile (parent id -4)      4     "lo-hi"      none           0
//   leaf without centre          2     id           none           value
//   leaf with centre             3     id           the three      value
//   inner node without centre    0     id           the three      0
//   inner node with centre       1     id           the three      value
//
// Training code: single-threaded by contract.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "engines/predict/zel_rbf_model.h"
#include "engines/predict/zel_rbf_region.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/foundation/zel_string.h"
#include "kernel/results/zel_prediction_result.h"

// Collects prediction errors per region and turns them into the figures that steer training.
// addError feeds two separate pools: in-sample errors go into plain sums, held-back ones into the
// statistics of outErrorField, which outSquaredErrorSum reads back. needsSplit and
// reportStatistics work from these sums, scaling the root mean square error by four standard
// deviations of the target, with v as its variance. writeResultRegion runs on the same held-back
// data, so errors must be gathered before any of them is called.
std::string zelRBFDecimal3(double v) {
    return ZELString::fromRealNLSDecimal(v, ZELString::getDefaultLocale(), 3).c_str();
}

// ---- errors ----------------------------------------------------------------------------

void ZELRBFRegionErrors::addError(double prediction, double target, int inSample) {
    // The sign matters: a positive error means the prediction lies above the target. For
    // prediction 12 and target 10, e is 2, the relative error 0.2 and its square 0.04.
    const double e = prediction - target;
    if (inSample) {
        ++inCount;
        inErrorSum += e;
        inSquaredErrorSum += e * e;
        // A target of 0 cannot be divided by, so the size of the prediction stands in for the
        // relative error.
        const double r = target != 0 ? std::fabs(e / target) : std::fabs(prediction);
        inRelativeErrorSum += r;
        inSquaredRelativeErrorSum += r * r;
        inAbsoluteErrorSum += std::fabs(e);
        return;
    }
    // The field must hold the value and be marked valid before updateContStatistics is called. The
    // squared sum of held-back errors is kept nowhere else, so without this step
    // outSquaredErrorSum would have nothing to read.
    outErrorField->value = e;
    outErrorField->setValidity(1);
    outErrorField->updateContStatistics();
    outPredictionStats->update(prediction, 1, 1);
    outTargetStats->update(target, 1, 1);
    ++outCount;
    outAbsoluteErrorSum += std::fabs(e);
}

double ZELRBFRegionErrors::errorVariance(int inSample) const {
    // Mean of the squares minus the square of the mean, divided by n and not n - 1. In-sample
    // errors 1 and 3 give 10 / 2 - 16 / 4 = 1. It needs at least one in-sample record.
    if (inSample) {
        const double n = inCount;
        return inSquaredErrorSum / n - inErrorSum * inErrorSum / (n * n);
    }
    const ZELContinuousStatistics* s = outErrorField != nullptr ? outErrorField->contStatistics : nullptr;
    return s != nullptr ? s->getVariance() : 0.0;
}

double ZELRBFRegionErrors::outSquaredErrorSum() const {
    const ZELContinuousStatistics* s = outErrorField != nullptr ? outErrorField->contStatistics : nullptr;
    return s != nullptr ? s->squaresSum : 0.0;
}

double ZELRBFRegionErrors::outNormalizedError(double v) const {
    // Equals 100 * RMS / (4 * sqrt(v)), the percentage reportStatistics prints. A squared sum of
    // 400 over 100 records with v = 4 gives 25 * sqrt(1) = 25.
    return 25 * std::sqrt(outSquaredErrorSum() / outCount / v);
}

// ---- tests and reports -----------------------------------------------------------------

int ZELRBFRegion::isOverfitted(double v) const {
    // Both errors are fractions of four standard deviations, so 0.1 means ten percentage points.
    // With v = 4 and 100 records on each side, squared sums of 1024 held back and 400 in-sample
    // give 0.4 and 0.25, and the gap of 0.15 counts as overfitted. A side without records counts
    // as 0, so a region with no held-back records is not reported as overfitted.
    const double a = errors.outCount * v;
    const double b = errors.inCount * v;
    const double out = a != 0 ? 0.25 * std::sqrt(errors.outSquaredErrorSum() / a) : 0.0;
    const double in = b != 0 ? 0.25 * std::sqrt(errors.inSquaredErrorSum / b) : 0.0;
    return out - in > 0.1 ? 1 : 0;
}

int ZELRBFRegion::needsSplit(double v) const {
    // Splitting is the default and either test can veto it. Both tests run, so one region can
    // issue both messages. With v = 0 the accuracy test is skipped and isOverfitted yields 0,
    // which leaves the answer at 1.
    int split = 1;
    if (v != 0) {
        const double z = errors.outNormalizedError(v);
        // Compared with the integer part of the accuracy; a NaN error (no
        // out-of-sample records) counts as accurate.
        if (!(z > std::trunc(model->accuracy))) {
            ZELMsg::getInstance().iexception(0, ZEL_KERNEL, 3244, std::to_string(id).c_str(),
                                             zelRBFDecimal3(z).c_str());
            split = 0;
        }
    }
    if (isOverfitted(v)) {
        ZELMsg::getInstance().iexception(0, ZEL_KERNEL, 3245, std::to_string(id).c_str());
        split = 0;
    }
    return split;
}

void ZELRBFRegion::reportStatistics(double v) const {
    // Both means divide by their count, so a region lacking either kind of record is not reported.
    // The percentages also divide by the root of v, which must be above 0.
    if (errors.outCount == 0 || errors.inCount == 0) return;
    const double inRMS = std::sqrt(errors.inSquaredErrorSum / errors.inCount);
    const double outRMS = std::sqrt(errors.outSquaredErrorSum() / errors.outCount);
    const double inPercent = inRMS * 100 / (4 * std::sqrt(v));
    const double outPercent = outRMS * 100 / (4 * std::sqrt(v));
    const std::string in = std::to_string(errors.inCount);
    const std::string out = std::to_string(errors.outCount);
    // Region 1 gets its own message, which carries the absolute root mean square errors besides
    // the percentages.
    if (id == 1) {
        ZELMsg::getInstance().iexception(0, ZEL_KERNEL, 3247, in.c_str(), zelRBFDecimal3(inRMS).c_str(),
                                         zelRBFDecimal3(inPercent).c_str(), out.c_str(),
                                         zelRBFDecimal3(outRMS).c_str(), zelRBFDecimal3(outPercent).c_str());
    } else {
        ZELMsg::getInstance().iexception(0, ZEL_KERNEL, 3246, std::to_string(id).c_str(), in.c_str(),
                                         zelRBFDecimal3(inPercent).c_str(), out.c_str(),
                                         zelRBFDecimal3(outPercent).c_str());
    }
}

// ---- export ------------------------------------------------------------------------------

namespace {

template <class S>
void append(ZELArray<S*>& to, const ZELArray<S*>* from) {
    // A null list adds nothing. Only the pointers are appended, so both lists refer to the same
    // statistics objects.
    for (long i = 0; from != nullptr && i < from->size(); ++i) to.addAsLast(from->get(i));
}

bool holdsRecords(const ZELContinuousStatistics* s) { return s != nullptr && s->nbValidValues > 0; }

}  // namespace

short ZELRBFRegion::writeResultRegion(ZELDPredictionResult* result, int leaf, int parentId, double v, double lower,
                                      double upper) const {
    // A parent id of -1 is written as 0. The quantile marker -4 passes through unchanged and is
    // tested further down.
    if (parentId == -1) parentId = 0;
    const std::string parentName = std::to_string(parentId);

    const ZELRBFRegionStatistics& s = statistics;
    // Active fields come first, then supplementary ones, then the target; the error statistics
    // close the continuous list. Null target or error statistics are left out, so the length of a
    // list varies.
    ZELArray<ZELContinuousStatistics*> continuous(nullptr, 2);
    append(continuous, s.contStats);
    append(continuous, s.suppContStats);
    if (s.targetContStats != nullptr) continuous.addAsLast(s.targetContStats);
    if (errors.errorStats != nullptr) continuous.addAsLast(errors.errorStats);
    ZELArray<ZELDiscreteStatistics*> discrete(nullptr, 2);
    append(discrete, s.discNumStats);
    append(discrete, s.catStats);
    append(discrete, s.suppDiscNumStats);
    append(discrete, s.suppCatStats);
    if (s.targetDiscStats != nullptr) discrete.addAsLast(s.targetDiscStats);

    ZEL_RegionType type = ZEL_REGION_BRANCH;
    std::string name = std::to_string(id);
    bool arrays = true;
    double weight = value;
    // Tested before leaf, so a quantile region stays a quantile whatever leaf says. Its name is
    // built from the bounds cut to integers: 10.0 and 20.7 give "10-20".
    if (parentId == -4) {
        type = ZEL_REGION_QUANTILE;
        name = std::to_string(static_cast<long>(lower)) + "-" + std::to_string(static_cast<long>(upper));
        arrays = false;
        weight = 0.0;
    } else if (leaf) {
        type = centreIndex == -1 ? ZEL_REGION_CONSTANT : ZEL_REGION_LEAF;
        arrays = centreIndex != -1;
    } else if (centreIndex == -1) {
        type = ZEL_REGION_BRANCH0;
        weight = 0.0;
    }

    short status = 0;
    auto* region = new ZELDRegion(status, name.c_str(), result, &continuous, &discrete,
                                  arrays ? coordinates : nullptr, arrays ? splitWeights : nullptr,
                                  arrays ? distanceUnits : nullptr, parentName.c_str(), weight, type);
    // The constructor reports failure through status, so the object is dropped here and the caller
    // gets the negative code.
    if (status < 0) {
        delete region;
        return status;
    }
    const ZELContinuousStatistics* outErrors = errors.outErrorField != nullptr ? errors.outErrorField->contStatistics
                                                                               : nullptr;
    const bool measured = type == ZEL_REGION_CONSTANT || type == ZEL_REGION_LEAF || type == ZEL_REGION_QUANTILE;
    // Inner nodes carry no error measures. The rest of the condition protects the divisions below:
    // there must be held-back errors to average, and v must be above 0 because its root is a
    // divisor.
    if (measured && holdsRecords(errors.outTargetStats) && holdsRecords(errors.errorStats) && v > 0 &&
        outErrors != nullptr && outErrors->nbValidValues > 0) {
        region->rootMeanSquaredError = std::sqrt(outErrors->squaresSum / static_cast<double>(outErrors->nbValidValues));
        region->averageError = errors.outAbsoluteErrorSum / errors.outCount;
        // The larger of the absolute integer parts of the extreme errors.
        region->maxError = std::max(std::fabs(std::trunc(outErrors->minimumValue)),
                                    std::fabs(std::trunc(outErrors->maximumValue)));
        // Same scale as outNormalizedError: a root mean square error of 2 with v = 25 gives 200 /
        // 20 = 10.
        region->normalizedError = region->rootMeanSquaredError * 100 / (4 * std::sqrt(v));
    } else {
        // The value -1.0 marks a region as not measured, which keeps it apart from a true error of
        // 0.
        region->rootMeanSquaredError = region->averageError = region->maxError = region->normalizedError = -1.0;
    }
    return status;
}
