// kernel/params/zel_classification_parameters.h
// Settings of the classification algorithms, filled by the parameter reader
// (see kernel/params/zel_mining_parameters.h for the file grammar):
//   ZELClassificationParameters  use mode, input, class and output fields,
//                                result files, error-weight value mapping
//   ZELNeuralClassifParameters   section "neural-classification"
//   ZELTreeClassifParameters     section "tree-classification"
// A section file holds the common part, the classification part
//   use-mode <word>  input-fields <strings>  [class-field <line>, not in
//   application mode]  output-fields <strings>  [class-output-field]
//   [class-strength-field] [input-result-file]  result-file <line>
//   [error-weight-vmp <name>]
// The error-weight name is the rest of its keyword's line or, when that is
// empty, the next line; an empty name keeps the mapping of an earlier read.
// and then the algorithm's own keywords. A failed read resets the holder,
// the classification part and the common part, and returns -2.
//
// Threads: parameter reads, resets and show are single-threaded by contract.
// pcvInputResultFile is atomic because scoring threads read it; the other
// statics are plain.
// Ownership: lists and texts belong to the holder until the next reset; the
// error-weight mapping belongs to the value-mapping registry.
#ifndef ZEL_CLASSIFICATION_PARAMETERS_H
#define ZEL_CLASSIFICATION_PARAMETERS_H

#include <atomic>
#include <iosfwd>
#include <string>

#include "kernel/foundation/zel_export.h"
#include "kernel/params/zel_mining_parameters.h"
#include "kernel/params/zel_parameter_types.h"

class ZELDValueMapping;

class ZEL_EXPORT ZELClassificationParameters : public ZELMiningParameters {
public:
    // Common lines, then the classification lines.
    static void show();

    static ZEL_UseMode getUseMode() { return cvUseMode; }
    static const ZELArray<char*>* getInputFields() { return pcvInputFields; }
    static const ZELArray<char*>* getOutputFields() { return pcvOutputFields; }
    static const char* getClassOutputField() { return pcvClassOutputField; }
    static const char* getClassField() { return pcvClassField; }
    static const char* getResultFile() { return pcvResultFile; }
    static const char* getInputResultFile() { return pcvInputResultFile.load(); }
    static const char* getClassStrengthField() { return pcvClassStrengthField; }
    static ZELDValueMapping* getErrorWeightVmp() { return pcvErrorWeightVmp; }

    // ---- statics (0 or null at load and after a reset) ---------------------
    static ZEL_UseMode cvUseMode;
    static ZELArray<char*>* pcvInputFields;
    static char* pcvClassField;
    static ZELArray<char*>* pcvOutputFields;
    static char* pcvClassOutputField;
    static char* pcvClassStrengthField;
    // The "input-result-file" entry, owned by the holder. The neural
    // classification agent names it when a network stream cannot be restored.
    static std::atomic<char*> pcvInputResultFile;
    static char* pcvResultFile;
    // Kept from an earlier read when "error-weight-vmp" is absent or empty.
    static ZELDValueMapping* pcvErrorWeightVmp;

protected:
    // The common part under algorithm, then the classification part;
    // ParamError on any failure (the caller resets).
    static void readParameterFile(std::istream& in, const char* algorithm);
    static void reinitStaticVars();
    static std::string showText();

private:
    static char* readErrorWeightVmpName(std::istream& in);
};

class ZEL_EXPORT ZELNeuralClassifParameters : public ZELClassificationParameters {
public:
    // Reads a "neural-classification" file (argv[1]); 0 or -2. The text is
    // not used.
    static short readParameterFile(long argc, char** argv, const char* text);
    static void show();

    static ZEL_NetworkModel getNetworkModel() { return cvNetworkModel; }
    static double getAverageClassifError() { return cvAverageClassifError; }
    static double getWorstCaseClassifError() { return cvWorstCaseClassifError; }
    static double getComputeSensitivity() { return cvComputeSensitivity; }
    static double getNormalizeData() { return cvNormalizeData; }
    static long getInFraction() { return cvInFraction; }
    static long getOutFraction() { return cvOutFraction; }
    static long getMaxNbOfPasses() { return cvMaxNbOfPasses; }
    static long getNbHiddenUnits1() { return cvNbHiddenUnits1; }
    static long getNbHiddenUnits2() { return cvNbHiddenUnits2; }
    static long getNbHiddenUnits3() { return cvNbHiddenUnits3; }
    static double getLearnRate() { return cvLearnRate; }
    static double getMomentum() { return cvMomentum; }
    static ZEL_OutlierTreatment getOutlierTreatment() { return cvOutlierTreatment; }

    // ---- statics (load and reset: network model 2, all else 0) -----------
    static ZEL_NetworkModel cvNetworkModel;
    static double cvAverageClassifError;
    static double cvWorstCaseClassifError;
    static int cvComputeSensitivity;
    static int cvNormalizeData;
    static long cvInFraction;
    static long cvOutFraction;
    static long cvMaxNbOfPasses;
    static long cvNbHiddenUnits1;
    static long cvNbHiddenUnits2;
    static long cvNbHiddenUnits3;
    static double cvLearnRate;
    static double cvMomentum;
    static ZEL_OutlierTreatment cvOutlierTreatment;

protected:
    static void reinitStaticVars();
    static std::string showText();

private:
    static short readSection(std::istream& in);
};

class ZEL_EXPORT ZELTreeClassifParameters : public ZELClassificationParameters {
public:
    // Reads a "tree-classification" file (argv[1]); 0 or -2. The text is not
    // used.
    static short readParameterFile(long argc, char** argv, const char* text);
    static void show();

    static ZEL_TreeType getTreeType() { return cvTreeType; }
    static int getProdUnprunedTree() { return cvProdUnprunedTree; }
    static int getProdDistributions() { return cvProdDistributions; }
    static long getMaxTreeDepth() { return cvMaxTreeDepth; }
    static double getPurity() { return cvPurity; }
    static long getMinNbRecordsPerNode() { return cvMinNbRecordsPerNode; }
    static const ZELArray<double>* getAttributeWeights() { return cvAttributeWeights; }

    // ---- statics (load and reset: both produce flags 1, all else 0/null) --
    static ZEL_TreeType cvTreeType;
    static int cvProdDistributions;
    static int cvProdUnprunedTree;
    static long cvMaxTreeDepth;
    static double cvPurity;
    static long cvMinNbRecordsPerNode;
    static ZELArray<double>* cvAttributeWeights;   // owned

protected:
    static std::string showText();

private:
    static void reinitStaticVars();
    static short readSection(std::istream& in);
};

#endif
