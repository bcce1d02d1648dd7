// engines/predict/zel_rbf_region.cc
#include "engines/predict/zel_rbf_region.h"

#include <string>

#include "engines/predict/zel_rbf_model.h"
#include "kernel/foundation/zel_diagnostics.h"
#include "kernel/foundation/zel_msg.h"

namespace {

// Holds the record statistics and error sums of a region and places the model's current record
// relative to the region's centre and split hyperplane. Training and test modes allocate the
// statistics and errors; in other modes their pointers stay null, which the destructors accept.
// The geometry reads the record from the model, so its values must be in place before splitSide,
// squaredDistance or basisValue is called. Both calculations are templates over the array access,
// chosen per call by the array lengths, and basisValue builds on squaredDistance.
bool buildsStatistics(const ZELRBFModel* model) {
    return model->useMode == ZEL_USE_TRAINING || model->useMode == ZEL_USE_TEST;
}

// A reset copy of the field's continuous statistics; null without any.
ZELContinuousStatistics* resetCopy(const ZELNumericField* field) {
    if (field == nullptr || field->contStatistics == nullptr) return nullptr;
    auto* copy = new ZELContinuousStatistics(*field->contStatistics);
    copy->resetAll();
    return copy;
}

// New statistics over as many zero frequencies as the field's own discrete
// statistics hold; null for a field without any when emptyWithout is set.
ZELDiscreteStatistics* zeroCounts(const ZELField* field, bool emptyWithout) {
    const ZELDiscreteStatistics* own = field != nullptr ? field->discrStatistics : nullptr;
    if (own == nullptr && emptyWithout) return nullptr;
    // The size follows the field's present dictionary of frequencies: five entries there give five
    // zeros here, and a missing array gives none.
    const long n = own != nullptr && own->frequencies != nullptr ? own->frequencies->size() : 0;
    ZELArray<long> zeros(0, n);
    for (long i = 0; i < n; ++i) zeros.addAsLast(0);
    short status = 0;
    auto* statistics = new ZELDiscreteStatistics(status, &zeros, 0, 0, nullptr);
    if (status < 0) ZELMsg::getInstance().iexception(-2, ZEL_KERNEL, 3216, std::to_string(status).c_str());
    return statistics;
}

// Entry i belongs to field i. A null from make still takes its position, so field indexes stay
// valid; a null field list gives an empty list, not a null one.
template <class F, class S, class Make>
ZELArray<S*>* statisticsList(const ZELArray<F*>* fields, Make make) {
    const long n = fields != nullptr ? fields->size() : 0;
    auto* list = new ZELArray<S*>(nullptr, n);
    for (long i = 0; i < n; ++i) list->replaceAtPosition(i, make(fields->get(i)));
    return list;
}

// The pointer is taken by reference and set to null, so a second call on the same list does
// nothing.
template <class S>
void deleteList(ZELArray<S*>*& list) {
    for (long i = 0; list != nullptr && i < list->size(); ++i) delete list->get(i);
    delete list;
    list = nullptr;
}

// The elements are appended one by one so that size() reaches n; holds tests that size before the
// unchecked access is used.
ZELArray<double>* zeros(int n) {
    auto* array = new ZELArray<double>(0.0, n);
    for (int i = 0; i < n; ++i) array->addAsLast(0.0);
    return array;
}

}  // namespace

// ---- statistics ----------------------------------------------------------------------

