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
    ~ZELRBFNetwork();
    ZELRBFNetwork(const ZELRBFNetwork&) = delete;
    ZELRBFNetwork& operator=(const ZELRBFNetwork&) = delete;

    // The output for the current record; predicted 0 (output -DBL_MAX,
    // minDistance DBL_MAX) when fewer than a quarter of the dimensions have
    // a value, and always for a model without dimensions.
    double predict(int& predicted, double& minDistance);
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

    ZELRBFModel* model;                     // not owned
    ZELRBFTreeNode* root;                   // owned with the tree and its regions
    ZELRBFTreeNode* cursor;                 // not owned
    ZELRBFRegion* rootRegion;               // in the tree
    ZELArray<ZELRBFRegion*>* centres;       // owned list; regions owned by the tree
    int numberOfRegions;
    int hasConstantRegions;
    ZELArray<double>* quantileLabels;       // owned, or null
    ZELArray<double>* quantilePercentages;  // owned, or null
    ZELArray<double>* quantileValues;       // owned, or null
    ZELArray<double>* quantileValuesCopy;   // owned, or null
    int numberOfQuantileLabels;
    ZELArray<ZELRBFRegion*>* quantileRegions;   // owned with its regions, or null
    int firstSplit;

private:
    short build(ZELArray<ZELDBasicPartition*>* regions);
    void buildQuantileData(ZELArray<ZELDBasicPartition*>* regions);
    // The region made from a result region (arrays, value, type), set into
    // node and listed among the centres when it carries a basis function.
    ZELRBFRegion* makeRegion(ZELDRegion* source, int id, bool isRoot, ZELRBFTreeNode* node);
    // The destructor's work; the constructor's when the build throws.
    void release();
    void setTestTargetVariance();

    const ZELArray<long>* discreteNumericPositions;
    const ZELArray<long>* categoricalPositions;
    const ZELArray<long>* continuousPositions;
    const ZELArray<long>* discreteUsage;
    const ZELArray<long>* continuousUsage;
};

#endif
