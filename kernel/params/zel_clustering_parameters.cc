/*
 * Reads the settings of two clustering algorithms from a section file into static members, prints
 * them as text and puts them back to start values. A read enters through the public
 * readParameterFile of an algorithm, which passes its section reader and its reset to runReader.
 * The section reader first runs the readers of its bases, common part first, and then takes its
 * own keywords, so the call order is the order of the file. Trouble along the way travels up as
 * ParamError. Both algorithms share the statics of their common bases, so reading one replaces the
 * base settings left by the other.
 */
#include "kernel/params/zel_clustering_parameters.h"

#include <istream>

#include "kernel/data/zel_data_source_input.h"
#include "kernel/foundation/zel_array.h"
#include "kernel/foundation/zel_buffer.h"
#include "kernel/foundation/zel_diagnostics.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/params/zel_value_mapping.h"

// These start values equal what the reset below restores, so a holder that was never read looks
// like one whose read failed.
ZEL_UseMode ZELClusPredParameters::cvUseMode = ZEL_USE_TRAINING;
ZELArray<char*>* ZELClusPredParameters::pcvActiveFields = nullptr;
ZELArray<char*>* ZELClusPredParameters::pcvSupplementaryFields = nullptr;
ZELArray<char*>* ZELClusPredParameters::pcvOutputFields = nullptr;

char* ZELClusteringParameters::pcvClusterOutputField = nullptr;
char* ZELClusteringParameters::pcvScoreField = nullptr;
char* ZELClusteringParameters::pcvConfidenceField = nullptr;
char* ZELClusteringParameters::pcvSecondClusterField = nullptr;
char* ZELClusteringParameters::pcvSecondScoreField = nullptr;
ZELArray<double>* ZELClusteringParameters::pcvFieldWeights = nullptr;
long ZELClusteringParameters::cvMaxNumberOfClusters = 0;
long ZELClusteringParameters::cvMaxNumberOfPasses = 0;
ZEL_OutlierTreatment ZELClusteringParameters::cvOutlierTreatment = ZEL_OUTLIERS_AS_IS;
char* ZELClusteringParameters::pcvResultFile = nullptr;
ZELDClusteringResult* ZELClusteringParameters::pcvResult = nullptr;
std::atomic<char*> ZELClusteringParameters::pcvInputResultFile{nullptr};

double ZELDemoClusteringParameters::cvAccuracy = 0.0;
double ZELDemoClusteringParameters::cvSimilarityThreshold = 0.0;
ZELArray<long>* ZELDemoClusteringParameters::pcvWeightingFlags = nullptr;
ZELArray<double>* ZELDemoClusteringParameters::pcvDistanceUnits = nullptr;
ZELArray<long>* ZELDemoClusteringParameters::pcvWidthUnits = nullptr;
ZELArray<ZELDValueMapping*>* ZELDemoClusteringParameters::pcvSimMatrixVmps = nullptr;
ZELArray<char*>* ZELDemoClusteringParameters::pcvSimilarityFunctions = nullptr;
long ZELDemoClusteringParameters::cvNPara = 0;
long ZELDemoClusteringParameters::cvNStripe = 0;
long ZELDemoClusteringParameters::cvNSpan = 0;

int ZELNeuralClusteringParameters::cvNormalizeData = 0;
ZEL_NetworkModel ZELNeuralClusteringParameters::cvNetworkModel = ZEL_NETWORK_BACK_PROPAGATION;
long ZELNeuralClusteringParameters::cvNbOfNetworkRows = 0;
long ZELNeuralClusteringParameters::cvNbOfNetworkColumns = 0;

// ---- clustering and prediction part ------------------------------------------

