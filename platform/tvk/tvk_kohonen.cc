// platform/tvk/tvk_kohonen.cc
#include "platform/tvk/tvk_kohonen.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>

#include "platform/tvk/tvk_stream.h"

using tvk_detail::Reader;
using tvk_detail::Writer;

namespace {

// Runs a map of weight vectors through training and scoring. A size-setting call creates the
// weights, initialize spreads them, and linkInputBuffer names the cells to read; process refuses
// to run without sizes or a buffer. A training pass is then beginEpoch, one process per record,
// endEpoch: beginEpoch fixes the rate and width that learn applies, while process adds up the
// winner scores that endEpoch averages into quality. The epoch counter that endEpoch raises
// shrinks the rate and width of the next pass. save and restore carry sizes, settings and weights,
// but not the last results.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Reads one decimal number of digits only at text; advances text.
bool readDecimal(const char*& text, long& value) {
    // Finding the digit run first keeps out a minus sign, which from_chars alone would accept.
    const char* end = text;
    while (*end >= '0' && *end <= '9') ++end;
    if (end == text) return false;
    auto r = std::from_chars(text, end, value);
    // A digit run too large for long fails here, and text stays where it was.
    if (r.ec != std::errc() || r.ptr != end) return false;
    text = end;
    return true;
}

}   // namespace

KohonenMapNetwork::KohonenMapNetwork(const IString& name) : TVKObject(name, TVK_TYPE_KOHONEN) {}

KohonenMapNetwork::~KohonenMapNetwork() = default;

int KohonenMapNetwork::checkSizes(long inputCount, long rows, long columns) const {
    struct Size { const char* what; long value; long highest; } sizes[] = {
        {"the input cells", inputCount, TVK_MAX_MAP_INPUTS},
        {"the map rows", rows, TVK_MAX_MAP_UNITS},
        {"the map columns", columns, TVK_MAX_MAP_UNITS},
    };
    // Checking each size alone first bounds the products below: no product exceeds 10000 x 10000 =
    // 100000000, which fits even a 32-bit long.
    for (const Size& s : sizes) {
        if (s.value < 1 || s.value > s.highest) {
            reportError(TVK_ERR_ARCHITECTURE, s.what, std::to_string(s.value).c_str(), "1",
                        std::to_string(s.highest).c_str());
            return 1;
        }
    }
    // Rows and columns may each be in range and still be too many together: 100 x 101 gives 10100
    // units and is refused.
    if (rows * columns > TVK_MAX_MAP_UNITS) {
        reportError(TVK_ERR_ARCHITECTURE, "the map units", std::to_string(rows * columns).c_str(), "1",
                    std::to_string(TVK_MAX_MAP_UNITS).c_str());
        return 1;
    }
    // 400 inputs on 10000 units make exactly 4000000 weights and pass; 401 inputs make 4010000 and
    // fail.
    if (inputCount * rows * columns > TVK_MAX_MAP_WEIGHTS) {
        reportError(TVK_ERR_WEIGHT_COUNT, std::to_string(inputCount * rows * columns).c_str(),
                    std::to_string(TVK_MAX_MAP_WEIGHTS).c_str());
        return 1;
    }
    return 0;
}

long KohonenMapNetwork::setNetArchitecture(long inputCount, long rows, long columns) {
    // Nothing is assigned before this check, so a refused layout leaves the map unchanged.
    if (checkSizes(inputCount, rows, columns) != 0) return 1;
    inputs = inputCount;
    rowCount = rows;
    columnCount = columns;
    mapRows = rows;
    mapColumns = columns;
    // The old weights are lost. With zero weights all units score alike, so initialize, setWeights
    // or restore has to supply distinct ones.
    weights.assign(static_cast<size_t>(inputCount * rows * columns), 0.0);
    // Unit numbers from the previous layout may not exist in this one.
    winnerUnit = secondUnit = -1;
    winnerScore = secondScore = 0.0;
    return 0;
}

