// platform/tvk/tvk_kohonen.h
// The library's Kohonen map (type TVK_TYPE_KOHONEN): a grid of mapRows x
// mapColumns units, each with a weight vector of I values (one per input
// cell). Units are numbered row by row from 0 (unit r * mapColumns + c);
// getWeights() holds the weight vectors unit after unit, so weight i of unit
// u is getWeights()[u * I + i].
//
// Semantics of process:
//   - the inputs are the first I cells of the linked input buffer;
//   - the score of a unit is the squared Euclidean distance between the
//     inputs and its weight vector (0 is a perfect match; with inputs and
//     weights in 0 .. 1 a score is at most I);
//   - winnerUnit is the unit with the lowest score, secondUnit the lowest of
//     the others (the lowest unit number on ties); a NaN score never wins.
//     A map of one unit reports that unit twice. When no unit has a score
//     that is a number, both units are -1 and both scores NaN;
//   - with applyMode 0 (training) the winner and its neighbours then move
//     towards the inputs: unit u by rate x exp(-g / (2 width^2)) x (input -
//     weight), g the squared grid distance between u and the winner; with
//     applyMode 1 (test, scoring) nothing is learned.
// Training epochs (applyMode 0): beginEpoch sets the epoch's rate and width
// from the epochs run so far (epochCount) out of maxEpochs: the rate falls
// linearly from winnerFactor (0.5 when winnerFactor is not above 0, at most
// 1) towards 0.01, the width from sigma (computeGaussianParms derives it
// from the map size when it is not above 0) towards 0.5. endEpoch sets
// quality, the mean winner score of the epoch's records, and counts the
// epoch. With applyMode 1 the epoch operations change nothing.
//
// Limits: at most TVK_MAX_MAP_INPUTS inputs, TVK_MAX_MAP_UNITS units and
// TVK_MAX_MAP_WEIGHTS weights; setNetArchitecture and restore refuse more.
//
// Stream data (after the object record of tvk_object.h):
//   "KohonenMapNetwork" <I> <rows> <columns> <applyMode> <maxEpochs> <epochCount>
//   <sigma> <winnerFactor> <quality>
//   "weights" <I x rows x columns> and that many reals
//   "end"
// (all sizes 0 for a map saved before it had an architecture). A failed
// restore leaves the map as it was. The input link is not saved.
#ifndef TVK_KOHONEN_H
#define TVK_KOHONEN_H

#include <vector>

#include "platform/tvk/tvk_object.h"

// Type number of the library's Kohonen map.
constexpr long TVK_TYPE_KOHONEN = 1011;

constexpr long TVK_MAX_MAP_INPUTS = 10000;
constexpr long TVK_MAX_MAP_UNITS = 10000;
constexpr long TVK_MAX_MAP_WEIGHTS = 4000000;

class ZEL_EXPORT KohonenMapNetwork : public TVKObject {
public:
    explicit KohonenMapNetwork(const IString& name);
    ~KohonenMapNetwork() override;

    int save(std::ostream& out) override;
    int restore(std::istream& in) override;
    int beginEpoch() override;   // 0
    // Scores the inputs (see the top). 0; non-zero after reporting an error,
    // the results unchanged, when the map has no architecture, no input
    // buffer or an input buffer with fewer cells than inputs.
    int process() override;
    int endEpoch() override;     // 0
    // Forgets the trained state: epochCount and quality 0. 0.
    int reset() override;

    // The first operation of the map's own, called once after the
    // architecture is set: spreads the weights over 0.25 .. 0.75 (the same
    // values for the same architecture, so runs repeat), epochCount and
    // quality 0. 0; non-zero after reporting an error without architecture.
    virtual int initialize();

    // The layout from a text of three decimal numbers separated by single
    // blanks: input cells, rows, columns ("4 3 3"). Sets zero weights. 0 on
    // success; non-zero after reporting an error, the map unchanged, for any
    // other text, a size below 1 or beyond the limits.
    long setNetArchitecture(const char* text);
    long setNetArchitecture(long inputs, long rows, long columns);
    // Derives the neighbourhood width from the map size when sigma is not
    // above 0: half the longer side, at least 0.5. 0.
    int computeGaussianParms();

    // Links the map's input to a buffer of another object (not owned; it
    // must outlive the link). 0; non-zero after reporting an error, the link
    // unchanged, for null or a buffer with fewer cells than inputs.
    int linkInputBuffer(TVKFloatBuffer* buffer);
    TVKFloatBuffer* getInputBuffer() const { return inputBuffer; }

    long getInputCount() const { return inputs; }
    long getUnitCount() const { return rowCount * columnCount; }
    // The weight vectors, unit after unit (see the top); null without
    // architecture.
    long getWeightCount() const { return static_cast<long>(weights.size()); }
    const double* getWeights() const { return weights.empty() ? nullptr : weights.data(); }
    // The I weights of unit u, null for a unit outside the map.
    const double* getUnitWeights(long unit) const;
    // Copies count weights. 0; non-zero after reporting an error for another
    // count.
    int setWeights(const double* values, long count);

    // Settings and results, read and set directly by the engines.
    double sigma = 0.0;          // neighbourhood width of the first epoch
    double winnerFactor = 0.0;   // learning rate of the first epoch
    long maxEpochs = 10;
    double quality = 0.0;        // mean winner score of the last epoch
    long epochCount = 0;         // training epochs run
    long mapRows = 0;            // copies of the architecture's sizes; the
    long mapColumns = 0;         // map itself keeps its own
    int applyMode = 1;           // 0 training passes, 1 test and scoring
    long winnerUnit = -1;        // results of the last process
    double winnerScore = 0.0;
    long secondUnit = -1;
    double secondScore = 0.0;

private:
    // Checks the sizes: 0, or non-zero after reporting.
    int checkSizes(long inputCount, long rows, long columns) const;
    void learn(const double* x);

    long inputs = 0;
    long rowCount = 0;
    long columnCount = 0;
    std::vector<double> weights;
    TVKFloatBuffer* inputBuffer = nullptr;
    double epochRate = 0.0;
    double epochWidth = 0.0;
    double scoreSum = 0.0;
    long scoredRecords = 0;
};

#endif
