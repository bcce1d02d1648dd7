// engines/predict/zel_rbf_training_passes.cc
// ZELRBFPredictor: the passes of a training run that grow the regions and
// fit the centres' weights, and the per-record bookkeeping they share.
#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "engines/predict/zel_rbf_predictor.h"
#include "engines/predict/zel_rbf_solver.h"
#include "kernel/data/zel_data_input.h"
#include "kernel/data/zel_sample_filter.h"
#include "kernel/data/zel_sort_filter.h"
#include "kernel/foundation/zel_string.h"

namespace {

// The cast is unchecked: the model's sample filter has to be a ZELInSampleFilter. Callers test for
// null first.
ZELInSampleFilter* sampleOf(const ZELRBFModel* model) { return static_cast<ZELInSampleFilter*>(model->sampleFilter); }

void setGetAll(const ZELRBFModel* model, int flag) {
    if (model->sampleFilter != nullptr) sampleOf(model)->getAll(flag);
}

// A position past the end counts as 0 before the addition, so the array can grow on first use:
// with 3 entries, adding 2.0 at position 5 stores 2.0 there.
void add(ZELArray<double>* sums, long position, double v) {
    sums->replaceAtPosition(position, (position < sums->size() ? sums->get(position) : 0.0) + v);
}

// Pass start: the size of the input when not known yet, progress from 0.
void startPass(ZELRBFModel* model, long info) {
    // The value -1 means not yet known. The input is asked for its size once and later passes
    // reuse the answer.
    if (model->progressTotal == -1) model->progressTotal = static_cast<int>(model->currentInput->getInputSize());
    model->progress = 0;
    model->progressCount = 0;
    model->statusIteration += 1;
    model->statusInfo = info;
    ZELMsg::writeStatus(model->statusPhase, model->statusIteration, model->progress, model->statusQualityId,
                        model->qualityValue, model->statusInfo);
}

}  // namespace

// Pearson correlation from running sums, so no records need to be kept. The points (1,2), (2,4),
// (3,6) give n = 3, sx = 6, sxx = 14, sy = 12, syy = 56 and sxy = 28; m is 2 * 8 = 16 and the
// result is 4 / 4 = 1. No records, or a constant variable that makes m zero, give 0, and so does
// an m that rounding has pushed below zero.
double zelRBFCorrelation(int n, double sx, double sxx, double sy, double syy, double sxy) {
    if (n <= 0) return 0.0;
    const double m = (sxx - sx * sx / n) * (syy - sy * sy / n);
    if (m >= 0 && std::sqrt(m) != 0.0) return (sxy - sx * sy / n) / std::sqrt(m);
    return 0.0;
}

// Returns 0 when there is no target field or its value is not usable. Callers set y to 0
// beforehand, because the categorical branch leaves it untouched in that case.
int ZELRBFPredictor::targetValue(double& y) const {
    const ZELField* target = model->predictedField;
    if (target == nullptr) return 0;
    if (target->type == ZEL_CATEGORICAL || target->type == ZEL_BINARY) {
        long index = -1;
        if (!target->getIndexValue(index)) return 0;
        // The categories to be predicted are those with the lowest indices. With
        // numberOfPredictedValues = 2, indices 0 and 1 become 1.0 and index 2 becomes 0.0.
        y = index < model->numberOfPredictedValues ? 1.0 : 0.0;
        return 1;
    }
    return model->getNumericValue(static_cast<const ZELNumericField*>(target), y);
}