long KohonenMapNetwork::setNetArchitecture(const char* text) {
    long sizes[3] = {0, 0, 0};
    const char* at = text != nullptr ? text : "";
    bool ok = true;
    for (int i = 0; i < 3 && ok; ++i) {
        // At the end of a short text this steps past the terminator, but ok is then false and at
        // is not read again.
        if (i > 0) ok = *at++ == ' ';
        ok = ok && readDecimal(at, sizes[i]);
    }
    // Anything left after the third number is an error, so "4 3 3 " with a trailing blank is
    // refused.
    if (!ok || *at != '\0') {
        std::string shown(text != nullptr ? text : "");
        reportError(TVK_ERR_BAD_WORD, shown.substr(0, 40).c_str(),
                    "an architecture of input cells, rows and columns");
        return 1;
    }
    // Only the syntax was checked so far; "0 3 3" gets this far and is refused by the size check.
    return setNetArchitecture(sizes[0], sizes[1], sizes[2]);
}

int KohonenMapNetwork::initialize() {
    if (weights.empty()) {
        reportError(TVK_ERR_NOT_READY, "an architecture");
        return 1;
    }
    // A fixed generator (xorshift), so that the same architecture starts
    // from the same weights.
    uint64_t state = 0x9E3779B97F4A7C15ull;
    for (double& w : weights) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        // The shift keeps 53 bits, which a double holds exactly, and the divisor is 2 to the 53rd,
        // so the fraction lies in 0 .. 1. A fraction of 0.5 gives the weight 0.5.
        w = 0.25 + 0.5 * static_cast<double>(state >> 11) / 9007199254740992.0;
    }
    epochCount = 0;
    quality = 0.0;
    return 0;
}

int KohonenMapNetwork::computeGaussianParms() {
    // The negated test also catches a NaN sigma. A 3 x 8 map gets 4.0, a 1 x 1 map 0.5. The result
    // is stored, so later epochs start from the same width.
    if (!(sigma > 0.0)) sigma = std::max(0.5, static_cast<double>(std::max(rowCount, columnCount)) / 2.0);
    return 0;
}

int KohonenMapNetwork::linkInputBuffer(TVKFloatBuffer* buffer) {
    if (buffer == nullptr) {
        reportError(TVK_ERR_NOT_READY, "an input buffer");
        return 1;
    }
    // Before an architecture is set, inputs is 0 and a buffer of any size passes; process
    // therefore compares the sizes again.
    if (buffer->getSize() < inputs) {
        reportError(TVK_ERR_INPUT_BUFFER, buffer->getName().c_str(),
                    std::to_string(buffer->getSize()).c_str(), std::to_string(inputs).c_str());
        return 1;
    }
    inputBuffer = buffer;
    return 0;
}

const double* KohonenMapNetwork::getUnitWeights(long unit) const {
    // The pointer returned below refers to the map's own storage, so a new architecture or a
    // restore invalidates it.
    if (unit < 0 || unit >= getUnitCount()) return nullptr;
    return weights.data() + unit * inputs;
}

int KohonenMapNetwork::setWeights(const double* values, long count) {
    if (values == nullptr || count != getWeightCount()) {
        reportError(TVK_ERR_INDEX, std::to_string(count).c_str(), "the weight count of the map",
                    std::to_string(getWeightCount()).c_str());
        return 1;
    }
    // values must not point into this map's own weights, because vector::assign does not allow a
    // range of itself.
    weights.assign(values, values + count);
    return 0;
}

