// kernel/data/zel_lookaside_buffer.cc
#include "kernel/data/zel_lookaside_buffer.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "kernel/data/zel_categorical_field.h"
#include "kernel/data/zel_numeric_field.h"
#include "kernel/foundation/zel_array.h"
#include "kernel/foundation/zel_file.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/params/zel_mining_parameters.h"

namespace {

// Records chosen field values in temporary files during the first pass and plays them back into
// the same field objects later. Each buffer moves through the states fields set, file created,
// writing and reading: defineBuffer or open makes the file, and rewindBufferFiles switches to
// writing at open and to reading at the next rewind. getNextRecord then picks the lower input or
// the file by state. Both buffers share recordsDelivered and inputSize, so their files must hold
// the same records in the same order. Failures set a code in errorState, which getState turns into
// the error state.
void report(short severity, long number, const char* arg1 = nullptr,
            const char* arg2 = nullptr) {
    ZELMsg::getInstance().iexception(severity, ZEL_DATA_ACCESS_API, number, arg1, arg2);
}

// "0x%04x" of an error number.
ZELString hexErrorNumber(int error) {
    // Sixteen bytes hold the longest text, "0x" with eight digits and the terminator; error 28
    // gives "0x001c".
    char text[16];
    std::snprintf(text, sizeof text, "0x%04x", static_cast<unsigned>(error));
    return ZELString(text);
}

// Zeroing also sets bufferState to LAB_NO_FIELDS_SET (0) and the pointers to null, the condition
// in which killBuffer does nothing harmful and defineBuffer accepts fields.
void clearData(ZELLookasideBuffer::LABdata& b) { std::memset(&b, 0, sizeof b); }

// Exact comparison works because the marker is stored and read back as the same eight bytes.
bool isMarker(double v) { return v == ZELLookasideBuffer::cvMissingMarker; }

}  // namespace

ZELLookasideBuffer::ZELLookasideBuffer(ZELDataInput* lower)
    : ZELInputFilter(lower),
      errorState(0),
      workingDirectory(nullptr),
      recordArea(nullptr),
      recordAreaSize(0),
      inputSize(-2),
      recordsDelivered(0) {
    // LABdata has no initialisers of its own, and killBuffer would otherwise close and delete
    // random pointers.
    clearData(inputBuffer);
    clearData(updatableBuffer);
}

ZELLookasideBuffer::~ZELLookasideBuffer() {
    killBuffer(inputBuffer);
    killBuffer(updatableBuffer);
    delete[] recordArea;
    recordArea = nullptr;
}

// ---- errors -------------------------------------------------------------------

void ZELLookasideBuffer::setError(unsigned long code) { errorState = code | (errorState & 0xFF); }

// The warning values have their low eight bits clear, so recording one does not make getState
// report an error.
void ZELLookasideBuffer::setWarning(unsigned long flags) { errorState |= flags; }

// Takes the error number as an argument because callers must save errno before further calls can
// change it.
void ZELLookasideBuffer::reportFileError(long number, const char* fileName, int error) {
    report(-2, number, fileName ? fileName : "", hexErrorNumber(error).c_str());
}

// ---- defining buffers -----------------------------------------------------------

void ZELLookasideBuffer::copyFields(LABdata& b, ZELArray<ZELNumericField*>* numeric,
                                    ZELArray<ZELCategoricalField*>* categorical) {
    // The buffer keeps its own lists, so the caller may discard the arrays it passed in. The field
    // objects are shared and must outlive the buffer's use of them.
    delete b.numericFields;
    delete b.categoricalFields;
    long n = numeric ? numeric->size() : 0;
    long c = categorical ? categorical->size() : 0;
    b.numericFields = new ZELArray<ZELNumericField*>(nullptr, n);
    b.categoricalFields = new ZELArray<ZELCategoricalField*>(nullptr, c);
    for (long i = 0; i < n; ++i) b.numericFields->addAsLast(numeric->get(i));
    for (long i = 0; i < c; ++i) b.categoricalFields->addAsLast(categorical->get(i));
    b.numericCount = n;
    b.categoricalCount = c;
}

void ZELLookasideBuffer::calcRecsize(LABdata& b) {
    // Two numeric and three categorical fields give 2 x 8 + 3 x 4 = 28 bytes, with no padding. A
    // size of 0 is only warned about and the setup goes on.
    b.recordSize = 8 * b.numericCount + 4 * b.categoricalCount;
    if (b.recordSize == 0) {
        setWarning(LAB_NO_FIELDS);
        report(1, 2340);
    }
}

