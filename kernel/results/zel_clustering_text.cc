// kernel/results/zel_clustering_text.cc
// The old clustering result file ("ZEL-CLUSTERING-RESULTS") of
// ZELDClusteringResult: versions 1.0 and 1.1 (no common header), 2.0, 6.1
// and 6.2. Numbers go through the result-file number helpers (C convention
// whatever the locale, "inf" and "nan" read back); nothing switches a
// locale. Lines end with CR LF; LF and CR LF are read alike.
#include <fstream>
#include <sstream>
#include <string>

#include "kernel/foundation/zel_msg.h"
#include "kernel/foundation/zel_string.h"
#include "kernel/foundation/zel_text_lines.h"
#include "kernel/results/zel_clustering_result.h"
#include "kernel/results/zel_result_text.h"

namespace {

// Reads and writes the text form of a clustering result. The reading constructors end in
// loadResultsV6, which uses the first token to tell a file that begins with the keyword, passed on
// to loadResultsV1, from one with a common header. Both loaders let the base class read the
// statistics sections into lists and then build one cluster per list entry. saveResultsV6 writes
// its sections in the order in which loadResultsV6 reads them, so the two must change together.
constexpr const char* kKeyword = "ZEL-CLUSTERING-RESULTS";

// The format steps, named in the 2038 report of a read that fails there.
constexpr long kStepWeights = 4;
// Steps 1 and 2 are plain numbers in loadResultsV6: the first token and the version token.
constexpr long kStepMatrix = 5;
constexpr long kStepArrays = 6;
constexpr long kStepAccuracy = 7;
constexpr long kStepClusters = 8;

// Arrays go through the result files' array helpers, one per line.
bool readArray(std::istream& in, ZELArray<double>*& array) { return zelReadResultArray(in, array); }

// Weighting types are integers in the file.
bool readArray(std::istream& in, ZELArray<ZEL_WeightingType>*& array) {
    // Cleared first, so a failed read leaves null. An array the pointer held before is not freed
    // here; the caller has to release it beforehand.
    array = nullptr;
    ZELArray<long>* read = nullptr;
    if (!zelReadResultArray(in, read)) return false;
    // An absent array is a successful read that leaves null, which is different from a damaged
    // one.
    if (read == nullptr) return true;
    // Index -1 fetches the default element, which the file stores beside the count. The elements
    // are then appended one by one.
    array = new ZELArray<ZEL_WeightingType>(static_cast<ZEL_WeightingType>(read->get(-1)), read->size());
    for (long i = 0; i < read->size(); ++i) array->addAsLast(static_cast<ZEL_WeightingType>(read->get(i)));
    delete read;
    return true;
}

void writeArray(std::ostream& out, const ZELArray<double>* array) {
    zelWriteResultArray(out, array);
    zelEndLine(out);
}

void writeArray(std::ostream& out, const ZELArray<ZEL_WeightingType>* array) {
    if (array == nullptr) {
        zelWriteResultArray(out, static_cast<const ZELArray<long>*>(nullptr));
    } else {
        // The reverse of the reading overload: default element and values go through a temporary
        // array of integers, so both kinds of array share one text form.
        ZELArray<long> numbers(static_cast<long>(array->get(-1)), array->size());
        for (long i = 0; i < array->size(); ++i) numbers.addAsLast(array->get(i));
        zelWriteResultArray(out, &numbers);
    }
    zelEndLine(out);
}

// The cluster line: the value, then an optional use mode; blanks (and a CR)
// after them are ignored, and the line is never read beyond.
bool readClusterLine(std::istream& in, double& value, long& useMode) {
    zelSkipResultLineEnd(in);   // the end of the line before
    std::string line;
    if (!zelReadResultLine(in, line, true)) return false;
    // Parsing a copy of the line keeps a missing use mode from taking the array count on the next
    // line. " 0.5 2" gives value 0.5 and mode 2, " 0.5" gives mode 0, and " 0.5 2 7" is refused
    // for its third word.
    std::istringstream words(line);
    if (!zelReadResultReal(words, value)) return false;
    useMode = 0;
    std::string rest;
    if (zelReadResultToken(words, rest)) {
        std::istringstream mode(rest);
        if (!zelReadResultInteger(mode, useMode)) return false;
        std::string more;
        if (zelReadResultToken(words, more)) return false;
    }
    return true;
}

}  // namespace

// ---- constructors that read a file ---------------------------------------------------