// Adds the current record to the region's field statistics and adds x * y per dimension to its
// weighted sums. The missing flags lie in one array in the order continuous, discrete numeric,
// categorical, so flag runs on through the three loops and must advance on a missing field too.
// markMissingFields has to have run for this record.
void ZELRBFPredictor::addWeightedRecord(ZELRBFRegion* region, double y) {
    ZELRBFRegionStatistics& s = region->statistics;
    const ZELArray<int>* missing = model->missingFields;
    long flag = 0;
    for (long i = 0; i < model->numberOfContinuous; ++i, ++flag) {
        if (missing->get(flag)) {
            // A missing value is still reported to the statistics, with validity 0, but adds
            // nothing to the weighted sums.
            s.contStats->get(i)->update(DBL_MAX, 0, 1);
            continue;
        }
        double x = 0.0;
        (void)model->getNumericValue(model->continuousFields->get(i), x);
        s.contStats->get(i)->update(x, 1, 1);
        add(s.weightedSums, i, x * y);
    }
    for (long j = 0; j < model->numberOfDiscreteNumeric; ++j, ++flag) {
        const ZELNumericField* field = model->discreteNumericFields->get(j);
        if (missing->get(flag)) {
            (void)s.discNumStats->get(j)->update(0, 0, 1);
            continue;
        }
        (void)s.discNumStats->get(j)->update(field->getIndexValue(), 1, 1);
        // Discrete numeric dimensions follow the continuous ones: with 2 continuous fields, the
        // first discrete one is at position 2.
        add(s.weightedSums, model->numberOfContinuous + j, field->getRealValue() * y);
    }
    for (long k = 0; k < model->numberOfCategorical; ++k, ++flag) {
        if (missing->get(flag)) {
            (void)s.catStats->get(k)->update(-1, 0, 1);
            continue;
        }
        const long c = model->categoryOf(k);
        (void)s.catStats->get(k)->update(c, 1, 1);
        // Each category has a dimension of its own. The record has the value 1 in the dimension of
        // its category, so the product is simply y.
        add(s.weightedSums, model->categoryOffsets->get(k) + c, y);
    }
}

// Adds the record's target to the region. A categorical target goes into the discrete statistics
// by its category index, while the running sums take y, its 0 or 1 coding. Sum, squares and count
// together are what a mean and variance need. The model must have a predicted field.
void ZELRBFPredictor::addTarget(ZELRBFRegion* region, double y) {
    ZELRBFRegionStatistics& s = region->statistics;
    const ZELField* target = model->predictedField;
    if ((target->type == ZEL_CATEGORICAL || target->type == ZEL_BINARY) && s.targetDiscStats != nullptr) {
        long c = -1;
        if (target->getIndexValue(c)) (void)s.targetDiscStats->update(c, 1, 1);
    } else if (s.targetContStats != nullptr) {
        s.targetContStats->update(y, 1, 1);
    }
    s.targetSum += y;
    s.targetSquares += y * y;
    s.count += 1;
}

void ZELRBFPredictor::addRecord(ZELRBFRegion* region) {
    // The same counts; the weighted sums are put back as they were.
    ZELArray<double>* sums = region->statistics.weightedSums;
    // A scratch array takes the writes of addWeightedRecord, and the region's own sums are swapped
    // back afterwards. The swap has to be undone before anyone else reads the region.
    region->statistics.weightedSums = new ZELArray<double>(0.0, model->numberOfDimensions);
    addWeightedRecord(region, 0.0);
    delete region->statistics.weightedSums;
    region->statistics.weightedSums = sums;
}

// Supplementary fields are only described: they get statistics but no weighted sums. A group whose
// statistics array is null is skipped. The values come straight from the fields, not from the
// missing flags that addWeightedRecord uses.
void ZELRBFPredictor::addSupplementary(ZELRBFRegion* region) {
    ZELRBFRegionStatistics& s = region->statistics;
    for (long i = 0; s.suppContStats != nullptr && i < s.suppContStats->size(); ++i) {
        double x = 0.0;
        const int valid = model->suppContinuousFields->get(i)->getRealValue(x);
        s.suppContStats->get(i)->update(valid ? x : DBL_MAX, valid, 1);
    }
    for (long j = 0; s.suppDiscNumStats != nullptr && j < s.suppDiscNumStats->size(); ++j) {
        const ZELNumericField* field = model->suppDiscreteNumericFields->get(j);
        const int valid = field->isValidValue();
        (void)s.suppDiscNumStats->get(j)->update(valid ? field->getIndexValue() : 0, valid, 1);
    }
    for (long k = 0; s.suppCatStats != nullptr && k < s.suppCatStats->size(); ++k) {
        long c = -1;
        const int valid = model->suppCategoricalFields->get(k)->getIndexValue(c);
        (void)s.suppCatStats->get(k)->update(valid ? c : -1, valid, 1);
    }
}