const char* ZELLookasideBuffer::getWorkdir() {
    workingDirectory = ZELMiningParameters::pcvWorkingDirectory;
    if (workingDirectory == nullptr) {
        setWarning(LAB_NO_WORKING_DIRECTORY);
        report(0, 2345);
    }
    return workingDirectory;
}

short ZELLookasideBuffer::createBufferFile(LABdata& b) {
    b.fileName = ZELUFile::newTempDirFileName(getWorkdir(), "LB");
    if (b.fileName == nullptr) return -2;
    // The file exists and is ours: open it without creating it again.
    b.file = ZELUFile::fopenFixRec(b.fileName, "rb+", 0, 0);
    // A file that cannot be registered for removal at exit is treated like one that cannot be
    // opened. Everything is undone and both pointers are nulled, so killBuffer will not close or
    // free them a second time.
    if (b.file == nullptr || ZELUFile::atTheEndRemove(b.fileName) < 0) {
        if (b.file) ZELUFile::fcloseFixRec(b.file);
        b.file = nullptr;
        ZELUFile::removeTempFile(b.fileName);
        delete[] b.fileName;
        b.fileName = nullptr;
        return -2;
    }
    return 0;
}

short ZELLookasideBuffer::createBuffer(LABdata& b, LABbuffertype) {
    if (createBufferFile(b) < 0) {
        setError(LAB_FILE_NOT_CREATED);
        report(-2, 2338);
        return -2;
    }
    // Set only on success. After a failure the state stays LAB_FIELDS_SET, so open tries to create
    // the file again.
    b.bufferState = LAB_FILE_CREATED;
    return 0;
}

short ZELLookasideBuffer::defineBuffer(LABdata& b, LABbuffertype type,
                                       ZELArray<ZELNumericField*>* numeric,
                                       ZELArray<ZELCategoricalField*>* categorical) {
    bool input = type == LAB_INPUT_BUFFER;
    // Fields can be set once per buffer; killBuffer returns the state to LAB_NO_FIELDS_SET and so
    // permits a new definition.
    if (b.bufferState != LAB_NO_FIELDS_SET) {
        setError(LAB_FIELDS_SET_TWICE);
        report(-2, input ? 2333 : 2334);
        return -2;
    }
    copyFields(b, numeric, categorical);
    b.bufferState = LAB_FIELDS_SET;
    // While inputSize is -2 or -1 this asks the lower input. If the size is still unknown, the
    // method stops at LAB_FIELDS_SET and leaves the record size and the file to open.
    inputSize = getInputSize();
    if (inputSize == -1) {
        setWarning(LAB_SIZE_NOT_AVAILABLE);
        report(0, input ? 2336 : 2337);
        return 1;
    }
    calcRecsize(b);
    if (createBuffer(b, type) < 0) return -2;
    if (!input && getRecordNumber() > inputSize && inputSize > 0) {
        setWarning(LAB_SET_DURING_PASS);
        report(1, 2335);
        return 1;
    }
    return 0;
}

short ZELLookasideBuffer::setInputBufferFields(ZELArray<ZELNumericField*>* numeric,
                                               ZELArray<ZELCategoricalField*>* categorical) {
    return defineBuffer(inputBuffer, LAB_INPUT_BUFFER, numeric, categorical);
}

short ZELLookasideBuffer::setInputBufferFields(ZELArray<ZELNumericField*>* numeric1,
                                               ZELArray<ZELNumericField*>* numeric2,
                                               ZELArray<ZELCategoricalField*>* categorical) {
    long n1 = numeric1 ? numeric1->size() : 0;
    long n2 = numeric2 ? numeric2->size() : 0;
    // A local array is enough, since copyFields copies the pointers before this method returns.
    ZELArray<ZELNumericField*> joined(nullptr, n1 + n2);
    for (long i = 0; i < n1; ++i) joined.addAsLast(numeric1->get(i));
    for (long i = 0; i < n2; ++i) joined.addAsLast(numeric2->get(i));
    return defineBuffer(inputBuffer, LAB_INPUT_BUFFER, &joined, categorical);
}

