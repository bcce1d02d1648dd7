// kernel/data/zel_sample_filter.cc
#include "kernel/data/zel_sample_filter.h"

#include <cmath>
#include <ctime>

#include "kernel/data/zel_field.h"
#include "kernel/data/zel_record_buffer.h"
#include "kernel/foundation/zel_array.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/params/zel_mining_parameters.h"

// ---- ZELSampleFilter ------------------------------------------------------------------

ZELSampleFilter::ZELSampleFilter()
    : mode(ZEL_EVERY_NTH), interval(1), recordsIn(0), recordsOut(0), percent(0), size(0),
      start(0), complement(0), wMode(ZEL_EVERY_NTH), wComplement(0), wInterval(1),
      wRecordsIn(0), wRecordsOut(0), wPercent(0), wSize(0), wStart(0), seed(0), deliverAll(0),
      recordsSeen(0), randomTarget(-1), recordBuffer(nullptr), fifo(nullptr),
      bufferCapacity(0), sampleFields(nullptr), bufferedCount(0),
      selectionCode(ZEL_SELECT_NONE), randomState(0), bufferOutdated(0) {}

ZELSampleFilter::~ZELSampleFilter() {
    nullBuf();
    delete sampleFields;
}

// A value below 1 is reported with -2, yet the filter stays usable because the interval falls back
// to 1, which selects each record.
short ZELSampleFilter::setSampleEveryNth(long n) {
    mode = ZEL_EVERY_NTH;
    interval = n < 1 ? 1 : n;
    return n < 1 ? -2 : 0;
}

short ZELSampleFilter::setSampleAlternate(long m, long n) {
    mode = ZEL_ALTERNATE;
    recordsIn = m;
    recordsOut = n;
    return 0;
}

short ZELSampleFilter::setSampleFirstN(long n) {
    mode = ZEL_FIRST_N;
    size = n;
    return 0;
}

short ZELSampleFilter::setSampleLastN(long n) {
    mode = ZEL_LAST_N;
    size = n;
    // The capacity of an existing buffer comes from the old size. The flag defers the rebuild to
    // the start of the next pass, so a pass that is still reading from the buffer keeps it.
    bufferOutdated = 1;
    return 0;
}

// Both bounds are inclusive and count from 1: first 5 and last 8 give size 4, and
// selectCurrentRecord takes records 5 to 8. A last below first gives a size of 0 or less, which
// selects nothing.
short ZELSampleFilter::setSampleRange(long first, long last) {
    mode = ZEL_RANGE;
    start = first;
    size = last - first + 1;
    return 0;
}

short ZELSampleFilter::setSampleFirstMLastN(long m, long n) {
    mode = ZEL_FIRST_M_LAST_N;
    start = m;
    size = n;
    bufferOutdated = 1;
    return 0;
}

// The fraction is cut off, so 12.7 becomes 12 percent. The seed is replaced by the current time
// here, as in the other random setters; a fixed seed must therefore be set with
// setRandomReproducible after the mode, not before it.
short ZELSampleFilter::setSamplePercent(float p) {
    mode = ZEL_PERCENT;
    percent = static_cast<long>(p);
    seed = tossDices();
    return 0;
}

short ZELSampleFilter::setSampleRandomNth(long n) {
    mode = ZEL_RANDOM_NTH;
    interval = n;
    randomTarget = -1;
    seed = tossDices();
    return 0;
}

short ZELSampleFilter::setSampleRandomSize(long n) {
    mode = ZEL_RANDOM_SIZE;
    size = n;
    seed = tossDices();
    bufferOutdated = 1;
    return 0;
}

short ZELSampleFilter::setRandomReproducible(long s) {
    seed = static_cast<unsigned long>(s);
    return 0;
}

void ZELSampleFilter::setComplementBehavior(int flag) { complement = flag; }
void ZELSampleFilter::complementBehavior() { complement = !complement; }
void ZELSampleFilter::getAll(int flag) { deliverAll = flag; }

int ZELSampleFilter::modeUsesRand() const {
    return mode == ZEL_PERCENT || mode == ZEL_RANDOM_NTH || mode == ZEL_RANDOM_SIZE;
}