void ZELClusPredParameters::readParameterFile(std::istream& in, const char* algorithm) {
    // The common reader reports failure by a negative status. Turning it into ParamError here lets
    // the derived readers call this one without checking a result.
    if (ZELMiningParameters::readParameterFile(in, algorithm, 0) < 0) throw ParamError();
    if (ZELDataSourceInput* input = pcvDataSourceInput.load()) input->allValuesAreValid(0);

    cvUseMode = static_cast<ZEL_UseMode>(readUseMode(in));
    // The new list is read before anything is released, so a ParamError from this call leaves the
    // old lists and the statistics fields that borrow from them intact.
    ZELArray<char*>* active = readArrayOfStrings("active-fields", in);
    setStatisticsFields(nullptr);   // holds strings of the lists replaced here
    store(pcvActiveFields, active);
    store(pcvSupplementaryFields, readArrayOfStrings("supplementary-fields", in));

    // The statistics list copies only pointers; the strings stay owned by the two field lists.
    // With active age, income and supplementary income, city it ends up as age, income, city.
    auto* statistics = new ZELArray<char*>(nullptr, pcvActiveFields->size() + pcvSupplementaryFields->size());
    for (long i = 0; i < pcvActiveFields->size(); ++i) statistics->addAsLast(pcvActiveFields->get(i));
    for (long i = 0; i < pcvSupplementaryFields->size(); ++i) statistics->addAsLast(pcvSupplementaryFields->get(i));
    removeDublicateStrings(statistics);
    setStatisticsFields(statistics);

    store(pcvOutputFields, readArrayOfStrings("output-fields", in));
    // This works on the list already held by the static, so if it fails the reset can still find
    // and free the list.
    completeOutputFields(pcvOutputFields);
}

// The common part is reset first, while the strings that the statistics fields borrow still exist;
// the lists owning those strings go afterwards.
void ZELClusPredParameters::reinitStaticVars() {
    ZELMiningParameters::reinitStaticVars();
    cvUseMode = ZEL_USE_TRAINING;
    reinit(pcvActiveFields);
    reinit(pcvSupplementaryFields);
    reinit(pcvOutputFields);
}

// Builds on the text of the common part, so one call gives the whole chain down to this class.
std::string ZELClusPredParameters::showText() {
    std::string out = ZELMiningParameters::showText();
    out += "Clustering/prediction parameters:\n";
    showLine(out, "Use mode:           ", static_cast<long>(cvUseMode));
    showParam(out, "active fields: ", pcvActiveFields);
    showParam(out, "supplementary fields: ", pcvSupplementaryFields);
    showParam(out, "output fields: ", pcvOutputFields);
    return out;
}

void ZELClusPredParameters::show() { zelDiagnostic(showText()); }

// ---- clustering part -------------------------------------------------------------

void ZELClusteringParameters::readParameterFile(std::istream& in, const char* algorithm) {
    // The calls below follow the keyword order of the stream, which is read forwards; moving one
    // of them changes the file layout that is accepted.
    ZELClusPredParameters::readParameterFile(in, algorithm);
    store(pcvClusterOutputField, readOptionalString("cluster-output-field", in, 1));
    store(pcvScoreField, readOptionalString("score-output-field", in, 1));
    store(pcvConfidenceField, readOptionalString("confidence-field", in, 1));
    store(pcvSecondClusterField, readOptionalString("second-cluster-field", in, 1));
    store(pcvSecondScoreField, readOptionalString("second-score-field", in, 1));
    store(pcvFieldWeights, readOptionalArrayOfReals("field-weights", in));
    cvMaxNumberOfClusters = readInteger("max-number-of-clusters", in);
    cvMaxNumberOfPasses = readInteger("max-number-of-passes", in);
    cvOutlierTreatment = static_cast<ZEL_OutlierTreatment>(readOutlierTreatment(in));
    store(pcvResultFile, readString("result-file", in, 1));

    // The result is built only now because its constructor needs the result file name read just
    // above. A result from an earlier read is dropped first.
    delete pcvResult;
    short status = 0;
    pcvResult = new ZELDClusteringResult(status, pcvSettingsName, pcvResultFile);
    pcvResult->resultType = cvResultType;
    // The status is tested after the object is in pcvResult, so a result that failed to build is
    // still owned by the static and is deleted by the reset.
    if (status < 0) throw ParamError();

    // The entry is read before the exchange, so a ParamError keeps the old text in place. The
    // exchange installs the new pointer and hands back the old one, which is freed once the static
    // no longer holds it.
    delete[] pcvInputResultFile.exchange(readOptionalString("input-result-file", in, 1));
    // This comes last, when the field names, limits and both file names are stored.
    ZELMiningParameters__distributeInput(nullptr);
}

// Also the middle step of the resets of both algorithms, which call it before clearing their own
// members.
void ZELClusteringParameters::reinitStaticVars() {
    ZELClusPredParameters::reinitStaticVars();
    reinit(pcvClusterOutputField);
    reinit(pcvScoreField);
    reinit(pcvConfidenceField);
    reinit(pcvSecondClusterField);
    reinit(pcvSecondScoreField);
    reinit(pcvFieldWeights);
    reinit(pcvResultFile);
    delete[] pcvInputResultFile.exchange(nullptr);
    // A plain delete leaves the pointer unchanged, so it is set to null by hand; a second reset
    // then deletes null, which does nothing.
    delete pcvResult;
    pcvResult = nullptr;
    cvMaxNumberOfClusters = 0;
    cvMaxNumberOfPasses = 0;
    cvOutlierTreatment = ZEL_OUTLIERS_AS_IS;
}