short ZELLookasideBuffer::setUpdatableBufferFields(ZELArray<ZELNumericField*>* numeric,
                                                   ZELArray<ZELCategoricalField*>* categorical) {
    return defineBuffer(updatableBuffer, LAB_UPDATABLE_BUFFER, numeric, categorical);
}

void ZELLookasideBuffer::killBuffer(LABdata& b) {
    // The file is closed before it is removed. The final clearData makes a repeated call harmless,
    // as when close is followed by the destructor; record needs no freeing because it points into
    // recordArea.
    if (b.file) ZELUFile::fcloseFixRec(b.file);
    if (b.fileName) ZELUFile::removeTempFile(b.fileName);
    delete[] b.fileName;
    delete b.numericFields;
    delete b.categoricalFields;
    clearData(b);
}

short ZELLookasideBuffer::closeUpdatableBuffer() {
    killBuffer(updatableBuffer);
    return 0;
}

short ZELLookasideBuffer::useBuffer(int use) {
    if (use != 1) {
        killBuffer(inputBuffer);
        killBuffer(updatableBuffer);
        return 0;
    }
    const LABdata* buffers[2] = {&inputBuffer, &updatableBuffer};
    for (int i = 0; i < 2; ++i) {
        const LABdata& b = *buffers[i];
        if ((b.bufferState == LAB_WRITING || b.bufferState == LAB_READING) && b.recordsRead > 0) {
            setWarning(LAB_SET_DURING_PASS);
            report(1, 2335);
        }
        if (b.bufferState == LAB_FIELDS_SET || b.bufferState == LAB_FILE_CREATED) {
            setWarning(LAB_UNEXPECTED_STATE);
            report(1, i == 0 ? 2343 : 2344, "ZELLookasidebuffer::useBuffer()");
        }
    }
    return 0;
}

// ---- records ----------------------------------------------------------------------

void ZELLookasideBuffer::getBufInfo() {
    // Both records lie in one area, the input record first: sizes 28 and 8 give 36 bytes, with the
    // updatable record at offset 28. This runs before each read or write because killBuffer clears
    // a record pointer and changes the total. A new area starts without the old contents, which is
    // fine as the caller fills the record next.
    long size = inputBuffer.recordSize + updatableBuffer.recordSize;
    if (size != recordAreaSize || recordArea == nullptr) {
        delete[] recordArea;
        recordArea = nullptr;
        recordArea = new unsigned char[static_cast<size_t>(size > 0 ? size : 1)];
        recordAreaSize = size;
    }
    inputBuffer.record = recordArea;
    updatableBuffer.record = recordArea + inputBuffer.recordSize;
}

int ZELLookasideBuffer::readBuffer(LABdata& b, LABbuffertype type) {
    // Compared as unsigned numbers: an unknown size (-1) never stops reading.
    if (static_cast<unsigned long>(recordsDelivered) < static_cast<unsigned long>(inputSize)) {
        getBufInfo();
        if (ZELUFile::freadFixRecN(b.record, static_cast<unsigned>(b.recordSize), 1, b.file) ==
            1) {
            ++b.recordsRead;
            const unsigned char* p = b.record;
            for (long i = 0; i < b.numericCount; ++i, p += 8) {
                ZELNumericField* f = b.numericFields->get(i);
                double v;
                // Copied rather than read through a double pointer, because the address may not be
                // a multiple of 8, for example when the updatable record starts at offset 28.
                std::memcpy(&v, p, 8);
                // A null entry still occupies its eight bytes; the loop header moves p past them.
                if (!f) continue;
                if (isMarker(v)) {
                    // The value is replaced before the validity is cleared, so a field with
                    // allValuesValid set shows 0.0 and not the marker.
                    f->value = f->allValuesValid ? 0.0 : v;
                    f->setValidity(0);
                } else {
                    f->value = v;
                    f->setValidity(1);
                }
            }
            for (long i = 0; i < b.categoricalCount; ++i, p += 4) {
                ZELCategoricalField* f = b.categoricalFields->get(i);
                int32_t s;
                std::memcpy(&s, p, 4);
                if (f) f->setValueByStableIndex(s);
            }
            return 1;
        }
        // The return value 0 is the same as at the end of data; the error code set below lets the
        // caller tell them apart through getState.
        int error = errno;
        if (recordsDelivered != inputSize) {
            setError(LAB_READ_FAILED);
            reportFileError(type == LAB_INPUT_BUFFER ? 2346 : 2347, b.fileName, error);
        }
        return 0;
    }
    // Turns "empty, not yet read" into "empty, read to its end". getState needs the difference,
    // because it reports a size of 0 as still open.
    if (inputSize == 0) inputSize = -3;
    return 0;
}

