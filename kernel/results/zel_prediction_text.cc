// kernel/results/zel_prediction_text.cc
// The old prediction result file ("ZEL-PREDICTION-RESULTS") of
// ZELDPredictionResult: versions 1.0 (an embedded short clustering form),
// 2.0 and 6.1. Numbers go through the result-file number helpers (C
// convention whatever the locale); nothing switches a locale. Lines end with
// CR LF; LF and CR LF are read alike, trailing blanks are ignored.
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "kernel/foundation/zel_msg.h"
#include "kernel/foundation/zel_string.h"
#include "kernel/foundation/zel_text_lines.h"
#include "kernel/results/zel_prediction_result.h"
#include "kernel/results/zel_result_text.h"

namespace {

// A version 1.0 file starts with this word, while later versions have the common header in front
// of it. loadResults tells the two forms apart by that.
constexpr const char* kKeyword = "ZEL-PREDICTION-RESULTS";
constexpr const char* kClusteringKeyword = "ZEL-CLUSTERING-RESULTS";

// The format steps, named in the 2038 report of a read that fails there.
constexpr long kStepVersion = 2;
constexpr long kStepErrors = 4;
constexpr long kStepCounts = 6;
constexpr long kStepArrays = 7;
constexpr long kStepQuantiles = 8;
constexpr long kStepRegions = 9;

// The next whole line, after the line end of the token read before (when the
// stream stands right after one); blanks at both ends removed.
bool readLine(std::istream& in, std::string& line) {
    // Token reads stop before the line end. Without this step the line read next would be the
    // empty remainder of the token's own line.
    zelSkipResultLineEnd(in);
    return zelReadResultLine(in, line, true);
}

// Reads the reals in order from words; false when one is missing or damaged.
bool readNumbers(std::istream& words, std::initializer_list<double*> reals) {
    // Values read before a damaged one are already stored when this returns false, so the targets
    // may be partly overwritten.
    for (double* value : reals) {
        if (!zelReadResultReal(words, *value)) return false;
    }
    return true;
}

bool readInteger(std::istream& words, int32_t& value) {
    long read = 0;
    // The range is checked before the cast. Where long has 64 bits, 3000000000 is refused instead
    // of being cut to a wrong 32-bit value; on failure the target keeps its old value.
    if (!zelReadResultInteger(words, read) || read < INT32_MIN || read > INT32_MAX) return false;
    value = static_cast<int32_t>(read);
    return true;
}

// True when only blanks are left in words.
bool atEnd(std::istream& words) {
    words >> std::ws;
    // A stream that has already failed also answers end-of-file here, so callers must test their
    // reads first and ask for the end afterwards.
    return words.peek() == std::char_traits<char>::eof();
}

// What is left of a line after the tokens read from words, blanks trimmed.
std::string restOf(std::istringstream& words) {
    std::string rest;
    // When the last read ran up to the end of the line, the stream is no longer good and there is
    // nothing left to return.
    if (words.good()) {
        std::streampos at = words.tellg();
        // The read position cuts off the tokens already consumed. After the two counts of "0 0 Net
        // Sales " the remainder is " Net Sales ", which is trimmed to "Net Sales"; blanks inside a
        // name survive.
        if (at >= 0) rest = words.str().substr(static_cast<size_t>(at));
    }
    size_t first = rest.find_first_not_of(" \t");
    if (first == std::string::npos) return std::string();
    size_t last = rest.find_last_not_of(" \t");
    return rest.substr(first, last - first + 1);
}

// A real array of version 1.0: default, count, elements.
bool readArrayV1(std::istream& in, ZELArray<double>*& array) {
    // Whatever the pointer held is forgotten, not freed, so it must not own an array on entry.
    array = nullptr;
    double defaultValue = 0.0;
    long count = 0;
    if (!zelReadResultReal(in, defaultValue) || !zelReadResultInteger(in, count)) return false;
    // The count is checked against the remaining input before anything is allocated, so a damaged
    // count cannot demand a huge array. Setting the fail bit makes the failure visible on the
    // stream as well.
    if (count < 0 || !zelResultCountFits(in, count, 2)) {
        in.setstate(std::ios::failbit);
        return false;
    }
    array = new ZELArray<double>(defaultValue, count < 2 ? 2 : count);
    for (long i = 0; i < count; ++i) {
        double value = 0.0;
        // The array keeps the elements read so far and stays with the caller, who has to free it
        // on failure too.
        if (!zelReadResultReal(in, value)) return false;
        array->addAsLast(value);
    }
    return true;
}

void writeArrayLine(std::ostream& out, const ZELArray<double>* array) {
    zelWriteResultArray(out, array);
    zelEndLine(out);
}

void writeArrayLine(std::ostream& out, const ZELArray<long>* array) {
    zelWriteResultArray(out, array);
    zelEndLine(out);
}

bool holdsLineBreak(const char* text) {
    return text != nullptr && std::string(text).find_first_of("\r\n") != std::string::npos;
}

}  // namespace

