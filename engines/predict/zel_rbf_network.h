// engines/predict/zel_rbf_network.h
// ZELRBFNetwork: the scoring structure of an RBF model: its regions in a
// binary tree (ZELRBFTreeNode), the regions that carry a basis function
// (centres, in centreIndex order) and the model's quantile data.
//
// Built from a loaded ZELDPredictionResult, whose regions it consumes: every
// region it uses is taken out of the result's partition list and deleted.
// The root is the first region whose parent name reads as 0; it gets id 1.
// Then, leaf by leaf in pre-order, the first two regions in list order whose
// parent names read as the leaf's id become its sons 0 and 1 (the PMML
// position attribute is not read). A region whose parent is no leaf, or a
// leaf with only one son region, fails the build with 3233; the network
// then holds the tree built so far and is destroyed normally. The regions
// are indexed by parent id first, so the build takes time linear in the
// regions.
//
// Names are read as integers: leading blanks, a sign, the digits up to the
// first other character; a text without digits reads 0; beyond the int
// range the value saturates.
//
// predict scores the record whose values the model's fields hold; it writes
// only the model's per-record values. One thread at a time.
#ifndef ZEL_RBF_NETWORK_H
#define ZEL_RBF_NETWORK_H

#include "engines/predict/zel_rbf_region.h"
#include "engines/predict/zel_rbf_tree_node.h"
#include "kernel/foundation/zel_array.h"
#include "kernel/results/zel_prediction_result.h"

class ZELRBFModel;

// The integer a region or parent name reads as (see the top).
int zelRBFRegionNumber(const char* name);

class ZELRBFNetwork {
public:
    // Builds the network; status 0, or the first negative status met (the
    // message is reported). The lists are the model fields' positions in the
    // result's field lists and the result's usage indicators.
    ZELRBFNetwork(short& status, const ZELArray<long>* discreteNumericPositions,
                  const ZELArray<long>* categoricalPositions, const ZELArray<long>* continuousPositions,
                  const ZELArray<long>* discreteUsage, const ZELArray<long>* continuousUsage,
                  ZELArray<ZELDBasicPartition*>* regions, ZELRBFModel* model);
    // Training: the root region (id 1) as the only centre, room for
    // 2 x maxNumberOfCentres centres, and the quantile limits of the model
    // when it computes quantiles.
    explicit ZELRBFNetwork(ZELRBFModel* model);
    ~ZELRBFNetwork();
    ZELRBFNetwork(const ZELRBFNetwork&) = delete;
    ZELRBFNetwork& operator=(const ZELRBFNetwork&) = delete;

    // The output for the current record; predicted 0 (output -DBL_MAX,
    // minDistance DBL_MAX) when fewer than a quarter of the dimensions have
    // a value, and always for a model without dimensions.
    double predict(int& predicted, double& minDistance);
    // predict that also gives the record's leaf region (found once, after
    // the missing fields are marked); nullptr when predicted is 0.
    double predict(int& predicted, double& minDistance, const ZELRBFRegion*& leaf);
    // predict for a record whose values markMissingFields has just read
    // and whose leaf (the root's findLeaf) the caller found: the training
    // passes find the leaf of every record anyway.
    double predictMarked(int& predicted, double& minDistance, const ZELRBFRegion* leaf);
    const ZELArray<double>* getDefaultDistanceUnits() const;

    // The first region in the list whose parent name reads as id, with its
    // position; 1 when found, else 0.
    static int findRegionByParent(int id, const ZELArray<ZELDBasicPartition*>* regions, ZELDRegion*& region,
                                  long& position);
    // The arrays of a result region in the model's dimension order (new
    // arrays, the caller's); only while the network is being built.
    void extractRegionArrays(ZELDRegion* source, ZELArray<double>*& units, ZELArray<double>*& weights,
                             ZELArray<double>*& centre) const;
    void parseQuantileLimits();
    // Test mode: the region's statistics become copies of the result region's.
    void copyRegionStatistics(const ZELDRegion* source, ZELRBFRegion* region) const;

    // ---- training (zel_rbf_network_training.cc, zel_rbf_quantile_regions.cc,
    // zel_rbf_network_export.cc). Single-threaded by contract: one training
    // run owns the network; nothing here is shared between networks.

