// Fields for the tests of the neural layer.
#ifndef ZEL_NEURAL_TEST_UTIL_H
#define ZEL_NEURAL_TEST_UTIL_H

#include <initializer_list>
#include <memory>
#include <streambuf>

#include "engines/neural/zel_neural_model.h"
#include "kernel/data/zel_categorical_field.h"
#include "kernel/data/zel_numeric_field.h"
#include "tests/kernel/data/zel_data_test_util.h"

// A categorical field with the given categories, whose values may be missing;
// its range stays open, as in scoring, so an unknown text gets a new index.
inline std::unique_ptr<ZELCategoricalField> neuralCategorical(
    const char* name, std::initializer_list<const char*> values, long width = 10,
    ZEL_FieldType type = ZEL_CATEGORICAL) {
    auto f = std::make_unique<ZELCategoricalField>(name, width, type);
    std::unique_ptr<ZELArray<char*>> texts(makeTexts(values));
    f->setValueRange(texts.get());
    f->openValueRange();
    f->allValuesValid = 0;
    return f;
}

// Links a back-propagation container both ways with its result (which it
// takes over) and the agent, and gives it the agent's Import object and
// network.
template <class Model, class Result>
void linkNeuralContainer(Model& container, Result* result, TVKAgent* agent, Import* import, TVKObject* network) {
    container.result = result;
    container.networkResult = result;
    result->model = &container;
    container.agent = agent;
    container.importObject = import;
    container.network = network;
}

// An output buffer that takes limit bytes, then fails.
class LimitedBuffer : public std::streambuf {
public:
    explicit LimitedBuffer(size_t limit) : limit(limit) {}

protected:
    int overflow(int c) override {
        if (written >= limit || c == traits_type::eof()) return traits_type::eof();
        ++written;
        return c;
    }

private:
    size_t limit;
    size_t written = 0;
};

#endif