ZELDClusteringResult::ZELDClusteringResult(short& status, const char* resultFile)
    : ZELDBasicDescrStatsResult(status, resultFile) {
    // Runs before the status is tested, because the object exists and will be destroyed even when
    // the base constructor reported an error.
    initClusteringMembers();
    if (status >= 0) status = loadResultFile([this](std::istream& in) { return loadResultsV6(in); });
}

ZELDClusteringResult::ZELDClusteringResult(short& status, const char* resultFile, std::ifstream& in)
    : ZELDBasicDescrStatsResult(status, resultFile, in) {
    initClusteringMembers();
    // Here the caller supplies the stream, so reading starts at its current position and no file
    // is opened through loadResultFile.
    if (status >= 0) status = loadResultsV6(in);
}

ZELDClusteringResult::ZELDClusteringResult(short& status, std::istream& in, const char* resultFile)
    : ZELDBasicDescrStatsResult(status, in, resultFile) {
    initClusteringMembers();
    if (status >= 0) status = loadResultsV6(in);
}

// ---- reading --------------------------------------------------------------------------

short ZELDClusteringResult::loadResultsV6(std::istream& in) {
    const char* file = resultFileName != nullptr ? resultFileName : "";
    if (!in.good()) return ZELMsg::getInstance().iexception(-2, ZEL_DATA_ACCESS_API, 2038, file);
    // The weighting type reader overwrites its pointer without freeing it, so members from an
    // earlier load have to go before the arrays are read.
    releaseClusteringMembers();

    // Remembered because the first token may belong to the common header, which must then be read
    // again from its start. The stream therefore has to be seekable.
    std::streampos start = in.tellg();
    std::string token;
    if (!zelReadResultToken(in, token)) return exceptionRead(file, 1);
    if (token == kKeyword) {
        if (!zelReadResultToken(in, token) || (token != "1.0" && token != "1.1")) {
            return ZELMsg::getInstance().iexception(-2, ZEL_DATA_ACCESS_API, 2002, token.c_str(), "1.0, 1.1");
        }
        return loadResultsV1(in, token == "1.0" ? 0 : 1);
    }
    // seekg does nothing on a stream in a failed state, so the state left by the token read is
    // cleared first.
    in.clear();
    in.seekg(start);
    short status = readCommonHeader(in);
    if (status < 0) return status;
    if (!zelReadResultToken(in, token) || token != kKeyword) {
        return ZELMsg::getInstance().iexception(-2, ZEL_DATA_ACCESS_API, 2001, token.c_str(), kKeyword);
    }
    std::string versionToken;
    if (!zelReadResultToken(in, versionToken)) return exceptionRead(file, 2);
    // Texts other than "2.0" and "6.1" are stored as 6.2. The test for the weighting section below
    // compares the text, not this number.
    version = versionToken == "2.0" ? 2.0 : versionToken == "6.1" ? 6.1 : 6.2;

    SectionLists lists;
    // Fills the lists with the names and the continuous and discrete statistics from which the
    // clusters are built below.
    status = ZELDBasicDescrStatsResult::loadResults(in, 2, statisticsValue, lists);
    if (status < 0) return status;
    long failedStep = 0;
    // Byte-wise order of the version texts: "6.1" and "6.2" sort after
    // "2.0", "10.0" before it.
    if (versionToken > std::string("2.0")) {
        // The "weighting-flags" line: its first 15 characters, untested.
        for (int k = 0; k < 15 && in.good(); ++k) in.get();
        // The || chain reads the arrays in the order they were written and stops at the first
        // failure. Files of version 2.0 have no such section and go straight to the matrix.
        if (!readArray(in, contFieldWeights) || !readArray(in, discrFieldWeights) ||
            !readArray(in, contValueWeightingTypes) || !readArray(in, discrValueWeightingTypes)) {
            failedStep = kStepWeights;
        }
    }
    if (failedStep == 0) {
        zelSkipResultLineEnd(in);
        if (!in.good() || clusterSimilarities.load(in) != 0) failedStep = kStepMatrix;
    }
    if (failedStep == 0 &&
        (!readArray(in, contFieldDistanceUnits) || !readArray(in, discrFieldDistanceUnits) ||
         !readArray(in, contFieldCondorcetValues) || !readArray(in, discrFieldCondorcetValues))) {
        failedStep = kStepArrays;
    }
    long passes = 0;
    if (failedStep == 0 && (!zelReadResultReal(in, accuracy) || !zelReadResultInteger(in, passes))) {
        failedStep = kStepAccuracy;
    }
    // The number reader takes a long, hence the detour. The value stays 0 when an earlier step
    // failed.
    nbOfPasses = static_cast<int32_t>(passes);
    for (long p = 0; failedStep == 0 && p < lists.partitionCount(); ++p) {
        double value = 0.0;
        long mode = 0;
        if (!readClusterLine(in, value, mode)) {
            failedStep = kStepClusters;
            break;
        }
        short clusterStatus = 0;
        // The loop keeps no pointer to a good cluster; the cluster is tied to the result through
        // the this argument.
        ZELDCluster* cluster = new ZELDCluster(clusterStatus, lists.names->get(p), this, lists.continuous->get(p),
                                               lists.discrete->get(p), static_cast<ZEL_ClusterUseMode>(mode));
        if (clusterStatus < 0) {
            delete cluster;
            status = clusterStatus;
            break;
        }
        cluster->clusterValue = value;
        delete cluster->contFieldCondorcetValues;
        delete cluster->discrFieldCondorcetValues;
        // When the first read below fails, || skips the second. Without the null, the cluster's
        // destructor would then free this array a second time.
        cluster->discrFieldCondorcetValues = nullptr;
        if (!readArray(in, cluster->contFieldCondorcetValues) || !readArray(in, cluster->discrFieldCondorcetValues)) {
            failedStep = kStepClusters;
        }
    }
    // Only damaged text is reported here. A cluster that its constructor refused leaves failedStep
    // at 0, and its own negative status is returned at the end.
    if (failedStep != 0) return exceptionRead(file, failedStep);
    zelSkipResultLineEnd(in);   // the rest text starts on the next line
    return status;
}

