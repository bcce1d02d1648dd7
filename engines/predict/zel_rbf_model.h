// engines/predict/zel_rbf_model.h
// ZELRBFModel: the RBF value-prediction model, as far as scoring and the
// network build use it, with every member of the training set-up set to its
// starting value by the constructor.
//
// Scoring road: initialise, loadPMML (or adoptResult for a result read from
// an old result file), countDimensions; then per record markMissingFields,
// which reads the active fields once and keeps their values for the
// network's split tests and distances (splitSide and squaredDistance read
// only these kept values).
//
// Dimensions: one per continuous field, one per discrete numeric field, then
// one per category of each categorical field (categoryCounts,
// categoryOffsets). missingFields has one flag per active field in the same
// order (one per categorical field).
//
// Ownership: the model owns its loaded result (and through it the active
// fields), the "<Error>" field, the integer lists and the three field lists;
// texts and name lists of the parameter holders are not owned. Without a
// loaded result (training) it owns the run's fields of its six lists and the
// target field. One thread at a time.
#ifndef ZEL_RBF_MODEL_H
#define ZEL_RBF_MODEL_H

#include <cmath>
#include <vector>

#include "kernel/data/zel_field.h"
#include "kernel/data/zel_numeric_field.h"
#include "kernel/foundation/zel_array.h"
#include "kernel/foundation/zel_dom_document.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/foundation/zel_string.h"
#include "kernel/results/zel_prediction_result.h"

class ZELDataInput;
class ZELOutSortFilter;

// Rewinds input; a failure reports 3212 with the status. The status.
short zelRBFRewind(ZELDataInput* input);

// exp(-(x / n)), 0.0 when the exponent is below -307.
inline double zelRBFBasis(double x, int n) {
    const double e = -(x / n);
    return e < -307 ? 0.0 : std::exp(e);
}

// Writes trace message number (trace level 0, six texts) when currentLevel is
// at least minLevel; returns minLevel.
int zelRBFTrace(int minLevel, ZEL_Component component, long number, int currentLevel,
                const char* arg1 = nullptr, const char* arg2 = nullptr, const char* arg3 = nullptr,
                const char* arg4 = nullptr, const char* arg5 = nullptr, const char* arg6 = nullptr);

class ZELRBFModel {
public:
    ZELRBFModel();
    ~ZELRBFModel();
    ZELRBFModel(const ZELRBFModel&) = delete;
    ZELRBFModel& operator=(const ZELRBFModel&) = delete;

    // Application settings and the "<Error>" field; trace 3251. Returns 0.
    [[nodiscard]] short initialise();
    // Reads the PMML RBFModel (status phase 3288) and takes over its result
    // (adoptResult). -2 after 3226 when the text is no readable RBF model;
    // else 0 or 1.
    [[nodiscard]] short loadPMML(const ZELDMemData& block, const ZELLangContext* context);
    // Takes over a loaded result (owned from now on): the active fields by
    // kind, the offset, the predicted values and the outlier treatment.
    void adoptResult(ZELDPredictionResult* result);
    void countDimensions();

    // ---- training, test and application set-up (zel_rbf_setup.cc)
    // Single-threaded by contract: a run reads and keeps pointers into the
    // static parameter holders, which no other thread may change meanwhile;
    // scoring on other threads uses models of its own and is not disturbed.
    //
    // Copies the run's parameters, parses the option text (NORMALIZED_ERROR=,
    // -outliers ... MissingValues, -quantiles ), removes repeated and
    // conflicting field names (3205 to 3207) and builds the input chain:
    // training  input filter [> lookaside buffer] > sample filter > statistics;
    // test      input filter > statistics (target only);
    // application input filter.
    // -2 after 3279 (application without output fields) or 3299 (training or
    // test with a predicted field the input lacks); else the worst status.
    [[nodiscard]] short setUp();
    // Opens the current input; in training rescales the sample fractions to
    // the input's size (3217; an unknown size counts as 12, 3277). -2 after
    // 3270 for an empty input.
    [[nodiscard]] short openInput();
    // The six field lists (active and supplementary, by kind) from the
    // current input.
    void getFieldLists();
    // The lookaside buffer's fields: active, supplementary, target and the
    // output fields of the input, each once, by kind.
    [[nodiscard]] short setLookasideFields();

