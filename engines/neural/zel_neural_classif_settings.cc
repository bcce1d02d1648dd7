// engines/neural/zel_neural_classif_settings.cc
// ClassificationAgent::readParameters and the rules of the training settings.
#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "engines/neural/zel_neural_classif_training.h"
#include "engines/neural/zel_neural_classif_trace.h"
#include "kernel/data/zel_data_source_input.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/foundation/zel_string.h"
#include "kernel/params/zel_classification_parameters.h"

namespace {

// Turns the parameter file and the option words into the agent's training settings, and holds the
// arithmetic that training derives from them. readParameters copies the values, puts defaults in
// place of unset ones, applies the options and looks up the class field. The free functions keep
// no state: they pack the hidden layers, split the records, limit the search epochs, size the
// candidate networks and pick the winner. The training code calls those after readParameters has
// filled the agent.
const char kBuildStamp[] = "zelneural classification training";

}  // namespace

// Returns 1 when the architecture is to be searched, which the pattern 0, 0, 1 asks for, and 0
// when the layers are given. Zero entries are closed up: 0, 8, 3 becomes 8, 3, 0. A single hidden
// unit has to be given as 1, 0, 0. layers is cleared before given is read, so the two must be
// different arrays.
int zelNeuralHiddenLayers(const long given[3], long layers[3]) {
    layers[0] = layers[1] = layers[2] = 0;
    if (given[0] == 0 && given[1] == 0 && given[2] == 1) return 1;
    int n = 0;
    for (int i = 0; i < 3; ++i) {
        if (given[i] != 0) layers[n++] = given[i];
    }
    return 0;
}

// The training share is rounded down and the test share takes the rest, so both always add up to
// count: 1003 records at 4 to 1 give 802 and 201. The product is formed in double, where a large
// count cannot overflow a long. Fractions that add up to zero or less leave all records to the
// test share.
void zelNeuralSplitRecords(long count, long inFraction, long outFraction, long& training,
                           long& test) {
    const long total = inFraction + outFraction;
    training = total > 0 ? static_cast<long>(static_cast<double>(count) *
                                             static_cast<double>(inFraction) /
                                             static_cast<double>(total))
                         : 0;
    test = count - training;
}

// Keeps the search near 100000 record visits per network: 5000 training records give 20 epochs. Up
// to 2000 records the upper limit of 50 holds, and above 100000 the quotient is 0 and is raised to
// 1.
long zelNeuralArchitectureEpochs(long trainingRecords) {
    if (trainingRecords <= 0) return 50;
    return std::clamp(100000L / trainingRecords, 1L, 50L);
}

// Candidate 1 falls to the default and has no hidden layer. With 20 inputs and 4 outputs, t is 24
// and d is 2, so candidate 2 gets 4 units, candidate 3 gets 6, candidate 4 gets 12, and candidate
// 5 gets layers of 6 and 4.
void zelNeuralCandidateLayers(long inputs, long outputs, int candidate, long& first,
                              long& second) {
    const long t = inputs + outputs;
    // A larger divisor keeps the hidden layer small as the network widens: for candidate 4, t = 99
    // gives 49 units and t = 100 gives 25.
    const long d = t < 100 ? 2 : (t < 200 ? 4 : 6);
    // Small networks get wider layers instead of a fraction of t: with t = 11, candidate 3 has 11
    // units and candidate 4 has 22.
    const bool small = t < 15;
    first = second = 0;
    switch (candidate) {
        case 2: first = std::min(inputs, outputs); break;
        case 3: first = small ? t : t / (2 * d); break;
        case 4: first = small ? 2 * t : t / d; break;
        case 5:
            first = small ? t / d : t / (2 * d);
            second = outputs;
            break;
        default: break;
    }
}

// The lowest figure wins and the first of equal ones is kept: 12.5, 9.0, 9.0 gives index 1.
// Figures of 100 or more, and NaN, never win; if there is nothing else, index 0 is returned.
int zelNeuralPickCandidate(const double* errorFigures, int count) {
    double lowest = 100.0;
    int winner = 0;
    for (int i = 0; i < count; ++i) {
        if (errorFigures[i] < lowest) {
            lowest = errorFigures[i];
            winner = i;
        }
    }
    return winner;
}

