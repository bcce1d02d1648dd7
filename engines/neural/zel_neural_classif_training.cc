// engines/neural/zel_neural_classif_training.cc
// ClassificationAgent::initialize: the statistics pass, the layout, the
// architecture search or the configured network, and the best-net training.
#include "engines/neural/zel_neural_classif_training.h"

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engines/neural/zel_neural_classif_trace.h"
#include "engines/neural/zel_neural_fields.h"
#include "kernel/data/zel_numeric_field.h"
#include "kernel/foundation/zel_file.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/params/zel_classification_parameters.h"

namespace {

// Prepares the model and trains the network that the later run applies. initialize reads the
// statistics, sets up the fields and the input chain, checks that there is enough data, and then
// either builds the configured network or lets five candidates compete. Both ways end in
// trainWithBestNet, which alternates training and test passes until the goals or the epoch limit
// are reached. Every pass goes through processEpoch, which reads from chainHead, so the chain has
// to be rewound between passes. zelNeuralClassifRun calls the agent's steps in their required
// order.
constexpr long kQualityMeasure = 4425;
// Has to match the cases in zelNeuralCandidateLayers; a number beyond them would only give another
// network without a hidden layer.
constexpr int kCandidates = 5;
// Stops the loop in processEpoch if a network keeps asking for another round.
constexpr int kMaxEndEpochRounds = 1000;

void status(long phase, long iteration, double progress, double quality, long message,
            const char* arg = nullptr, long qualityMeasure = kQualityMeasure) {
    ZELMiningParameters::writeStatus(phase, iteration, progress, qualityMeasure, quality, message,
                                     arg, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, nullptr);
}

// The best-network file: created exclusively in the temporary directory and
// removed when the guard ends, whatever way the training takes out.
class BestNetFile {
public:
    // The name comes back as an array that is copied and then deleted here. If no file could be
    // made, path stays empty, and the caller must test ok() before using the name.
    BestNetFile() {
        const char* dir = ZELMiningParameters::getTempDirectory();
        char* created = ZELUFile::newTempDirFileName(dir, "zelbestnet");
        if (created != nullptr) {
            path = created;
            delete[] created;
        }
    }
    ~BestNetFile() {
        if (!path.empty()) std::remove(path.c_str());
    }
    // Two guards with the same path would remove the file while one of them is still in use.
    BestNetFile(const BestNetFile&) = delete;
    BestNetFile& operator=(const BestNetFile&) = delete;
    bool ok() const { return !path.empty(); }
    // The pointer is good only as long as the guard lives.
    const char* name() const { return path.c_str(); }

private:
    std::string path;
};

std::string text(long v) { return std::to_string(v); }

}  // namespace

// Runs one pass of the chain through count networks at once. Returns 0 for a whole pass and -1 for
// any failure. It does not rewind, so the caller has to do that before each further pass.
short ClassificationAgent::processEpoch(long count, BackPropNetwork* const* networks) {
    Import* import = model != nullptr ? model->importObject : nullptr;
    if (import == nullptr || chainHead == nullptr || classField == nullptr) return -1;
    if (import->beginEpoch() != 0) return -1;
    for (long i = 0; i < count; ++i) {
        if (networks[i]->beginEpoch() != 0) return -1;
    }
    while (chainHead->getNextRecord()) {
        // Records without a class value are skipped before the import and the networks see them,
        // so they neither train nor count in the figures.
        if (!classField->isValidValue()) continue;
        if (import->process() != 0) return -1;
        // The record is imported once and all networks read the same buffer, which lets the
        // candidates be compared on equal input.
        for (long i = 0; i < count; ++i) {
            if (networks[i]->process() != 0) return -1;
        }
    }
    // A pass cut short by a read error must not count as a whole epoch.
    if (chainHead->getState() == ZEL_STATE_ERROR) return -1;
    if (import->endEpoch() != 0) return -1;
    // An answer of 99 asks for another round. All networks are then called again, including those
    // that already answered 0, until a round passes without a 99.
    for (int round = 0;; ++round) {
        bool again = false;
        for (long i = 0; i < count; ++i) {
            const int answer = networks[i]->endEpoch();
            if (answer == 99) {
                again = true;
            } else if (answer != 0) {
                return -1;
            }
        }
        if (!again) return 0;
        if (round >= kMaxEndEpochRounds) return -1;
    }
}

