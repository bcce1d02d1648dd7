// kernel/params/zel_prediction_parameters.h
// Settings of the value-prediction algorithms, filled by the parameter
// reader (grammar in kernel/params/zel_mining_parameters.h):
//   ZELPredictionParameters        value and predicted fields, passes,
//                                  fractions, gain chart, quantiles, result
//                                  files; creates the prediction result
//   ZELValuePredictionParameters   section "value-prediction" (RBF)
//   ZELNeuralPredictionParameters  section "neural-prediction"
// The prediction part follows the clustering-and-prediction part
// (ZELClusPredParameters). A "-quantiles" option in the common option text
// replaces the quantile limits read from the file. A failed read resets the
// holder, its bases and the common part, and returns -2.
//
// Threads: parameter reads, resets and show are single-threaded by contract.
// Ownership: lists, texts and the result object belong to the holder until
// the next reset.
#ifndef ZEL_PREDICTION_PARAMETERS_H
#define ZEL_PREDICTION_PARAMETERS_H

#include <atomic>
#include <iosfwd>
#include <string>

#include "kernel/foundation/zel_export.h"
#include "kernel/params/zel_clustering_parameters.h"
#include "kernel/params/zel_parameter_types.h"
#include "kernel/results/zel_prediction_result.h"

class ZEL_EXPORT ZELPredictionParameters : public ZELClusPredParameters {
public:
    static void show();

    static const char* getValueField() { return pcvValueField; }
    static const char* getPredictedField() { return pcvPredictedField; }
    static long getMaxNumberOfPasses() { return cvMaxNumberOfPasses; }
    static long getInFraction() { return cvInFraction; }
    static long getOutFraction() { return cvOutFraction; }
    static int getProduceGainChart() { return cvProduceGainChart; }
    static int getComputeQuantiles() { return cvComputeQuantiles; }
    static const char* getLowerQuantileField() { return pcvLowerQuantileField; }
    static const char* getUpperQuantileField() { return pcvUpperQuantileField; }
    static const char* getResultFile() { return pcvResultFile; }
    static const char* getInputResultFile() { return pcvInputResultFile.load(); }
    static ZELDPredictionResult* getResult() { return pcvResult; }
    static const ZELArray<double>* getQuantileLimits() { return pcvQuantileLimits; }

    static char* pcvValueField;
    static long cvMaxNumberOfPasses;
    static char* pcvResultFile;
    // Named by the settings name, use mode training, stamped with the
    // common result type.
    static ZELDPredictionResult* pcvResult;
    // Atomic because scoring threads read it (the neural engine names it in
    // its restore failures).
    static std::atomic<char*> pcvInputResultFile;
    // Also in the statistics fields (not read in application mode).
    static char* pcvPredictedField;
    static long cvInFraction;
    static long cvOutFraction;
    static int cvProduceGainChart;
    static int cvComputeQuantiles;
    static char* pcvLowerQuantileField;
    static char* pcvUpperQuantileField;
    static ZELArray<double>* pcvQuantileLimits;

protected:
    static void readParameterFile(std::istream& in, const char* algorithm);
    // With "-quantiles" in options: the limits become every word from the
    // first "-quantiles" on that is a number (';' separates like a blank),
    // later options' numbers included; none leaves them empty. Without the
    // option nothing changes.
    static void checkQuantilePowerOption(const char* options);
    static void reinitStaticVars();
    static std::string showText();
};

class ZEL_EXPORT ZELValuePredictionParameters : public ZELPredictionParameters {
public:
    // Reads a "value-prediction" file (argv[1]); 0 or -2. The text is not
    // used.
    static short readParameterFile(long argc, char** argv, const char* text);
    static void show();
    // Puts this holder, its bases and the common part back to their state
    // at load (what a failed read does): the end of a run that read them.
    static void reset();

    static long getMaxNumberOfCenters() { return cvMaxNumberOfCenters; }
    static const char* getRegionNbField() { return pcvRegionNbField; }
    static long getMinNumberOfPasses() { return cvMinNumberOfPasses; }
    static double getAccuracy() { return cvAccuracy; }
    static long getMinRegionSize() { return cvMinRegionSize; }
    static const ZELArray<char*>* getPredictedValues() { return pcvPredictedValues; }

    static char* pcvRegionNbField;
    static long cvMaxNumberOfCenters;
    static long cvMinNumberOfPasses;
    static long cvMinRegionSize;
    static double cvAccuracy;
    static ZELArray<char*>* pcvPredictedValues;   // owned with strings

protected:
    static std::string showText();

private:
    static void reinitStaticVars();
    static short readSection(std::istream& in);
};

class ZEL_EXPORT ZELNeuralPredictionParameters : public ZELPredictionParameters {
public:
    // Reads a "neural-prediction" file (argv[1]); 0 or -2. The text is not
    // used.
    static short readParameterFile(long argc, char** argv, const char* text);
    static void show();

    static ZEL_NetworkModel getNetworkModel() { return cvNetworkModel; }
    static long getNbHiddenUnits1() { return cvNbHiddenUnits1; }
    static long getNbHiddenUnits2() { return cvNbHiddenUnits2; }
    static long getNbHiddenUnits3() { return cvNbHiddenUnits3; }
    static double getLearnRate() { return cvLearnRate; }
    static double getMomentum() { return cvMomentum; }
    static double getMaxErrorRate() { return cvMaxErrorRate; }
    static double getAvgErrorRate() { return cvAvgErrorRate; }
    static long getWindowsSize() { return cvWindowsSize; }
    static long getForecastHorizon() { return cvForecastHorizon; }
    static double getDecayFactor() { return cvDecayFactor; }
    static ZEL_FeedbackType getFeedbackType() { return cvFeedbackType; }
    static int getNormalizeData() { return cvNormalizeData; }
    static ZEL_OutlierTreatment getOutlierTreatment() { return cvOutlierTreatment; }

    // All 0 at load and after a reset (the network model too).
    static ZEL_NetworkModel cvNetworkModel;
    static long cvNbHiddenUnits1;
    static long cvNbHiddenUnits2;
    static long cvNbHiddenUnits3;
    static int cvNormalizeData;
    static double cvLearnRate;
    static double cvMomentum;
    static double cvMaxErrorRate;
    static double cvAvgErrorRate;
    static long cvWindowsSize;
    static long cvForecastHorizon;
    static double cvDecayFactor;
    static ZEL_FeedbackType cvFeedbackType;
    static ZEL_OutlierTreatment cvOutlierTreatment;

protected:
    static std::string showText();

private:
    static void reinitStaticVars();
    static short readSection(std::istream& in);
};

#endif