ZELRBFRegionStatistics::ZELRBFRegionStatistics(ZELRBFModel* owner)
    : model(owner),
      targetKind(0),
      targetSum(0.0),
      targetSquares(0.0),
      count(0.0),
      targetContStats(nullptr),
      targetDiscStats(nullptr),
      contStats(nullptr),
      discNumStats(nullptr),
      catStats(nullptr),
      suppContStats(nullptr),
      suppDiscNumStats(nullptr),
      suppCatStats(nullptr),
      weightedSums(nullptr) {
    // Scoring reads none of this: application mode keeps it empty.
    if (!buildsStatistics(model)) return;
    // The target's type selects one of the two statistics objects. Without a predicted field both
    // stay null and targetKind stays 0.
    if (const ZELField* target = model->predictedField) {
        targetKind = target->type;
        if (target->type == ZEL_CATEGORICAL || target->type == ZEL_DISCRETE_NUMERIC || target->type == ZEL_BINARY) {
            targetDiscStats = zeroCounts(target, false);
        } else if (target->type == ZEL_CONTINUOUS) {
            targetContStats = resetCopy(static_cast<const ZELNumericField*>(target));
        }
    }
    weightedSums = new ZELArray<double>(0.0, model->numberOfDimensions);
    contStats = statisticsList<ZELNumericField, ZELContinuousStatistics>(model->continuousFields, resetCopy);
    suppContStats = statisticsList<ZELNumericField, ZELContinuousStatistics>(model->suppContinuousFields, resetCopy);
    // An active field without discrete statistics still gets an object, with no frequencies; a
    // supplementary one gets a null entry, which readers of those lists have to expect.
    auto counts = [](const ZELField* field) { return zeroCounts(field, false); };
    auto countsOrEmpty = [](const ZELField* field) { return zeroCounts(field, true); };
    discNumStats = statisticsList<ZELNumericField, ZELDiscreteStatistics>(model->discreteNumericFields, counts);
    catStats = statisticsList<ZELField, ZELDiscreteStatistics>(model->categoricalFields, counts);
    suppDiscNumStats =
        statisticsList<ZELNumericField, ZELDiscreteStatistics>(model->suppDiscreteNumericFields, countsOrEmpty);
    suppCatStats = statisticsList<ZELField, ZELDiscreteStatistics>(model->suppCategoricalFields, countsOrEmpty);
}

// Unlike the constructor's copies, these keep the fields' contents. The discrete lists are left as
// they are.
void ZELRBFRegionStatistics::takeFieldStatistics() {
    if (!buildsStatistics(model)) return;
    auto copy = [](const ZELNumericField* field) -> ZELContinuousStatistics* {
        return field != nullptr && field->contStatistics != nullptr ? new ZELContinuousStatistics(*field->contStatistics)
                                                                      : nullptr;
    };
    deleteList(contStats);
    deleteList(suppContStats);
    contStats = statisticsList<ZELNumericField, ZELContinuousStatistics>(model->continuousFields, copy);
    suppContStats = statisticsList<ZELNumericField, ZELContinuousStatistics>(model->suppContinuousFields, copy);
    // Non-null here means that the constructor saw a continuous target, which is what makes the
    // cast to a numeric field valid.
    if (targetContStats != nullptr) {
        delete targetContStats;
        targetContStats = copy(static_cast<const ZELNumericField*>(model->predictedField));
    }
}

// Frees the six per-field lists and leaves them null, so the destructor can call this again. The
// target's statistics and weightedSums stay until destruction.
void ZELRBFRegionStatistics::releaseStatistics() {
    deleteList(contStats);
    deleteList(discNumStats);
    deleteList(catStats);
    deleteList(suppContStats);
    deleteList(suppDiscNumStats);
    deleteList(suppCatStats);
}

ZELRBFRegionStatistics::~ZELRBFRegionStatistics() {
    delete targetContStats;
    delete targetDiscStats;
    releaseStatistics();
    delete weightedSums;
}

// ---- errors --------------------------------------------------------------------------

ZELRBFRegionErrors::ZELRBFRegionErrors(ZELRBFModel* owner)
    : model(owner),
      errorStats(nullptr),
      inCount(0),
      inErrorSum(0.0),
      inSquaredErrorSum(0.0),
      inRelativeErrorSum(0.0),
      inSquaredRelativeErrorSum(0.0),
      inAbsoluteErrorSum(0.0),
      outCount(0),
      outAbsoluteErrorSum(0.0),
      outErrorField(nullptr),
      outPredictionStats(nullptr),
      outTargetStats(nullptr) {
    if (!buildsStatistics(model)) return;
    const ZELContinuousStatistics* errors =
        model->errorField != nullptr ? model->errorField->contStatistics : nullptr;
    // The histogram takes the bucket count and limits of the model's error field, so that the
    // region's errors are counted in the same layout; without such statistics the default layout
    // serves.
    errorStats = errors != nullptr ? new ZELContinuousStatistics(errors->numberOfBuckets, 0.0, errors->lowestLimit,
                                                                 errors->highestLimit, ZEL_ABSOLUTE)
                                   : new ZELContinuousStatistics();
    outErrorField = new ZELNumericField();
    outErrorField->forceContinuous();
    // Predictions and targets get the same 100 buckets over the target's range. The range is read
    // once, here, so the model must know it before regions are created.
    outPredictionStats = new ZELContinuousStatistics(100, 0.0, model->targetMinimum, model->targetMaximum, ZEL_ABSOLUTE);
    outTargetStats = new ZELContinuousStatistics(100, 0.0, model->targetMinimum, model->targetMaximum, ZEL_ABSOLUTE);
    resetErrors();
}

