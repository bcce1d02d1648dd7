// platform/tvk/tvk_backprop.h
// The library's back-propagation network (type TVK_TYPE_BACKPROP).
//
// Layout: I input units, up to three hidden layers, O output units. Units
// are numbered from 0, inputs first, then each hidden layer, then the
// outputs. Layer 0 is the input layer, layers 1 to h the hidden layers and
// layer h + 1 the output layer. The weights of layer l (l >= 1) are stored
// neuron by neuron: for each unit of layer l, its incoming connections in the
// order of the units of layer l - 1, so weight (j, k) of layer l is
// getWeights(l)[j * getLayerSize(l - 1) + k].
//
// Semantics of process (the forward pass):
//   - the input units take the first I cells of the linked input buffer;
//   - every hidden and output unit computes the logistic function
//     1 / (1 + exp(-s)) of the weighted sum s of the previous layer's values;
//     there are no biases, so the PMML picture of the network (connection
//     weights and activationFunction "logistic") is complete;
//   - outputValues holds the O output values;
//   - the winner is the position of the largest output (the lowest position
//     on ties; a NaN output never wins), winnerPosition -1 when there is none;
//   - decision is 1 exactly when there is a winner and its output is at least
//     threshold; confidence is the winner's output, 0 without a winner.
//
// Targets. When the linked buffer has at least I + O cells, the O cells right
// after the inputs are the record's target. The target unit is the position
// of the largest target cell when that cell is above 0.5 (the lowest position
// on ties); a record without one is neither counted nor learnt from.
//
// Learning (run mode applyMode 0): after the forward pass of a record with a
// target unit, online back-propagation:
//   output unit i:  delta = errorFactor(i) * (t_i - o_i) * o_i * (1 - o_i)
//   hidden unit j:  delta = a_j * (1 - a_j) * sum over the next layer's units
//                   i of w_ij * delta_i (the weights before this record's
//                   update)
//   every weight:   change = rate * delta_j * a_k + momentum * previous change
// so an error factor of 0 freezes the weights into that output unit. In run
// mode 1 no weight ever changes.
//
// Adaptive learning (setAdaptiveLearning): at the end of every training
// epoch after the first, the epoch's error figure is compared with that of
// the previous training epoch: higher by more than 4 % cuts the rate to 0.7
// times (not below TVK_MIN_ADAPTIVE_RATE); lower raises it to 1.05 times
// (not above TVK_MAX_ADAPTIVE_RATE); the momentum stays.
//
// Initial weights: setNetArchitecture draws every weight uniformly from
// [-0.5, 0.5) with the network's own generator (splitmix64), seeded afresh
// from the seed setting (setRandomSeed, default TVK_DEFAULT_SEED) at every
// call, so the same seed and layout give the same weights. There is no
// process-wide random state.
//
// Epochs. beginEpoch clears the epoch's counts; process counts every record
// with a target unit; endEpoch computes the figures:
//   accuracy      percent of counted records with a decision whose winner is
//                 the target unit
//   error         percent of counted records with a decision for another unit
//   no decision   percent of counted records without a decision
//   error figure  mean squared output error x 100: 100 / (n x O) times the
//                 sum of (t_i - o_i)^2 over the n counted records
// (no counted record: accuracy and error 0, no decision 100, error figure
// 100). An epoch in run mode 0 adds one to the epoch count. endEpoch answers
// 99 ("call again") exactly when adaptive learning cut the rate at the end of
// that epoch; the next call answers 0 and changes nothing, so it answers 99
// at most once per epoch. Otherwise it answers 0.
//
// Training settings, figures, epoch count, sensitivity flag and the previous
// weight changes are not part of the stream: restore keeps the settings,
// figures and epoch count, and clears the previous changes.
//
// Limits: at most TVK_MAX_LAYER_UNITS units per layer and TVK_MAX_WEIGHTS
// weights in all; setNetArchitecture and restore refuse more.
//
// Stream data (after the object record of tvk_object.h):
//   "BackPropNetwork" <I> <h1> <h2> <h3> <O> <flag> <applyMode> <threshold>
//   per layer l = 1 .. h + 1: "layer" <l> <count> and count reals
//   "errorFactors" <O> and O reals
//   "end"
// (hidden sizes of absent layers are 0; all sizes are 0 for a network saved
// before it had an architecture). A failed restore leaves the network as it
// was.
#ifndef TVK_BACKPROP_H
#define TVK_BACKPROP_H

#include <vector>

#include "platform/tvk/tvk_object.h"

constexpr long TVK_MAX_LAYER_UNITS = 10000;
constexpr long TVK_MAX_WEIGHTS = 4000000;
constexpr int TVK_MAX_HIDDEN_LAYERS = 3;
constexpr unsigned long long TVK_DEFAULT_SEED = 20261217ULL;
constexpr double TVK_MIN_ADAPTIVE_RATE = 0.001;
constexpr double TVK_MAX_ADAPTIVE_RATE = 0.5;

class ZEL_EXPORT BackPropNetwork : public TVKObject {
public:
    explicit BackPropNetwork(const IString& name);
    ~BackPropNetwork() override;