// ---- constructors that read a file ---------------------------------------------------

ZELDPredictionResult::ZELDPredictionResult(short& status, const char* resultFile)
    : ZELDBasicDescrStatsResult(status, resultFile) {
    // Has to come before loading, because the reader deletes and replaces pointer members and
    // needs them to be null or valid.
    initPredictionMembers();
    version = 6.1;
    // A negative status from the base constructor skips the reading and leaves the model empty.
    if (status >= 0) status = loadResultFile([this](std::istream& in) { return loadResults(in); });
}

ZELDPredictionResult::ZELDPredictionResult(short& status, const char* resultFile, std::ifstream& in)
    : ZELDBasicDescrStatsResult(status, resultFile, in) {
    initPredictionMembers();
    // Holds until loadResults finds the file's own version, and stays when reading fails before
    // that.
    version = 6.1;
    if (status >= 0) status = loadResults(in);
}

ZELDPredictionResult::ZELDPredictionResult(short& status, std::istream& in, const char* resultFile)
    : ZELDBasicDescrStatsResult(status, in, resultFile) {
    initPredictionMembers();
    version = 6.1;
    if (status >= 0) status = loadResults(in);
}

// ---- reading --------------------------------------------------------------------------

short ZELDPredictionResult::loadResults(std::istream& in) {
    if (!in.good()) return ZELMsg::getInstance().iexception(-2, ZEL_DATA_ACCESS_API, 2038, fileText());
    // The first token must be read to recognise version 1.0, so the start is remembered to be able
    // to go back. The stream therefore has to be seekable.
    std::streampos start = in.tellg();
    std::string token;
    if (!zelReadResultToken(in, token)) return exceptionRead(fileText(), 1);
    if (token == kKeyword) {
        // After a leading keyword 1.0 is the one version accepted, since the later forms have the
        // common header first.
        if (!zelReadResultToken(in, token) || token != "1.0") {
            return ZELMsg::getInstance().iexception(-2, ZEL_DATA_ACCESS_API, 2001, token.c_str(), "1.0");
        }
        version = 1.0;
        return loadResultsV1(in);
    }
    // The trial read may have left end or fail bits set, and a failed stream ignores the seek.
    // Then the common header is read again from its first token.
    in.clear();
    in.seekg(start);
    short status = readCommonHeader(in);
    if (status < 0) return status;
    if (!zelReadResultToken(in, token) || token != kKeyword) {
        return ZELMsg::getInstance().iexception(-2, ZEL_DATA_ACCESS_API, 2001, token.c_str(), kKeyword);
    }
    std::string versionToken;
    if (!zelReadResultToken(in, versionToken)) return exceptionRead(fileText(), kStepVersion);
    // The token itself is passed on as well, because the choice of the later parts depends on its
    // text and not on this number.
    version = versionToken == "2.0" ? 2.0 : 6.1;
    return loadResultsV2up(in, versionToken);
}

