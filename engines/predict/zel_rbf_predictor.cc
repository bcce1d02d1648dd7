// engines/predict/zel_rbf_predictor.cc
#include "engines/predict/zel_rbf_predictor.h"

#include <cstring>
#include <memory>

#include "kernel/data/zel_categorical_field.h"
#include "kernel/params/zel_data_sample.h"

// Owns the network, the counts, the sample and the output fields of a run, and builds the network
// from a loaded result. build first turns the model's fields into positions in the result's field
// lists, matching by name, and then hands these to the network, which takes its regions out of the
// result.
ZELRBFPredictor::ZELRBFPredictor(ZELRBFModel* owner)
    : model(owner),
      network(nullptr),
      trueCounts(nullptr),
      falseCounts(nullptr),
      dataSample(nullptr),
      valueOutputField(nullptr),
      lowerQuantileOutputField(nullptr),
      upperQuantileOutputField(nullptr),
      regionOutputField(nullptr),
      hasOutputFields(owner->outputFieldNames != nullptr && owner->outputFieldNames->size() > 0 ? 1 : 0) {}

ZELRBFPredictor::~ZELRBFPredictor() {
    delete network;
    delete trueCounts;
    delete falseCounts;
    delete dataSample;
    delete valueOutputField;
    delete lowerQuantileOutputField;
    delete upperQuantileOutputField;
    delete regionOutputField;
}

namespace {

// The positions of the fields in list, by exact name; false (after 3226
// with the name) for a field that list lacks.
template <class F, class L>
bool positionsIn(const ZELArray<F*>* fields, const ZELArray<L*>* list, ZELArray<long>& positions) {
    for (long i = 0; fields != nullptr && i < fields->size(); ++i) {
        const char* name = fields->get(i)->name != nullptr ? fields->get(i)->name : "";
        long at = -1;
        // The search stops at the first match, so of two entries with the same name the earlier
        // one counts.
        for (long j = 0; list != nullptr && j < list->size() && at < 0; ++j) {
            const char* other = list->get(j) != nullptr ? list->get(j)->name : nullptr;
            if (other != nullptr && std::strcmp(name, other) == 0) at = j;
        }
        if (at < 0) {
            ZELMsg::getInstance().iexception(-2, ZEL_KERNEL, 3226, name);
            return false;
        }
        positions.addAsLast(at);
    }
    return true;
}

}  // namespace

short ZELRBFPredictor::build(ZELDPredictionResult* result) {
    model->beginStatus(3289, 1, -1);
    // These lists end with the call, so the network may read them only while it is being built.
    ZELArray<long> categorical(0, 2);
    ZELArray<long> discreteNumeric(0, 2);
    ZELArray<long> continuous(0, 2);
    // Categorical and discrete numeric fields share the result's discrete list. A missing field
    // returns before the old network is deleted.
    if (!positionsIn(model->categoricalFields, result->discreteFields, categorical) ||
        !positionsIn(model->discreteNumericFields, result->discreteFields, discreteNumeric) ||
        !positionsIn(model->continuousFields, result->continuousFields, continuous)) {
        return -2;
    }
    short status = 0;
    delete network;
    // If the constructor below throws, the destructor must not find the pointer just deleted.
    network = nullptr;
    network = new ZELRBFNetwork(status, &discreteNumeric, &categorical, &continuous, result->discreteIndicators,
                                result->continuousIndicators, result->partitions, model);
    // A network with a negative status is kept and freed later, but its units do not reach the
    // model.
    if (status >= 0) model->defaultDistanceUnits = network->getDefaultDistanceUnits();
    return status;
}