// When fifo is set it points to the same object as recordBuffer, so one delete releases both and
// both pointers must be cleared together.
void ZELSampleFilter::nullBuf() {
    delete recordBuffer;
    recordBuffer = nullptr;
    fifo = nullptr;
    bufferCapacity = 0;
    bufferedCount = 0;
}

void ZELSampleFilter::clearBuf() {
    if (recordBuffer) recordBuffer->clearData();
    bufferedCount = 0;
}

unsigned long ZELSampleFilter::tossDices() {
    return static_cast<unsigned long>(std::time(nullptr));
}

// The generator: the linear congruence of the C standard's example, whole
// numbers 0..32767, state per filter.
void ZELSampleFilter::seedGenerator() { randomState = seed; }

// The result is bits 16 to 30 of the state. These depend on its low 31 bits alone, so the sequence
// for a seed is the same for 32-bit and 64-bit unsigned long.
long ZELSampleFilter::nextRandom() {
    randomState = randomState * 1103515245ul + 12345ul;
    return static_cast<long>((randomState / 65536ul) % 32768ul);
}

// Draws a whole number from a to b, both included. An empty range yields a, and so does a range so
// wide that its size wraps to 0.
long ZELSampleFilter::randomNumber(long a, long b) {
    unsigned long range = static_cast<unsigned long>(b - a) + 1;
    if (b < a || range == 0) return a;
    unsigned long draw = static_cast<unsigned long>(nextRandom());
    // Ranges above 32768 take 15 more bits per draw, so that every value of
    // the range can come out.
    for (unsigned long reach = 32768; reach < range && reach < (1ul << 60); reach <<= 15)
        draw = (draw << 15) | static_cast<unsigned long>(nextRandom());
    return a + static_cast<long>(draw % range);
}

// The draw divided by 32768 lies in 0 up to but not including 1, so 100 percent accepts each
// record and 0 percent accepts none. For 25 percent the draws 0 to 8191 are accepted.
bool ZELSampleFilter::randomBoolPercent(long p) {
    return static_cast<double>(p) * 0.01 > static_cast<double>(nextRandom()) / 32768.0;
}

bool ZELSampleFilter::randomBoolProb(double p) {
    return static_cast<double>(nextRandom()) / 32768.0 < p;
}

// Freezes the settings into the w fields for one pass, so that a setter called while records are
// being read changes the next pass and not the selection rule of the running one. Modes that must
// hold records back also get their buffer here; the rest return early.
short ZELSampleFilter::copyAndOptimizeParameters() {
    wMode = mode;
    wComplement = complement;
    wInterval = interval;
    wRecordsIn = recordsIn;
    wRecordsOut = recordsOut;
    wPercent = percent;
    wSize = size;
    wStart = start;
    if (bufferOutdated) {
        nullBuf();
        bufferOutdated = 0;
    }
    if (wMode != ZEL_LAST_N && wMode != ZEL_FIRST_M_LAST_N && wMode != ZEL_RANDOM_SIZE) return 0;
    // The list is fetched once and kept across passes and buffer rebuilds; the destructor of this
    // class deletes it.
    if (!sampleFields) sampleFields = getSampleFields();
    if (wMode == ZEL_RANDOM_SIZE) bufferedCount = 0;
    // A buffer from an earlier pass with the same size is reused; open and rewind have already
    // emptied it.
    if (recordBuffer) return 0;
    long capacity = wSize > 0 ? wSize : 0;
    if (wMode == ZEL_RANDOM_SIZE) {
        recordBuffer = new ZELRecordBuffer(sampleFields, capacity);
    } else {
        fifo = new ZELRecordBufferFIFO(sampleFields, capacity);
        recordBuffer = fifo;
    }
    bufferCapacity = capacity;
    recordBuffer->setTempSpaceDirectory(ZELMiningParameters::pcvTempDirectory);
    short status = recordBuffer->open();
    // A buffer that could not be opened is dropped, so the next pass tries to build a new one
    // instead of reusing it.
    if (status < 0) nullBuf();
    return status;
}

