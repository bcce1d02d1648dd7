/*
 * Loads the settings of a classification run from a parameter stream into static variables, and
 * can reset them or print them as text. The neural and tree entry points each hand runReader a
 * section reader and a matching reset function. Each section reader first calls the shared
 * classification reader and then reads its own keywords from the same stream, so the order of the
 * read calls is part of the file format. Because the state is static, there is one current set of
 * settings, and a new reading replaces values of the previous one.
 */
#include "kernel/params/zel_classification_parameters.h"

#include <istream>

#include "kernel/data/zel_data_source_input.h"
#include "kernel/foundation/zel_array.h"
#include "kernel/foundation/zel_diagnostics.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/params/zel_value_mapping.h"

// These start values are repeated in reinitStaticVars. Change both together, or a reset will leave
// a different state from program start.
ZEL_UseMode ZELClassificationParameters::cvUseMode = ZEL_USE_TRAINING;
ZELArray<char*>* ZELClassificationParameters::pcvInputFields = nullptr;
char* ZELClassificationParameters::pcvClassField = nullptr;
ZELArray<char*>* ZELClassificationParameters::pcvOutputFields = nullptr;
char* ZELClassificationParameters::pcvClassOutputField = nullptr;
char* ZELClassificationParameters::pcvClassStrengthField = nullptr;
// Owns its string like the plain pointers around it, but is atomic, so it is replaced through
// exchange and read through load.
std::atomic<char*> ZELClassificationParameters::pcvInputResultFile{nullptr};
char* ZELClassificationParameters::pcvResultFile = nullptr;
// Borrowed from the ZELDValueMapping registry, so no code here deletes it.
ZELDValueMapping* ZELClassificationParameters::pcvErrorWeightVmp = nullptr;

ZEL_NetworkModel ZELNeuralClassifParameters::cvNetworkModel = ZEL_NETWORK_BACK_PROPAGATION;
double ZELNeuralClassifParameters::cvAverageClassifError = 0.0;
double ZELNeuralClassifParameters::cvWorstCaseClassifError = 0.0;
int ZELNeuralClassifParameters::cvComputeSensitivity = 0;
int ZELNeuralClassifParameters::cvNormalizeData = 0;
long ZELNeuralClassifParameters::cvInFraction = 0;
long ZELNeuralClassifParameters::cvOutFraction = 0;
long ZELNeuralClassifParameters::cvMaxNbOfPasses = 0;
long ZELNeuralClassifParameters::cvNbHiddenUnits1 = 0;
long ZELNeuralClassifParameters::cvNbHiddenUnits2 = 0;
long ZELNeuralClassifParameters::cvNbHiddenUnits3 = 0;
double ZELNeuralClassifParameters::cvLearnRate = 0.0;
double ZELNeuralClassifParameters::cvMomentum = 0.0;
ZEL_OutlierTreatment ZELNeuralClassifParameters::cvOutlierTreatment = ZEL_OUTLIERS_AS_IS;

ZEL_TreeType ZELTreeClassifParameters::cvTreeType = ZEL_PRUNED_TREE;
// Both produce flags start at 1, unlike the zero defaults of the numeric limits below.
int ZELTreeClassifParameters::cvProdDistributions = 1;
int ZELTreeClassifParameters::cvProdUnprunedTree = 1;
long ZELTreeClassifParameters::cvMaxTreeDepth = 0;
double ZELTreeClassifParameters::cvPurity = 0.0;
long ZELTreeClassifParameters::cvMinNbRecordsPerNode = 0;
ZELArray<double>* ZELTreeClassifParameters::cvAttributeWeights = nullptr;

// ---- classification part -------------------------------------------------------

