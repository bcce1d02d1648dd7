/*
 * Reads, resets and prints the settings of value and neural prediction, all held in static
 * members. A public readParameterFile hands readSection and reinitStaticVars to runReader;
 * readSection first has the prediction part read, which in turn starts with the
 * clustering-and-prediction part, and then reads its own keywords from the same stream. Resets and
 * show follow the same chain, base before derived. The prediction part exists once and is shared
 * by both algorithms, so reading one section replaces the prediction settings left by the other.
 */
#include "kernel/params/zel_prediction_parameters.h"

#include <cstring>
#include <istream>
#include <string>

#include "kernel/foundation/zel_array.h"
#include "kernel/foundation/zel_diagnostics.h"
#include "kernel/foundation/zel_string.h"

// The initial values here and below are the ones the reinitStaticVars functions restore. A new
// setting needs both places, or its value from an earlier read survives a reset.
char* ZELPredictionParameters::pcvValueField = nullptr;
long ZELPredictionParameters::cvMaxNumberOfPasses = 0;
char* ZELPredictionParameters::pcvResultFile = nullptr;
ZELDPredictionResult* ZELPredictionParameters::pcvResult = nullptr;
std::atomic<char*> ZELPredictionParameters::pcvInputResultFile{nullptr};
char* ZELPredictionParameters::pcvPredictedField = nullptr;
long ZELPredictionParameters::cvInFraction = 0;
long ZELPredictionParameters::cvOutFraction = 0;
int ZELPredictionParameters::cvProduceGainChart = 0;
int ZELPredictionParameters::cvComputeQuantiles = 0;
char* ZELPredictionParameters::pcvLowerQuantileField = nullptr;
char* ZELPredictionParameters::pcvUpperQuantileField = nullptr;
ZELArray<double>* ZELPredictionParameters::pcvQuantileLimits = nullptr;

char* ZELValuePredictionParameters::pcvRegionNbField = nullptr;
long ZELValuePredictionParameters::cvMaxNumberOfCenters = 0;
long ZELValuePredictionParameters::cvMinNumberOfPasses = 0;
long ZELValuePredictionParameters::cvMinRegionSize = 0;
double ZELValuePredictionParameters::cvAccuracy = 0.0;
ZELArray<char*>* ZELValuePredictionParameters::pcvPredictedValues = nullptr;

ZEL_NetworkModel ZELNeuralPredictionParameters::cvNetworkModel = ZEL_NETWORK_DEFAULT_MODEL;
long ZELNeuralPredictionParameters::cvNbHiddenUnits1 = 0;
long ZELNeuralPredictionParameters::cvNbHiddenUnits2 = 0;
long ZELNeuralPredictionParameters::cvNbHiddenUnits3 = 0;
int ZELNeuralPredictionParameters::cvNormalizeData = 0;
double ZELNeuralPredictionParameters::cvLearnRate = 0.0;
double ZELNeuralPredictionParameters::cvMomentum = 0.0;
double ZELNeuralPredictionParameters::cvMaxErrorRate = 0.0;
double ZELNeuralPredictionParameters::cvAvgErrorRate = 0.0;
long ZELNeuralPredictionParameters::cvWindowsSize = 0;
long ZELNeuralPredictionParameters::cvForecastHorizon = 0;
double ZELNeuralPredictionParameters::cvDecayFactor = 0.0;
ZEL_FeedbackType ZELNeuralPredictionParameters::cvFeedbackType = ZEL_FEEDBACK_NONE;
ZEL_OutlierTreatment ZELNeuralPredictionParameters::cvOutlierTreatment = ZEL_OUTLIERS_AS_IS;

// ---- prediction part ----------------------------------------------------------------