// Reservoir sampling: the first k records fill slots 0 to k-1, and each later record c replaces a
// random slot with probability k/c, which gives all records seen so far the same chance of being
// in the buffer. With k = 10, record 40 gets in with probability 0.25. Returns -1 for a record
// that stays out. recordsSeen must already include the current record.
long ZELSampleFilter::getRandomInsertionIndex() {
    long c = recordsSeen;
    long k = wSize;
    if (c <= k) {
        ++bufferedCount;
        return c - 1;
    }
    if (k <= 0) return -1;
    // The slot is drawn before the decision, even for a record that is then turned away. Swapping
    // the two draws would change the sample that a given seed produces.
    long slot = randomNumber(0, k - 1);
    float probability = static_cast<float>(k) / static_cast<float>(c);
    return randomBoolProb(probability) ? slot : -1;
}

// In these two modes no record can be delivered before the input has ended, so the input can be
// read in one go. First-m-last-n is excluded because its first m records go out at once, and
// complement or deliver-all because displaced records are handed out along the way.
int ZELSampleFilter::canPrefetchIntoBuffer() const {
    return (wMode == ZEL_LAST_N || wMode == ZEL_RANDOM_SIZE) && !wComplement && !deliverAll;
}

short ZELSampleFilter::putRecordToBuffer() {
    if (wMode == ZEL_LAST_N) {
        if (!fifo) return -2;
        long index = fifo->putRecord(sampleFields);
        // A failed put is an error only if the queue has a next slot; a queue without one simply
        // keeps nothing.
        if (index < 0) return fifo->getNextFIFOIndex() < 0 ? 0 : -2;
        if (bufferedCount < bufferCapacity) ++bufferedCount;
        return 0;
    }
    long slot = getRandomInsertionIndex();
    if (slot < 0) return 0;
    return recordBuffer ? recordBuffer->storeRecord(slot, sampleFields) : -2;
}

// Decides on the record now in the fields: selected, rejected, or kept in the buffer for delivery
// after the end of input; -2 on failure. When a buffered record is displaced and must be
// delivered, the fields hold that older record on return, not the one just read.
int ZELSampleFilter::selectCurrentRecord() {
    long c = recordsSeen;
    int code = ZEL_REJECTED;
    bool swapOut = wComplement || deliverAll;
    switch (wMode) {
        case ZEL_EVERY_NTH: {
            long n = wInterval < 1 ? 1 : wInterval;
            code = c % n == 0 ? ZEL_SELECTED : ZEL_REJECTED;
            break;
        }
        case ZEL_ALTERNATE: {
            // With 2 in and 3 out the period is 5: records 1 and 2 are selected, 3 to 5 rejected,
            // and 6 starts again. A period of 0 selects nothing.
            long period = wRecordsIn + wRecordsOut;
            code = period > 0 && (c - 1) % period < wRecordsIn ? ZEL_SELECTED : ZEL_REJECTED;
            break;
        }
        case ZEL_FIRST_N:
            code = c <= wSize ? ZEL_SELECTED : ZEL_REJECTED;
            break;
        case ZEL_RANGE:
            code = wStart <= c && c < wStart + wSize ? ZEL_SELECTED : ZEL_REJECTED;
            break;
        case ZEL_FIRST_M_LAST_N:
        case ZEL_LAST_N: {
            if (wMode == ZEL_FIRST_M_LAST_N && c <= wStart) {
                code = ZEL_SELECTED;
                break;
            }
            if (!fifo) return -2;
            long i = fifo->getNextFIFOIndex();
            // The order matters: the old record is saved before the put overwrites its slot, and
            // it is loaded into the fields only after the put has read the new one from them. With
            // size 2 and complement, records 1 and 2 are kept, and reading record 3 delivers
            // record 1.
            if (swapOut && i >= 0 && fifo->isAvailable(i)) {
                // The record pushed out is delivered now.
                if (fifo->saveRecord(i) < 0 || fifo->putRecord(sampleFields) < 0 ||
                    fifo->retrieveSavedRecord(sampleFields) < 0)
                    return -2;
                code = ZEL_REJECTED;
            } else if (i >= 0) {
                if (fifo->putRecord(sampleFields) < 0) return -2;
                code = ZEL_KEPT;
            } else {
                code = ZEL_REJECTED;
            }
            break;
        }
        case ZEL_PERCENT:
            code = randomBoolPercent(wPercent) ? ZEL_SELECTED : ZEL_REJECTED;
            break;
        case ZEL_RANDOM_NTH: {
            long n = wInterval < 1 ? 1 : wInterval;
            // A new target is drawn once the old one is passed. For n = 5 it lies 0 to 8 records
            // ahead of the current one, on average 4, so the mean distance between selected
            // records is 5. The start value -1 forces a draw at the first record.
            if (randomTarget < c) randomTarget = c + randomNumber(0, 2 * n - 2);
            code = c == randomTarget ? ZEL_SELECTED : ZEL_REJECTED;
            break;
        }
        case ZEL_RANDOM_SIZE: {
            if (!recordBuffer) return -2;
            long slot = getRandomInsertionIndex();
            if (slot < 0) {
                code = ZEL_REJECTED;
            } else if (swapOut && recordBuffer->isAvailable(slot)) {
                // Same exchange as for the queue: save the old record, store the new one, then
                // load the old one into the fields.
                if (recordBuffer->saveRecord(slot) < 0 ||
                    recordBuffer->storeRecord(slot, sampleFields) < 0 ||
                    recordBuffer->retrieveSavedRecord(sampleFields) < 0)
                    return -2;
                code = ZEL_REJECTED;
            } else {
                if (recordBuffer->storeRecord(slot, sampleFields) < 0) return -2;
                code = ZEL_KEPT;
            }
            break;
        }
        default:
            code = ZEL_REJECTED;
    }
    // Kept records are left out of the inversion because their fate is open until they are
    // displaced or the input ends. A displaced record was coded as rejected above, so under
    // complement it becomes selected here.
    if (wComplement && code != ZEL_KEPT) code = code == ZEL_SELECTED ? ZEL_REJECTED : ZEL_SELECTED;
    return code;
}