    // ---- after the statistics pass (zel_rbf_defaults.cc)
    // Removes inputs that cannot serve (3249: constant or one value; 3238: a
    // categorical field with more values than a third of the sample) and
    // tests the target: -2 after 3271 (no value) or 3272 (one value, a real
    // with 3 decimals in the thread's locale); else 0 or 1.
    [[nodiscard]] short screenFields();
    // Minimum region size, numbers of passes and centres from the data size
    // (the input's, or the records counted when it cannot tell). -2 after
    // 3220 for fewer than two training records; warnings 3208, 3209, 3211,
    // 3220, information 3210.
    [[nodiscard]] short deriveTrainingDefaults();

    // ---- statistics pass (zel_rbf_statistics_pass.cc)
    // Reads every record once (phase 3281; first the outlier limits when
    // the treatment is 2), then screens the fields, closes the discrete
    // value ranges, derives the limits, counts the dimensions and lays out
    // the error field (20 buckets over the target's range around 0; the
    // target's mean becomes the offset). 2 for an input in error; -2 after
    // 3270 (no record), 3212 (rewind) or a screening error.
    [[nodiscard]] short statisticsPass();
    // Preliminary pass over a sample filter of its own: the numeric fields'
    // statistics find their limits, then forget their counts. 0, 2, or -2.
    [[nodiscard]] short outlierLimitsPass();
    // ---- test and application set-up (zel_rbf_result_load.cc)
    // Reads the old result file inputResultFile (phase 3288) and ties the
    // current input's active fields to it: they take the result's value
    // ranges and statistics and become the model's field lists by kind
    // (their dimensions counted), the supplementary fields take the
    // result's statistics. In test the target is checked against the
    // result's predicted field and takes its statistics; a numeric target
    // without a range from the set-up takes the range of those statistics;
    // the error field is laid out. A categorical target counts the
    // predicted values of the result (version 6.1 or later) or the old
    // statistics value (older files). The offset and the outlier treatment
    // come from the result, the treatment unless "-outliers" gave it in a
    // run that is no application. On success loaded is the result, the
    // caller's to build the network from and to delete; on failure null.
    // -2 after 3226 (the file) for a file that cannot be read; the result's
    // refusals of the fields (2117, 2120, 2125, ...).
    [[nodiscard]] short loadResultFile(ZELDPredictionResult*& loaded);
    // The error field's layout from the target (asTheyStand: a continuous
    // target's limits are used as they are, not made absolute first).
    [[nodiscard]] short setErrorLimits(int asTheyStand);
    // A phase without known size starts (loading, building): iteration 1,
    // progress 0, total -1; the status is written.
    void beginStatus(long phase);
    // Progress of the current pass as a status update every 1 percent.
    void updateProgress();
    // State of the input (the current one for null): 0 open, 1 at its end,
    // 2 in error (3203) or closed (3204).
    int checkInputState(ZELDataInput* input);

    // Reads the record's values of the active fields: sets dimensionsWithValue
    // and missingFields and keeps the values for the network.
    void markMissingFields();
    // The field's value after the outlier treatment of a continuous field; 0
    // when the field has none (or the treatment makes it missing), else 1.
    int getNumericValue(const ZELNumericField* field, double& value) const;

    // The values markMissingFields kept: numeric field i (continuous, then
    // discrete numeric) and the category of categorical field k (-1 none).
    bool numericValued(long i) const { return recordValued[static_cast<size_t>(i)] != 0; }
    double numericValue(long i) const { return recordValues[static_cast<size_t>(i)]; }
    long categoryOf(long k) const { return recordCategories[static_cast<size_t>(k)]; }
    // The numeric dimensions with a value, in order.
    const std::vector<long>& valuedNumeric() const { return recordValuedNumeric; }
    const double* numericValues() const { return recordValues.data(); }