void ZELPredictionParameters::readParameterFile(std::istream& in, const char* algorithm) {
    // The common part must come first: it stands first in the stream, and the settings name,
    // result type, use mode and option text used further down belong to it.
    ZELClusPredParameters::readParameterFile(in, algorithm);
    store(pcvValueField, readOptionalString("value-field", in, 1));
    cvMaxNumberOfPasses = readInteger("max-number-of-passes", in);
    store(pcvResultFile, readString("result-file", in, 1));

    delete pcvResult;
    short status = 0;
    pcvResult = new ZELDPredictionResult(status, pcvSettingsName, pcvResultFile, ZEL_USE_TRAINING);
    pcvResult->resultType = cvResultType;
    // The status is tested only after the object is stored in pcvResult, so that the reset after a
    // failed read finds it and frees it.
    if (status < 0) throw ParamError();

    // exchange puts the new text in place in one atomic step and returns the previous one, which
    // is freed here. A pointer obtained earlier from getInputResultFile is not valid after this.
    delete[] pcvInputResultFile.exchange(readOptionalString("input-result-file", in, 1));
    ZELMiningParameters__distributeInput(nullptr);

    ZELArray<char*>* statistics = pcvStatisticsFields.load();
    // In application mode the keyword "predicted-field" is not expected in the stream, and the
    // field is cleared so that no name from an earlier training read remains.
    if (cvUseMode != ZEL_USE_APPLICATION) {
        store(pcvPredictedField, readString("predicted-field", in, 1));
        statistics->addAsLast(pcvPredictedField);
    } else {
        reinit(pcvPredictedField);
    }
    // The predicted field may already be listed among the statistics fields, so duplicates are
    // removed after it has been appended.
    removeDublicateStrings(statistics);

    cvInFraction = readInteger("in-fraction", in);
    cvOutFraction = readInteger("out-fraction", in);
    cvProduceGainChart = readBoolean("produce-gain-chart", in);
    cvComputeQuantiles = readBoolean("compute-quantiles", in);
    store(pcvLowerQuantileField, readOptionalString("lower-quantile-field", in, 1));
    store(pcvUpperQuantileField, readOptionalString("upper-quantile-field", in, 1));
    store(pcvQuantileLimits, readArrayOfReals("quantiles", in));
    // Has to follow the reading of "quantiles": the option replaces the limits from the file, and
    // in the opposite order the file's list would overwrite those of the option.
    checkQuantilePowerOption(pcvOptions);
}

void ZELPredictionParameters::checkQuantilePowerOption(const char* options) {
    // The search yields the first occurrence, and numbers before it are not looked at. With "-x
    // 3;-quantiles 0.1;0.9 -y 5" the text examined starts at "-quantiles", and the limits become
    // 0.1, 0.9 and 5.
    const char* start = options != nullptr ? std::strstr(options, "-quantiles") : nullptr;
    if (start == nullptr) return;
    // A list from the file is emptied in place and a missing one is created, so from here on the
    // limits hold nothing but numbers from the option text.
    if (pcvQuantileLimits == nullptr) {
        pcvQuantileLimits = new ZELArray<double>(0.0, 2);
    } else {
        while (pcvQuantileLimits->size() > 0) pcvQuantileLimits->removeAtPosition(pcvQuantileLimits->size() - 1);
    }
    // Works on a copy, because the separators are overwritten and the option text itself must stay
    // as it was read.
    std::string rest(start);
    for (char& c : rest) {
        if (c == ';') c = ' ';
    }
    static const char* const kWhiteSpace = " \t\n\r\f\v";
    size_t at = rest.find_first_not_of(kWhiteSpace);
    // Each pass takes one word, from at up to end. When no white space follows, end is npos: the
    // word reaches to the end of the text, and at becomes npos too, which ends the loop.
    while (at != std::string::npos) {
        size_t end = rest.find_first_of(kWhiteSpace, at);
        std::string word = rest.substr(at, end == std::string::npos ? std::string::npos : end - at);
        int ok = 0;
        double value = zelStringToRealC(word.c_str(), ok);
        // Words that are not numbers are passed over without a message. This also drops the
        // "-quantiles" word itself, which is the first one examined.
        if (ok) pcvQuantileLimits->addAsLast(value);
        at = end == std::string::npos ? end : rest.find_first_not_of(kWhiteSpace, end);
    }
}

void ZELPredictionParameters::reinitStaticVars() {
    ZELClusPredParameters::reinitStaticVars();
    reinit(pcvValueField);
    reinit(pcvResultFile);
    // The atomic pointer is emptied by exchange, as in the read, so that a concurrent load sees
    // either the old pointer or null.
    delete[] pcvInputResultFile.exchange(nullptr);
    reinit(pcvPredictedField);
    reinit(pcvLowerQuantileField);
    reinit(pcvUpperQuantileField);
    reinit(pcvQuantileLimits);
    // Frees the result object, so a pointer from getResult must not be used after a reset.
    delete pcvResult;
    pcvResult = nullptr;
    cvMaxNumberOfPasses = 0;
    cvInFraction = 0;
    cvOutFraction = 0;
    cvProduceGainChart = 0;
    cvComputeQuantiles = 0;
}