// ---- ZELInSampleFilter ----------------------------------------------------------------

ZELInSampleFilter::ZELInSampleFilter(ZELDataInput* lower)
    : ZELInputFilter(lower), ZELSampleFilter(), passState(0), recordNumber(0),
      bufferCursor(nullptr), split(0), inBlockSize(1000000), inBlockCounter(0), outBlockSize(0),
      outBlockCounter(-1), failed(0) {}

ZELInSampleFilter::~ZELInSampleFilter() {
    // The cursor goes first; the buffer it walks over is deleted afterwards by the base class
    // destructor.
    delete bufferCursor;
    bufferCursor = nullptr;
}

long ZELInSampleFilter::baseSize() { return ZELInputFilter::getInputSize(); }

ZELArray<ZELField*>* ZELInSampleFilter::getSampleFields() {
    return lowerInput ? lowerInput->getFields() : new ZELArray<ZELField*>(nullptr, 2);
}

long ZELInSampleFilter::getInputSize() {
    long N = baseSize();
    if (deliverAll) return N;
    switch (mode) {
        case ZEL_EVERY_NTH:
        case ZEL_RANDOM_NTH: {
            if (N < 0) return N;
            // Exact for every-nth: 10 records with n = 3 give 3, or 7 under complement. For
            // random-nth it is just the expected number.
            long n = interval < 1 ? 1 : interval;
            return complement ? N - N / n : N / n;
        }
        case ZEL_ALTERNATE: {
            if (N < 0) return N;
            long period = recordsIn + recordsOut;
            long k = 0;
            if (period > 0 && recordsIn > 0) {
                long rest = N % period;
                // Full periods plus the part of the last one that falls into its in block. For 13
                // records with 2 in and 3 out: 2 * 2 + min(2, 3) = 6, namely records 1, 2, 6, 7,
                // 11 and 12.
                k = (N / period) * recordsIn + (recordsIn < rest ? recordsIn : rest);
                if (k > N) k = N;
            }
            return complement ? N - k : k;
        }
        case ZEL_PERCENT: {
            if (N < 0) return N;
            double product = static_cast<double>(N) * static_cast<double>(percent);   // 64 bits
            double x = complement ? N - product * 0.01 + 0.5 : product * 0.01;
            return static_cast<long>(x >= 0 ? std::ceil(x - 0.5) : std::floor(x + 0.5));
        }
        case ZEL_FIRST_N:
        case ZEL_LAST_N:
        case ZEL_RANGE:
        case ZEL_FIRST_M_LAST_N:
        case ZEL_RANDOM_SIZE: {
            if (N < 0) return -1;
            long S = mode == ZEL_FIRST_M_LAST_N ? start + size : size;
            if (complement) return N >= S ? N - S : 0;
            return N >= S ? S : N;
        }
        default:
            return -1;
    }
}

