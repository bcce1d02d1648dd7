// engines/predict/zel_rbf_network.cc
#include "engines/predict/zel_rbf_network.h"

#include <cfloat>
#include <climits>
#include <memory>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "engines/predict/zel_rbf_model.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/foundation/zel_string.h"

// Reads a leading whole number as a region id, after blanks, tabs and one sign, and stops at the
// first other character: "12b" gives 12. A null name, or one without leading digits, gives 0,
// which build takes for the parent of the root.
int zelRBFRegionNumber(const char* name) {
    if (name == nullptr) return 0;
    const char* p = name;
    while (*p == ' ' || *p == '\t') ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    long long value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        // Once value is past 2147483648 further digits are dropped, so a long digit string cannot
        // overflow the long long. "3000000000" stops at 3000000000 and is then cut to INT_MAX
        // below.
        if (value <= static_cast<long long>(INT_MAX) + 1) value = value * 10 + (*p - '0');
    }
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

namespace {

// A new array with the same default value and entries, owned by the caller; null stays null, so an
// absent list of the result remains absent here.
template <class T>
ZELArray<T>* copyOf(const ZELArray<T>* source) {
    if (source == nullptr) return nullptr;
    auto* copy = new ZELArray<T>(source->defaultValue, source->size());
    for (long i = 0; i < source->size(); ++i) copy->addAsLast(source->get(i));
    return copy;
}

// Branches and leaves add a basis function to the sum in output; regions of other types get no
// place in centres.
bool carriesBasis(ZEL_RegionType type) { return type == ZEL_REGION_BRANCH || type == ZEL_REGION_LEAF; }

short report3233() { return ZELMsg::getInstance().iexception(-2, ZEL_KERNEL, 3233); }

}  // namespace

// Builds the tree at once from the loaded regions. The model must have its field lists and
// categoryCounts by then, because makeRegion sizes its arrays from them. Regions that go into the
// network leave the caller's list and are deleted; on failure the rest are put back. A bad status
// still leaves a constructed object, so the caller has to test status.
ZELRBFNetwork::ZELRBFNetwork(short& status, const ZELArray<long>* discreteNumericPositionsIn,
                             const ZELArray<long>* categoricalPositionsIn, const ZELArray<long>* continuousPositionsIn,
                             const ZELArray<long>* discreteUsageIn, const ZELArray<long>* continuousUsageIn,
                             ZELArray<ZELDBasicPartition*>* regions, ZELRBFModel* owner)
    : model(owner),
      root(new ZELRBFTreeNode()),
      cursor(nullptr),
      rootRegion(nullptr),
      centres(nullptr),
      numberOfRegions(regions != nullptr ? static_cast<int>(regions->size()) : 0),
      hasConstantRegions(0),
      quantileLabels(nullptr),
      quantilePercentages(nullptr),
      quantileValues(nullptr),
      quantileValuesCopy(nullptr),
      numberOfQuantileLabels(0),
      quantileRegions(nullptr),
      firstSplit(1),
      discreteNumericPositions(discreteNumericPositionsIn),
      categoricalPositions(categoricalPositionsIn),
      continuousPositions(continuousPositionsIn),
      discreteUsage(discreteUsageIn),
      continuousUsage(continuousUsageIn) {
    // Stands in for a null list, so that build can work on a list in either case and ends with
    // 3233 for want of a root.
    ZELArray<ZELDBasicPartition*> none(nullptr, 2);
    try {
        centres = new ZELArray<ZELRBFRegion*>(nullptr, numberOfRegions);
        status = build(regions != nullptr ? regions : &none);
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so what was built so
        // far is freed here.
        release();
        throw;
    }
    // The lists are the caller's and live only as long as the construction.
    discreteNumericPositions = categoricalPositions = continuousPositions = nullptr;
    discreteUsage = continuousUsage = nullptr;
}

ZELRBFNetwork::~ZELRBFNetwork() { release(); }

// Shared by the destructor and the constructor's failure path. The owning pointers are cleared at
// the end, so a second call finds nothing to free.
void ZELRBFNetwork::release() {
    if (root != nullptr) root->deleteWithRegions();
    delete root;
    // Frees the list alone: its regions belong to the tree nodes and went with them above.
    delete centres;
    delete quantileLabels;
    delete quantilePercentages;
    delete quantileValues;
    delete quantileValuesCopy;
    for (long i = 0; quantileRegions != nullptr && i < quantileRegions->size(); ++i) delete quantileRegions->get(i);
    delete quantileRegions;
    root = nullptr;
    centres = nullptr;
    quantileLabels = quantilePercentages = quantileValues = quantileValuesCopy = nullptr;
    quantileRegions = nullptr;
}