int KohonenMapNetwork::beginEpoch() {
    scoreSum = 0.0;
    scoredRecords = 0;
    if (applyMode != 0) return 0;
    computeGaussianParms();
    // The share of training already done: epoch 5 of 10 gives 0.5. The cap holds rate and width at
    // their end values when training runs past maxEpochs.
    double done = maxEpochs > 0 ? std::min(1.0, static_cast<double>(epochCount) / static_cast<double>(maxEpochs))
                                : 0.0;
    double firstRate = winnerFactor > 0.0 ? std::min(winnerFactor, 1.0) : 0.5;
    // From 0.5 with half the epochs done the rate is 0.25 + 0.005 = 0.255.
    epochRate = firstRate * (1.0 - done) + 0.01 * done;
    // The floor of 0.5 also covers a sigma set below it and keeps the divisor in learn above zero.
    epochWidth = std::max(0.5, sigma * (1.0 - done) + 0.5 * done);
    return 0;
}

int KohonenMapNetwork::process() {
    if (weights.empty()) {
        reportError(TVK_ERR_NOT_READY, "an architecture");
        return 1;
    }
    if (inputBuffer == nullptr) {
        reportError(TVK_ERR_NOT_READY, "an input buffer");
        return 1;
    }
    if (inputBuffer->getSize() < inputs) {   // the buffer shrank after the link
        reportError(TVK_ERR_INPUT_BUFFER, inputBuffer->getName().c_str(),
                    std::to_string(inputBuffer->getSize()).c_str(), std::to_string(inputs).c_str());
        return 1;
    }
    // Fetched anew for each record, since resizing or restoring the buffer can move its cells.
    const double* x = inputBuffer->getData();
    long best = -1, second = -1;
    double bestScore = kNaN, secondBest = kNaN;
    const long units = getUnitCount();
    for (long u = 0; u < units; ++u) {
        const double* w = weights.data() + u * inputs;
        double score = 0.0;
        for (long i = 0; i < inputs; ++i) score += (x[i] - w[i]) * (x[i] - w[i]);
        // Without this skip a NaN in unit 0 would become the best score, and no later score
        // compares lower than NaN.
        if (std::isnan(score)) continue;
        // Scores 0.4, 0.2, 0.3 make unit 0 best, then unit 1 best with unit 0 second, then unit 2
        // second. The strict comparison leaves a tie with the lower unit number.
        if (best < 0 || score < bestScore) {
            second = best;
            secondBest = bestScore;
            best = u;
            bestScore = score;
        } else if (second < 0 || score < secondBest) {
            second = u;
            secondBest = score;
        }
    }
    if (best >= 0 && second < 0) {   // the only unit with a score
        second = best;
        secondBest = bestScore;
    }
    winnerUnit = best;
    winnerScore = bestScore;
    secondUnit = second;
    secondScore = secondBest;
    // A record without a winner is left out of both sum and count, so it cannot turn the mean into
    // NaN.
    if (best >= 0) {
        scoreSum += bestScore;
        ++scoredRecords;
        // learn reads winnerUnit, so the results must be stored first; the scores describe the
        // weights before they move.
        if (applyMode == 0) learn(x);
    }
    return 0;
}

void KohonenMapNetwork::learn(const double* x) {
    // With 3 columns, unit 5 lies in row 1, column 2.
    const long winnerRow = winnerUnit / columnCount;
    const long winnerColumn = winnerUnit % columnCount;
    // beginEpoch must have run: with the initial width of 0 the winner's exponent would be 0 / 0
    // and its weights NaN.
    const double spread = 2.0 * epochWidth * epochWidth;
    const long units = getUnitCount();
    for (long u = 0; u < units; ++u) {
        const double dr = static_cast<double>(u / columnCount - winnerRow);
        const double dc = static_cast<double>(u % columnCount - winnerColumn);
        // At rate 0.5 and width 1 the winner's step is 0.5, a direct neighbour's about 0.303 and a
        // diagonal one's about 0.184.
        const double step = epochRate * std::exp(-(dr * dr + dc * dc) / spread);
        double* w = weights.data() + u * inputs;
        // The step is at most 1, so a weight moves towards the input without passing it: 0.2 with
        // input 0.6 and step 0.5 becomes 0.4.
        for (long i = 0; i < inputs; ++i) w[i] += step * (x[i] - w[i]);
    }
}