short ZELLookasideBuffer::writeBuffer(LABdata& b, LABbuffertype type) {
    getBufInfo();
    unsigned char* p = b.record;
    for (long i = 0; i < b.numericCount; ++i, p += 8) {
        ZELNumericField* f = b.numericFields->get(i);
        // The marker stands for a null entry, and it is put back when getRealValue reports no
        // value, whatever that call left in v.
        double v = cvMissingMarker;
        if (f && !f->getRealValue(v)) v = cvMissingMarker;
        std::memcpy(p, &v, 8);
    }
    for (long i = 0; i < b.categoricalCount; ++i, p += 4) {
        ZELCategoricalField* f = b.categoricalFields->get(i);
        // A null entry gets the filler -2 so that the record keeps its length; readBuffer skips
        // that slot.
        int32_t s = f ? static_cast<int32_t>(f->getStableIndex()) : -2;
        std::memcpy(p, &s, 4);
    }
    if (ZELUFile::fwriteFixRecN(b.record, static_cast<unsigned>(b.recordSize), 1, b.file) == 1) {
        // Counts successful writes only, so a lost updatable record shows up as a count mismatch
        // in rewindBufferFiles.
        ++b.recordsWritten;
        return 0;
    }
    int error = errno;
    setError(LAB_WRITE_FAILED);
    reportFileError(type == LAB_INPUT_BUFFER ? 2348 : 2349, b.fileName, error);
    return -2;
}

short ZELLookasideBuffer::writeRecordToUpdatableBuffer() {
    LABdata& b = updatableBuffer;
    if (b.bufferState == LAB_WRITING) return writeBuffer(b, LAB_UPDATABLE_BUFFER);
    // Cleared so that an old error number is not reported when the test below fails without a
    // system call, as with recordsRead == 0, which yields EINVAL.
    errno = 0;
    // Reading has moved the file past the current record, so it steps back one record first. With
    // 8-byte records, after the third read the position is 24; stepping back to 16 and writing 8
    // bytes ends at 24 again, ready for the fourth.
    if (b.bufferState != LAB_READING || b.recordsRead == 0 ||
        ZELUFile::tfseekfixrec(b.file, -b.recordSize, SEEK_CUR, 0) != 0) {
        int error = b.bufferState != LAB_READING ? EBADF : (errno ? errno : EINVAL);
        setError(LAB_WRITE_FAILED);
        reportFileError(2349, b.fileName, error);
        return -2;
    }
    short status = writeBuffer(b, LAB_UPDATABLE_BUFFER);
    // A C stream needs a flush or a repositioning between a write and the next read, and
    // getNextRecord will read from this file next.
    if (status == 0 && ZELUFile::fflushFixRec(b.file) < 0) {
        int error = errno;
        setError(LAB_WRITE_FAILED);
        reportFileError(2349, b.fileName, error);
        return -2;
    }
    return status;
}

// ---- passes -----------------------------------------------------------------------

short ZELLookasideBuffer::open() {
    short rc = ZELInputFilter::open();
    // The size was unknown when the fields were set, but an input may know it once opened. If it
    // stays -1, the first pass runs until the lower input ends and rewindBufferFiles takes the
    // count from the records written.
    if (inputSize == -1) {
        inputSize = ZELInputFilter::getInputSize();
        if (inputSize == -1) {
            setWarning(LAB_SIZE_NOT_AVAILABLE);
            report(0, 2336);
        }
    }
    LABdata* buffers[2] = {&inputBuffer, &updatableBuffer};
    for (int i = 0; i < 2; ++i) {
        LABdata& b = *buffers[i];
        // Picks up the buffers that defineBuffer had to leave without a file.
        if (b.bufferState != LAB_FIELDS_SET) continue;
        calcRecsize(b);
        if (createBuffer(b, static_cast<LABbuffertype>(i)) < 0) return -2;
        long record = getRecordNumber();
        if (i == 1 && record != 0 && record != inputSize) {
            setWarning(LAB_SET_DURING_PASS);
            report(1, 2335);
        }
    }
    // Moves new files from LAB_FILE_CREATED to LAB_WRITING; without this the first pass would
    // store nothing.
    if (rewindBufferFiles() < 0) return -2;
    return rc;
}

