// kernel/params/zel_clustering_parameters.h
// Settings of the clustering algorithms and the part that clustering shares
// with value prediction, filled by the parameter reader (grammar in
// kernel/params/zel_mining_parameters.h):
//   ZELClusPredParameters          use-mode, active-fields,
//                                  supplementary-fields, output-fields
//   ZELClusteringParameters        output field names, field weights,
//                                  limits, outlier treatment, result files;
//                                  creates the clustering result
//   ZELDemoClusteringParameters    section "demo-clustering"
//   ZELNeuralClusteringParameters  section "neural-clustering"
// A failed read resets the holder, its bases and the common part, and
// returns -2.
//
// Threads: parameter reads, resets and show are single-threaded by contract.
// ZELClusteringParameters::pcvInputResultFile is atomic because scoring
// threads read it (a restore failure names it); the other statics are plain.
// Ownership: lists, texts and the result object belong to the holder until
// the next reset; the similarity-matrix mappings belong to their registry.
#ifndef ZEL_CLUSTERING_PARAMETERS_H
#define ZEL_CLUSTERING_PARAMETERS_H

#include <atomic>
#include <iosfwd>
#include <string>

#include "kernel/foundation/zel_export.h"
#include "kernel/params/zel_mining_parameters.h"
#include "kernel/params/zel_parameter_types.h"
#include "kernel/results/zel_clustering_result.h"

class ZELDValueMapping;

class ZEL_EXPORT ZELClusPredParameters : public ZELMiningParameters {
public:
    static void show();

    static ZEL_UseMode getUseMode() { return cvUseMode; }
    static const ZELArray<char*>* getActiveFields() { return pcvActiveFields; }
    static const ZELArray<char*>* getSupplementaryFields() { return pcvSupplementaryFields; }
    static const ZELArray<char*>* getOutputFields() { return pcvOutputFields; }

    static ZEL_UseMode cvUseMode;
    static ZELArray<char*>* pcvActiveFields;          // owned with strings
    static ZELArray<char*>* pcvSupplementaryFields;   // owned with strings
    static ZELArray<char*>* pcvOutputFields;          // owned with strings

protected:
    // The common part under algorithm, then the lists; the statistics fields
    // become the active then the supplementary names, each once. ParamError
    // on any failure.
    static void readParameterFile(std::istream& in, const char* algorithm);
    static void reinitStaticVars();
    static std::string showText();
};

class ZEL_EXPORT ZELClusteringParameters : public ZELClusPredParameters {
public:
    static void show();

    static const char* getSegmentOutputField() { return pcvClusterOutputField; }
    static const char* getScoreField() { return pcvScoreField; }
    static const char* getConfidenceField() { return pcvConfidenceField; }
    static const char* getSecondClusterField() { return pcvSecondClusterField; }
    static const char* getSecondScoreField() { return pcvSecondScoreField; }
    static ZEL_OutlierTreatment getOutlierTreatment() { return cvOutlierTreatment; }
    static const ZELArray<double>* getFieldWeights() { return pcvFieldWeights; }
    static long getMaxNumberOfSegments() { return cvMaxNumberOfClusters; }
    static long getMaxNumberOfPasses() { return cvMaxNumberOfPasses; }
    static const char* getResultFile() { return pcvResultFile; }
    static ZELDClusteringResult* getResult() { return pcvResult; }
    static const char* getInputResultFile() { return pcvInputResultFile.load(); }

    static char* pcvClusterOutputField;
    static char* pcvScoreField;
    static char* pcvConfidenceField;
    static char* pcvSecondClusterField;
    static char* pcvSecondScoreField;
    static ZELArray<double>* pcvFieldWeights;
    static long cvMaxNumberOfClusters;
    static long cvMaxNumberOfPasses;
    static ZEL_OutlierTreatment cvOutlierTreatment;
    static char* pcvResultFile;
    // Named by the settings name, stamped with the common result type.
    static ZELDClusteringResult* pcvResult;
    static std::atomic<char*> pcvInputResultFile;

protected:
    static void readParameterFile(std::istream& in, const char* algorithm);
    static void reinitStaticVars();
    static std::string showText();
};

class ZEL_EXPORT ZELDemoClusteringParameters : public ZELClusteringParameters {
public:
    // Reads a "demo-clustering" file (argv[1]); 0 or -2. The text is not used.
    static short readParameterFile(long argc, char** argv, const char* text);
    static void show();
    // 1 when flag equals type, else 0.
    static int weightingType(ZEL_WeightingType type, long flag) { return flag == static_cast<long>(type) ? 1 : 0; }

    static double getAccuracy() { return cvAccuracy; }
    static double getSimilarityThreshold() { return cvSimilarityThreshold; }
    static const ZELArray<long>* getWeightingFlags() { return pcvWeightingFlags; }
    static const ZELArray<double>* getDistanceUnits() { return pcvDistanceUnits; }
    static const ZELArray<long>* getWidthUnits() { return pcvWidthUnits; }
    static ZELArray<ZELDValueMapping*>* getSimMatrixVmps() { return pcvSimMatrixVmps; }
    static ZELArray<char*>* getSimilarityFunctions() { return pcvSimilarityFunctions; }
    static long getNPara() { return cvNPara; }
    static long getNStripe() { return cvNStripe; }
    static long getNSpan() { return cvNSpan; }

    static double cvAccuracy;
    static double cvSimilarityThreshold;
    static ZELArray<long>* pcvWeightingFlags;
    static ZELArray<double>* pcvDistanceUnits;
    static ZELArray<long>* pcvWidthUnits;
    // One slot per line of "similarity-matrix-vmps"; null for an empty line.
    // The array is owned, the mappings belong to their registry.
    static ZELArray<ZELDValueMapping*>* pcvSimMatrixVmps;
    static ZELArray<char*>* pcvSimilarityFunctions;
    static long cvNPara;
    static long cvNStripe;
    static long cvNSpan;

protected:
    static void reinitStaticVars();
    static std::string showText();

private:
    static short readSection(std::istream& in);
    static ZELArray<ZELDValueMapping*>* readSimMatrixVmps(std::istream& in);
};

class ZEL_EXPORT ZELNeuralClusteringParameters : public ZELClusteringParameters {
public:
    // Reads a "neural-clustering" file (argv[1]); 0 or -2. The text is not
    // used.
    static short readParameterFile(long argc, char** argv, const char* text);
    static void show();

    static ZEL_NetworkModel getNetworkModel() { return cvNetworkModel; }
    static int normalizeData() { return cvNormalizeData; }
    static long getNbOfNetworkRows() { return cvNbOfNetworkRows; }
    static long getNbOfNetworkColumns() { return cvNbOfNetworkColumns; }

    static int cvNormalizeData;              // 0 at load, 1 after a reset
    static ZEL_NetworkModel cvNetworkModel;  // 2 at load and after a reset
    static long cvNbOfNetworkRows;
    static long cvNbOfNetworkColumns;

protected:
    static void reinitStaticVars();
    static std::string showText();

private:
    static short readSection(std::istream& in);
};

#endif