short ZELDPredictionResult::loadResultsV2up(std::istream& in, const std::string& versionToken) {
    // The base reads the descriptive sections and leaves the names and statistics of the
    // partitions in these lists; step 9 builds one region from each entry.
    SectionLists lists;
    short status = ZELDBasicDescrStatsResult::loadResults(in, 2, statisticsValue, lists);
    if (status < 0) return status;
    // Byte-wise order of the version texts: "6.1" sorts after "2.0".
    const bool later = versionToken > std::string("2.0");
    // Zero means no failure so far. Each later step runs only while it is zero, so the first
    // failing step is the one reported, once, at the end.
    long failedStep = 0;

    // Steps 4 and 5: use mode, errors, then perhaps passes and the number of
    // categorical predicted values.
    std::string line;
    bool goesOn = false;
    if (!readLine(in, line)) {
        failedStep = kStepErrors;
    } else {
        std::istringstream words(line);
        long mode = 0;
        if (!zelReadResultInteger(words, mode) ||
            !readNumbers(words, {&rootMeanSquaredError, &averageError, &maxError, &normalizedError})) {
            failedStep = kStepErrors;
        } else {
            useMode = static_cast<ZEL_UseMode>(mode);
            // Anything after the four errors announces steps 6 and 7. With "0 0.1 0.2 0.3 0.4" the
            // line ends there, both steps are skipped and their members keep their starting
            // values; "0 0.1 0.2 0.3 0.4 12 3" gives 12 passes and 3 categorical values.
            goesOn = !atEnd(words);
            // The number of passes is required once the line goes on, the number of categorical
            // values is optional, and anything after it is an error.
            if (goesOn && (!readInteger(words, nbOfPasses) ||
                           (!atEnd(words) && (!readInteger(words, nbCategoricalPredictedValues) || !atEnd(words))))) {
                failedStep = kStepErrors;
            }
        }
    }
    // Step 6: the further counts and perhaps the predicted field name.
    if (failedStep == 0 && goesOn) {
        std::istringstream words;
        if (!readLine(in, line)) {
            failedStep = kStepCounts;
        } else {
            words.str(line);
            if (!readInteger(words, furtherCount1) || !readInteger(words, furtherCount2)) failedStep = kStepCounts;
        }
        if (failedStep == 0) {
            // The name is the whole remainder of the line, so it may contain blanks. It is stored
            // directly, without setPredictedFieldName, so the field indicators are left untouched.
            std::string fieldName = restOf(words);
            if (!fieldName.empty()) {
                delete[] predictedFieldName;
                predictedFieldName = zelNewStr(fieldName.c_str());
            }
        }
    }
    // Step 7: the mean predicted value (later versions), the further arrays.
    if (failedStep == 0 && goesOn) {
        // Version 2.0 has no such line, and the mean stays 0.0. In later versions the line must
        // hold exactly one number.
        if (later) {
            std::istringstream words;
            if (!readLine(in, line)) {
                failedStep = kStepArrays;
            } else {
                words.str(line);
                if (!zelReadResultReal(words, meanPredictedValue) || !atEnd(words)) failedStep = kStepArrays;
            }
        }
        // The arrays carry no labels and are told apart by position alone, so this order must
        // match the one in saveResultsV6.
        if (failedStep == 0 && (!zelReadResultArray(in, furtherIntArray1) || !zelReadResultArray(in, furtherIntArray2) ||
                                !zelReadResultArray(in, furtherRealArray))) {
            failedStep = kStepArrays;
        }
    }
    // Step 8: the quantiles (later versions).
    if (failedStep == 0 && later) {
        std::string word;
        // The heading word is read past without being compared. This step does not depend on
        // goesOn, so the short error line does not suppress it.
        if (!zelReadResultToken(in, word) || !zelReadResultArray(in, quantileLabels) ||
            !zelReadResultArray(in, quantiles) || !zelReadResultArray(in, originalQuantiles)) {
            failedStep = kStepQuantiles;
        }
    }
    // Step 9: the regions.
    for (long p = 0; failedStep == 0 && p < lists.partitionCount(); ++p) {
        short regionStatus = 0;
        // The arrays are passed as null and read further below. Once construction succeeds the
        // region belongs to the result, so the failure exits below do not delete it.
        ZELDRegion* region = new ZELDRegion(regionStatus, lists.names->get(p), this, lists.continuous->get(p),
                                            lists.discrete->get(p), nullptr, nullptr, nullptr, nullptr, 0.0,
                                            ZEL_REGION_BRANCH0);
        if (regionStatus < 0) {
            delete region;
            // Leaving the loop without a failed step lets this status be returned instead of being
            // replaced by the 2038 report.
            status = regionStatus;
            break;
        }
        long type = 0;
        std::istringstream words;
        if (!readLine(in, line)) {
            failedStep = kStepRegions;
            break;
        }
        // Numbers are taken from this one line, so a missing one is an error and cannot be filled
        // from the arrays below. "3 0.25 0 0.1 0.1 0.2 0.05 1" is a leaf with weight 0.25, region
        // value 0, four errors and the parent "1".
        words.str(line);
        if (!zelReadResultInteger(words, type) ||
            !readNumbers(words, {&region->weight, &region->regionValue, &region->rootMeanSquaredError,
                                 &region->averageError, &region->maxError, &region->normalizedError})) {
            failedStep = kStepRegions;
            break;
        }
        region->regionType = static_cast<ZEL_RegionType>(type);
        // The constructor has already allocated an empty name, which must be released first. A
        // line without a parent name gives an empty one again, as the root has.
        delete[] region->parentName;
        region->parentName = zelNewStr(restOf(words).c_str());
        if (!zelReadResultArray(in, region->centerCoordinates) || !zelReadResultArray(in, region->coVariances) ||
            !zelReadResultArray(in, region->variances)) {
            failedStep = kStepRegions;
        }
    }
    // A read that delivered nothing fails the file; the end of the input
    // right after the last value does not.
    if (failedStep == 0 && in.fail()) failedStep = kStepRegions;
    if (failedStep != 0) return exceptionRead(fileText(), failedStep);
    zelSkipResultLineEnd(in);   // the rest text starts on the next line
    return status;
}