// One reading of the input. Passes up to 0 only count records and collect statistics; passes above
// 0 also predict each record and collect errors. Each record belongs to one leaf, and statistics
// are taken only by leaves that ask for them. Returns 0 for input state 1, other states as they
// are, and a negative status on failure.
short ZELRBFPredictor::regionPass(int pass) {
    ZELMsg& msg = ZELMsg::getInstance();
    // The pass numbers start so that the last initial pass is 0: with minPasses = 3 they are -1
    // and 0. The first one needs no rewind, since nothing has been read yet.
    const bool first = pass == 2 - model->minPasses;
    const bool predicting = pass > 0;
    if (!first) {
        const short status = zelRBFRewind(model->currentInput);
        if (status < 0) return status;
        // Each predicting pass fills the sort filter anew; rows kept from the pass before would
        // hold predictions of older weights.
        if (predicting && model->computeQuantiles) (void)model->sortFilter->forgetRecords();
    }
    // Errors of earlier weights must not mix with those of the current ones.
    if (predicting) network->resetRegionErrors();
    startPass(model, predicting ? 3298 : 3297);
    const double offset = model->targetOffset;
    while (model->currentInput->getNextRecord()) {
        model->progressCount += 1;
        model->updateProgress();
        double y = 0.0;
        (void)targetValue(y);
        // The split tests and the prediction read the values kept for the
        // record: read once, with the leaf found once.
        model->markMissingFields();
        ZELRBFRegion* leaf = network->root->findLeaf();
        int in = 1;
        if (predicting) {
            in = model->sampleFilter != nullptr ? sampleOf(model)->recordIsInSample() : 1;
            int predicted = 0;
            double distance = 0.0;
            const double p = network->predictMarked(predicted, distance, leaf);
            if (predicted) {
                leaf->errors.addError(p, y - offset, in);
                if (leaf != network->rootRegion) network->rootRegion->errors.addError(p, y - offset, in);
                if (in == 1) {
                    const double error = p - (y - offset);
                    // The root and the leaf each take the error once. When the leaf is the root,
                    // the break after the first turn prevents a second count.
                    for (ZELRBFRegion* r : {network->rootRegion, leaf}) {
                        if (r->errors.errorStats != nullptr) r->errors.errorStats->update(error, 1, 1);
                        if (r == leaf) break;
                    }
                    if (model->computeQuantiles) {
                        // The sort filter takes its row from the fields' present values, so the
                        // prediction is placed in quantileField before the row is put.
                        model->quantileField->value = p + offset;
                        model->quantileField->setValidity(1);
                        if (model->sortFilter->putRecordRC() < 0) return msg.iexception(-2, ZEL_KERNEL, 3201);
                    }
                }
            }
        } else {
            leaf->errors.inCount += 1;
        }
        // Regions without this flag keep the statistics they already have; adding the records
        // again would count them twice.
        if (leaf->needsUpdate == 1 && in == 1) {
            addTarget(leaf, y);
            addWeightedRecord(leaf, y);
            addSupplementary(leaf);
        }
    }
    const int state = model->checkInputState(nullptr);
    return state == 1 ? 0 : static_cast<short>(state);
}