ZELRBFRegionErrors::~ZELRBFRegionErrors() {
    delete errorStats;
    delete outErrorField;
    delete outPredictionStats;
    delete outTargetStats;
}

void ZELRBFRegionErrors::resetErrors() {
    inCount = 0;
    inErrorSum = inSquaredErrorSum = inRelativeErrorSum = inSquaredRelativeErrorSum = inAbsoluteErrorSum = 0.0;
    outCount = 0;
    outAbsoluteErrorSum = 0.0;
    // The null tests let this run in application mode too, where none of these objects exist.
    if (errorStats != nullptr) errorStats->resetAll();
    if (outPredictionStats != nullptr) outPredictionStats->resetAll();
    if (outTargetStats != nullptr) outTargetStats->resetAll();
    if (outErrorField != nullptr) outErrorField->setStatistics(ZELContinuousStatistics());
}

// ---- region --------------------------------------------------------------------------

ZELRBFRegion::ZELRBFRegion(int regionId, int centre, ZELRBFModel* owner)
    : model(owner),
      splitWeights(zeros(owner->numberOfDimensions)),
      coordinates(zeros(owner->numberOfDimensions)),
      distanceUnits(zeros(owner->numberOfDimensions)),
      targetVariance(0.0),
      statistics(owner),
      errors(owner),
      id(regionId),
      centreIndex(centre),
      value(0.0),
      needsUpdate(1),
      isConstant(0) {}

// Only the three arrays need freeing here; statistics and errors are members with destructors of
// their own.
ZELRBFRegion::~ZELRBFRegion() {
    delete splitWeights;
    delete coordinates;
    delete distanceUnits;
}