std::string ZELPredictionParameters::showText() {
    // Starts with the text of the clustering-and-prediction part, so show prints the common
    // settings and the prediction settings as one diagnostic.
    std::string out = ZELClusPredParameters::showText();
    showLine(out, "Value field:      ", pcvValueField);
    showLine(out, "Maximum number of passes: ", cvMaxNumberOfPasses);
    showLine(out, "Result File:        ", pcvResultFile);
    showLine(out, "Input Result File:  ", pcvInputResultFile.load());
    showLine(out, "Predicted field:          ", pcvPredictedField);
    showLine(out, "In Fraction:              ", cvInFraction);
    showLine(out, "Out Fraction:             ", cvOutFraction);
    showLine(out, "Produce gain chart:       ", static_cast<long>(cvProduceGainChart));
    showLine(out, "ComputeQuantiles:          ", static_cast<long>(cvComputeQuantiles));
    showLine(out, "Upper quantile field:      ", pcvUpperQuantileField);
    showLine(out, "Lower quantile field:      ", pcvLowerQuantileField);
    showParam(out, "Quantiles: ", pcvQuantileLimits);
    return out;
}

void ZELPredictionParameters::show() { zelDiagnostic(showText()); }

// ---- value prediction (RBF) ------------------------------------------------------------

short ZELValuePredictionParameters::readParameterFile(long argc, char** argv, const char*) {
    // The reset passed here is this class's own, which also runs those of the bases; a failed read
    // therefore leaves no partly filled settings at any level.
    return runReader(argc, argv, readSection, reinitStaticVars);
}

short ZELValuePredictionParameters::readSection(std::istream& in) {
    // The qualified name is needed: this class declares a readParameterFile with other parameters,
    // which hides the inherited one.
    ZELPredictionParameters::readParameterFile(in, "value-prediction");
    store(pcvRegionNbField, readOptionalString("region-nb-field", in, 1));
    cvMaxNumberOfCenters = readInteger("max-number-of-centers", in);
    cvMinNumberOfPasses = readInteger("min-number-of-passes", in);
    cvMinRegionSize = readInteger("min-region-size", in);
    cvAccuracy = readReal("accuracy", in);
    store(pcvPredictedValues, readArrayOfStrings("predicted-values", in));
    return 0;
}

// Gives callers access to the private reset. It also clears the prediction part that neural
// prediction uses, but leaves the neural settings themselves unchanged.
void ZELValuePredictionParameters::reset() { reinitStaticVars(); }

void ZELValuePredictionParameters::reinitStaticVars() {
    ZELPredictionParameters::reinitStaticVars();
    reinit(pcvRegionNbField);
    cvMaxNumberOfCenters = 0;
    cvMinNumberOfPasses = 0;
    cvMinRegionSize = 0;
    cvAccuracy = 0.0;
    reinit(pcvPredictedValues);
}

std::string ZELValuePredictionParameters::showText() {
    // Unlike the prediction part's text, this one holds just the section's own lines; show prints
    // the inherited settings first as a separate diagnostic.
    std::string out;
    showLine(out, "Region number field:      ", pcvRegionNbField);
    showLine(out, "Minimum number of passes: ", cvMinNumberOfPasses);
    showLine(out, "Maximum number of centers: ", cvMaxNumberOfCenters);
    showLine(out, "Accuracy:                  ", cvAccuracy);
    showLine(out, "Minimum region size:       ", cvMinRegionSize);
    return out;
}

void ZELValuePredictionParameters::show() {
    ZELPredictionParameters::show();
    zelDiagnostic(showText());
}

// ---- neural prediction -------------------------------------------------------------------

short ZELNeuralPredictionParameters::readParameterFile(long argc, char** argv, const char*) {
    return runReader(argc, argv, readSection, reinitStaticVars);
}