// Fits the centres' weights by least squares. One reading builds the normal equations, where a
// sums the products of the basis values and b sums each basis value times the target less the
// offset. The solver then gives one weight per centre.
short ZELRBFPredictor::weightsPass() {
    startPass(model, 3284);
    const int n = static_cast<int>(network->centres->size());
    std::vector<std::vector<double>> a(static_cast<size_t>(n), std::vector<double>(static_cast<size_t>(n), 0.0));
    std::vector<double> b(static_cast<size_t>(n), 0.0), phi(static_cast<size_t>(n), 0.0);
    const short rewound = zelRBFRewind(model->currentInput);
    if (rewound < 0) return rewound;
    const double offset = model->targetOffset;
    long records = 0;
    while (model->currentInput->getNextRecord()) {
        ++records;
        model->progressCount += 1;
        model->updateProgress();
        model->markMissingFields();
        // Records that fall into a constant region take no part in the fit.
        if (network->hasConstantRegions && network->root->findLeaf()->isConstant) continue;
        // Without a valued dimension every basis would be exp(-0 / 0).
        if (model->dimensionsWithValue <= 0) continue;
        double y = 0.0;
        (void)targetValue(y);
        for (int j = 0; j < n; ++j) {
            const double d = network->centres->get(j)->squaredDistance();
            phi[static_cast<size_t>(j)] = zelRBFBasis(d, model->dimensionsWithValue);
        }
        // Only the diagonal and the part above it are summed, as the matrix is symmetric; the
        // entries below stay 0 and the solver must not rely on them. With phi = (1, 0.5) and y -
        // offset = 4, b grows by (4, 2) and a by 1, 0.5 and 0.25.
        for (size_t j = 0; j < phi.size(); ++j) {
            b[j] += phi[j] * (y - offset);
            for (size_t k = j; k < phi.size(); ++k) a[j][k] += phi[j] * phi[k];
        }
    }
    if (model->checkInputState(nullptr) == 2 || records == 1) return -2;
    // The solver takes row pointers. They point into a, which must not be resized while they are
    // in use.
    std::vector<double*> rows;
    for (std::vector<double>& row : a) rows.push_back(row.data());
    std::vector<double> weights(static_cast<size_t>(n), 0.0);
    const short status = zelRBFSolveWeights(rows.data(), n, b.data(), weights.data());
    if (status < 0) return status;
    // The weights reach the centres only after the solver has succeeded, so a failed fit leaves
    // the old ones in place.
    for (int j = 0; j < n; ++j) network->centres->get(j)->value = weights[static_cast<size_t>(j)];
    return 0;
}

// Builds a new network and grows its first regions before any weights are fitted. Each turn
// collects statistics with regionPass and then lets growTree split on them. At least two centres
// must result, or the run fails.
short ZELRBFPredictor::initialPasses() {
    ZELMsg& msg = ZELMsg::getInstance();
    model->progressCount = 0;
    model->progress = 0;
    model->statusIteration = 0;
    model->statusPhase = 3282;
    const ZELField* target = model->predictedField;
    if (target->type == ZEL_CATEGORICAL || target->type == ZEL_BINARY) {
        // The range matches the 0 and 1 that targetValue gives for a categorical target.
        model->targetMinimum = 0.0;
        model->targetMaximum = 1.0;
    } else if (const ZELContinuousStatistics* stats = static_cast<const ZELNumericField*>(target)->contStatistics) {
        model->targetMinimum = stats->minimumValue;
        model->targetMaximum = stats->maximumValue;
    }
    delete network;
    network = new ZELRBFNetwork(model);
    model->passCount = 1;
    short status = 0;
    for (int pass = 2 - model->minPasses; pass <= 0 && status == 0; ++pass) {
        // Labels count from 1: with minPasses = 3, pass -1 is shown as 1 and pass 0 as 2.
        const ZELString label = ZELString::fromInt(pass + model->minPasses - 1);
        zelRBFTrace(1, ZEL_KERNEL, 3252, model->traceLevel, label.c_str());
        status = regionPass(pass);
        model->passCount += 1;
        if (pass == 2 - model->minPasses) {
            // The first pass has every record in the root, so the root's statistics then describe
            // the whole input.
            if (status >= 0) network->rootRegion->statistics.takeFieldStatistics();
            // The first pass reads the input directly; from the second on, records come through
            // the sample filter.
            if (model->sampleFilter != nullptr) model->currentInput = model->sampleFilter;
        }
        if (status < 0) return status;
        // A positive status ends the growth early, but the network built so far is still checked
        // and the status handed on.
        if (status > 0) break;
        int unchanged = 0;
        status = network->growTree(pass, unchanged);
        if (status < 0) return status;
    }
    if (network->centres->size() < 2) return msg.iexception(-2, ZEL_KERNEL, 3273);
    model->defaultDistanceUnits = network->getDefaultDistanceUnits();
    return status;
}