// Lent, not given: the array is the root region's and lasts as long as this network. Null when no
// root was built.
const ZELArray<double>* ZELRBFNetwork::getDefaultDistanceUnits() const {
    return rootRegion != nullptr ? rootRegion->distanceUnits : nullptr;
}

// Searches in list order and returns 1 at the first match. Without a match it returns 0 and leaves
// region and position as the caller set them.
int ZELRBFNetwork::findRegionByParent(int id, const ZELArray<ZELDBasicPartition*>* regions, ZELDRegion*& region,
                                      long& position) {
    for (long i = 0; regions != nullptr && i < regions->size(); ++i) {
        auto* candidate = static_cast<ZELDRegion*>(regions->get(i));
        if (candidate != nullptr && zelRBFRegionNumber(candidate->parentName) == id) {
            region = candidate;
            position = i;
            return 1;
        }
    }
    return 0;
}

// Has to run before build empties the list, since it searches the list for quantile regions.
// Percentages, labels and values come from the quantile region for version 2.0 and from the result
// itself for 6.1 or later.
void ZELRBFNetwork::buildQuantileData(ZELArray<ZELDBasicPartition*>* regions) {
    const double version = model->predictionResult != nullptr ? model->predictionResult->version : 6.1;
    if (!model->computeQuantiles) {
        // Backwards, because deleting a region takes its entry out of the list; going up, the
        // index would skip the entry that moves into the gap.
        for (long i = regions->size() - 1; i >= 0; --i) {
            auto* region = static_cast<ZELDRegion*>(regions->get(i));
            if (region != nullptr && region->regionType == ZEL_REGION_QUANTILE) delete region;   // leaves the list
        }
        return;
    }
    const ZELDRegion* quantileRegion = nullptr;
    for (long i = 0; i < regions->size() && quantileRegion == nullptr; ++i) {
        auto* region = static_cast<const ZELDRegion*>(regions->get(i));
        if (region != nullptr && region->regionType == ZEL_REGION_QUANTILE) quantileRegion = region;
    }
    // A quantile region is demanded even for the versions that read their quantiles from the
    // result. Without one the run goes on after message 3260, with the quantiles switched off in
    // the model.
    if (quantileRegion == nullptr) {
        ZELMsg::getInstance().iexception(1, ZEL_KERNEL, 3260);
        model->computeQuantiles = 0;
        return;
    }
    // In this version the region's general arrays carry the quantile data: the centre coordinates
    // are the labels, the variances the values' copy and the covariances the values. The
    // percentages are not read from it but fixed here.
    if (version == 2.0) {
        quantilePercentages = new ZELArray<double>(0.0, 7);
        for (double p : {2.0, 10.0, 25.0, 50.0, 75.0, 90.0, 98.0}) quantilePercentages->addAsLast(p);
        quantileLabels = copyOf(quantileRegion->getCenterCoordinates());
        quantileValuesCopy = copyOf(quantileRegion->getVariances());
        quantileValues = copyOf(quantileRegion->getCoVariances());
    } else if (version >= 6.1) {
        const ZELDPredictionResult* result = model->predictionResult;
        quantilePercentages = copyOf(result->originalQuantiles);
        quantileLabels = copyOf(result->quantileLabels);
        quantileValues = copyOf(result->quantiles);
    } else {
        return;   // no quantile data, and no limits parsed into it
    }
    numberOfQuantileLabels = quantileLabels != nullptr ? static_cast<int>(quantileLabels->size()) : 0;
    const long values = quantileValues != nullptr ? quantileValues->size() : 0;
    quantileRegions = new ZELArray<ZELRBFRegion*>(nullptr, values + 1);
    // Comes last because limits given by the user replace the labels copied above, and their count
    // with them.
    parseQuantileLimits();
}