// Builds a network ready for training. The caller owns it; on failure null comes back and result
// is -2. The cell counts and the import object must have been set by initialize.
BackPropNetwork* ClassificationAgent::createNetwork(const char* name, long h1, long h2, long h3,
                                                    short& result) {
    auto network = std::make_unique<BackPropNetwork>(IString(name));
    network->setErrHandler(getErrHandler());
    // Each network gets the same seed, and gets it before its layers are set up.
    network->setRandomSeed(randomSeed);
    result = static_cast<short>(
        network->setNetArchitecture(inputCells, h1, h2, h3, outputCells, architectureFlag) != 0 ? -2 : 0);
    if (result != 0) return nullptr;
    // The network reads straight from the import's buffer, so the import has to process a record
    // before the network does.
    if (network->linkInputBuffer(model->importObject->getOutputBuffer()) != 0) {
        result = -2;
        return nullptr;
    }
    if (!errorWeightValue.empty()) {
        // The class index of the value among the target's labels; an unknown
        // value gives an index the network refuses.
        long index = -1;
        std::unique_ptr<ZELArray<char*>> labels(zelNeuralTargetLabels(classField));
        for (long i = 0; labels != nullptr && i < labels->size(); ++i) {
            // The first label equal to the value wins; later duplicates are ignored.
            if (index < 0 && labels->get(i) != nullptr && errorWeightValue == labels->get(i)) index = i;
        }
        // release() gives up ownership first, so the list is not deleted a second time when the
        // unique_ptr ends.
        zelNeuralDeleteLabels(labels.release());
        // Units run in the reverse order of the class indexes: with three output cells, class 0 is
        // unit 2. An unknown value becomes 3, one past the last unit. processRecord applies the
        // same mapping the other way round.
        const long unit = index < 0 ? outputCells : outputCells - 1 - index;
        if (network->setErrorFactor(unit, errorWeightFactor) != 0) {
            result = -2;
            return nullptr;
        }
    }
    // Lower than the 0.5 that processRecord sets for the final run.
    network->threshold = 0.2;
    if (zeroLearningRate) {
        // With a learning rate of 0 the configured rate and momentum are not used; these fixed
        // start values take their place.
        network->setAdaptiveLearning(1, 0.02, 0.9);
    } else {
        network->setAdaptiveLearning(0, learnRate, momentum);
    }
    network->sensitivity = sensitivity;
    network->applyMode = 0;
    return network.release();
}