short ZELNeuralPredictionParameters::readSection(std::istream& in) {
    ZELPredictionParameters::readParameterFile(in, "neural-prediction");
    // These words are not in the order of ZEL_NetworkModel: "back-propagation" stands second but
    // has the value 2, "kohonen-map" third but 1. The cast needs the enum value from
    // readNetworkModel, not a position in this list.
    static const char* const models[] = {"default-model", "back-propagation", "kohonen-map"};
    cvNetworkModel = static_cast<ZEL_NetworkModel>(readNetworkModel(in, models));
    // One keyword introduces three numbers, so the second and third are read without a keyword and
    // must directly follow: "nb-hidden-units 10 5 0" gives 10, 5 and 0.
    cvNbHiddenUnits1 = readInteger("nb-hidden-units", in);
    cvNbHiddenUnits2 = readIntegerValue(in);
    cvNbHiddenUnits3 = readIntegerValue(in);
    cvNormalizeData = readBoolean("normalize-data", in);
    cvLearnRate = readReal("learn-rate", in);
    cvMomentum = readReal("momentum", in);
    cvMaxErrorRate = readReal("max-error-rate", in);
    cvAvgErrorRate = readReal("avg-error-rate", in);
    cvWindowsSize = readInteger("windows-size", in);
    cvForecastHorizon = readInteger("forecast-horizon", in);
    cvDecayFactor = readReal("decay-factor", in);
    static const char* const feedback[] = {"no-feedback", "from-1st-hidden-layer", "from-output-layer"};
    // Runs parallel to the words above, and the count 3 passed below must match both arrays.
    // "from-output-layer" pairs with 2, which is ZEL_FEEDBACK_FROM_OUTPUT_LAYER.
    static const long feedbackValues[] = {0, 1, 2};
    cvFeedbackType = static_cast<ZEL_FeedbackType>(readEnumeration("feedback-type", in, 3, feedback, feedbackValues));
    cvOutlierTreatment = static_cast<ZEL_OutlierTreatment>(readOutlierTreatment(in));
    return 0;
}

void ZELNeuralPredictionParameters::reinitStaticVars() {
    // Resets the inherited parts first; the value-prediction settings are not touched from here.
    ZELPredictionParameters::reinitStaticVars();
    cvNetworkModel = ZEL_NETWORK_DEFAULT_MODEL;
    cvNbHiddenUnits1 = 0;
    cvNbHiddenUnits2 = 0;
    cvNbHiddenUnits3 = 0;
    cvNormalizeData = 0;
    cvLearnRate = 0.0;
    cvMomentum = 0.0;
    cvMaxErrorRate = 0.0;
    cvAvgErrorRate = 0.0;
    cvWindowsSize = 0;
    cvForecastHorizon = 0;
    cvDecayFactor = 0.0;
    cvFeedbackType = ZEL_FEEDBACK_NONE;
    cvOutlierTreatment = ZEL_OUTLIERS_AS_IS;
}

std::string ZELNeuralPredictionParameters::showText() {
    std::string out;
    showLine(out, "Network model:            ", static_cast<long>(cvNetworkModel));
    // The three counts share one line, as they do behind their keyword in the file, for example
    // "10 5 0".
    out += "Number of hidden units:   " + std::to_string(cvNbHiddenUnits1) + " " + std::to_string(cvNbHiddenUnits2) +
           " " + std::to_string(cvNbHiddenUnits3) + "\n";
    showLine(out, "Learn rate:               ", cvLearnRate);
    showLine(out, "Momentum:                 ", cvMomentum);
    showLine(out, "Maximum error rate:       ", cvMaxErrorRate);
    showLine(out, "Average error rate:       ", cvAvgErrorRate);
    showLine(out, "Windows size:              ", cvWindowsSize);
    showLine(out, "Forecast horizon:          ", cvForecastHorizon);
    showLine(out, "Decay factor:             ", cvDecayFactor);
    // Enumerations are shown by number, not by their parameter word: feedback from the first
    // hidden layer appears as 1.
    showLine(out, "Feedback type:            ", static_cast<long>(cvFeedbackType));
    showLine(out, "Normalize data:           ", static_cast<long>(cvNormalizeData));
    showLine(out, "OutlierTreatment: ", static_cast<long>(cvOutlierTreatment));
    return out;
}

void ZELNeuralPredictionParameters::show() {
    ZELPredictionParameters::show();
    zelDiagnostic(showText());
}