// The agent's own option text takes the place of the one from the parameters, they are not merged.
// Words are split at white space, so an option value cannot contain a blank. Unknown words, and an
// option at the end without its value, are passed over.
short ClassificationAgent::takeOptions() {
    const char* text = optionText != nullptr ? optionText : ZELMiningParameters::getOptions();
    if (text == nullptr) return 0;
    std::istringstream in{std::string(text)};
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    for (size_t i = 0; i < words.size(); ++i) {
        if (words[i] == "-allPasses") {
            // Keeps trainWithBestNet from ever going back to the saved best network.
            restoreBest = 0;
        } else if (words[i] == "-errorWeight" && i + 1 < words.size()) {
            // Takes two words, the class value and its factor, as in "-errorWeight gold 2.5".
            // createNetwork matches the value against the class labels later; here only the factor
            // is checked.
            const std::string value = words[i + 1];
            const std::string factorText = i + 2 < words.size() ? words[i + 2] : std::string();
            int ok = 0;
            const double factor = zelStringToRealC(factorText.c_str(), ok);
            // Written as a negated comparison so that NaN is refused along with negative factors.
            if (!ok || !(factor >= 0.0)) {
                return ZELMsg::getInstance().iexception(-2, ZEL_KERNEL, 4443, factorText.c_str(),
                                                        nullptr, nullptr, nullptr, nullptr,
                                                        nullptr);
            }
            errorWeightValue = value;
            errorWeightFactor = factor;
            // Skips both words, so a class value that looks like an option is not read as one.
            i += 2;
        } else if (words[i] == "-seed" && i + 1 < words.size()) {
            int ok = 0;
            const long seed = zelStringToInteger(words[i + 1].c_str(), ok);
            // An unreadable or negative seed leaves the present seed in place, whereas a bad error
            // factor ends the reading.
            if (ok && seed >= 0) randomSeed = static_cast<unsigned long long>(seed);
            ++i;
        }
    }
    return 0;
}

// Returns 0 when all settings are taken. A failure may leave the agent partly filled, so it must
// not be used further.
short ClassificationAgent::readParameters(long argc, char** argv) {
    const short read = ZELNeuralClassifParameters::readParameterFile(argc, argv, kBuildStamp);
    if (read < 0) return read;

    networkModel = ZELNeuralClassifParameters::cvNetworkModel;
    const long given[3] = {ZELNeuralClassifParameters::cvNbHiddenUnits1,
                           ZELNeuralClassifParameters::cvNbHiddenUnits2,
                           ZELNeuralClassifParameters::cvNbHiddenUnits3};
    architectureSearch = zelNeuralHiddenLayers(given, hiddenUnits);
    learnRate = ZELNeuralClassifParameters::cvLearnRate;
    momentum = ZELNeuralClassifParameters::cvMomentum;
    // A learning rate of exactly 0 asks for adaptive learning; createNetwork then uses its own
    // start values and leaves learnRate and momentum aside.
    zeroLearningRate = learnRate == 0.0 ? 1 : 0;
    // Despite the parameter's name, this value is used as the accuracy in percent that the network
    // has to reach.
    const double accuracy = ZELNeuralClassifParameters::cvAverageClassifError;
    const double limit = ZELNeuralClassifParameters::cvWorstCaseClassifError;
    // Only a negative value counts as not given; 0 is kept as a real setting.
    requiredAccuracy = accuracy < 0.0 ? 80.0 : accuracy;
    errorLimit = limit < 0.0 ? 20.0 : limit;
    normalizeSetting = ZELNeuralClassifParameters::cvNormalizeData != 0 ? 1 : 0;
    setNormalizeData(normalizeSetting);
    inFraction = ZELNeuralClassifParameters::cvInFraction;
    outFraction = ZELNeuralClassifParameters::cvOutFraction;
    // One bad fraction replaces both, so a given value is never mixed with a default: 3 and 0
    // becomes 4 and 1. The message does not stop the run.
    if (inFraction < 1 || outFraction < 1) {
        ZELMsg::getInstance().iexception(1, ZEL_KERNEL, 4412, nullptr, nullptr, nullptr, nullptr,
                                         nullptr, nullptr);
        inFraction = 4;
        outFraction = 1;
    }
    // 0 stands for no limit given and becomes 500.
    maxPasses = ZELNeuralClassifParameters::cvMaxNbOfPasses == 0
                    ? 500
                    : ZELNeuralClassifParameters::cvMaxNbOfPasses;
    traceLevel = ZELMiningParameters::pcvTraceLevel;
    useMode = ZELClassificationParameters::cvUseMode;
    workingDirectory = ZELMiningParameters::pcvWorkingDirectory;
    // Processed only for training; createNetwork passes this flag on to every network.
    sensitivity = useMode == ZEL_USE_TRAINING ? 1 : 0;

    const short options = takeOptions();
    if (options < 0) return options;

    zelNeuralClassifTrace(4401, 1,
                          "Parms -- UseMode: " + std::to_string(useMode) + " Accuracy: " +
                              zelNeuralTraceReal(requiredAccuracy) + " Error Limit: " +
                              zelNeuralTraceReal(errorLimit) + " Normalize: " +
                              std::to_string(normalizeSetting) + " ModelType: " +
                              std::to_string(networkModel));

    baseInput = ZELMiningParameters::pcvDataSourceInput.load();
    chainHead = baseInput;
    inputFieldNames = ZELClassificationParameters::pcvInputFields;
    outputFieldNames = ZELClassificationParameters::pcvOutputFields;
    classField = nullptr;
    if (useMode != ZEL_USE_APPLICATION) {
        const char* name = ZELClassificationParameters::pcvClassField;
        if (baseInput == nullptr || name == nullptr || !baseInput->getField(name, classField) ||
            classField == nullptr) {
            // initialize tests this pointer for null, so a failed lookup must not leave a value in
            // it.
            classField = nullptr;
            return ZELMsg::getInstance().iexception(-2, ZEL_KERNEL, 4447, name != nullptr ? name : "",
                                                    nullptr, nullptr, nullptr, nullptr, nullptr);
        }
    }
    return 0;
}