// Replaces the labels by the numbers of the option text, with semicolons and blanks as separators:
// "10;50;90" gives three labels. Words that are no number are passed over. An empty text leaves
// the result's labels in place.
void ZELRBFNetwork::parseQuantileLimits() {
    if (!model->computeQuantiles || model->quantileLimitsText.length() == 0) return;
    std::string text(model->quantileLimitsText.c_str(), model->quantileLimitsText.length());
    for (char& c : text) {
        if (c == ';') c = ' ';
    }
    delete quantileLabels;
    quantileLabels = new ZELArray<double>(0.0, 2);
    ZELString words(text.c_str());
    ZELString::WordIterator iterator(words);
    for (ZELString word = iterator.next(); word.length() > 0; word = iterator.next()) {
        int ok = 0;
        const double value = word.asRealC(ok);
        if (ok) quantileLabels->addAsLast(value);
    }
    numberOfQuantileLabels = static_cast<int>(quantileLabels->size());
}

// Picks a region's values out of the stored order of inputs into the model's order of dimensions:
// continuous, discrete numeric, then the categories. With a continuous field stored at place 4, a
// discrete numeric one at 0 and a categorical one of 3 categories from 1, the new arrays hold
// places 4, 0, 1, 2, 3. The caller owns the three arrays.
void ZELRBFNetwork::extractRegionArrays(ZELDRegion* source, ZELArray<double>*& units, ZELArray<double>*& weights,
                                        ZELArray<double>*& centre) const {
    const ZELArray<double>& sourceUnits = *source->getVariances();
    const ZELArray<double>& sourceWeights = *source->getCoVariances();
    const ZELArray<double>& sourceCentre = *source->getCenterCoordinates();
    // Held by smart pointers until the end, so an exception during copying frees them and leaves
    // the caller's pointers unchanged.
    auto newUnits = std::make_unique<ZELArray<double>>(0.0, sourceUnits.size());
    auto newWeights = std::make_unique<ZELArray<double>>(0.0, sourceWeights.size());
    auto newCentre = std::make_unique<ZELArray<double>>(0.0, sourceCentre.size());
    // One place is read from all three arrays together, which keeps units, weights and centre
    // parallel by dimension.
    auto copy = [&](long at) {
        newUnits->addAsLast(sourceUnits[at]);
        newWeights->addAsLast(sourceWeights[at]);
        newCentre->addAsLast(sourceCentre[at]);
    };
    const long nc = model->continuousFields != nullptr ? model->continuousFields->size() : 0;
    // Two steps: the position list tells where the model's field stands in the usage list, and the
    // usage list gives its place in the region's arrays.
    for (long j = 0; j < nc; ++j) copy(continuousUsage->get(continuousPositions->get(j)));
    const long nd = model->discreteNumericFields != nullptr ? model->discreteNumericFields->size() : 0;
    for (long i = 0; i < nd; ++i) copy(discreteUsage->get(discreteNumericPositions->get(i)));
    // A categorical block is as long as the field has categories: its first
    // place is the field's input position, and the next field in the list
    // (perhaps a supplementary one) does not bound it.
    const long nk = model->categoricalFields != nullptr ? model->categoricalFields->size() : 0;
    // Needs the counts of countDimensions. A field without categories has count -1, so end lies
    // before start and nothing is copied for it.
    for (long k = 0; k < nk; ++k) {
        const long start = discreteUsage->get(categoricalPositions->get(k));
        const long end = start + model->categoryCounts->get(k);
        for (long at = start; at < end; ++at) copy(at);
    }
    units = newUnits.release();
    weights = newWeights.release();
    centre = newCentre.release();
}

