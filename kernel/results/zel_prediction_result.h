// kernel/results/zel_prediction_result.h
// ZELDPredictionResult: the kernel's value-prediction model of the radial-
// basis-function kind (result types 16 to 19). It holds the descriptive
// statistics of the model's fields and one ZELDRegion per region (the
// partitions of the base), the predicted field, the model's error measures,
// its quantiles, the mean predicted value and, for a categorical predicted
// field, the predicted values. Regions form a tree through their names and
// their parents' names; region "1" is the root.
//
// Old prediction result file ("ZEL-PREDICTION-RESULTS", zel_prediction_text.cc),
// versions 1.0 (no common header; an embedded short clustering form), 2.0 and
// 6.1 (any other version token reads as 6.1). Lines end with CR LF; LF and
// CR LF are read alike. Numbers go through kernel/results/zel_result_text.h.
// A read that fails (a damaged or cut file, a count the rest of the input
// cannot hold) reports 2038 once and answers -2; regions read before stay.
//
// PMML RBFModel (zel_prediction_pmml.cc): saveResultsXMLFile writes the
// document, loadResultXML reads one and turns the usage indicators of the
// active fields into the input positions of the RBF engine: continuous fields
// first, one position each, then the discrete fields, a categorical or binary
// field taking one position per value of its dictionary.
//
// Ownership: the result owns its arrays, the predicted field name, the
// categorical predicted values with their strings, and (through the
// partition list) its regions. A region owns its parent name and arrays.
// Threads: a result is used by one thread at a time, also for reading: the
// region getters that create an empty array on first use write the region.
// Results on different threads are independent.
#ifndef ZEL_PREDICTION_RESULT_H
#define ZEL_PREDICTION_RESULT_H

#include <cstdint>
#include <fstream>
#include <istream>
#include <ostream>
#include <string>

#include "kernel/foundation/zel_array.h"
#include "kernel/foundation/zel_dom_document.h"
#include "kernel/foundation/zel_export.h"
#include "kernel/results/zel_basic_descr_stats_result.h"
#include "kernel/results/zel_basic_partition.h"

class ZELDPredictionResult;

// 0 training, 1 test, 2 application.
enum ZEL_UseMode : int32_t {
    ZEL_USE_TRAINING = 0,
    ZEL_USE_TEST = 1,
    ZEL_USE_APPLICATION = 2,
};

// 0 and 1 branch (readers give 1), 2 constant, 3 leaf, 4 quantile region.
enum ZEL_RegionType : int32_t {
    ZEL_REGION_BRANCH0 = 0,
    ZEL_REGION_BRANCH = 1,
    ZEL_REGION_CONSTANT = 2,
    ZEL_REGION_LEAF = 3,
    ZEL_REGION_QUANTILE = 4,
};

class ZEL_EXPORT ZELDRegion : public ZELDBasicPartition {
public:
    // Attached to no result; every member zero or null.
    ZELDRegion();
    // A partition with empty statistics shaped like the result's fields;
    // weight 1.0, errors and region value 0.0, empty parent name, no arrays.
    ZELDRegion(short& status, const char* name, ZELDPredictionResult* result, ZEL_RegionType type);
    // A partition with copies of the given statistics; copies of the non-null
    // arrays (an empty one too), else none; the parent name copied (null
    // gives an empty name); errors and region value 0.0.
    ZELDRegion(short& status, const char* name, ZELDPredictionResult* result,
               const ZELArray<ZELContinuousStatistics*>* contStats,
               const ZELArray<ZELDiscreteStatistics*>* discrStats, const ZELArray<double>* centers,
               const ZELArray<double>* coVariances, const ZELArray<double>* variances,
               const char* parentName, double weight, ZEL_RegionType type);
    ~ZELDRegion() override;

    // The array; a region without one first gets an empty one (count 0,
    // default 0.0), so these write the region.
    const ZELArray<double>* getCenterCoordinates() const;
    const ZELArray<double>* getVariances() const;
    const ZELArray<double>* getCoVariances() const;

    double regionValue;   // old result files only
    double weight;
    double rootMeanSquaredError;
    double averageError;
    double maxError;
    double normalizedError;
    char* parentName;     // owned; empty for the root
    ZEL_RegionType regionType;
    mutable ZELArray<double>* centerCoordinates;   // owned, or null
    mutable ZELArray<double>* coVariances;         // owned, or null
    mutable ZELArray<double>* variances;           // owned, or null

private:
    void initRegionMembers();
};

class ZEL_EXPORT ZELDPredictionResult : public ZELDBasicDescrStatsResult {
public:
    // Empty; format version 0.0.
    ZELDPredictionResult();
    // Empty, with a name, a result file name (2024 without one) and a use mode.
    ZELDPredictionResult(short& status, const char* name, const char* resultFile, ZEL_UseMode useMode);
    // Read an old prediction result file: from the named file, then its rest
    // text and embedded data samples; from the stream that the base opens on
    // the file; from the caller's stream (the engines' form).
    ZELDPredictionResult(short& status, const char* resultFile);
    ZELDPredictionResult(short& status, const char* resultFile, std::ifstream& in);
    ZELDPredictionResult(short& status, std::istream& in, const char* resultFile);
    ~ZELDPredictionResult() override;