// The order matters: the statistics pass comes before the field layout, the layout before the cell
// counts, and the counts before any network is built. Returns 0 on success, and a failure may have
// either sign.
short ClassificationAgent::initialize() {
    delete model;
    model = new ZELNeuralClassificationModel();
    model->agent = this;
    auto* import = new Import(IString("Import"));
    // When the agent does not take the import, it is still owned here and has to be deleted.
    if (appendTVKObject(import) != 0) {
        delete import;
        return -2;
    }
    model->importObject = import;
    model->target = classField;
    if (workingDirectory != nullptr)
        zelNeuralClassifTrace(4403, 1, std::string(" Using LookasideBuffer in working directory: ") +
                                           workingDirectory);
    status(4420, 0, 0.0, -1.0, 4420);
    import->setClassIndexTarget(1);

    // Reads the whole input once; the record count, the class frequencies and the later checks
    // rest on this pass.
    recordCount = import->computeStatistics(baseInput);
    if (recordCount < 0) return 2;
    if (classField == nullptr) {   // application mode names no class field to train on
        const char* name = ZELClassificationParameters::pcvClassField;
        return ZELMsg::getInstance().iexception(-2, ZEL_KERNEL, 4447, name != nullptr ? name : "",
                                                nullptr, nullptr, nullptr, nullptr, nullptr);
    }
    // The target has to be discrete, because each of its values gets an output unit.
    if (classField->type == ZEL_CONTINUOUS) {
        return ZELMsg::getInstance().iexception(-2, ZEL_KERNEL, 4440, classField->name, nullptr,
                                                nullptr, nullptr, nullptr, nullptr);
    }

    ZELArray<char*> none(nullptr, 1);
    const ZELArray<char*>& names = inputFieldNames != nullptr ? *inputFieldNames : none;
    std::unique_ptr<ZELArray<ZELNumericField*>> continuous(baseInput->getContinuousFields(names));
    std::unique_ptr<ZELArray<ZELField*>> discrete(baseInput->getDiscreteFields(names));
    // An array of numeric field pointers does not convert to an array of field pointers, so the
    // pointers are copied one by one. Continuous inputs therefore come before the discrete ones.
    ZELArray<ZELField*> numeric(nullptr, 4);
    for (long i = 0; continuous != nullptr && i < continuous->size(); ++i)
        numeric.addAsLast(continuous->get(i));
    std::unique_ptr<ZELArray<ZELField*>> inputs(concatFields(&numeric, discrete.get()));
    setInputAndTargetFields(inputs.get(), normalizeSetting, classField, 0);
    import->setInputFields(inputs.get(), normalizeSetting, classField);
    if (buildInputChain() < 0) return 1;

    // Read only after the input fields are set and the chain is built; createNetwork sizes the
    // outer layers from these two counts.
    inputCells = import->getInputCells();
    outputCells = import->getTargetCells();
    long training = 0, test = 0;
    zelNeuralSplitRecords(recordCount, inFraction, outFraction, training, test);
    zelNeuralClassifTrace(4403, 1, text(recordCount) + "-> Num Training recs = " + text(training) +
                                       "  Num Test recs = " + text(test));
    // Each share needs at least as many records as its fraction. At 4 to 1, five records give 4
    // and 1 and pass, while four give 3 and 1 and are refused.
    if (training < inFraction || test < outFraction) {
        return ZELMsg::getInstance().iexception(-2, ZEL_KERNEL, 4411, text(training).c_str(),
                                                text(test).c_str(), nullptr, nullptr, nullptr,
                                                nullptr);
    }
    const ZELDiscreteStatistics* frequencies = classField->getDiscrStatistics();
    const long withValue = frequencies != nullptr ? frequencies->getSumOfFrequencies() : 0;
    // At least one record in a hundred must have a class value: of 1000 records, 10 are enough and
    // 9 are not. The test for zero comes first because 0 / 0 gives NaN, which would pass the
    // comparison.
    if (recordCount == 0 ||
        static_cast<double>(withValue) / static_cast<double>(recordCount) < 0.01) {
        return ZELMsg::getInstance().iexception(-2, ZEL_KERNEL, 4449, classField->name, nullptr,
                                                nullptr, nullptr, nullptr, nullptr);
    }
    architectureEpochs = zelNeuralArchitectureEpochs(training);
    trainingEpochs = maxPasses;
    zelNeuralClassifTrace(4403, 1, "Max arch epochs = " + text(architectureEpochs) +
                                       " Max train epochs = " + text(trainingEpochs));

    const short result = architectureSearch ? searchArchitecture() : createConfiguredNetwork();
    // Only negative codes are failures; a network that missed its accuracy goal is still used.
    if (result < 0) return -2;
    if (appendTVKObject(model->network) != 0) {
        // The agent did not take the network, so it is deleted, and the pointer is cleared so that
        // nothing uses it afterwards.
        delete model->network;
        model->network = nullptr;
        return -2;
    }
    return 0;
}

// The network stays in the unique_ptr until training has ended, so each failure frees it; only
// then does the model receive it. It is kept whether or not it converged.
short ClassificationAgent::createConfiguredNetwork() {
    short result = 0;
    std::unique_ptr<BackPropNetwork> network(createNetwork(
        "ClassificationNetwork", hiddenUnits[0], hiddenUnits[1], hiddenUnits[2], result));
    if (network == nullptr) return -2;
    const std::string architecture = network->getArchitectureText().c_str();
    status(4421, 0, 0.0, 0.0, 4430, architecture.c_str());
    zelNeuralClassifTrace(4403, 1, "Created BackProp Network with architecture: " + architecture);
    const short trained = trainWithBestNet(network.get());
    if (trained < 0) return trained;
    model->network = network.release();
    return 0;
}