// Contains the text of all the bases. The result object is not printed, only the names of the
// result files.
std::string ZELClusteringParameters::showText() {
    std::string out = ZELClusPredParameters::showText();
    out += "Clustering parameters:\n";
    showLine(out, "Cluster output field:            ", pcvClusterOutputField);
    showLine(out, "Score field:                     ", pcvScoreField);
    showLine(out, "Confidence field:                ", pcvConfidenceField);
    showLine(out, "Second cluster field:            ", pcvSecondClusterField);
    showLine(out, "Second score field:              ", pcvSecondScoreField);
    showLine(out, "Outlier treatment:    ", static_cast<long>(cvOutlierTreatment));
    showParam(out, "Field weights: ", pcvFieldWeights);
    showLine(out, "Maximum number of clusters:      ", cvMaxNumberOfClusters);
    showLine(out, "Maximum number of passes   : ", cvMaxNumberOfPasses);
    showLine(out, "Result File:        ", pcvResultFile);
    showLine(out, "Input Result File:  ", pcvInputResultFile.load());
    return out;
}

void ZELClusteringParameters::show() { zelDiagnostic(showText()); }

// ---- demographic clustering --------------------------------------------------------

short ZELDemoClusteringParameters::readParameterFile(long argc, char** argv, const char*) {
    // Static methods are bound at compile time, so the reset named here is the one of this class;
    // it works down through the bases and clears everything a partial read may have stored.
    return runReader(argc, argv, readSection, reinitStaticVars);
}

// Returns 0 whenever it returns at all; failures leave as ParamError from one of the readers.
short ZELDemoClusteringParameters::readSection(std::istream& in) {
    ZELClusteringParameters::readParameterFile(in, "demo-clustering");
    cvAccuracy = readReal("accuracy", in);
    cvSimilarityThreshold = readReal("similarity-threshold", in);
    store(pcvWeightingFlags, readArrayOfIntegers("weighting-flags", in));
    store(pcvDistanceUnits, readArrayOfReals("distance-units", in));
    store(pcvWidthUnits, readArrayOfIntegers("width-units", in));
    // The new array is complete before the old one is deleted, so a failure in the reader leaves
    // pcvSimMatrixVmps pointing to a live array that the reset can free.
    ZELArray<ZELDValueMapping*>* vmps = readSimMatrixVmps(in);
    delete pcvSimMatrixVmps;   // the mappings stay in their registry
    pcvSimMatrixVmps = vmps;
    store(pcvSimilarityFunctions, readArrayOfStrings("similarity-functions", in));
    cvNPara = readOptionalInteger("npara", in, 0);
    cvNStripe = readOptionalInteger("nstripe", in, 0);
    cvNSpan = readOptionalInteger("nspan", in, 0);
    return 0;
}

// A count, the line end, then one line per slot: an empty line leaves its
// slot null, another names a registered value mapping (2016 when none).
ZELArray<ZELDValueMapping*>* ZELDemoClusteringParameters::readSimMatrixVmps(std::istream& in) {
    // The keyword and the count are checked before the array is allocated, so a failure up to here
    // has nothing to clean up.
    if (!ZELBuffer::checkToken(in, "similarity-matrix-vmps", -2)) throw ParamError();
    long n = readCount(in);
    auto* slots = new ZELArray<ZELDValueMapping*>(nullptr, 2);
    for (long i = 0; i < n; ++i) {
        char* name = nullptr;
        // The array is still a local raw pointer that no reset knows about, so it must be freed
        // here before the error travels on.
        try {
            name = readListLine(in, 1);
        } catch (const ParamError&) {
            delete slots;
            throw;
        }
        // A mapping is placed by line number and not appended, which keeps slots in step with
        // lines. For a count of 3 and the lines m1, empty, m2, slot 0 holds m1, slot 1 stays null
        // and slot 2 holds m2.
        if (*name != '\0') {
            ZELDValueMapping* mapping = ZELDValueMapping::get(name);
            if (mapping == nullptr) {
                // The message uses the name, so it is issued before the name is freed. The array
                // goes too, since the caller never receives it.
                ZELMsg::getInstance().iexception(-2, ZEL_DATA_ACCESS_API, 2016, name);
                delete[] name;
                delete slots;
                throw ParamError();
            }
            slots->replaceAtPosition(i, mapping);
        }
        // Reached for empty lines as well, because the reader returns an allocated text even then.
        delete[] name;
    }
    return slots;
}