int KohonenMapNetwork::endEpoch() {
    // Scoring passes leave here, so quality stays that of the last training epoch.
    if (applyMode != 0) return 0;
    quality = scoredRecords > 0 ? scoreSum / static_cast<double>(scoredRecords) : 0.0;
    ++epochCount;
    return 0;
}

int KohonenMapNetwork::reset() {
    // The weights stay as they are; the next training epoch starts again at the first rate and
    // width.
    epochCount = 0;
    quality = 0.0;
    return 0;
}

int KohonenMapNetwork::save(std::ostream& out) {
    if (!TVKObject::save(out)) return 0;
    Writer w(out);
    // The order of the fields from here on is the order in which restore reads them.
    w.word("KohonenMapNetwork");
    w.integer(inputs);
    w.integer(rowCount);
    w.integer(columnCount);
    w.integer(applyMode);
    w.integer(maxEpochs);
    w.integer(epochCount);
    w.newline();
    w.real(sigma);
    w.real(winnerFactor);
    w.real(quality);
    w.newline();
    w.word("weights");
    w.integer(getWeightCount());
    w.reals(weights.data(), weights.size());
    w.newline();
    return endRecord(w);
}

int KohonenMapNetwork::restore(std::istream& in) {
    if (!TVKObject::restore(in)) return 0;
    Reader r(in, this, getName().c_str());
    long inputCount = 0, rows = 0, columns = 0, mode = 0, epochs = 0, count = 0;
    double readSigma = 0.0, readFactor = 0.0, readQuality = 0.0;
    // Everything is read into locals, and the map's sizes, settings and weights are assigned only
    // after "end" has been read. Zero sizes are let through here for a map without architecture.
    if (!r.keyword("KohonenMapNetwork") ||
        !r.integer(inputCount, 0, TVK_MAX_MAP_INPUTS, "the input cells") ||
        !r.integer(rows, 0, TVK_MAX_MAP_UNITS, "the map rows") ||
        !r.integer(columns, 0, TVK_MAX_MAP_UNITS, "the map columns") ||
        !r.integer(mode, 0, 1, "the run mode") ||
        !r.integer(epochs, 0, std::numeric_limits<long>::max(), "the maximum epochs") ||
        !r.integer(count, 0, std::numeric_limits<long>::max(), "the epoch count") ||
        !r.real(readSigma, "sigma") || !r.real(readFactor, "the winner factor") ||
        !r.real(readQuality, "the quality"))
        return 0;
    // Only three zeros together mean no architecture; sizes such as 0 3 3 go to checkSizes and are
    // refused.
    const bool none = inputCount == 0 && rows == 0 && columns == 0;
    if (!none && checkSizes(inputCount, rows, columns) != 0) return 0;   // reported
    const long weightCount = inputCount * rows * columns;
    long readCount = 0;
    // Lowest and highest are the same, so no other count passes: sizes 4 3 3 need exactly 36.
    if (!r.keyword("weights") ||
        !r.integer(readCount, weightCount, weightCount, "the weight count of the map"))
        return 0;
    std::vector<double> read(static_cast<size_t>(weightCount));
    for (double& v : read) {
        if (!r.real(v, "a weight")) return 0;
    }
    if (!r.keyword("end")) return 0;
    inputs = inputCount;
    rowCount = rows;
    columnCount = columns;
    mapRows = rows;
    mapColumns = columns;
    // A swap allocates nothing, so no failure can interrupt the assignments once they have begun.
    weights.swap(read);
    applyMode = static_cast<int>(mode);
    maxEpochs = epochs;
    epochCount = count;
    sigma = readSigma;
    winnerFactor = readFactor;
    quality = readQuality;
    winnerUnit = secondUnit = -1;
    winnerScore = secondScore = 0.0;
    return 1;
}
