// engines/neural/zel_neural_classif_run.cc
// ClassificationAgent::processRecord (the test or application run over all
// records), endRun and writeFinalStatus.
#include <memory>
#include <string>

#include "engines/neural/zel_neural_classif_trace.h"
#include "engines/neural/zel_neural_classif_training.h"
#include "engines/neural/zel_neural_fields.h"
#include "kernel/data/zel_numeric_field.h"
#include "kernel/foundation/zel_dmpi.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/params/zel_classification_parameters.h"
#include "kernel/params/zel_output_cursor.h"

namespace {

// Applies the network that training left in the model to the records and reports the outcome.
// processRecord reads each record from the head of the input chain, lets the import fill its
// output buffer, has the network process it, and turns the winning unit into a class index. That
// index goes to the output cursor and, outside application mode, into a result object that
// setUpResult prepares and task 0 saves. The model, the base input and recordCount come from
// initialize, so it has to succeed first. endRun writes the closing status afterwards.
void status(long phase, long iteration, double progress, double quality, long message,
            const char* arg1 = nullptr, const char* arg2 = nullptr, const char* arg3 = nullptr) {
    ZELMiningParameters::writeStatus(phase, iteration, progress, 4425, quality, message, arg1, arg2,
                                     arg3, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

// Owns the label list, so every early return of processRecord frees it through
// zelNeuralDeleteLabels.
struct Labels {
    ZELArray<char*>* list = nullptr;
    ~Labels() { zelNeuralDeleteLabels(list); }
};

}  // namespace

// Hands the new object out through the reference before anything is checked, so the caller owns it
// even when 1 comes back. A negative value in created means that the object could not be set up.
short ClassificationAgent::setUpResult(ZELDClassificationResult*& result, ZELArray<char*>* labels) {
    short created = 0;
    result = new ZELDClassificationResult(created, ZELMiningParameters::getSettingsName(),
                                          ZELClassificationParameters::pcvResultFile);
    if (created < 0) return 1;
    // Without a result type in the parameter file the file would be
    // labelled "no result type" and no import would recognise it.
    result->resultType = ZELMiningParameters::cvResultType != ZEL_NO_RESULT_TYPE
                             ? ZELMiningParameters::cvResultType
                             : ZEL_NEURAL_CLASSIFICATION_RESULT;
    if (initResultStatistics(result, model->continuousInputs, model->otherInputs, nullptr,
                             classField, -4) < 0)
        return 1;
    result->setClassFieldName(classField->name);
    if (result->setLabels(labels) < 0) return 1;
    result->outlierTreatment = static_cast<ZEL_OutlierTreatment>(model->outlierMode);
    return 0;
}

// Returns 0 on success, 1 when a needed part is missing, 2 when the cursor does not open, and
// otherwise the code of the step that failed. The caller must test for nonzero, since failures
// come back with either sign.
short ClassificationAgent::processRecord() {
    auto* network = model != nullptr ? static_cast<BackPropNetwork*>(model->network) : nullptr;
    Import* import = model != nullptr ? model->importObject : nullptr;
    if (network == nullptr || import == nullptr || baseInput == nullptr) return 1;
    const bool application = useMode == ZEL_USE_APPLICATION;
    if (!application && classField == nullptr) return 1;
    // Reading from the filter gives normalized values; without one the base input is read
    // directly. chainHead, which the training passes used, is moved to the same object.
    ZELDataInput* head = normalizeFilter != nullptr ? static_cast<ZELDataInput*>(normalizeFilter) : baseInput;
    chainHead = head;
    status(4423, 0, 0.0, -1.0, 4423);

    // Declared before result, so the result object is destroyed first and the labels after it.
    Labels labels;
    labels.list = zelNeuralLabelsWithUnknown(classField);
    // Class indexes run from 0 to n - 1; n itself stands for a record without a decision.
    const long n = import->getTargetCells();

    std::unique_ptr<ZELDClassificationResult> result;
    if (!application) {
        ZELDClassificationResult* made = nullptr;
        const short set = setUpResult(made, labels.list);
        // Takes ownership before the return code is tested, so a failed setup leaks nothing.
        result.reset(made);
        if (set != 0) return set;
    }

    // Output fields: the predicted class and, when named, its strength.
    std::unique_ptr<ZELField> classOutput;
    std::unique_ptr<ZELNumericField> strength;
    // In application mode classField may be null; the target field kept in the model then serves
    // as the pattern for the output field.
    ZELField* target = classField != nullptr ? classField : model->targetField;
    const char* classOutputName = ZELClassificationParameters::pcvClassOutputField;
    if (target != nullptr && classOutputName != nullptr)
        classOutput.reset(zelNeuralCopyFieldAs(target, classOutputName));
    const char* strengthName = ZELClassificationParameters::pcvClassStrengthField;
    if (strengthName != nullptr && *strengthName != '\0')
        strength = std::make_unique<ZELNumericField>(strengthName, 10, ZEL_NUMERIC);
    ZELOutputCursor* cursor = ZELMiningParameters::pcvOutputCursor;
    if (cursor != nullptr) {
        // Holds pointers, not values: the cursor record is described once here, and each pass of
        // the loop changes the fields behind it. The order is the named output fields, then the
        // class, then its strength.
        ZELArray<ZELField*> record(nullptr, 4);
        for (long i = 0; outputFieldNames != nullptr && i < outputFieldNames->size(); ++i) {
            ZELField* field = nullptr;
            // A name that the input does not know is left out of the output record without a
            // message.
            if (baseInput->getField(outputFieldNames->get(i), field) && field != nullptr)
                record.addAsLast(field);
        }
        if (classOutput) record.addAsLast(classOutput.get());
        if (strength) record.addAsLast(strength.get());
        cursor->initRecord(&record);
        if (cursor->open(recordCount) < 0) return 2;
    }

    // Replaces the 0.2 that createNetwork set for training.
    network->threshold = 0.5;
    // initialize has read the input in every use mode (it trains in each),
    // so the run starts from the first record in each.
    head->rewind();
    // Training passes run with 0 and evaluation passes with 1, so this run counts as an
    // evaluation.
    network->applyMode = 1;
    import->beginEpoch();
    network->beginEpoch();
    // About ten progress updates per run: 95 records give a step of 9 and updates at 9, 18 and so
    // on up to 90. Below ten records the division would give 0 and the modulo in the loop would
    // divide by zero, hence the 1.
    const long step = recordCount < 10 ? 1 : recordCount / 10;
    long done = 0;
    while (head->getNextRecord()) {
        import->process();
        // Must follow the import, because the network reads the import's output buffer, to which
        // createNetwork linked it.
        network->process();
        ++done;
        if (recordCount > 0 && done % step == 0)
            ZELMsg::updateStatusIteration(0, static_cast<double>(done) / static_cast<double>(recordCount));
        // Comes after the network has used the normalized values and before the class is read and
        // the record written, so that the output shows the raw values.
        if (normalizeFilter != nullptr) normalizeFilter->restoreRawValues();
        // Output units stand in the reverse order of the class indexes, the same mapping that
        // createNetwork uses for the error factor. With n = 3, winner position 0 gives class 2 and
        // position 2 gives class 0; no decision gives 3.
        const long predicted = network->decision == 0 || network->winnerPosition < 0
                                   ? n
                                   : n - 1 - network->winnerPosition;
        // An undecided record gets 0 as its validity argument, every other record 1.
        if (classOutput) zelNeuralSetFieldValueByIndex(classOutput.get(), predicted != n ? 1 : 0, predicted);
        // Stays -2 in application mode, where no true class is looked up, and shows up as such in
        // the trace.
        long actual = -2;
        if (!application) {
            actual = zelNeuralClassIndex(classField);
            // A record whose class has no index is left out of the result's counts, yet it still
            // goes to the cursor below.
            if (actual >= 0) result->updatePrediction(actual, predicted);
        }
        // The strength is set as valid for undecided records too.
        if (strength) {
            strength->value = network->confidence;
            strength->setValidity(1);
        }
        if (cursor != nullptr && cursor->putRecord2() < 0) {
            (void)cursor->close();   // the write failure is the run's report
            return -2;
        }
        // Tested here although the trace function tests the level again, so that the long text is
        // not built for each record when tracing is lower.
        if (zelNeuralTraceOn(5) && ZELDMPI::myTaskId() == 0) {
            // In this line Teach is the class found in the record and Actual is the class the
            // network predicted.
            zelNeuralClassifTrace(4403, 6, "Task: " + std::to_string(ZELDMPI::myTaskId()) + "  " +
                                               "Rec: " + std::to_string(head->getRecordNumber()) +
                                               "  Teach = " + std::to_string(actual) + " Actual = " +
                                               std::to_string(predicted) + " conf=" +
                                               zelNeuralTraceReal(network->confidence));
            zelNeuralClassifTrace(4403, 5, "Net Output = pivNet->getOutputBuffer()");
        }
    }
    import->endEpoch();
    network->endEpoch();

    if (sensitivity) {
        zelNeuralClassifTrace(4403, 1, "Input Sensitvity pSens->getValue()");
        zelNeuralClassifTrace(4403, 1, "Processed Sensitivity 0");
        if (result) result->setSensitivity(nullptr, nullptr);
    }
    head->close();
    const char* resultFile = ZELClassificationParameters::pcvResultFile;
    // Only task 0 saves, so parallel tasks do not write the same file. result is set here, because
    // it is made in every mode but application.
    if (!application && ZELDMPI::myTaskId() == 0) {
        const short saved = result->save(1);
        if (saved < 0) {
            zelNeuralClassifTrace(4410, 1, std::string(" Error writing result to ") + resultFile);
            if (cursor != nullptr) (void)cursor->close();   // the save failure is the report
            return saved;
        }
    }
    // The close writes the last records and the output parameter file.
    if (cursor != nullptr && cursor->close() < 0) return -2;
    zelNeuralClassifTrace(4403, 1, std::string(" Results written to ") + (resultFile != nullptr ? resultFile : ""));
    if (!application && ZELDMPI::myTaskId() == 0) {
        // Adds the agent to the file that save has just written, so it must come after the save
        // and on the same task.
        if (appendToFile(resultFile) < 0) return -2;
        zelNeuralClassifTrace(4403, 1, "TVKAgent appended to results file");
        // The texts live in named strings because the status call takes bare pointers to them.
        const std::string correct = zelNeuralTwoDecimals(network->getAccuracy());
        const std::string wrong = zelNeuralTwoDecimals(network->getErrorPercent());
        const std::string unknown = zelNeuralTwoDecimals(network->getNoDecisionPercent());
        // The quality goes out as a fraction and the texts as percentages: an accuracy of 87.5 is
        // sent as 0.875 and as 87.50.
        status(4423, 0, 1.0, network->getAccuracy() / 100.0, 4431, correct.c_str(), wrong.c_str(),
               unknown.c_str());
    }
    if (zelNeuralTraceOn(1)) {
        zelNeuralClassifTrace(4403, 1, "%Correct: " + zelNeuralTraceReal(network->getAccuracy()) +
                                           " %Incorrect: " + zelNeuralTraceReal(network->getErrorPercent()) +
                                           " %Unknown: " + zelNeuralTraceReal(network->getNoDecisionPercent()));
    }
    return 0;
}

// zelNeuralClassifRun gets here only after processRecord returned 0, so a failed run writes no
// final status.
void ClassificationAgent::endRun() { writeFinalStatus(); }

void ClassificationAgent::writeFinalStatus() {
    status(4436, -1, 0.0, -1.0, 4436);
    wait(0);
}
