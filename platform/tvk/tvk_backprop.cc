// platform/tvk/tvk_backprop.cc
#include "platform/tvk/tvk_backprop.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <ostream>
#include <string>

#include "platform/tvk/tvk_stream.h"

using tvk_detail::Reader;
using tvk_detail::Writer;

namespace {

// Indexed like the five sizes that setNetArchitecture and the stream pass along: input, three
// hidden, output. makeLayout and restore use these names in their error reports, so the order must
// match theirs.
const char* const kLayerNames[5] = {"the input layer", "hidden layer 1", "hidden layer 2",
                                    "hidden layer 3", "the output layer"};

// splitmix64: the network's own generator.
unsigned long long nextRandom(unsigned long long& state) {
    // The state is taken by reference and moves on by a fixed odd step at each call, so one state
    // variable carried through a loop yields the whole sequence. Unsigned overflow wraps and is
    // part of the arithmetic.
    unsigned long long z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// Uniform in [-0.5, 0.5), from the top 53 bits.
double smallWeight(unsigned long long& state) {
    // Shifting out 11 of 64 bits leaves 53, which a double holds exactly. The largest value is
    // therefore (2^53 - 1) / 2^53 - 0.5, still below 0.5.
    return static_cast<double>(nextRandom(state) >> 11) * 0x1.0p-53 - 0.5;
}

}   // namespace

BackPropNetwork::BackPropNetwork(const IString& name) : TVKObject(name, TVK_TYPE_BACKPROP) {}

BackPropNetwork::~BackPropNetwork() = default;

// Builds the whole layout in the caller's Layout and touches no member, so a refusal leaves the
// network as it was. The caller hands the result to adopt once nothing more can fail.
int BackPropNetwork::makeLayout(const long sizes[5], long flag, Layout& layout) const {
    layout.sizes.clear();
    long weightCount = 0;
    for (int i = 0; i < 5; ++i) {
        bool needed = i == 0 || i == 4;
        long lowest = needed ? 1 : 0;
        // The range check comes before the multiplication below: with at most 10000 units per
        // layer, the four products add up to at most 400 million, which fits even a 32-bit long.
        if (sizes[i] < lowest || sizes[i] > TVK_MAX_LAYER_UNITS) {
            reportError(TVK_ERR_ARCHITECTURE, kLayerNames[i], std::to_string(sizes[i]).c_str(),
                        std::to_string(lowest).c_str(),
                        std::to_string(TVK_MAX_LAYER_UNITS).c_str());
            return 1;
        }
        // Absent hidden layers leave no gap. Sizes 4 0 5 0 2 become the three layers 4, 5, 2 with
        // 4 * 5 + 5 * 2 = 30 weights.
        if (sizes[i] == 0) continue;
        if (!layout.sizes.empty()) weightCount += layout.sizes.back() * sizes[i];
        layout.sizes.push_back(sizes[i]);
    }
    if (weightCount > TVK_MAX_WEIGHTS) {
        reportError(TVK_ERR_WEIGHT_COUNT, std::to_string(weightCount).c_str(),
                    std::to_string(TVK_MAX_WEIGHTS).c_str());
        return 1;
    }
    // One entry per layer, with entry 0 left empty, so that the index into weights is the layer
    // number.
    layout.weights.assign(layout.sizes.size(), std::vector<double>());
    for (size_t l = 1; l < layout.sizes.size(); ++l)
        layout.weights[l].assign(static_cast<size_t>(layout.sizes[l] * layout.sizes[l - 1]), 0.0);
    layout.errorFactors.assign(static_cast<size_t>(layout.sizes.back()), 1.0);
    layout.flag = flag;
    return 0;
}

// Swaps the finished layout in and resizes everything that depends on it; the caller's Layout is
// left with the old contents. An empty layout is valid too and leaves a network without
// architecture.
void BackPropNetwork::adopt(Layout& layout) {
    layerSizes.swap(layout.sizes);
    weights.swap(layout.weights);
    errorFactors.swap(layout.errorFactors);
    architectureFlag = layout.flag;
    long units = 0;
    for (long s : layerSizes) units += s;
    activations.assign(static_cast<size_t>(units), 0.0);
    // getOutputCount reads layerSizes, so this must follow the swap to see the new size.
    outputValues.assign(static_cast<size_t>(getOutputCount()), 0.0);
    deltas.assign(static_cast<size_t>(units), 0.0);
    changes.assign(weights.size(), std::vector<double>());
    for (size_t l = 1; l < weights.size(); ++l) changes[l].assign(weights[l].size(), 0.0);
    // The last result belongs to the old layout; a kept winnerPosition could lie beyond the new
    // outputs.
    decision = 0;
    winnerPosition = -1;
    confidence = 0.0;
}

long BackPropNetwork::setNetArchitecture(long inputs, long hidden1, long hidden2, long hidden3,
                                         long outputs, long flag) {
    const long sizes[5] = {inputs, hidden1, hidden2, hidden3, outputs};
    Layout layout;
    if (makeLayout(sizes, flag, layout) != 0) return 1;
    // Works on a copy, so randomSeed itself stays and the next call draws the same sequence again.
    unsigned long long state = randomSeed;
    for (std::vector<double>& lw : layout.weights)
        for (double& w : lw) w = smallWeight(state);
    adopt(layout);
    return 0;
}

void BackPropNetwork::setLearnParameters(double rate, double momentumValue) {
    setAdaptiveLearning(0, rate, momentumValue);
}

void BackPropNetwork::setAdaptiveLearning(int on, double rate, double momentumValue) {
    adaptive = on != 0 ? 1 : 0;
    learnRate = rate;
    momentum = momentumValue;
}

int BackPropNetwork::beginEpoch() {
    counted = correct = wrong = undecided = 0;
    squaredError = 0.0;
    // If the caller starts a new epoch without making the second call after a 99, the pending
    // answer is dropped here. Otherwise the new epoch's endEpoch would return early without
    // computing its figures.
    endPending = 0;
    return 0;
}

int BackPropNetwork::endEpoch() {
    // The repeated call after a 99 returns before the figures and the epoch count, so the epoch is
    // not evaluated twice.
    if (endPending) {
        endPending = 0;
        return 0;
    }
    if (counted > 0) {
        const double n = static_cast<double>(counted);
        accuracy = 100.0 * static_cast<double>(correct) / n;
        errorPercent = 100.0 * static_cast<double>(wrong) / n;
        noDecisionPercent = 100.0 * static_cast<double>(undecided) / n;
        // Averages over records and outputs: 2 records, 3 outputs and a squared sum of 0.6 give
        // 100 * 0.6 / 6 = 10.
        errorFigure = 100.0 * squaredError / (n * static_cast<double>(getOutputCount()));
    } else {
        accuracy = errorPercent = 0.0;
        noDecisionPercent = errorFigure = 100.0;
    }
    // Test epochs stop here, so they change neither the rate nor the figure that the next training
    // epoch is compared with.
    if (applyMode != 0) return 0;
    ++epochCount;
    int answer = 0;
    if (adaptive && previousTrainingFigure >= 0.0) {
        // With a previous figure of 10 and a rate of 0.1, 10.5 exceeds 10.4 and cuts the rate to
        // 0.07, 10.2 leaves it alone, and 9.9 raises it to 0.105.
        if (errorFigure > previousTrainingFigure * 1.04) {
            learnRate = std::max(learnRate * 0.7, TVK_MIN_ADAPTIVE_RATE);
            endPending = 1;
            answer = 99;
        } else if (errorFigure < previousTrainingFigure) {
            learnRate = std::min(learnRate * 1.05, TVK_MAX_ADAPTIVE_RATE);
        }
    }
    // Stored after a worse epoch as well, so the comparison is with the epoch just before, not
    // with the best one so far.
    previousTrainingFigure = errorFigure;
    return answer;
}

long BackPropNetwork::targetUnit(const double* target) const {
    long unit = -1;
    for (long i = 0; i < getOutputCount(); ++i) {
        // The strict comparison keeps the first of equal cells: 0.2 0.9 0.9 gives 1, while 0.5 0.5
        // 0.1 gives -1.
        if (target[i] > 0.5 && (unit < 0 || target[i] > target[unit])) unit = i;
    }
    return unit;
}

// Relies on the activations that process has just computed for the same record, so it must follow
// the forward pass directly. It computes all deltas first and only then changes weights.
void BackPropNetwork::learn(const double* target) {
    const size_t layers = layerSizes.size();
    // The outputs are the last units: in a 4-3-2 network they start at 9 - 2 = 7.
    long first = static_cast<long>(activations.size()) - layerSizes.back();
    for (long i = 0; i < layerSizes.back(); ++i) {
        const double o = activations[static_cast<size_t>(first + i)];
        deltas[static_cast<size_t>(first + i)] =
            errorFactors[static_cast<size_t>(i)] * (target[i] - o) * o * (1.0 - o);
    }
    // Hidden deltas from the layer above, before any weight changes.
    for (size_t l = layers - 2; l >= 1; --l) {
        // Going downwards, the deltas of layer l + 1 are ready when layer l needs them. Without
        // hidden layers, l starts at 0 and the loop does not run.
        const long n = layerSizes[l];
        const long above = layerSizes[l + 1];
        const long lFirst = getFirstUnit(static_cast<int>(l));
        const long aboveFirst = lFirst + n;
        const double* w = weights[l + 1].data();
        for (long j = 0; j < n; ++j) {
            double sum = 0.0;
            // Weights are stored by receiving unit, so the connections leaving unit j are n apart:
            // with n = 3 and j = 1 they are at 1, 4, 7 and so on.
            for (long i = 0; i < above; ++i) sum += w[i * n + j] * deltas[static_cast<size_t>(aboveFirst + i)];
            const double a = activations[static_cast<size_t>(lFirst + j)];
            deltas[static_cast<size_t>(lFirst + j)] = a * (1.0 - a) * sum;
        }
    }
    for (size_t l = 1; l < layers; ++l) {
        const long n = layerSizes[l];
        const long m = layerSizes[l - 1];
        const long lFirst = getFirstUnit(static_cast<int>(l));
        const long below = lFirst - m;
        double* w = weights[l].data();
        double* c = changes[l].data();
        for (long j = 0; j < n; ++j) {
            const double step = learnRate * deltas[static_cast<size_t>(lFirst + j)];
            for (long k = 0; k < m; ++k) {
                // Reads the previous change before the next line overwrites it. The changes carry
                // over from record to record and across epochs until adopt clears them.
                const double change = step * activations[static_cast<size_t>(below + k)] +
                                      momentum * c[j * m + k];
                c[j * m + k] = change;
                w[j * m + k] += change;
            }
        }
    }
}

int BackPropNetwork::setErrorFactor(long index, double factor) {
    // Before an architecture is set errorFactors is empty, so every index is refused.
    // setNetArchitecture puts all factors back to 1, so set them after it.
    if (index < 0 || index >= static_cast<long>(errorFactors.size())) {
        reportError(TVK_ERR_INDEX, std::to_string(index).c_str(), "an output unit index",
                    std::to_string(errorFactors.size()).c_str());
        return 1;
    }
    errorFactors[static_cast<size_t>(index)] = factor;
    return 0;
}

int BackPropNetwork::linkInputBuffer(TVKFloatBuffer* buffer) {
    if (buffer == nullptr) {
        reportError(TVK_ERR_NOT_READY, "an input buffer");
        return 1;
    }
    // Without an architecture the input count is 0, so this check asks for nothing yet; process
    // checks the size again on each record.
    if (buffer->getSize() < getInputCount()) {
        reportError(TVK_ERR_INPUT_BUFFER, buffer->getName().c_str(),
                    std::to_string(buffer->getSize()).c_str(),
                    std::to_string(getInputCount()).c_str());
        return 1;
    }
    inputBuffer = buffer;
    return 0;
}

// Sums the sizes of the layers before this one; in 4-3-2, layer 2 starts at 7. There is no range
// check: layer must not exceed getLayerCount().
long BackPropNetwork::getFirstUnit(int layer) const {
    long first = 0;
    for (int l = 0; l < layer; ++l) first += layerSizes[static_cast<size_t>(l)];
    return first;
}

IString BackPropNetwork::getArchitectureText() const {
    std::string text;
    for (long s : layerSizes) {
        if (!text.empty()) text += '-';
        text += std::to_string(s);
    }
    return IString(text.c_str());
}

long BackPropNetwork::getWeightCount(int layer) const {
    if (layer < 1 || layer >= getLayerCount()) return 0;
    return static_cast<long>(weights[static_cast<size_t>(layer)].size());
}

const double* BackPropNetwork::getWeights(int layer) const {
    if (layer < 1 || layer >= getLayerCount()) return nullptr;
    // Points into the network's own storage. A new architecture or a successful restore replaces
    // that storage, so fetch the pointer again afterwards.
    return weights[static_cast<size_t>(layer)].data();
}

int BackPropNetwork::setWeights(int layer, const double* values, long count) {
    if (layer < 1 || layer >= getLayerCount()) {
        reportError(TVK_ERR_INDEX, std::to_string(layer).c_str(), "the number of a weighted layer",
                    std::to_string(getLayerCount() - 1 < 0 ? 0 : getLayerCount() - 1).c_str());
        return 1;
    }
    std::vector<double>& w = weights[static_cast<size_t>(layer)];
    if (values == nullptr || count != static_cast<long>(w.size())) {
        reportError(TVK_ERR_INDEX, std::to_string(count).c_str(), "the weight count of the layer",
                    std::to_string(w.size()).c_str());
        return 1;
    }
    w.assign(values, values + count);
    return 0;
}

int BackPropNetwork::process() {
    if (layerSizes.empty()) {
        reportError(TVK_ERR_NOT_READY, "an architecture");
        return 1;
    }
    if (inputBuffer == nullptr) {
        reportError(TVK_ERR_NOT_READY, "an input buffer");
        return 1;
    }
    long inputs = layerSizes.front();
    if (inputBuffer->getSize() < inputs) {   // the buffer shrank after the link
        reportError(TVK_ERR_INPUT_BUFFER, inputBuffer->getName().c_str(),
                    std::to_string(inputBuffer->getSize()).c_str(), std::to_string(inputs).c_str());
        return 1;
    }
    const double* in = inputBuffer->getData();
    double* a = activations.data();
    // The inputs are copied into activations because learn needs them as the incoming values of
    // layer 1.
    for (long k = 0; k < inputs; ++k) a[k] = in[k];
    double* previous = a;
    // The two pointers walk through activations layer by layer; in 4-3-2 the layers begin at 0, 4
    // and 7.
    double* current = a + inputs;
    for (size_t l = 1; l < layerSizes.size(); ++l) {
        long n = layerSizes[l];
        long m = layerSizes[l - 1];
        const double* w = weights[l].data();
        for (long j = 0; j < n; ++j) {
            double sum = 0.0;
            for (long k = 0; k < m; ++k) sum += w[j * m + k] * previous[k];
            // For a very negative sum exp gives infinity and the quotient becomes 0, so no
            // clamping is needed.
            current[j] = 1.0 / (1.0 + std::exp(-sum));
        }
        // After the last layer, previous points at the outputs; the winner search and the error
        // sum below depend on that.
        previous = current;
        current += n;
    }
    long outputs = layerSizes.back();
    winnerPosition = -1;
    double best = 0.0;
    for (long i = 0; i < outputs; ++i) {
        double v = previous[i];
        outputValues[static_cast<size_t>(i)] = v;
        if (std::isnan(v)) continue;
        // The first output that is not NaN is taken whatever its value; after that only a strictly
        // larger one replaces it.
        if (winnerPosition < 0 || v > best) {
            winnerPosition = i;
            best = v;
        }
    }
    decision = winnerPosition >= 0 && best >= threshold ? 1 : 0;
    confidence = winnerPosition >= 0 ? best : 0.0;
    // Without room for a full target, the record is only scored: the results above are already set
    // and nothing is counted.
    if (inputBuffer->getSize() < inputs + outputs) return 0;
    const double* target = in + inputs;
    const long unit = targetUnit(target);
    if (unit < 0) return 0;
    // Counting happens in both run modes, and each counted record falls into exactly one of the
    // three groups below.
    ++counted;
    if (decision == 0) {
        ++undecided;
    } else if (winnerPosition == unit) {
        ++correct;
    } else {
        ++wrong;
    }
    for (long i = 0; i < outputs; ++i) {
        const double d = target[i] - previous[i];
        squaredError += d * d;
    }
    if (applyMode == 0) learn(target);
    return 0;
}

int BackPropNetwork::save(std::ostream& out) {
    // Here and in restore 0 means failure, the reverse of process and the setters.
    if (!TVKObject::save(out)) return 0;
    Writer w(out);
    w.word("BackPropNetwork");
    w.integer(getInputCount());
    // Hidden sizes are written without gaps: a network set up with 0 5 0 is saved as 5 0 0, which
    // makeLayout turns into the same layers.
    for (int h = 0; h < TVK_MAX_HIDDEN_LAYERS; ++h)
        w.integer(h < getHiddenLayerCount() ? layerSizes[static_cast<size_t>(h + 1)] : 0);
    w.integer(getOutputCount());
    w.integer(architectureFlag);
    w.integer(applyMode);
    w.real(threshold);
    w.newline();
    for (int l = 1; l < getLayerCount(); ++l) {
        const std::vector<double>& lw = weights[static_cast<size_t>(l)];
        w.word("layer");
        w.integer(l);
        w.integer(static_cast<long>(lw.size()));
        w.reals(lw.data(), lw.size());
        w.newline();
    }
    w.word("errorFactors");
    w.integer(static_cast<long>(errorFactors.size()));
    for (double f : errorFactors) w.real(f);
    w.newline();
    return endRecord(w);
}

int BackPropNetwork::restore(std::istream& in) {
    if (!TVKObject::restore(in)) return 0;
    Reader r(in, this, getName().c_str());
    long sizes[5] = {0, 0, 0, 0, 0};
    long flag = 0, mode = 0;
    double readThreshold = 0.0;
    if (!r.keyword("BackPropNetwork")) return 0;
    bool anyLayer = false;
    for (int i = 0; i < 5; ++i) {
        // Zero is allowed even for the input and output sizes, since a network without
        // architecture saves five zeros. If any size is non-zero, makeLayout still insists on at
        // least one input and one output.
        if (!r.integer(sizes[i], 0, TVK_MAX_LAYER_UNITS, kLayerNames[i])) return 0;
        anyLayer = anyLayer || sizes[i] != 0;
    }
    if (!r.integer(flag, LONG_MIN, LONG_MAX, "the architecture flag") ||
        !r.integer(mode, 0, 1, "the run mode") || !r.real(readThreshold, "the threshold"))
        return 0;
    Layout layout;   // stays empty for a network saved without architecture
    layout.flag = flag;
    if (anyLayer && makeLayout(sizes, flag, layout) != 0) return 0;
    for (size_t l = 1; l < layout.sizes.size(); ++l) {
        std::vector<double>& lw = layout.weights[l];
        long count = static_cast<long>(lw.size());
        long number = 0, readCount = 0;
        // The same value as lower and upper bound accepts only the expected layer number and
        // weight count.
        if (!r.keyword("layer") ||
            !r.integer(number, static_cast<long>(l), static_cast<long>(l), "a layer number") ||
            !r.integer(readCount, count, count, "the weight count of a layer"))
            return 0;
        for (double& v : lw) {
            if (!r.real(v, "a weight")) return 0;
        }
    }
    long factorCount = 0;
    long outputs = static_cast<long>(layout.errorFactors.size());
    if (!r.keyword("errorFactors") ||
        !r.integer(factorCount, outputs, outputs, "the error factor count"))
        return 0;
    for (double& f : layout.errorFactors) {
        if (!r.real(f, "an error factor")) return 0;
    }
    if (!r.keyword("end")) return 0;
    // Reached only after the closing keyword, so a record that breaks off earlier changes none of
    // the layout, weights, run mode or threshold. The linked input buffer stays linked, and
    // process checks it against the new input count.
    adopt(layout);
    applyMode = static_cast<int>(mode);
    threshold = readThreshold;
    return 1;
}