void ZELClassificationParameters::readParameterFile(std::istream& in, const char* algorithm) {
    // A negative result from the base reader becomes a ParamError, so none of the classification
    // keywords are read after it.
    if (ZELMiningParameters::readParameterFile(in, algorithm, 0) < 0) throw ParamError();
    // The pointer is loaded once into a local, so the null test and the call are sure to use the
    // same object.
    if (ZELDataSourceInput* input = pcvDataSourceInput.load()) input->allValuesAreValid(0);

    // The mode has to be known before the class field is reached, since it decides whether that
    // keyword is read at all.
    cvUseMode = static_cast<ZEL_UseMode>(readUseMode(in));
    // Kept in a local until the statistics list has been dropped. If this read throws, the earlier
    // input list and statistics list are both still in place.
    ZELArray<char*>* inputFields = readArrayOfStrings("input-fields", in);
    setStatisticsFields(nullptr);   // holds strings of the lists replaced here
    store(pcvInputFields, inputFields);
    if (cvUseMode != ZEL_USE_APPLICATION) {
        store(pcvClassField, readString("class-field", in, 1));
    } else {
        // In application mode no class field is read, and one left from an earlier reading is
        // cleared. This also keeps it out of the statistics list below.
        reinit(pcvClassField);
    }

    // Room for all input fields plus one class field: three inputs give a capacity of 4. The list
    // shares the string pointers with pcvInputFields and pcvClassField and makes no copies, so it
    // must not outlive them.
    auto* statistics = new ZELArray<char*>(nullptr, pcvInputFields->size() + 1);
    for (long i = 0; i < pcvInputFields->size(); ++i) statistics->addAsLast(pcvInputFields->get(i));
    if (pcvClassField != nullptr) statistics->addAsLast(pcvClassField);
    // The class field may also be listed as an input. Inputs a and b with class field b give a, b,
    // b before this call.
    removeDublicateStrings(statistics);
    setStatisticsFields(statistics);

    store(pcvOutputFields, readArrayOfStrings("output-fields", in));
    completeOutputFields(pcvOutputFields);

    store(pcvClassOutputField, readOptionalString("class-output-field", in, 1));
    store(pcvClassStrengthField, readOptionalString("class-strength-field", in, 1));
    // The new string is read first, then swapped in, and the old one that exchange returns is
    // freed. An absent keyword gives null, and delete[] on a null pointer does nothing.
    delete[] pcvInputResultFile.exchange(readOptionalString("input-result-file", in, 1));
    ZELMiningParameters__distributeInput(nullptr);
    store(pcvResultFile, readString("result-file", in, 1));

    char* vmpName = readErrorWeightVmpName(in);
    // Both a missing keyword and an empty name mean that no mapping is looked up.
    if (vmpName != nullptr && *vmpName != '\0') {
        ZELDValueMapping* mapping = ZELDValueMapping::get(vmpName);
        if (mapping == nullptr) {
            // The message uses vmpName, so it has to be issued before the string is freed.
            ZELMsg::getInstance().iexception(-2, ZEL_DATA_ACCESS_API, 2016, vmpName);
            delete[] vmpName;
            throw ParamError();
        }
        pcvErrorWeightVmp = mapping;
    }
    // The name is needed only for the lookup. This frees it on the normal path, as the error
    // branch does before throwing.
    delete[] vmpName;
}

// The name after "error-weight-vmp": the rest of the keyword's line, or when
// that is empty the next line, which may be empty (no mapping). Null when the
// keyword is absent; ParamError when the input ends first.
char* ZELClassificationParameters::readErrorWeightVmpName(std::istream& in) {
    char* name = readOptionalString("error-weight-vmp", in, 0);
    // Null and a non-empty name both go straight back. The caller owns the result and must release
    // it with delete[].
    if (name == nullptr || *name != '\0') return name;
    delete[] name;
    return readListLine(in, 1);
}

void ZELClassificationParameters::reinitStaticVars() {
    ZELMiningParameters::reinitStaticVars();
    cvUseMode = ZEL_USE_TRAINING;
    reinit(pcvInputFields);
    reinit(pcvClassField);
    reinit(pcvOutputFields);
    reinit(pcvClassOutputField);
    reinit(pcvClassStrengthField);
    // The pointer is null before the old string is freed, so a second reset deletes only null.
    delete[] pcvInputResultFile.exchange(nullptr);
    reinit(pcvResultFile);
    pcvErrorWeightVmp = nullptr;   // belongs to its registry
}