void ZELDemoClusteringParameters::reinitStaticVars() {
    ZELClusteringParameters::reinitStaticVars();
    cvAccuracy = 0.0;
    cvSimilarityThreshold = 0.0;
    cvNPara = 0;
    cvNStripe = 0;
    cvNSpan = 0;
    reinit(pcvWeightingFlags);
    reinit(pcvDistanceUnits);
    reinit(pcvWidthUnits);
    // Only the array is deleted, because its mappings are borrowed from the registry.
    delete pcvSimMatrixVmps;
    pcvSimMatrixVmps = nullptr;
    reinit(pcvSimilarityFunctions);
}

// Unlike the texts of the bases, this one leaves out the inherited part; show prints that
// separately.
std::string ZELDemoClusteringParameters::showText() {
    std::string out;
    showLine(out, "Accuracy:             ", cvAccuracy);
    showLine(out, "Similiarity threhold: ", cvSimilarityThreshold);
    showParam(out, "Distance Units:       ", pcvDistanceUnits);
    showParam(out, "Weighting flags:      ", pcvWeightingFlags);
    showParam(out, "Width units:          ", pcvWidthUnits);
    out += "Similararity matrix vmp exists:";
    // Prints one flag for every slot, so a named, an empty and a named line give 1 0 1. A null
    // array, as after a reset, gives no flags.
    for (long i = 0; pcvSimMatrixVmps != nullptr && i < pcvSimMatrixVmps->size(); ++i) {
        out += pcvSimMatrixVmps->get(i) != nullptr ? " 1" : " 0";
    }
    out += '\n';
    showParam(out, "Similarity functions: ", pcvSimilarityFunctions);
    showLine(out, "NPara:                ", cvNPara);
    showLine(out, "NStripe:              ", cvNStripe);
    showLine(out, "NSpan:                ", cvNSpan);
    out += '\n';
    return out;
}

void ZELDemoClusteringParameters::show() {
    // Issues two diagnostics, the base settings first and then those of this class.
    ZELClusteringParameters::show();
    zelDiagnostic(showText());
}

// ---- neural clustering -------------------------------------------------------------

short ZELNeuralClusteringParameters::readParameterFile(long argc, char** argv, const char*) {
    // Pairs the section reader with the reset of this class, so a failed read clears the network
    // settings together with the inherited ones.
    return runReader(argc, argv, readSection, reinitStaticVars);
}

short ZELNeuralClusteringParameters::readSection(std::istream& in) {
    ZELClusteringParameters::readParameterFile(in, "neural-clustering");
    cvNormalizeData = readBoolean("normalize-data", in);
    // The position of a word matters, since the number returned is cast straight to
    // ZEL_NetworkModel. The last word has index 2, the value of ZEL_NETWORK_BACK_PROPAGATION, so
    // reordering this table could select another model.
    static const char* const models[] = {"default-model", "kohonen-map", "back-propagation"};
    cvNetworkModel = static_cast<ZEL_NetworkModel>(readNetworkModel(in, models));
    cvNbOfNetworkRows = readInteger("nb-network-rows", in);
    cvNbOfNetworkColumns = readInteger("nb-network-columns", in);
    return 0;
}

void ZELNeuralClusteringParameters::reinitStaticVars() {
    // The bases are cleared first, then the four network settings.
    ZELClusteringParameters::reinitStaticVars();
    cvNetworkModel = ZEL_NETWORK_BACK_PROPAGATION;
    cvNormalizeData = 1;
    cvNbOfNetworkRows = 0;
    cvNbOfNetworkColumns = 0;
}

// Holds just the network settings; as in demographic clustering, the inherited part comes from the
// base show.
std::string ZELNeuralClusteringParameters::showText() {
    std::string out;
    showLine(out, "Normalize data:            ", static_cast<long>(cvNormalizeData));
    showLine(out, "Network model:             ", static_cast<long>(cvNetworkModel));
    showLine(out, "Number of network rows:    ", cvNbOfNetworkRows);
    showLine(out, "Number of network columns: ", cvNbOfNetworkColumns);
    return out;
}

void ZELNeuralClusteringParameters::show() {
    ZELClusteringParameters::show();
    zelDiagnostic(showText());
}