// Trains all candidates side by side on the same passes, compares them in one evaluation pass, and
// trains a copy of the winner to the end.
short ClassificationAgent::searchArchitecture() {
    status(4422, 0, 0.0, 0.0, 4422);
    // Owns the candidates; the plain array beside it is the form that processEpoch takes.
    std::vector<std::unique_ptr<BackPropNetwork>> owned;
    BackPropNetwork* candidates[kCandidates] = {};
    for (int c = 1; c <= kCandidates; ++c) {
        long first = 0, second = 0;
        zelNeuralCandidateLayers(inputCells, outputCells, c, first, second);
        const std::string name = "Network" + std::to_string(c);
        zelNeuralClassifTrace(4403, 1, "Creating Back Propagation Network " + name);
        short result = 0;
        owned.emplace_back(createNetwork(name.c_str(), first, second, 0, result));
        if (owned.back() == nullptr) return -2;
        candidates[c - 1] = owned.back().get();
        zelNeuralClassifTrace(4403, 1, std::string("    Network Arch. ") +
                                           candidates[c - 1]->getArchitectureText().c_str());
    }
    for (long epoch = 0; epoch < architectureEpochs; ++epoch) {
        // The first epoch reads the chain as initialize left it; each later one has to start again
        // from the first record.
        if (epoch > 0 && chainHead->rewind() < 0) return -2;
        if (processEpoch(kCandidates, candidates) != 0) return -2;
        double best = 0.0;
        // Used only for the progress report; the winner is chosen by the error figure further
        // down.
        for (BackPropNetwork* n : candidates) best = std::max(best, n->getAccuracy());
        status(4422, epoch + 1, static_cast<double>(epoch + 1) / static_cast<double>(architectureEpochs),
               best / 100.0, 4422);
    }
    // One more pass in evaluation mode, so that the figures of all candidates come from weights
    // that no longer change during the pass.
    for (BackPropNetwork* n : candidates) n->applyMode = 1;
    if (chainHead->rewind() < 0 || processEpoch(kCandidates, candidates) != 0) return -2;
    double figures[kCandidates];
    for (int c = 0; c < kCandidates; ++c) {
        figures[c] = candidates[c]->getErrorFigure();
        if (zelNeuralTraceOn(1)) {
            zelNeuralClassifTrace(4403, 1, std::string("Network") + std::to_string(c + 1) +
                                               ": epochs = " + text(candidates[c]->getEpochCount()) +
                                               " accuracy = " + zelNeuralTraceReal(candidates[c]->getAccuracy()) +
                                               " average error = " + zelNeuralTraceReal(figures[c]));
        }
    }
    const int winner = zelNeuralPickCandidate(figures, kCandidates);
    // The winner goes on as "ClassificationNetwork": a copy through its
    // stream (weights bit for bit), with the training settings again.
    std::stringstream copy;
    // A stream starts with the global locale, which could change how numbers are written and read
    // back; the classic one keeps the copy independent of it.
    copy.imbue(std::locale::classic());
    // The layer count includes input and output, so 2 means no hidden layer, 3 means one and 4
    // means two. The copy needs the same layers as the winner before its weights can be restored.
    const long first = candidates[winner]->getLayerCount() > 2 ? candidates[winner]->getLayerSize(1) : 0;
    const long second = candidates[winner]->getLayerCount() > 3 ? candidates[winner]->getLayerSize(2) : 0;
    short result = 0;
    std::unique_ptr<BackPropNetwork> network(createNetwork("ClassificationNetwork", first, second, 0, result));
    if (network == nullptr || !candidates[winner]->save(copy) || !network->restore(copy)) return -2;
    // Set again after the restore, since the winner was saved while in evaluation mode.
    network->applyMode = 0;
    network->threshold = 0.2;
    // Has to be read before the candidates are destroyed on the next line.
    const double accuracy = candidates[winner]->getAccuracy();
    owned.clear();
    const std::string architecture = network->getArchitectureText().c_str();
    status(4421, 0, 0.0, accuracy / 100.0, 4424, architecture.c_str());
    const short trained = trainWithBestNet(network.get());
    if (trained < 0) return trained;
    model->network = network.release();
    return 0;
}