// Gives the region statistics of its own, as deep copies, since build deletes the source region
// soon after. A missing list or entry becomes a null entry, so positions still match the model's
// field lists.
void ZELRBFNetwork::copyRegionStatistics(const ZELDRegion* source, ZELRBFRegion* region) const {
    ZELRBFRegionStatistics& statistics = region->statistics;
    statistics.releaseStatistics();
    // Running position in the source list, carried on from one fill to the next. With 2 continuous
    // and 1 supplementary continuous field, entries 0 and 1 go to contStats and entry 2 to
    // suppContStats. The order of the calls below is therefore the layout of the source lists and
    // must not change.
    long next = 0;
    auto fill = [&next](auto* from, long n, auto*& list) {
        using Statistics = std::remove_pointer_t<std::remove_pointer_t<decltype(from->items)>>;
        list = new ZELArray<Statistics*>(nullptr, n);
        for (long i = 0; i < n; ++i, ++next) {
            const Statistics* entry = from != nullptr ? from->get(next) : nullptr;
            list->replaceAtPosition(i, entry != nullptr ? new Statistics(*entry) : nullptr);
        }
    };
    auto size = [](const auto* list) { return list != nullptr ? list->size() : 0L; };
    fill(source->continuousStatistics, size(model->continuousFields), statistics.contStats);
    fill(source->continuousStatistics, size(model->suppContinuousFields), statistics.suppContStats);
    // The discrete statistics are a list of their own and count from 0 again.
    next = 0;
    fill(source->discreteStatistics, size(model->discreteNumericFields), statistics.discNumStats);
    fill(source->discreteStatistics, size(model->categoricalFields), statistics.catStats);
    fill(source->discreteStatistics, size(model->suppDiscreteNumericFields), statistics.suppDiscNumStats);
    fill(source->discreteStatistics, size(model->suppCategoricalFields), statistics.suppCatStats);
}

// Turns one loaded region into the node's region and returns it, still owned by the node. The
// source is read but not freed; build does that afterwards.
ZELRBFRegion* ZELRBFNetwork::makeRegion(ZELDRegion* source, int id, bool isRoot, ZELRBFTreeNode* node) {
    // The region is the node's as soon as it stands, so that a failure on
    // the way leaves nothing that the tree does not free.
    const bool basis = carriesBasis(source->regionType);
    // The index is the size of centres before the region is appended below, so it equals the
    // region's later position there; -1 marks a region without basis function.
    auto region = std::make_unique<ZELRBFRegion>(id, basis ? static_cast<int>(centres->size()) : -1, model);
    ZELArray<double>* units = nullptr;
    ZELArray<double>* weights = nullptr;
    ZELArray<double>* centre = nullptr;
    extractRegionArrays(source, units, weights, centre);
    // The arrays made by the region's constructor give way to the extracted ones, which the region
    // owns from here.
    delete region->splitWeights;
    delete region->coordinates;
    delete region->distanceUnits;
    region->splitWeights = weights;
    region->coordinates = centre;
    region->distanceUnits = units;
    if (basis) {
        region->value = source->weight;
    } else if (!isRoot && source->regionType == ZEL_REGION_CONSTANT) {
        region->value = source->weight;
        region->isConstant = 1;
        hasConstantRegions = 1;
    }
    if (model->useMode == ZEL_USE_TEST) copyRegionStatistics(source, region.get());
    node->setRegion(region.release());
    if (basis) centres->addAsLast(node->getRegion());
    return node->getRegion();
}

// Keeps the variance of the target as the result recorded it in the root region, then resets the
// target's statistics so that the test records are counted from zero. The reading must come before
// the reset, and rootRegion must exist.
void ZELRBFNetwork::setTestTargetVariance() {
    ZELField* target = model->predictedField;
    if (target == nullptr) return;
    if (target->type == ZEL_CONTINUOUS || target->type == ZEL_DISCRETE_NUMERIC || target->type == ZEL_NUMERIC) {
        auto* numeric = static_cast<ZELNumericField*>(target);
        long count = 0;
        double mean = 0.0;
        double variance = 0.0;
        double minimum = 0.0;
        double maximum = 0.0;
        numeric->numericStats(count, mean, variance, minimum, maximum);
        rootRegion->targetVariance = variance;
        if (target->type == ZEL_CONTINUOUS) {
            if (numeric->contStatistics != nullptr) numeric->contStatistics->resetAll();
        } else if (target->discrStatistics != nullptr) {
            target->discrStatistics->resetAll();
        }
        return;
    }
    ZELDiscreteStatistics* counts = target->discrStatistics;
    if (counts == nullptr) return;
    const double n = static_cast<double>(counts->getSumOfFrequencies());
    double s = 0.0;
    // Adds up how many records had one of the predicted values, which are the first categories of
    // the target here.
    for (long v = 0; v < model->numberOfPredictedValues && counts->frequencies != nullptr; ++v) {
        s += static_cast<double>(counts->frequencies->get(v));
    }
    // With fewer than two records the variance is 0, not a division by n - 1 <= 0.
    if (n < 2) {
        rootRegion->targetVariance = 0.0;
    } else {
        // Sample variance of a yes/no variable, yes being a predicted value. With n = 10 and s =
        // 4, d is 4/9 = 0.444 and the variance 0.444 - 4 * 0.444 / 10 = 0.267.
        const double d = s / (n - 1);
        rootRegion->targetVariance = d - s * d / n;
    }
    counts->resetAll();
}