// Expects the keyword and version to be consumed already. Here a cluster has just its value after
// the sections: no use mode, so both uses are assumed, and no arrays.
short ZELDClusteringResult::loadResultsV1(std::istream& in, long versionIndex) {
    const char* file = resultFileName != nullptr ? resultFileName : "";
    SectionLists lists;
    short status = ZELDBasicDescrStatsResult::loadResultsV1(in, versionIndex, statisticsValue, lists);
    bool failed = false;
    for (long p = 0; status >= 0 && p < lists.partitionCount(); ++p) {
        short clusterStatus = 0;
        ZELDCluster* cluster = new ZELDCluster(clusterStatus, lists.names->get(p), this, lists.continuous->get(p),
                                               lists.discrete->get(p), ZEL_CLUSTER_BOTH);
        if (clusterStatus < 0) {
            delete cluster;
            status = clusterStatus;
            break;
        }
        if (!zelReadResultReal(in, cluster->clusterValue)) {
            failed = true;
            break;
        }
    }
    // A failed value ends the loop while status is still not negative, so the flag is needed to
    // tell it from success.
    if (failed) return exceptionRead(file, kStepClusters);
    if (status >= 0) zelSkipResultLineEnd(in);
    return status;
}

// ---- writing --------------------------------------------------------------------------

short ZELDClusteringResult::saveResultsV6(std::ostream& out) const {
    writeCommonHeader(out);
    out << kKeyword << " 6.2";
    zelEndLine(out);
    if (!out.good()) return -2;
    short status = ZELDBasicDescrStatsResult::saveResultsV6(out, statisticsValue, 6.2);
    if (status < 0) return status;
    // loadResultsV6 skips exactly 15 characters here without comparing them, so a replacement text
    // must have the same length.
    out << "weighting-flags";
    zelEndLine(out);
    writeArray(out, contFieldWeights);
    writeArray(out, discrFieldWeights);
    writeArray(out, contValueWeightingTypes);
    writeArray(out, discrValueWeightingTypes);
    clusterSimilarities.save(out);
    writeArray(out, contFieldDistanceUnits);
    writeArray(out, discrFieldDistanceUnits);
    writeArray(out, contFieldCondorcetValues);
    writeArray(out, discrFieldCondorcetValues);
    zelWriteResultReal(out, accuracy);
    zelEndLine(out);
    zelWriteResultInteger(out, nbOfPasses);
    zelEndLine(out);
    for (long p = 0; partitions != nullptr && p < partitions->size(); ++p) {
        // Only clusters enter a clustering result's partition list.
        const ZELDCluster* cluster = static_cast<const ZELDCluster*>(partitions->get(p));
        // Value and use mode share one line, as readClusterLine expects, for example " 0.5 1". The
        // two arrays follow on their own lines.
        out << ' ';
        zelWriteResultReal(out, cluster->clusterValue);
        out << ' ';
        zelWriteResultInteger(out, cluster->useMode);
        zelEndLine(out);
        writeArray(out, cluster->contFieldCondorcetValues);
        writeArray(out, cluster->discrFieldCondorcetValues);
    }
    // A status above 0 from the base class is passed on; a stream that failed at any point turns
    // it into -2.
    return out.good() ? status : short(-2);
}