    // Settles every leaf whose statistics were gathered (needsUpdate 1), in
    // post-order: a leaf smaller than minRegionSize (or, after pass 0, with
    // too few out-of-sample records) is cut back with its sibling (3243 or
    // 3248); one whose target variance is 0 becomes constant (3234) and
    // leaves the centres; one with fewer than 2 x minRegionSize in-sample
    // records (3243) or, after pass 0, without needsSplit stays a leaf;
    // any other is split into sons on side 1 (son 0) and 2 (son 1), which
    // are copies of it for a negative pass. unchanged is 0 after a split.
    // -2 after 3237 or 3236 when the first split finds the root without
    // target variance or with a unit not above 0, after 3274 when a son of
    // the root is too small (small data sets fail rather than degrade), and
    // when a son cannot be made. Ends with status message 3296.
    [[nodiscard]] short growTree(int pass, int& unchanged);
    // Moves cursor along the post-order to the next leaf: 1 on a leaf, 0
    // (cursor null) past the last node.
    static short nextLeaf(ZELRBFTreeNode*& cursor);
    // Takes region out of the centres: the last centre takes its place and
    // index; its centreIndex becomes -1. Nothing for a region without one.
    void removeCentre(ZELRBFRegion* region);

    // One region per interval of the quantile limits (ids after the tree's);
    // in training mode the limit values come from the model's sort filter.
    // Returns 0.
    [[nodiscard]] short buildQuantileRegions();
    // The region of the interval of x: the first k with x <= value k (a
    // value on a limit falls into the interval below it), or the last.
    // Training and test mode give the region, application mode null with the
    // interval, any other mode null with interval unchanged.
    ZELRBFRegion* findQuantileRegion(double x, int& interval) const;
    // Drops quantile regions without in-sample or out-of-sample records with
    // one limit and value each (the upper; the last region its lower).
    void dropEmptyQuantileRegions();

    // 1 when the root's out-of-sample normalized error is at most the
    // model's accuracy (as a real; also a NaN error); sets the model's
    // qualityValue to the error / 100.
    int isAccurateEnough();
    void resetRegionErrors();
    // reportStatistics of every leaf (post-order), then of the root; status
    // message 3295 with the root's out-of-sample normalized error.
    void reportRegions();
    // Every region of the tree (post-order; the root never as a leaf), then
    // the quantile regions named by their limits, into result. The status of
    // the last region written, or the first negative one.
    [[nodiscard]] short exportRegions(ZELDPredictionResult* result);

    ZELRBFModel* model;                     // not owned
    ZELRBFTreeNode* root = nullptr;                   // owned with the tree and its regions
    ZELRBFTreeNode* cursor = nullptr;                 // not owned
    ZELRBFRegion* rootRegion = nullptr;               // in the tree
    ZELArray<ZELRBFRegion*>* centres = nullptr;       // owned list; regions owned by the tree
    int numberOfRegions = 0;
    int hasConstantRegions = 0;
    ZELArray<double>* quantileLabels = nullptr;       // owned, or null
    ZELArray<double>* quantilePercentages = nullptr;  // owned, or null
    ZELArray<double>* quantileValues = nullptr;       // owned, or null
    ZELArray<double>* quantileValuesCopy = nullptr;   // owned, or null
    int numberOfQuantileLabels = 0;
    ZELArray<ZELRBFRegion*>* quantileRegions = nullptr;   // owned with its regions, or null
    int firstSplit = 1;

private:
    short build(ZELArray<ZELDBasicPartition*>* regions);
    void buildQuantileData(ZELArray<ZELDBasicPartition*>* regions);
    // The region made from a result region (arrays, value, type), set into
    // node and listed among the centres when it carries a basis function.
    ZELRBFRegion* makeRegion(ZELDRegion* source, int id, bool isRoot, ZELRBFTreeNode* node);
    // The destructor's work; the constructor's when the build throws.
    void release();
    void setTestTargetVariance();
    // Both predicts; the leaf is looked for when the model has constant
    // regions or the caller asks for it.
    double score(int& predicted, double& minDistance, const ZELRBFRegion** leafOut);
    // predicted 1 when at least a quarter of the dimensions have a value;
    // else predicted 0 and minDistance DBL_MAX.
    bool enoughValued(int& predicted, double& minDistance) const;
    // The output of the centres (a constant leaf's value) for the record.
    double output(const ZELRBFRegion* leaf, double& minDistance) const;

    const ZELArray<long>* discreteNumericPositions = nullptr;
    const ZELArray<long>* categoricalPositions = nullptr;
    const ZELArray<long>* continuousPositions = nullptr;
    const ZELArray<long>* discreteUsage = nullptr;
    const ZELArray<long>* continuousUsage = nullptr;
};

#endif