namespace {

// Element access of the region arrays: straight into the items when every
// array holds all dimensions (the network's regions do), else through the
// bounded reads, where an index beyond the elements gives 0.0.
// A category's coordinate (at) is read bounded in both: a value index
// reaches beyond its block only in a dictionary that grew.
struct Items {
    const ZELArray<double>* array;
    double operator[](long i) const { return array->items[i]; }
    double at(long i) const { return array->get(i); }
};
struct Bounded {
    const ZELArray<double>* array;
    double operator[](long i) const { return array != nullptr ? array->get(i) : 0.0; }
    double at(long i) const { return (*this)[i]; }
};

// Guards the unchecked Items access: a null or short array sends the whole calculation through
// Bounded.
bool holds(const ZELArray<double>* array, long n) { return array != nullptr && array->size() >= n; }

// The largest dimension index a record can read, plus one: a categorical
// value reads inside its own block.
long dimensionsRead(const ZELRBFModel& model) {
    return model.numberOfDimensions > 0 ? model.numberOfDimensions : 0;
}

// Kept out of line and marked cold so that building the message text does not burden the distance
// loop that calls it.
[[gnu::cold]] [[gnu::noinline]] void zeroUnit(long d) {
    zelDiagnostic("Zero default distance unit at index " + std::to_string(d) + ".");
}

// Sums w (x - c) over the dimensions, where a category's x is 1 for the record's own value and 0
// for the others. Fields without a value add nothing.
template <class W, class C>
int splitSideOf(const ZELRBFModel& model, W w, C c) {
    double sum = 0.0;
    long d = 0;
    const long numeric = static_cast<long>(model.numberOfContinuous) + model.numberOfDiscreteNumeric;
    for (; d < numeric; ++d) {
        if (model.numericValued(d)) sum += w[d] * (model.numericValue(d) - c[d]);
    }
    for (long k = 0; k < model.numberOfCategorical; ++k) {
        const long n = model.categoryCounts->items[k];
        const long a = model.categoryOf(k);
        // With c = (0.5, 0.3, 0.2), w = (1, 2, -1) and a = 1 the block adds -0.5 + 1.4 + 0.2 =
        // 1.1.
        if (a >= 0 && a < n) {
            // The categories in order: the value's adds w (1 - c), the others
            // take c w off.
            for (long j = 0; j < a; ++j) sum -= c[d + j] * w[d + j];
            sum += w[d + a] * (1 - c[d + a]);
            for (long j = a + 1; j < n; ++j) sum -= c[d + j] * w[d + j];
        } else if (a >= 0) {
            // The value lies outside the known categories, so x is 0 throughout the block: the
            // same c and w add -0.5 - 0.6 + 0.2 = -0.9.
            for (long j = 0; j < n; ++j) sum -= c[d + j] * w[d + j];
        }
        // Advances for a missing value as well, otherwise the next field would read this field's
        // dimensions.
        d += n;
    }
    // A sum of exactly 0, as for a record without values, goes to side 2, and so does NaN.
    return sum > 0 ? 1 : 2;
}

template <class C, class U, class D>
double squaredDistanceOf(const ZELRBFModel& model, C c, U units, D defaults) {
    double sum = 0.0;
    const long nc = model.numberOfContinuous;
    const double* x = model.numericValues();
    // The list holds dimension indexes of the numeric fields with a value, continuous ones first,
    // so v - nc is the index among the discrete fields.
    for (const long v : model.valuedNumeric()) {
        double delta = c[v] - x[v];
        if (v >= nc) {
            // Takes the shorter way round a cycle: for length 7, centre 6 and value 1, delta is 5,
            // above 3.5, and becomes -2. The length is truncated to a whole number, and at most
            // one cycle is added or taken off.
            const long cycle = static_cast<long>(model.discreteNumericFields->items[v - nc]->getCycleLength());
            if (cycle > 0 && delta > cycle / 2.0) {
                delta -= cycle;
            } else if (cycle > 0 && delta < -cycle / 2.0) {
                delta += cycle;
            }
        }
        double u = units[v];
        // Written as a negation so that a NaN unit also falls back to the default.
        if (!(u > 0)) u = defaults[v];
        if (u != 0) {
            sum += delta * delta / u;
        } else {
            zeroUnit(v);
        }
    }
    long d = nc + model.numberOfDiscreteNumeric;
    for (long k = 0; k < model.numberOfCategorical; ++k) {
        const long a = model.categoryOf(k);
        if (a >= 0) {
            // Only the record's own category counts, without a distance unit: a coordinate of 0.3
            // adds 0.49. An index past the end of the array reads 0.0 and adds 1.
            const double off = c.at(d + a) - 1;
            sum += off * off;
        }
        d += model.categoryCounts->items[k];
    }
    return sum;
}

}  // namespace

int ZELRBFRegion::splitSide() const {
    const long n = dimensionsRead(*model);
    // Both arrays must cover all dimensions, since Items does no checks; the two branches differ
    // only in how they read.
    if (holds(splitWeights, n) && holds(coordinates, n)) {
        return splitSideOf(*model, Items{splitWeights}, Items{coordinates});
    }
    return splitSideOf(*model, Bounded{splitWeights}, Bounded{coordinates});
}

double ZELRBFRegion::squaredDistance() const {
    const long n = dimensionsRead(*model);
    const ZELArray<double>* defaults = model->defaultDistanceUnits;
    // The default units are tested too, as any dimension may fall back to them. If they are null,
    // Bounded reads 0.0, and a dimension without a usable unit is reported and left out.
    if (holds(coordinates, n) && holds(distanceUnits, n) && holds(defaults, n)) {
        return squaredDistanceOf(*model, Items{coordinates}, Items{distanceUnits}, Items{defaults});
    }
    return squaredDistanceOf(*model, Bounded{coordinates}, Bounded{distanceUnits}, Bounded{defaults});
}

// The distance covers only the fields with a value, so the basis also needs their number from the
// model. A record without any has distance 0 over 0 dimensions and no usable basis; callers have
// to skip it.
double ZELRBFRegion::basisValue(double& distance) const {
    distance = squaredDistance();
    return zelRBFBasis(distance, model->dimensionsWithValue);
}