int ZELLookasideBuffer::getNextRecord() {
    // The updatable record is read first, so when that file gives no record the method returns
    // before the input has moved on.
    if (updatableBuffer.bufferState == LAB_READING &&
        !readBuffer(updatableBuffer, LAB_UPDATABLE_BUFFER))
        return 0;
    if (inputBuffer.bufferState != LAB_READING) {
        if (!ZELInputFilter::getNextRecord()) return 0;
        // The lower input has just filled the shared field objects, so their values can be stored
        // now, before the next record replaces them.
        if (inputBuffer.bufferState == LAB_WRITING &&
            writeBuffer(inputBuffer, LAB_INPUT_BUFFER) < 0)
            return 0;
    } else if (!readBuffer(inputBuffer, LAB_INPUT_BUFFER)) {
        return 0;
    }
    // Raised only after both buffers have done their part, because readBuffer compares this shared
    // count with inputSize for either one.
    ++recordsDelivered;
    return 1;
}

int ZELLookasideBuffer::skipRecord(long n) {
    if (n < 0) return 0;
    // Compared as unsigned numbers, so an unknown size of -1 counts as huge and does not block the
    // skip.
    if (!(static_cast<unsigned long>(inputSize) > static_cast<unsigned long>(recordsDelivered))) {
        if (inputSize == 0) inputSize = -3;
        return 0;
    }
    int result = 1;
    bool shortened = false;
    bool moveFailed = false;
    LABdata* buffers[2] = {&inputBuffer, &updatableBuffer};
    for (int i = 0; i < 2; ++i) {
        LABdata& b = *buffers[i];
        if (b.bufferState != LAB_READING) continue;
        // With inputSize 100 and 95 records read, a skip of 10 is cut to 5 and the result becomes
        // 0. The updatable buffer then gets the shortened n; if even that goes past the end, the
        // two buffers stood at different records.
        if (b.recordsRead + n > inputSize) {
            if (i == 1 && shortened) {
                setError(LAB_COUNTS_DISAGREE);
                report(-2, 2352);
                return 0;
            }
            n = inputSize - b.recordsRead;
            result = 0;
            shortened = true;
        }
        if (ZELUFile::fseekFixRec(b.file, static_cast<unsigned>(b.recordSize), n, SEEK_CUR) == 0)
            b.recordsRead += n;
        else
            moveFailed = true;
    }
    if (moveFailed) return 0;
    // Skipped records must still be read and appended, since later passes take them from the file.
    // Nothing is added to an updatable buffer here, although recordsDelivered grows, so
    // rewindBufferFiles will find its count too low unless the caller writes those records.
    if (inputBuffer.bufferState == LAB_WRITING) {
        long got = 0;
        int appended = 1;
        while (got < n && ZELInputFilter::getNextRecord()) {
            ++got;
            appended = writeBuffer(inputBuffer, LAB_INPUT_BUFFER) == 0;
        }
        // The lower input ended early, so n becomes the number of records it really gave.
        if (got < n) {
            n = got;
            result = 0;
        } else {
            result = appended;
        }
    } else if (inputBuffer.bufferState != LAB_READING) {
        result = ZELInputFilter::skipRecord(n);
    }
    recordsDelivered += n;
    return result;
}

ZEL_State ZELLookasideBuffer::getState() {
    // Error codes live in the low eight bits; warnings lie above them and do not count here.
    if (errorState & 0xFF) return ZEL_STATE_ERROR;
    if (inputBuffer.bufferState == LAB_READING) {
        // The end is reported as soon as the last record has been read, before getNextRecord
        // returns 0. An empty input is open until a read attempt changes inputSize to -3.
        if ((inputBuffer.recordsRead == inputSize && inputSize != 0) || inputSize == -3)
            return ZEL_STATE_END_OF_DATA;
        return ZEL_STATE_OPEN;
    }
    return ZELInputFilter::getState();
}

void ZELLookasideBuffer::resetPassCounters() {
    inputBuffer.recordsRead = inputBuffer.recordsWritten = 0;
    updatableBuffer.recordsRead = updatableBuffer.recordsWritten = 0;
    recordsDelivered = 0;
    // Makes an empty input readable again in the next pass.
    if (inputSize == -3) inputSize = 0;
}