    // ---- scoring members (see the top)
    ZELArray<ZELNumericField*>* continuousFields;
    ZELArray<ZELNumericField*>* discreteNumericFields;
    ZELArray<ZELField*>* categoricalFields;
    ZELDPredictionResult* predictionResult;        // owned
    const ZELArray<char*>* predictedValues;         // the result's, not owned
    int numberOfPredictedValues;
    double targetOffset;
    int outlierTreatment;                           // 2 as missing, 3 as extreme, else none
    int numberOfContinuous;
    int numberOfDiscreteNumeric;
    int numberOfCategorical;
    int numberOfDimensions;
    ZELArray<int>* categoryCounts;                  // owned; -1 for a field without categories
    ZELArray<int>* categoryOffsets;                 // owned
    ZELArray<int>* missingFields;                   // owned
    int dimensionsWithValue;
    const ZELArray<double>* defaultDistanceUnits;   // the root region's, not owned
    ZELNumericField* errorField;                    // owned
    int traceLevel;
    int useMode;                                    // 0 training, 1 test, 2 application
    const ZELArray<char*>* activeFieldNames;        // not owned
    long statusPhase;
    long statusIteration;
    long statusQualityId;
    long statusInfo;
    int progressCount;
    int progressTotal;
    double progress;
    double qualityValue;

    // ---- training and settings members (set by a training set-up)
    ZELArray<ZELNumericField*>* suppContinuousFields;
    ZELArray<ZELNumericField*>* suppDiscreteNumericFields;
    ZELArray<ZELField*>* suppCategoricalFields;
    ZELArray<ZELNumericField*>* outlierCheckFields;
    ZELField* predictedField;
    ZELNumericField* predictedNumericField;
    ZELField* predictedCategoricalField;
    const char* predictedFieldName;
    const char* valueFieldName;
    const char* regionNbFieldName;
    const char* resultFile;
    const char* inputResultFile;
    const char* lowerQuantileFieldName;
    const char* upperQuantileFieldName;
    const char* workingDirectory;
    ZELString quantileLimitsText;
    const char* settingsName;
    const ZELArray<char*>* suppFieldNames;
    const ZELArray<char*>* outputFieldNames;
    int produceGainChart;
    int computeQuantiles;
    ZELDPredictionResult* parameterResult;          // not owned
    int passCount;
    int maxPasses;
    int minPasses;
    int maxNumberOfCentres;
    int minRegionSize;
    int inFraction;
    int outFraction;
    ZELDataInput* currentInput;                     // not owned
    ZELDataInput* sourceInput;                      // not owned
    ZELDataInput* rbfFilter;                        // owned
    ZELDataInput* statisticsFilter;                 // owned
    ZELDataInput* lookasideBuffer;                  // owned
    ZELDataInput* sampleFilter;                     // owned
    ZELOutSortFilter* sortFilter;                   // owned
    double targetMinimum;
    double targetMaximum;
    double accuracy;
    ZELNumericField* quantileField;                 // owned
    int outliersOptionGiven;
    const ZELArray<double>* quantileLimits;         // the parameter holder's
    // 1: the destructor deletes the fields of the six lists and the target
    // (fields made for the model); 0 after setUp, whose fields belong to the
    // data source of the parameter holders.
    int ownsRunFields;
    // The run's copies of the name lists (owned arrays, names not owned):
    // setUp removes repeated and conflicting names from these, never from
    // the parameter holders' lists.
    ZELArray<char*>* ownActiveNames;
    ZELArray<char*>* ownSuppNames;

private:
    // Frees the six field lists (not their fields) and clears them.
    void deleteFieldLists();
    // Replaces the three active field lists (not their fields) by empty ones.
    void renewActiveFieldLists();
    // Sizes the kept record values to the field lists.
    void sizeRecord();

    std::vector<double> recordValues;
    std::vector<char> recordValued;
    std::vector<long> recordCategories;
    std::vector<long> recordValuedNumeric;
};

#endif