    // ---- old result files (zel_prediction_text.cc)
    // Writes the version 6.1 form with 16 significant digits. Everything is
    // checked first: -2 with 2213 for a predicted field name or parent name
    // holding a line break, or the statistics sections' refusals; nothing is
    // written then. -2 with 2023 (the result file) when the stream fails.
    short saveResultsV6(std::ostream& out) const;
    // The version 6.1 form, the rest text and the embedded data samples into
    // the result file, replaced whole: 2024 without a file name, 2023 when
    // the file cannot be written (the old file stays), or saveResultsV6's
    // refusals.
    short save() const;

    // ---- PMML (zel_prediction_pmml.cc)
    // The RBFModel document into path with 16 significant digits, replaced
    // whole (the old file stays on failure); the writer's status, -2 when
    // the file cannot be written.
    short saveResultsXMLFile(const char* path) const;
    short writePMMLFooterExtensions(ZELUXMLostream& out) const override;   // 0, nothing written
    // Parses the document (no validation) and reads the RBF model: 0 or the
    // status of the region reading; -2 for a parse error, a text without a
    // lossless form in the context's code page (2517), no RBFModel (2516),
    // no Region ("No Region tag" on the diagnostics), a damaged region
    // (2521 name, parentName, type or weight missing, 2522 unknown type,
    // 2524 Centers, Variances, CoVariances or Partition missing or
    // unreadable; regions read before stay), or an active categorical or
    // binary field without values (2523; no dictionary or an empty one). Afterwards: result type 16, format version 6.1, use mode 2,
    // error measures -1.0, no quantiles, active fields' indicators replaced
    // by their input positions.
    short loadResultXML(ZELDMemData data, const ZELLangContext* context);
    short readRegionsXML(ZELDOMDocument doc);
    // Quantile labels, values and QuantileRegion elements; 0 without
    // QuantileLabels. Called by nothing on the scoring road.
    short readQuantilesXML(ZELDOMDocument doc);

    // ---- other operations
    // A copy of the name (null leaves none); a name also becomes the
    // indicator -2 of that field.
    void setPredictedFieldName(const char* name);
    // The stored name, else the name of the field with indicator -2, else null.
    const char* getPredictedFieldName() const;
    // Each stores a copy of a non-null array, also an empty one; null leaves none.
    void setQuantileLabels(const ZELArray<double>* values);
    void setQuantiles(const ZELArray<double>* values);
    void setOriginalQuantiles(const ZELArray<double>* values);
    // The regions of type 4 in partition order in a new array (the caller
    // deletes the array, not the regions); null without a partition list.
    ZELArray<ZELDRegion*>* getQuantileRegions() const;

    // ---- members, read by the engines
    double statisticsValue;         // the old statistics sections' real; 0.0 after PMML
    char* predictedFieldName;       // owned, or null
    ZEL_UseMode useMode;
    double rootMeanSquaredError;    // -1.0 after a PMML read
    double averageError;
    double maxError;
    double normalizedError;
    int32_t nbCategoricalPredictedValues;   // 1 after construction
    int32_t nbOfPasses;
    ZELArray<double>* quantileLabels;       // owned, or null
    ZELArray<double>* quantiles;            // owned, or null: the quantile limits
    ZELArray<double>* originalQuantiles;    // owned, or null
    // Values of old result files, kept and written back unchanged.
    int32_t furtherCount1;
    int32_t furtherCount2;
    ZELArray<long>* furtherIntArray1;       // owned, or null
    ZELArray<long>* furtherIntArray2;       // owned, or null
    ZELArray<double>* furtherRealArray;     // owned, or null
    double meanPredictedValue;
    ZELArray<char*>* categoricalPredictedValues;   // owned with its strings, or null

protected:
    short loadResults(std::istream& in);
    short loadResultsV2up(std::istream& in, const std::string& version);
    short loadResultsV1(std::istream& in);

    short saveResultsXML(ZELUXMLostream& out) const;
    short saveRegionsXML(ZELUXMLostream& out) const;
    short saveQuantilesXML(ZELUXMLostream& out) const;

private:
    void initPredictionMembers();
    void releasePredictionMembers();
    // Step 10 of the reader: the input positions. -2 with 2523 for an active
    // categorical or binary field without values.
    short assignInputPositions();
    const char* fileText() const { return resultFileName != nullptr ? resultFileName : ""; }
};

// The position attribute of a region: 0 for the name "1", else 2 when the
// name's leading decimal digits are odd, 1 when even or absent.
ZEL_EXPORT long zelRegionPosition(const char* name);

#endif