// This text includes the base class's text, while the neural and tree versions return their own
// section alone and rely on show() to print the shared part first.
std::string ZELClassificationParameters::showText() {
    std::string out = ZELMiningParameters::showText();
    out += "Classification parameters:\n";
    showParam(out, "input fields: ", pcvInputFields);
    showLine(out, "class field:              ", pcvClassField);
    showParam(out, "output fields: ", pcvOutputFields);
    showLine(out, "class output field:       ", pcvClassOutputField);
    showLine(out, "class strength field:     ", pcvClassStrengthField);
    showLine(out, "Input Result File:        ", pcvInputResultFile.load());
    showLine(out, "Use mode:           ", static_cast<long>(cvUseMode));
    showLine(out, "Result File:        ", pcvResultFile);
    // Only the presence of a mapping is shown, not its name.
    showLine(out, "Error Weights Value Map: ", pcvErrorWeightVmp != nullptr ? "yes" : "no");
    return out;
}

void ZELClassificationParameters::show() { zelDiagnostic(showText()); }

// ---- neural classification -------------------------------------------------------

short ZELNeuralClassifParameters::readParameterFile(long argc, char** argv, const char*) {
    // The hooks are this class's own versions, which call the shared ones themselves. The unnamed
    // third parameter is ignored.
    return runReader(argc, argv, readSection, reinitStaticVars);
}

short ZELNeuralClassifParameters::readSection(std::istream& in) {
    // A ParamError thrown here passes through, leaving the neural settings below untouched.
    ZELClassificationParameters::readParameterFile(in, "neural-classification");
    static const char* const models[] = {"default-model", "back-propagation", "kohonen-map"};
    cvNetworkModel = static_cast<ZEL_NetworkModel>(readNetworkModel(in, models));
    cvAverageClassifError = readReal("classif-errors", in);
    // Has no keyword of its own: it takes the number that follows the average. With 0.1 and then
    // 0.3 after classif-errors, the average is 0.1 and the worst case 0.3.
    cvWorstCaseClassifError = readRealValue(in);
    cvComputeSensitivity = readBoolean("compute-sensitivity", in);
    cvNormalizeData = readBoolean("normalize-data", in);
    cvInFraction = readInteger("in-fraction", in);
    cvOutFraction = readInteger("out-fraction", in);
    cvMaxNbOfPasses = readInteger("max-number-of-passes", in);
    cvNbHiddenUnits1 = readInteger("nb-hidden-units", in);
    // The second and third layer sizes also follow the first without a keyword, so these three
    // reads must stay together. The numbers 10, 5, 0 fill units 1, 2 and 3 in that order.
    cvNbHiddenUnits2 = readIntegerValue(in);
    cvNbHiddenUnits3 = readIntegerValue(in);
    cvLearnRate = readReal("learn-rate", in);
    cvMomentum = readReal("momentum", in);
    cvOutlierTreatment = static_cast<ZEL_OutlierTreatment>(readOutlierTreatment(in));
    return 0;
}

void ZELNeuralClassifParameters::reinitStaticVars() {
    ZELClassificationParameters::reinitStaticVars();
    cvNetworkModel = ZEL_NETWORK_BACK_PROPAGATION;
    cvAverageClassifError = 0.0;
    cvWorstCaseClassifError = 0.0;
    cvComputeSensitivity = 0;
    cvNormalizeData = 0;
    cvInFraction = 0;
    cvOutFraction = 0;
    cvMaxNbOfPasses = 0;
    cvNbHiddenUnits1 = 0;
    cvNbHiddenUnits2 = 0;
    cvNbHiddenUnits3 = 0;
    cvLearnRate = 0.0;
    cvMomentum = 0.0;
    cvOutlierTreatment = ZEL_OUTLIERS_AS_IS;
}