    int save(std::ostream& out) override;
    int restore(std::istream& in) override;
    // The forward pass, counting and, in run mode 0, learning (see the top).
    // 0; non-zero after reporting an error when the network has no
    // architecture, no input buffer or an input buffer with fewer cells than
    // inputs.
    int process() override;
    // Clears the epoch's counts; 0.
    int beginEpoch() override;
    // Computes the epoch's figures (see the top); 0 or 99.
    int endEpoch() override;

    // Sets the layout with random weights (see the top) and error factors 1. A hidden size of
    // 0 means no layer (0 5 0 gives one hidden layer of 5). 0 on success;
    // non-zero after reporting an error, the network unchanged, for fewer
    // than 1 input or output unit, a negative hidden size, a layer above
    // TVK_MAX_LAYER_UNITS or more than TVK_MAX_WEIGHTS weights. flag is kept.
    long setNetArchitecture(long inputs, long hidden1, long hidden2, long hidden3,
                            long outputs, long flag);
    // Error factor of output unit index, kept for training. 0, or non-zero
    // after reporting an error for an index outside the output units.
    int setErrorFactor(long index, double factor);
    double getErrorFactor(long index) const { return errorFactors[index]; }

    // Links the network's input to a buffer of another object (not owned; it
    // must outlive the link). 0; non-zero after reporting an error, the link
    // unchanged, for null or a buffer with fewer cells than inputs.
    int linkInputBuffer(TVKFloatBuffer* buffer);
    TVKFloatBuffer* getInputBuffer() const { return inputBuffer; }

    // Layout (see the top); 0 layers before an architecture is set.
    int getLayerCount() const { return static_cast<int>(layerSizes.size()); }
    long getLayerSize(int layer) const { return layerSizes[layer]; }
    long getFirstUnit(int layer) const;
    long getInputCount() const { return layerSizes.empty() ? 0 : layerSizes.front(); }
    long getOutputCount() const { return layerSizes.empty() ? 0 : layerSizes.back(); }
    int getHiddenLayerCount() const { return layerSizes.empty() ? 0 : getLayerCount() - 2; }
    long getArchitectureFlag() const { return architectureFlag; }
    // "I-h1-...-O", for example "4-3-2"; "" before an architecture is set.
    IString getArchitectureText() const;

    // Weights of layer 1 .. getLayerCount() - 1.
    long getWeightCount(int layer) const;
    const double* getWeights(int layer) const;
    // Copies count weights into the layer. 0; non-zero after reporting an
    // error for a layer outside 1 .. getLayerCount() - 1 or another count.
    int setWeights(int layer, const double* values, long count);

    // Training settings (see the top).
    void setRandomSeed(unsigned long long seed) { randomSeed = seed; }
    unsigned long long getRandomSeed() const { return randomSeed; }
    // Fixed rate and momentum; adaptive learning off.
    void setLearnParameters(double rate, double momentumValue);
    // on 1: adaptive learning from this rate and momentum; on 0: off, rate
    // and momentum as given.
    void setAdaptiveLearning(int on, double rate, double momentumValue);
    int getAdaptiveLearning() const { return adaptive; }
    double getLearnRate() const { return learnRate; }
    double getMomentum() const { return momentum; }

    // Figures of the last finished epoch and the count of training epochs.
    long getEpochCount() const { return epochCount; }
    double getAccuracy() const { return accuracy; }
    double getErrorPercent() const { return errorPercent; }
    double getNoDecisionPercent() const { return noDecisionPercent; }
    double getErrorFigure() const { return errorFigure; }

    // Settings and results, read and set directly by the engines.
    int applyMode = 1;                 // 0 training passes, 1 test and scoring
    double threshold = 0.5;            // output needed for a decision
    std::vector<double> outputValues;  // outputs of the last process
    int decision = 0;                  // 1 when the last process reached one
    long winnerPosition = -1;          // winning output position, -1 for none
    double confidence = 0.0;           // the winner's output, 0 without one
    int sensitivity = 0;               // kept for the user; the network computes none

private:
    struct Layout {
        std::vector<long> sizes;                 // units per layer
        std::vector<std::vector<double>> weights;   // per layer; [0] empty
        std::vector<double> errorFactors;
        long flag = 0;
    };
    // Checks the sizes; 0 and the layout, or non-zero after reporting.
    int makeLayout(const long sizes[5], long flag, Layout& layout) const;
    void adopt(Layout& layout);
    // The target unit of the current record (see the top), or -1.
    long targetUnit(const double* target) const;
    void learn(const double* target);

    std::vector<long> layerSizes;
    std::vector<std::vector<double>> weights;
    std::vector<double> errorFactors;
    std::vector<double> activations;   // per layer values of the last process
    long architectureFlag = 0;
    TVKFloatBuffer* inputBuffer = nullptr;

    std::vector<double> deltas;                    // per unit, while learning
    std::vector<std::vector<double>> changes;      // previous change per weight
    unsigned long long randomSeed = TVK_DEFAULT_SEED;
    double learnRate = 0.1;
    double momentum = 0.0;
    int adaptive = 0;
    long epochCount = 0;
    long counted = 0, correct = 0, wrong = 0, undecided = 0;
    double squaredError = 0.0;
    double accuracy = 0.0, errorPercent = 0.0, noDecisionPercent = 100.0, errorFigure = 100.0;
    double previousTrainingFigure = -1.0;          // -1: no training epoch yet
    int endPending = 0;                            // the next endEpoch answers 0
};

#endif