// Order matters: quantile data, root, quantile regions, then the sons. Returns 0 when each region
// found its place, else the status of 3233, for a missing root, a node with a single son, or
// regions that cannot be reached from the root.
short ZELRBFNetwork::build(ZELArray<ZELDBasicPartition*>* regions) {
    buildQuantileData(regions);

    // The regions leave the result's list here, in list order; the ones not
    // used go back at the end. Taken out, they are deleted without a search
    // of the list.
    ZELDPredictionResult* result = model->predictionResult;
    std::vector<ZELDRegion*> listed;
    listed.reserve(static_cast<size_t>(regions->size()));
    for (long i = 0; i < regions->size(); ++i) {
        auto* region = static_cast<ZELDRegion*>(regions->get(i));
        if (region == nullptr) continue;
        region->result = nullptr;
        listed.push_back(region);
    }
    while (regions->size() > 0) regions->removeAtPosition(regions->size() - 1);
    // Counts the regions not yet used; consume lowers it, and anything above 0 after the walk
    // means the tree is incomplete.
    size_t left = listed.size();
    auto consume = [&](size_t at) {
        delete listed[at];
        listed[at] = nullptr;
        --left;
    };
    // Used on each way out: gives the unused regions back to the list in their old order and ties
    // them to the result again, so that the result owns them as before.
    auto finish = [&](short status) {
        for (ZELDRegion* region : listed) {
            if (region == nullptr) continue;
            region->result = result;
            regions->addAsLast(region);
        }
        return status;
    };

    // A failure on the way (memory) gives the regions not used back too.
    try {
        // The root: the first region whose parent reads 0.
        size_t rootAt = listed.size();
        for (size_t i = 0; i < listed.size() && rootAt == listed.size(); ++i) {
            if (zelRBFRegionNumber(listed[i]->parentName) == 0) rootAt = i;
        }
        if (rootAt == listed.size()) return finish(report3233());
        ZELDRegion* rootSource = listed[rootAt];
        // Version 2.0 keeps the target's offset in the root region, so it has to be read before
        // the root's source is consumed.
        if (result != nullptr && result->version == 2.0) model->targetOffset = rootSource->regionValue;
        // The root gets id 1 whatever its name says, so its sons are those whose parent reads 1.
        rootRegion = makeRegion(rootSource, 1, true, root);
        if (model->useMode == ZEL_USE_TEST) setTestTargetVariance();
        cursor = nullptr;
        consume(rootAt);

        // Quantile regions are no part of the tree.
        int nextQuantileId = static_cast<int>(left);
        for (size_t i = 0; i < listed.size(); ++i) {
            ZELDRegion* region = listed[i];
            if (region == nullptr || region->regionType != ZEL_REGION_QUANTILE) continue;
            // Their statistics are needed in a test alone; in other modes the regions are just
            // dropped, so that they do not count as unplaced at the end.
            if (model->useMode == ZEL_USE_TEST) {
                auto quantile = std::make_unique<ZELRBFRegion>(++nextQuantileId, -1, model);
                quantile->value = region->weight;
                copyRegionStatistics(region, quantile.get());
                if (quantileRegions == nullptr) quantileRegions = new ZELArray<ZELRBFRegion*>(nullptr, 2);
                // Released only after the append, so a failing append still frees the region.
                quantileRegions->addAsLast(quantile.get());
                quantile.release();
            }
            consume(i);
        }

        // The sons, leaf by leaf in pre-order: a leaf never gets back the chance
        // to expand once the walk has passed it, so one depth-first walk over an
        // index from parent id to regions builds the tree of the repeated walks.
        struct Waiting {
            std::vector<size_t> regions;   // list order
            size_t next = 0;
        };
        std::unordered_map<int, Waiting> byParent;
        for (size_t i = 0; i < listed.size(); ++i) {
            if (listed[i] != nullptr) byParent[zelRBFRegionNumber(listed[i]->parentName)].regions.push_back(i);
        }
        // The stack holds nodes still to be expanded. A node whose id no region names as parent
        // stays a leaf.
        std::vector<ZELRBFTreeNode*> walk{root};
        while (!walk.empty() && left > 0) {
            ZELRBFTreeNode* leaf = walk.back();
            walk.pop_back();
            auto found = byParent.find(leaf->getRegion()->getId());
            if (found == byParent.end() || found->second.next == found->second.regions.size()) continue;
            Waiting& waiting = found->second;
            cursor = leaf;
            ZELRBFTreeNode* sons[2] = {nullptr, nullptr};
            for (int k = 0; k < 2; ++k) {
                // Splits are binary: a parent with one son only is refused. Two nodes with the
                // same id would take successive pairs, as next moves on.
                if (waiting.next == waiting.regions.size()) return finish(report3233());
                const size_t at = waiting.regions[waiting.next++];
                ZELDRegion* source = listed[at];
                auto* node = new ZELRBFTreeNode();
                // The node joins the tree before its region is made, so a failure in makeRegion
                // leaves it to be freed with the tree.
                cursor->addSon(k, node);
                makeRegion(source, zelRBFRegionNumber(source->name), false, node);
                consume(at);
                sons[k] = node;
            }
            // The second son goes on the stack first, so the first son and what lies below it are
            // expanded before it.
            walk.push_back(sons[1]);
            walk.push_back(sons[0]);
        }
        if (left > 0) return finish(report3233());
        return finish(0);
    } catch (...) {
        // Called for the return of the regions; its status is of no use, as the exception goes on
        // to the constructor.
        finish(0);
        throw;
    }
}