// Returns 1 when the network reached its goals, 0 when the epoch limit came first, and a negative
// code on failure. The best state is kept in a temporary file, which is read back only when
// accuracy has dropped far enough. The file goes away on every return.
short ClassificationAgent::trainWithBestNet(BackPropNetwork* network) {
    BestNetFile best;
    if (!best.ok()) {
        const char* dir = ZELMiningParameters::getTempDirectory();
        return ZELMsg::getInstance().iexception(-2, ZEL_KERNEL, 4616, network->getName().c_str(),
                                                dir != nullptr ? dir : "", nullptr, nullptr,
                                                nullptr, nullptr);
    }
    zelNeuralClassifTrace(4403, 1, std::string("Temporary best network filename = ") + best.name());
    // Saved before the first round, so there is a state to go back to even if no round improves on
    // it.
    if (!network->saveToFile(best.name())) return -2;
    float bestScore = static_cast<float>(network->getAccuracy());
    zelNeuralClassifTrace(4403, 1, "Saving best net with score = " + zelNeuralTraceReal(bestScore));

    double accuracy = network->getAccuracy();
    double previous = accuracy;
    long withoutImprovement = 0;
    double fraction = 0.0;
    // Runs the given number of passes on one side of the sample: complement 0 with mode 0 trains,
    // complement 1 with mode 1 tests on the other records. Without a sample filter both read the
    // same records. The chain is rewound before each pass.
    const auto pass = [this, network](int complement, int mode, int passes) -> bool {
        if (sampleFilter != nullptr) sampleFilter->setComplementBehavior(complement);
        network->applyMode = mode;
        for (int p = 0; p < passes; ++p) {
            if (chainHead->rewind() < 0) return false;
            if (processEpoch(1, &network) != 0) return false;
        }
        return true;
    };
    for (;;) {
        // One round is five training passes and one test pass, so the accuracy below comes from
        // the test pass.
        if (!pass(0, 0, 5) || !pass(1, 1, 1)) return -2;
        const long epochs = network->getEpochCount();
        accuracy = network->getAccuracy();
        // With no positive limit the progress is reported as complete instead of dividing by zero.
        fraction = trainingEpochs > 0 ? static_cast<double>(epochs) / static_cast<double>(trainingEpochs) : 1.0;
        status(4421, epochs, fraction, accuracy / 100.0, 4425);
        // Scores compare in single precision, as the best score is kept.
        const float score = static_cast<float>(accuracy);
        // An equal score is no improvement: the older file stays and the counter goes on.
        if (score > bestScore) {
            if (!network->saveToFile(best.name())) return -2;
            bestScore = score;
            zelNeuralClassifTrace(4403, 1, "Saving best network with score = " + zelNeuralTraceReal(bestScore));
            withoutImprovement = 0;
        } else {
            ++withoutImprovement;
        }
        // Goes back only if the score is below the best, has lost at least 1 percent since the
        // last round, more than five rounds brought no gain, and accuracy is above half the goal.
        // With a previous 80 and a goal of 80, an accuracy of 79 qualifies, as it is below 79.2.
        // The counter is not reset, so a further drop can restore at once.
        if (restoreBest && score < bestScore && accuracy <= 0.99 * previous &&
            withoutImprovement > 5 && 2.0 * accuracy > requiredAccuracy) {
            if (!network->restoreFromFile(best.name())) return -2;
            zelNeuralClassifTrace(4403, 1, "Current net accuracy = " + zelNeuralTraceReal(accuracy));
            zelNeuralClassifTrace(4403, 1, "Previous net accuracy = " + zelNeuralTraceReal(previous));
            zelNeuralClassifTrace(4403, 1, "Restoring best net, with accuracy=" + zelNeuralTraceReal(bestScore));
        } else {
            // Follows the last round, not the best one, so a slow decline of less than 1 percent
            // per round does not trigger the restore. After a restore the old value stays.
            previous = accuracy;
        }
        // Both goals must hold: with a required accuracy of 70 and an error limit of 20, a network
        // at 72 percent correct and 25 percent wrong trains on.
        const bool reached = accuracy >= requiredAccuracy && network->getErrorPercent() <= errorLimit;
        // Checked once per round, so the final epoch count can be above the limit.
        if (reached || epochs >= trainingEpochs) break;
    }
    // The last pass left the filter on the test records; this puts it back on the training side.
    if (sampleFilter != nullptr) sampleFilter->setComplementBehavior(0);

    const long epochs = network->getEpochCount();
    converged = accuracy >= requiredAccuracy && network->getErrorPercent() <= errorLimit ? 1 : 0;
    const std::string epochText = text(epochs);
    // A converged run reports full progress even if it stopped early; otherwise the share of the
    // epoch limit is reported along with a different message.
    status(4421, epochs, converged ? 1.0 : fraction, accuracy / 100.0, converged ? 4434 : 4429,
           epochText.c_str());
    if (zelNeuralTraceOn(1)) {
        zelNeuralClassifTrace(4403, 1, "Number of epochs = " + epochText);
        zelNeuralClassifTrace(4403, 1, converged ? "Success - network converged to desired accuracy"
                                                 : "Failure - network did not converge to desired accuracy");
        zelNeuralClassifTrace(4403, 1, "Accuracy = " + zelNeuralTraceReal(network->getAccuracy()) +
                                           "  %Error = " + zelNeuralTraceReal(network->getErrorPercent()) +
                                           "  %Unknown = " + zelNeuralTraceReal(network->getNoDecisionPercent()));
    }
    return converged;
}

// Each step relies on what the one before it left in the agent. Any nonzero code ends the run,
// positive ones included, and endRun is then not called. The local variable hides this file's
// status function inside the body.
short zelNeuralClassifRun(ClassificationAgent& agent, long argc, char** argv) {
    short status = agent.readParameters(argc, argv);
    if (status != 0) return status;
    status = agent.initialize();
    if (status != 0) return status;
    status = agent.processRecord();
    if (status != 0) return status;
    agent.endRun();
    return 0;
}