// Reads the lower input to its end through the base class, bypassing this class's own selection.
// The count is raised before the put because the insertion index relies on it. Both end and
// failure stop the loop, so the state tells them apart.
short ZELInSampleFilter::fillBuffer() {
    while (ZELInputFilter::getNextRecord()) {
        ++recordsSeen;
        if (putRecordToBuffer() < 0) return -2;
    }
    return ZELInputFilter::getState() == ZEL_STATE_ERROR ? -2 : 0;
}

// Returns 0 so that getNextRecord can end with its result directly. The failure mark persists
// until open or rewind, which lets getState tell an error from the end of data.
int ZELInSampleFilter::endPass(int failure) {
    if (failure) failed = 1;
    delete bufferCursor;
    bufferCursor = nullptr;
    passState = 5;
    return 0;
}

// Runs the pass as a state machine: 0 closed, 1 ready but nothing read, 2 selecting while reading,
// 3 input used up, 4 delivering from the buffer, 5 ended. Prefetching modes jump from 1 to 3.
// Returns 1 with a record in the fields, or 0 at the end or on failure.
int ZELInSampleFilter::getNextRecord() {
    selectionCode = ZEL_SELECT_NONE;
    if (passState == 0 || passState == 5) return endPass(0);
    if (passState == 1) {
        if (copyAndOptimizeParameters() < 0) return endPass(1);
        if (modeUsesRand()) randomTarget = -1;
        if (canPrefetchIntoBuffer()) {
            if (fillBuffer() < 0) return endPass(1);
            passState = 3;
        } else {
            passState = 2;
        }
    }
    if (passState == 2) {
        for (;;) {
            if (!ZELInputFilter::getNextRecord()) {
                passState = 3;
                break;
            }
            ++recordsSeen;
            int code = selectCurrentRecord();
            if (code < 0) return endPass(1);
            selectionCode = static_cast<SelectCode>(code);
            // Kept records are held back even when everything is delivered, since they come out
            // later from the buffer and would otherwise appear twice.
            if (code == ZEL_SELECTED || (deliverAll && code != ZEL_KEPT)) {
                ++recordNumber;
                return 1;
            }
        }
    }
    if (passState == 3) {
        if (!recordBuffer) return endPass(0);
        bufferCursor = recordBuffer->newCursor();
        if (!bufferCursor) return endPass(1);
        bufferCursor->setToFirst();
        passState = 4;
    }
    if (!bufferCursor->getNextAvailableRecord(sampleFields)) return endPass(0);
    // What is left in the buffer is the sample itself. Under complement it is therefore not
    // delivered, unless all records are wanted; then it goes out marked as rejected.
    if (wComplement) {
        selectionCode = ZEL_REJECTED;
        if (!deliverAll) return endPass(0);
    } else {
        selectionCode = ZEL_SELECTED;
    }
    ++recordNumber;
    return 1;
}

// Skips delivered records, not input records, and stops at the end of the pass. For n of 0 or less
// nothing is read and the result is 1.
int ZELInSampleFilter::skipRecord(long n) {
    int result = 1;
    for (long i = 0; i < n; ++i) {
        result = getNextRecord();
        if (!result) break;
    }
    return result;
}

ZEL_State ZELInSampleFilter::getState() {
    switch (passState) {
        case 0: return ZEL_STATE_CLOSED;
        case 5:
            if (failed || !lowerInput || lowerInput->getState() == ZEL_STATE_ERROR)
                return ZEL_STATE_ERROR;
            return ZEL_STATE_END_OF_DATA;
        default: return ZEL_STATE_OPEN;
    }
}