double ZELRBFNetwork::predict(int& predicted, double& minDistance) {
    return score(predicted, minDistance, nullptr);
}

double ZELRBFNetwork::predict(int& predicted, double& minDistance, const ZELRBFRegion*& leaf) {
    return score(predicted, minDistance, &leaf);
}

// Reads the record through markMissingFields before anything else, since the split tests and
// distances use the values kept there. The leaf is searched when the caller wants it or constant
// regions exist; it stays null for a record with too few values.
double ZELRBFNetwork::score(int& predicted, double& minDistance, const ZELRBFRegion** leafOut) {
    if (leafOut != nullptr) *leafOut = nullptr;
    model->markMissingFields();
    if (!enoughValued(predicted, minDistance)) return -DBL_MAX;
    const ZELRBFRegion* leaf = hasConstantRegions || leafOut != nullptr ? root->findLeaf() : nullptr;
    if (leafOut != nullptr) *leafOut = leaf;
    return output(leaf, minDistance);
}

// For a record that markMissingFields has already read. In a network with constant regions the
// caller must pass the record's leaf, since a null leaf is scored by the basis functions.
double ZELRBFNetwork::predictMarked(int& predicted, double& minDistance, const ZELRBFRegion* leaf) {
    if (!enoughValued(predicted, minDistance)) return -DBL_MAX;
    return output(leaf, minDistance);
}

// A record needs values in at least a quarter of the dimensions: 3 of 12 pass, 2 of 12 do not. On
// refusal predicted is 0 and the distance DBL_MAX, and the callers return -DBL_MAX, so predicted
// must be tested before the value is used.
bool ZELRBFNetwork::enoughValued(int& predicted, double& minDistance) const {
    predicted = 1;
    // A model without dimensions gives no quotient that is a number: never
    // a prediction.
    const double valued = static_cast<double>(model->dimensionsWithValue) / model->numberOfDimensions;
    if (valued >= 0.25) return true;
    minDistance = DBL_MAX;
    predicted = 0;
    return false;
}

// The weighted sum of the basis functions over all centres, with the smallest distance met on the
// way. The model's targetOffset is not added here. Without centres the sum is 0 and the distance
// stays DBL_MAX.
double ZELRBFNetwork::output(const ZELRBFRegion* leaf, double& minDistance) const {
    // A record in a constant region takes that region's value as it stands, at distance 0, and no
    // centre is evaluated.
    if (hasConstantRegions && leaf != nullptr && leaf->isConstant) {
        minDistance = 0.0;
        return leaf->value;
    }
    double output = 0.0;
    minDistance = DBL_MAX;
    const long n = centres->size();
    for (long i = 0; i < n; ++i) {
        const ZELRBFRegion* centre = centres->items[i];
        double distance = 0.0;
        const double basis = centre->basisValue(distance);
        output += basis * centre->value;
        if (distance < minDistance) minDistance = distance;
    }
    return output;
}