std::string ZELNeuralClassifParameters::showText() {
    std::string out;
    showLine(out, "Network model:      ", static_cast<long>(cvNetworkModel));
    showLine(out, "Average classification error:    ", cvAverageClassifError);
    showLine(out, "Worst case classification error: ", cvWorstCaseClassifError);
    showLine(out, "Compute Sensitivity: ", getComputeSensitivity());
    showLine(out, "NormalizeData: ", getNormalizeData());
    showLine(out, "In Fraction: ", cvInFraction);
    showLine(out, "Out Fraction: ", cvOutFraction);
    showLine(out, "Maximum number of passes:     ", cvMaxNbOfPasses);
    // The three sizes share one line in reading order, for example "Number of hidden units: 10 5
    // 0".
    out += "Number of hidden units: " + std::to_string(cvNbHiddenUnits1) + " " + std::to_string(cvNbHiddenUnits2) +
           " " + std::to_string(cvNbHiddenUnits3) + "\n";
    showLine(out, "Learn rate: ", cvLearnRate);
    showLine(out, "Momentum: ", cvMomentum);
    showLine(out, "OutlierTreatment: ", static_cast<long>(cvOutlierTreatment));
    return out;
}

void ZELNeuralClassifParameters::show() {
    // Printed as a separate diagnostic ahead of the neural one.
    ZELClassificationParameters::show();
    zelDiagnostic(showText());
}

// ---- tree classification -----------------------------------------------------------

short ZELTreeClassifParameters::readParameterFile(long argc, char** argv, const char*) {
    return runReader(argc, argv, readSection, reinitStaticVars);
}

short ZELTreeClassifParameters::readSection(std::istream& in) {
    ZELClassificationParameters::readParameterFile(in, "tree-classification");
    static const char* const words[] = {"pruned-tree", "unpruned-tree"};
    // Runs parallel to words: "unpruned-tree" at index 1 yields 1. A new tree type needs an entry
    // in both arrays, a larger count in the call below, and a value that matches ZEL_TreeType.
    static const long values[] = {0, 1};
    cvTreeType = static_cast<ZEL_TreeType>(readEnumeration("treetype", in, 2, words, values));
    cvProdDistributions = readBoolean("produce-distribution", in);
    cvProdUnprunedTree = readBoolean("produce-unpruned-tree", in);
    cvMaxTreeDepth = readInteger("max-tree-depths", in);
    cvPurity = readReal("purity", in);
    cvMinNbRecordsPerNode = readInteger("min-nb-records-per-node", in);
    // The weights are the one tree setting held through a pointer, so they go through store here
    // and reinit on reset instead of plain assignment.
    store(cvAttributeWeights, readArrayOfReals("attribute-weights", in));
    return 0;
}

void ZELTreeClassifParameters::reinitStaticVars() {
    ZELClassificationParameters::reinitStaticVars();
    cvTreeType = ZEL_PRUNED_TREE;
    // Both flags go back to 1, so a reset turns these outputs on, not off.
    cvProdDistributions = 1;
    cvProdUnprunedTree = 1;
    cvMaxTreeDepth = 0;
    cvPurity = 0.0;
    cvMinNbRecordsPerNode = 0;
    reinit(cvAttributeWeights);
}

std::string ZELTreeClassifParameters::showText() {
    std::string out;
    showLine(out, "Tree Type:               ", static_cast<long>(cvTreeType));
    showLine(out, "Produce Distributions:   ", static_cast<long>(cvProdDistributions));
    showLine(out, "Produce Unpruned Tree:   ", static_cast<long>(cvProdUnprunedTree));
    showLine(out, "Maximum Tree Depth:      ", cvMaxTreeDepth);
    showLine(out, "Purity:                  ", cvPurity);
    showLine(out, "Min Nb Records Per Node: ", cvMinNbRecordsPerNode);
    showParam(out, "Attribute Weights:     ", cvAttributeWeights);
    return out;
}

void ZELTreeClassifParameters::show() {
    ZELClassificationParameters::show();
    zelDiagnostic(showText());
}