short ZELInSampleFilter::open() {
    delete bufferCursor;
    bufferCursor = nullptr;
    recordsSeen = 0;
    bufferedCount = 0;
    selectionCode = ZEL_SELECT_NONE;
    passState = 0;
    recordNumber = 0;
    failed = 0;
    // Reseeding at the start makes a repeated pass with the same seed and input draw the same
    // numbers; rewind does the same.
    if (modeUsesRand()) seedGenerator();
    short rc = ZELInputFilter::open();
    if (rc >= 0) {
        clearBuf();
        passState = 1;
    }
    return rc;
}

short ZELInSampleFilter::rewind() {
    recordsSeen = 0;
    clearBuf();
    delete bufferCursor;
    bufferCursor = nullptr;
    selectionCode = ZEL_SELECT_NONE;
    passState = 1;
    recordNumber = 0;
    inBlockCounter = 0;
    outBlockCounter = -1;
    failed = 0;
    if (modeUsesRand()) seedGenerator();
    return ZELInputFilter::rewind();
}

void ZELInSampleFilter::close() {
    selectionCode = ZEL_SELECT_NONE;
    passState = 0;
    inBlockCounter = 0;
    outBlockCounter = -1;
    delete bufferCursor;
    bufferCursor = nullptr;
    ZELInputFilter::close();
}

long ZELInSampleFilter::getRecordNumber() const { return recordNumber; }

// ---- split mode -------------------------------------------------------------------------

short ZELInSampleFilter::setSampleSplit(long m, long n) {
    if (m <= 0 || n <= 0)
        return ZELMsg::getInstance().iexception(-2, ZEL_DATA_ACCESS_API, 2043);
    // Interval 1 lets each input record through; the split is then made purely by counting blocks
    // in the two functions below.
    setSampleEveryNth(1);
    inBlockSize = m;
    outBlockSize = n;
    split = 1;
    inBlockCounter = 0;
    outBlockCounter = -1;
    return 0;
}

// Delivers the in blocks and skips the out blocks: with sizes 2 and 1 it returns records 1, 2, 4,
// 5, 7, 8. A caller that has begun reading out-of-sample records gets an error, because both
// functions advance the same input; rewind or close resets the counters.
int ZELInSampleFilter::getNextInSampleRecord(short& status) {
    status = 0;
    if (inBlockCounter == 0 && outBlockCounter > 0) {
        status = ZELMsg::getInstance().iexception(-2, ZEL_DATA_ACCESS_API, 2045);
        return 0;
    }
    if (inBlockCounter == inBlockSize) {
        inBlockCounter = 0;
        if (!skipRecord(outBlockSize)) return 0;
    }
    int r = getNextRecord();
    if (r) ++inBlockCounter;
    return r;
}

// The counterpart: with sizes 2 and 1 it returns records 3, 6, 9. A counter of -1 means that no
// out-of-sample read has begun, which is how a pass already started on the in-sample side is
// detected.
int ZELInSampleFilter::getNextOutSampleRecord(short& status) {
    status = 0;
    if (outBlockCounter < 0 && inBlockCounter > 0) {
        status = ZELMsg::getInstance().iexception(-2, ZEL_DATA_ACCESS_API, 2044);
        return 0;
    }
    // Inside an out block the next record is simply taken; a counter equal to the block size falls
    // through to skip the next in block.
    if (outBlockCounter >= 0 && outBlockCounter != outBlockSize) {
        int r = getNextRecord();
        if (r) ++outBlockCounter;
        return r;
    }
    // End of a block, or the first call: pass the next in-sample block.
    outBlockCounter = 0;
    if (!skipRecord(inBlockSize)) return 0;
    int r = getNextRecord();
    if (r) ++outBlockCounter;
    return r;
}

// In split mode the position alone decides: with sizes 2 and 1, record 3 has (3 - 1) % 3 = 2,
// which is not below 2, so it is out of sample. Before the first record the answer is 0.
int ZELInSampleFilter::recordIsInSample() const {
    if (!split) return isInSample();
    long period = inBlockSize + outBlockSize;
    return period > 0 && recordNumber > 0 && (recordNumber - 1) % period < inBlockSize;
}