// Alternates between fitting the weights and measuring the errors, growing the tree in between,
// until a limit or a quality test ends it. initialPasses has to run first, since it makes the
// network and the root's statistics used here.
short ZELRBFPredictor::train() {
    ZELMsg& msg = ZELMsg::getInstance();
    model->statusPhase = 3283;
    // Sixteen times the target's variance is the square of four standard deviations: a variance of
    // 9 gives 144. It is taken once, before the loop, so that all rounds are measured against the
    // same bound.
    const double threshold = 16 * network->rootRegion->statistics.targetVariance();
    if (model->computeQuantiles) (void)model->sortFilter->open(0);
    // Each round uses two passes, so k goes up by 2. With maxPasses = 10 and minPasses = 3 there
    // are 8 left, k runs 1, 3, 5, 7 and the test k + 1 >= remaining stops the last round.
    const int remaining = model->maxPasses - model->minPasses + 1;
    short status = 0;
    for (int k = 1; k <= remaining; k += 2) {
        status = weightsPass();
        if (status < 0) return status;
        model->passCount += 1;
        const ZELString label = ZELString::fromInt(k + model->minPasses);
        msg.iexception(0, ZEL_KERNEL, 3252, label.c_str());
        zelRBFTrace(1, ZEL_KERNEL, 3252, model->traceLevel, label.c_str());
        // The errors are wanted for records outside the sample as well, while the weights are
        // fitted without them. The flag is taken back before the status is examined, so a failure
        // does not leave it set.
        setGetAll(model, 1);
        status = regionPass(k + 1);
        model->passCount += 1;
        setGetAll(model, 0);
        if (status < 0) return status;
        // The tests below do not exclude each other, so every reason that applies is reported.
        bool stop = false;
        if (k + 1 >= remaining) {
            msg.iexception(0, ZEL_KERNEL, 3239, ZELString::fromInt(k + 1).c_str());
            stop = true;
        }
        const long centres = network->centres->size();
        if (centres >= model->maxNumberOfCentres) {
            msg.iexception(0, ZEL_KERNEL, 3240, ZELString::fromInt(centres).c_str());
            stop = true;
        }
        if (network->isAccurateEnough()) {
            msg.iexception(0, ZEL_KERNEL, 3241);
            stop = true;
        }
        if (network->rootRegion->isOverfitted(threshold)) {
            msg.iexception(0, ZEL_KERNEL, 3242);
            stop = true;
        }
        network->reportRegions();
        // Leaving before growTree keeps tree and weights matched: new centres would have had no
        // fit.
        if (stop) break;
        int unchanged = 0;
        status = network->growTree(k + 1, unchanged);
        if (status < 0) return status;
        // When growth has nothing more to change, a last fit and a last measuring pass finish the
        // training, as further rounds would see the same tree.
        if (unchanged) {
            setGetAll(model, 0);
            status = weightsPass();
            if (status < 0) return status;
            setGetAll(model, 1);
            status = regionPass(k + 3);
            break;
        }
    }
    if (model->computeQuantiles) {
        (void)model->sortFilter->finish();
        setGetAll(model, 1);
        status = evaluationPass();
        if (model->sortFilter->close() < 0) return msg.iexception(-2, ZEL_KERNEL, 3202);
    }
    return status;
}
