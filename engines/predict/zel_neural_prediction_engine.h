// engines/predict/zel_neural_prediction_engine.h
// The neural value-prediction engine: stored kind 18, a PMML NeuralNetwork
// with a numeric predicted field whose trained network travels as the
// serialised agent in the X-ZELCheckSection extension
// (engines/predict/zel_neural_prediction_agent.h).
//
// Open restores the agent once, checks the model before scoring it and
// builds the input chain (with normalisation a ZELNeuralNormalizeFilter
// over the feeder). It refuses, with 4405 and -2: a document without a
// NeuralNetwork or without a predicted field (usage indicator -2), a
// predicted field that is not numeric (types 1, 2, 4), a network whose input
// count differs from the Import object's input cells, and a network without
// an output unit; with 4002 and -2 a stream that cannot be restored. A
// failed open frees everything it built and leaves *handle as it was.
//
// Fetch runs the network once per row: the first output, on the 0.1 .. 0.9
// scale of the normalised target, is mapped back to the predicted field's
// range by the filter's denormalize (returned unchanged without a filter).
// It sets predictedValue and predictedValueSet only; the quantile and region
// members stay unset. It returns 0, the feeder's warning, or -2 with the
// record and *record left as they were. Fetch allocates nothing.
//
// Threads: a handle with its agent and objects belongs to one statement on
// one thread; handles on different threads score at once.
#ifndef ZEL_NEURAL_PREDICTION_ENGINE_H
#define ZEL_NEURAL_PREDICTION_ENGINE_H

#include "engines/predict/zel_neural_prediction_agent.h"
#include "kernel/data/zel_single_record_feeder.h"
#include "kernel/results/zel_result_records.h"
#include "platform/tvk/tvk_backprop.h"

struct ZELNeuralPredictionHandle {
    ValuePredictionAgent* agent = nullptr;        // owned
    ZELDSingleRecordFeeder* feeder = nullptr;     // owned
    ZELArray<ZELField*>* inputFields = nullptr;   // owned list, not the fields
    ZELModelPredictedValue result;
};

// Runs the Import object and the network on the current record, puts the
// raw values back, and returns the first output mapped back to the
// predicted field's range (see the top); NaN when the Import object or the
// network fails (the library reported why).
double zelNeuralPredictValue(ValuePredictionAgent* agent, Import* import, BackPropNetwork* network);

extern "C" {
// modelText: the stored model's PMML text of byteLength bytes (UTF-16
// big-endian as stored, or any encoding the parser recognises); reserved: 0;
// firstRow: not used by this engine.
[[nodiscard]] __attribute__((visibility("default"))) short zelNeuralPredictionModelOpen(
    const void* modelText, long byteLength, int reserved, const char* firstRow,
    ZELLangContext* context, ZELNeuralPredictionHandle** handle);
[[nodiscard]] __attribute__((visibility("default"))) short zelNeuralPredictionModelFetch(
    ZELNeuralPredictionHandle* handle, const char* rowString, ZELModelPredictedValue** record);
// Frees the handle and everything it owns; null does nothing. Always 1.
[[nodiscard]] __attribute__((visibility("default"))) short zelNeuralPredictionModelFree(
    ZELNeuralPredictionHandle* handle);
// Converts an old neural prediction result file with the agent appended
// into a PMML file: the writer's status; -2 with 4405 or 4002 when the file
// cannot be read as such (nothing is written then). A document that breaks
// the rule of every conversion (kernel/results/zel_old_result_import.h: 8686
// to 8688, or the open's message) is refused with -2 and leaves no file.
[[nodiscard]] __attribute__((visibility("default"))) short zelNeuralPredictionImportResultFile(
    const char* inputPath, const char* outputPath);
}

#endif
