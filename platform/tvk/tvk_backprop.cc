// platform/tvk/tvk_backprop.cc
#include "platform/tvk/tvk_backprop.h"

#include <climits>
#include <cmath>
#include <ostream>
#include <string>

#include "platform/tvk/tvk_stream.h"

using tvk_detail::Reader;
using tvk_detail::Writer;

namespace {

const char* const kLayerNames[5] = {"the input layer", "hidden layer 1", "hidden layer 2",
                                    "hidden layer 3", "the output layer"};

}   // namespace

BackPropNetwork::BackPropNetwork(const IString& name) : TVKObject(name, TVK_TYPE_BACKPROP) {}

BackPropNetwork::~BackPropNetwork() = default;

int BackPropNetwork::makeLayout(const long sizes[5], long flag, Layout& layout) const {
    layout.sizes.clear();
    long weightCount = 0;
    for (int i = 0; i < 5; ++i) {
        bool needed = i == 0 || i == 4;
        long lowest = needed ? 1 : 0;
        if (sizes[i] < lowest || sizes[i] > TVK_MAX_LAYER_UNITS) {
            reportError(TVK_ERR_ARCHITECTURE, kLayerNames[i], std::to_string(sizes[i]).c_str(),
                        std::to_string(lowest).c_str(),
                        std::to_string(TVK_MAX_LAYER_UNITS).c_str());
            return 1;
        }
        if (sizes[i] == 0) continue;
        if (!layout.sizes.empty()) weightCount += layout.sizes.back() * sizes[i];
        layout.sizes.push_back(sizes[i]);
    }
    if (weightCount > TVK_MAX_WEIGHTS) {
        reportError(TVK_ERR_WEIGHT_COUNT, std::to_string(weightCount).c_str(),
                    std::to_string(TVK_MAX_WEIGHTS).c_str());
        return 1;
    }
    layout.weights.assign(layout.sizes.size(), std::vector<double>());
    for (size_t l = 1; l < layout.sizes.size(); ++l)
        layout.weights[l].assign(static_cast<size_t>(layout.sizes[l] * layout.sizes[l - 1]), 0.0);
    layout.errorFactors.assign(static_cast<size_t>(layout.sizes.back()), 1.0);
    layout.flag = flag;
    return 0;
}

void BackPropNetwork::adopt(Layout& layout) {
    layerSizes.swap(layout.sizes);
    weights.swap(layout.weights);
    errorFactors.swap(layout.errorFactors);
    architectureFlag = layout.flag;
    long units = 0;
    for (long s : layerSizes) units += s;
    activations.assign(static_cast<size_t>(units), 0.0);
    outputValues.assign(static_cast<size_t>(getOutputCount()), 0.0);
    decision = 0;
    winnerPosition = -1;
    confidence = 0.0;
}

long BackPropNetwork::setNetArchitecture(long inputs, long hidden1, long hidden2, long hidden3,
                                         long outputs, long flag) {
    const long sizes[5] = {inputs, hidden1, hidden2, hidden3, outputs};
    Layout layout;
    if (makeLayout(sizes, flag, layout) != 0) return 1;
    adopt(layout);
    return 0;
}

int BackPropNetwork::setErrorFactor(long index, double factor) {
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
    if (buffer->getSize() < getInputCount()) {
        reportError(TVK_ERR_INPUT_BUFFER, buffer->getName().c_str(),
                    std::to_string(buffer->getSize()).c_str(),
                    std::to_string(getInputCount()).c_str());
        return 1;
    }
    inputBuffer = buffer;
    return 0;
}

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
    for (long k = 0; k < inputs; ++k) a[k] = in[k];
    double* previous = a;
    double* current = a + inputs;
    for (size_t l = 1; l < layerSizes.size(); ++l) {
        long n = layerSizes[l];
        long m = layerSizes[l - 1];
        const double* w = weights[l].data();
        for (long j = 0; j < n; ++j) {
            double sum = 0.0;
            for (long k = 0; k < m; ++k) sum += w[j * m + k] * previous[k];
            current[j] = 1.0 / (1.0 + std::exp(-sum));
        }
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
        if (winnerPosition < 0 || v > best) {
            winnerPosition = i;
            best = v;
        }
    }
    decision = winnerPosition >= 0 && best >= threshold ? 1 : 0;
    confidence = winnerPosition >= 0 ? best : 0.0;
    return 0;
}

int BackPropNetwork::save(std::ostream& out) {
    if (!TVKObject::save(out)) return 0;
    Writer w(out);
    w.word("BackPropNetwork");
    w.integer(getInputCount());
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
        for (size_t i = 0; i < lw.size(); ++i) {
            if (i % 8 == 0) w.newline();
            w.real(lw[i]);
        }
        w.newline();
    }
    w.word("errorFactors");
    w.integer(static_cast<long>(errorFactors.size()));
    for (double f : errorFactors) w.real(f);
    w.newline();
    w.word("end");
    w.newline();
    if (!out) {
        reportError(TVK_ERR_OUTPUT_FAILED);
        return 0;
    }
    return 1;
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
    adopt(layout);
    applyMode = static_cast<int>(mode);
    threshold = readThreshold;
    return 1;
}