short ZELDPredictionResult::loadResultsV1(std::istream& in) {
    std::string token;
    if (!zelReadResultToken(in, token) || token != kClusteringKeyword) {
        return ZELMsg::getInstance().iexception(-2, ZEL_DATA_ACCESS_API, 2001, token.c_str(), kClusteringKeyword);
    }
    long versionIndex = 0;
    if (!zelReadResultToken(in, token) || (token != "1.0" && token != "1.1")) {
        return ZELMsg::getInstance().iexception(-2, ZEL_DATA_ACCESS_API, 2002, token.c_str(), "1.0, 1.1");
    }
    // The base reader takes the embedded clustering version as an index: 0 for "1.0", 1 for "1.1".
    versionIndex = token == "1.0" ? 0 : 1;
    SectionLists lists;
    short status = ZELDBasicDescrStatsResult::loadResultsV1(in, versionIndex, statisticsValue, lists);
    long nbPartitions = lists.partitionCount();
    // Version 1.0 spreads a region over two places: first one value for each region, then a block
    // for each with type, weight, parent and arrays. This list keeps the regions in file order for
    // the second pass; it does not own them.
    ZELArray<ZELDRegion*> regions(nullptr, nbPartitions < 2 ? 2 : nbPartitions);
    bool failed = false;
    for (long p = 0; status == 0 && p < nbPartitions; ++p) {
        short regionStatus = 0;
        ZELDRegion* region = new ZELDRegion(regionStatus, lists.names->get(p), this, lists.continuous->get(p),
                                            lists.discrete->get(p), nullptr, nullptr, nullptr, nullptr, 0.0,
                                            ZEL_REGION_BRANCH0);
        if (regionStatus < 0) {
            delete region;
        } else {
            regions.addAsLast(region);
        }
        if (regionStatus != 0) {
            status = regionStatus;
            break;
        }
        // Read as a token from the stream, not from a line of its own, so the value may stand
        // anywhere after the previous one.
        if (!zelReadResultReal(in, region->regionValue)) {
            failed = true;
            break;
        }
    }
    if (failed) return exceptionRead(fileText(), kStepRegions);
    if (status < 0) return status;
    for (long r = 0; r < regions.size(); ++r) {
        ZELDRegion* region = regions.get(r);
        std::string line;
        if (!readLine(in, line)) return exceptionRead(fileText(), kStepRegions);
        std::istringstream words(line);
        long type = 0;
        // The line is shorter than in later versions: "3 0.5 2" means type 3, weight 0.5 and
        // parent "2". The error measures stay 0.0.
        if (!zelReadResultInteger(words, type) || !zelReadResultReal(words, region->weight)) {
            return exceptionRead(fileText(), kStepRegions);
        }
        region->regionType = static_cast<ZEL_RegionType>(type);
        delete[] region->parentName;
        region->parentName = zelNewStr(restOf(words).c_str());
        // Local pointers are used because readArrayV1 overwrites its target without freeing it.
        // Reading stops at the first failure, and the arrays not reached stay null.
        ZELArray<double>* arrays[3] = {nullptr, nullptr, nullptr};
        bool read = readArrayV1(in, arrays[0]) && readArrayV1(in, arrays[1]) && readArrayV1(in, arrays[2]);
        delete region->centerCoordinates;
        delete region->coVariances;
        delete region->variances;
        // The arrays are handed over before the result of reading is checked, so even a half-read
        // one is freed with its region.
        region->centerCoordinates = arrays[0];
        region->coVariances = arrays[1];
        region->variances = arrays[2];
        if (!read || in.fail()) return exceptionRead(fileText(), kStepRegions);
    }
    return status;
}