short ZELLookasideBuffer::rewindBufferFiles() {
    LABdata& in = inputBuffer;
    LABdata& up = updatableBuffer;
    // Checked before any state changes: a missing or extra updatable record would pair later
    // values with the wrong input records.
    if (up.bufferState == LAB_WRITING && up.recordsWritten != recordsDelivered) {
        setError(LAB_COUNTS_DISAGREE);
        report(-2, 2352);
        return -2;
    }
    if (up.bufferState == LAB_WRITING) {
        up.bufferState = LAB_READING;
        if (inputSize == 0) inputSize = up.recordsWritten;
    }
    if (in.bufferState == LAB_WRITING) {
        in.bufferState = LAB_READING;
        long w = in.recordsWritten;
        // The written count replaces the announced size, so later passes stop at the real end. If
        // 1000 records were announced and 990 written, an information message is given and
        // inputSize becomes 990; more than announced gives a warning.
        if (inputSize >= 0 && w != inputSize) {
            ZELString written = ZELString::fromInt(w);
            ZELString announced = ZELString::fromInt(inputSize);
            if (w < inputSize) {
                report(0, 2354, written.c_str(), announced.c_str());
            } else {
                setWarning(LAB_MORE_THAN_ANNOUNCED);
                report(1, 2353, written.c_str(), announced.c_str());
            }
        }
        inputSize = w;
    }
    // Must follow the comparisons above, which still need the counts of the finished pass.
    resetPassCounters();
    LABdata* buffers[2] = {&in, &up};
    for (int i = 0; i < 2; ++i) {
        LABdata& b = *buffers[i];
        if (b.bufferState == LAB_READING && ZELUFile::rewindFixRec(b.file) < 0) {
            int error = errno;
            setError(LAB_POSITIONING_FAILED);
            reportFileError(i == 0 ? 2350 : 2351, b.fileName, error);
            return -2;
        }
    }
    // Done last: a new file set to LAB_WRITING any earlier would be taken for a finished first
    // pass and switched to reading while empty.
    for (LABdata* b : buffers)
        if (b->bufferState == LAB_FILE_CREATED) b->bufferState = LAB_WRITING;
    return 0;
}

short ZELLookasideBuffer::rewind() {
    // Saved now because rewindBufferFiles changes the state to LAB_READING.
    bool firstPassEnds = inputBuffer.bufferState == LAB_WRITING;
    if (firstPassEnds && ZELInputFilter::getState() == ZEL_STATE_OPEN) {
        // Keep the whole input in the file.
        long copied = 0;
        while (ZELInputFilter::getNextRecord()) {
            if (writeBuffer(inputBuffer, LAB_INPUT_BUFFER) < 0) return -2;
            ++copied;
        }
        // If the caller stopped after 40 of 100 records, 60 are copied here while the updatable
        // file holds 40. The check in rewindBufferFiles would miss this, since recordsDelivered is
        // also still 40. Stopping right after the last record copies nothing and is accepted.
        if (copied > 0 && updatableBuffer.bufferState == LAB_WRITING) {
            // The updatable file lacks the records just copied.
            setError(LAB_COUNTS_DISAGREE);
            report(-2, 2352);
            return -2;
        }
    }
    if (rewindBufferFiles() < 0) return -2;
    // With an input buffer the lower input is rewound once, after the first pass, and then left
    // alone. Without one it supplies the records in each pass and must be rewound each time.
    if (inputBuffer.bufferState != LAB_NO_FIELDS_SET) {
        if (firstPassEnds) ZELInputFilter::rewind();
        return 0;
    }
    return ZELInputFilter::rewind();
}

// The fields must be set again before another buffered run. inputSize and errorState keep their
// values.
void ZELLookasideBuffer::close() {
    killBuffer(inputBuffer);
    killBuffer(updatableBuffer);
    ZELInputFilter::close();
}

long ZELLookasideBuffer::getInputSize() {
    // After the first pass this is the counted size, not the lower input's announcement. A caller
    // can also receive -3, for an empty input that has been read to its end.
    if (inputSize >= 0 || inputSize == -3) return inputSize;
    return ZELInputFilter::getInputSize();
}

long ZELLookasideBuffer::getRecordNumber() const {
    // The lower input stands still while the file is read, so its record number would not follow
    // the pass.
    if (inputBuffer.bufferState == LAB_READING) return recordsDelivered;
    return ZELInputFilter::getRecordNumber();
}