// ---- writing --------------------------------------------------------------------------

short ZELDPredictionResult::saveResultsV6(std::ostream& out) const {
    // The precision stays set on the caller's stream after the return.
    out.precision(16);
    if (!out.good()) return ZELMsg::getInstance().iexception(-2, ZEL_DATA_ACCESS_API, 2023, fileText());
    // Names written on lines of their own: a line break would shift the rest
    // of the file.
    if (holdsLineBreak(predictedFieldName)) return exceptionMessageNL(predictedFieldName);
    for (long p = 0; partitions != nullptr && p < partitions->size(); ++p) {
        const ZELDRegion* region = static_cast<const ZELDRegion*>(partitions->get(p));
        if (region != nullptr && holdsLineBreak(region->parentName)) return exceptionMessageNL(region->parentName);
    }
    writeCommonHeader(out);
    out << kKeyword << " 6.1";
    zelEndLine(out);
    short status = ZELDBasicDescrStatsResult::saveResultsV6(out, statisticsValue, 6.1);
    if (status < 0) return status;

    zelWriteResultInteger(out, useMode);
    for (double value : {rootMeanSquaredError, averageError, maxError, normalizedError}) {
        out << ' ';
        zelWriteResultReal(out, value);
    }
    out << ' ';
    zelWriteResultInteger(out, nbOfPasses);
    out << ' ';
    // Passes and categorical count are written in every case. The reader therefore finds the line
    // going on and expects the counts and the further arrays that follow.
    zelWriteResultInteger(out, nbCategoricalPredictedValues);
    zelEndLine(out);
    zelWriteResultInteger(out, furtherCount1);
    out << ' ';
    zelWriteResultInteger(out, furtherCount2);
    // An absent or empty name adds nothing to the line, and the reader then leaves the predicted
    // field name null.
    if (predictedFieldName != nullptr && *predictedFieldName != '\0') out << ' ' << predictedFieldName;
    zelEndLine(out);
    zelWriteResultReal(out, meanPredictedValue);
    zelEndLine(out);
    // Null arrays get their line too, because the reader expects all three in this fixed sequence.
    writeArrayLine(out, furtherIntArray1);
    writeArrayLine(out, furtherIntArray2);
    writeArrayLine(out, furtherRealArray);
    // The reader takes exactly one token here, so the heading must stay a single word without
    // blanks.
    out << "quantiles";
    zelEndLine(out);
    writeArrayLine(out, quantileLabels);
    writeArrayLine(out, quantiles);
    writeArrayLine(out, originalQuantiles);
    for (long p = 0; partitions != nullptr && p < partitions->size(); ++p) {
        const ZELDRegion* region = static_cast<const ZELDRegion*>(partitions->get(p));
        if (region == nullptr) continue;
        zelWriteResultInteger(out, region->regionType);
        // Weight comes before region value. The order must match the list in loadResultsV2up,
        // since the numbers are unlabelled and a swap would go unnoticed when reading.
        for (double value : {region->weight, region->regionValue, region->rootMeanSquaredError, region->averageError,
                             region->maxError, region->normalizedError}) {
            out << ' ';
            zelWriteResultReal(out, value);
        }
        // The blank is written even before an empty name; the reader trims it away.
        out << ' ' << (region->parentName != nullptr ? region->parentName : "");
        zelEndLine(out);
        writeArrayLine(out, region->centerCoordinates);
        writeArrayLine(out, region->coVariances);
        writeArrayLine(out, region->variances);
    }
    // A stream error persists through later writes, so one test at the end covers all the output
    // above.
    if (!out.good()) return ZELMsg::getInstance().iexception(-2, ZEL_DATA_ACCESS_API, 2023, fileText());
    return status;
}

short ZELDPredictionResult::save() const {
    // The writer's status is handed back through the lambda, so its refusals reach
    // replaceResultFile before the file is replaced.
    return replaceResultFile([this](std::iostream& file) { return saveResultsV6(file); });
}
