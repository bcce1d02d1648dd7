// kernel/params/zel_data_sample.cc
#include "kernel/params/zel_data_sample.h"

#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "kernel/data/zel_categorical_field.h"
#include "kernel/data/zel_data_support.h"
#include "kernel/data/zel_numeric_field.h"
#include "kernel/foundation/zel_buffer.h"
#include "kernel/foundation/zel_file.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/foundation/zel_status.h"
#include "kernel/foundation/zel_text_lines.h"
#include "kernel/params/zel_data_cursor.h"
#include "kernel/params/zel_output_cursor.h"
#include "kernel/results/zel_result_text.h"

namespace {

const char* orEmpty(const char* text) { return text ? text : ""; }

// Null and empty input both give null, so a holder filled from here is either null or has at least
// one line. Null elements become empty texts, which keeps the line count and the positions.
ZELArray<char*>* copyLines(const ZELArray<const char*>* lines) {
    if (!lines || lines->size() == 0) return nullptr;
    auto* copy = new ZELArray<char*>(nullptr, lines->size());
    for (long i = 0; i < lines->size(); ++i) copy->addAsLast(zelNewStr(orEmpty(lines->get(i))));
    return copy;
}

// The count goes first because the loading constructor reads that many lines back: two texts give
// "2" and then the two lines, a null list gives just "0". A text must not contain a line end, or
// the reader would see two lines.
void writeLines(std::ostream& out, const ZELArray<char*>* lines) {
    long n = lines ? lines->size() : 0;
    out << n << zelEndLine;
    for (long i = 0; i < n; ++i) out << orEmpty(lines->get(i)) << zelEndLine;
}

// The output cursor of a sample: the sample builds it over its temporary file.
class SampleCursor : public ZELFlatFileOutputCursor {
public:
    SampleCursor(short& status, std::istream& in, const char* name, const char* base)
        : ZELFlatFileOutputCursor(status, nullptr, in, name, base) {}
};

// A whole number token from low to high; -2 with 2038 (file) when it is
// missing, not a number or out of that range.
short readSectionNumber(std::istream& in, long low, long high, long& value, const char* fileName) {
    char* token = nullptr;
    short status = ZELBuffer::readToken(in, token);
    std::unique_ptr<char[]> owned(token);
    int ok = 0;
    // A failed or empty token leaves ok at 0, so it ends in the same report as a number out of
    // range. The caller's value changes only on success.
    long v = (status == 0 && token && *token) ? zelStringToInteger(token, ok) : 0;
    if (!ok || v < low || v > high) return zelDataReport(-2, 2038, fileName);
    value = v;
    return 0;
}

long remainingBytes(std::istream& in, long fileSize) {
    std::streamoff at = in.tellg();
    return at < 0 ? 0 : fileSize - static_cast<long>(at);
}

}  // namespace

// ---- construction -----------------------------------------------------------------

ZELDDataSample::ZELDDataSample()
    : ZELDResult(ZEL_DATA_SAMPLE_RESULT),
      titleMode(0),
      titleLines(nullptr),
      chartingType(ZEL_CHART_NONE),
      chartingTexts(nullptr),
      sampleName(nullptr),
      dataInput(nullptr),
      outputCursor(nullptr) {}

ZELDDataSample::ZELDDataSample(short& status, const char* name, const char* resultFile)
    : ZELDDataSample() {
    ZELMsg::setNewHandler();
    sampleName = zelNewStr(name);
    status = 0;
    if (!resultFile || !*resultFile) {
        status = zelDataReport(-2, 2024);
        return;
    }
    resultFileName = zelNewStr(resultFile);
}

ZELDDataSample::~ZELDDataSample() {
    zelDeleteTexts(titleLines);
    zelDeleteTexts(chartingTexts);
    delete[] sampleName;
    if (dataInput) {
        // The fields are deleted after the input is closed but before the cursor itself, because
        // zelDeleteSourceFields still works on the source object.
        ZELDataSourceInput* source = dynamic_cast<ZELDataSourceInput*>(dataInput);
        dataInput->close();
        zelDeleteSourceFields(source);
    }
    delete dataInput;
    discardRecords();
}

void ZELDDataSample::discardRecords() {
    if (!outputCursor) return;
    // The cursor closes its data file when deleted; only then are the files removed.
    ZELArray<char*>* names = outputCursor->dataFileNames;
    // Detaching the list keeps the names alive past the cursor's deletion, since they are needed
    // afterwards to remove the files. Without a list, the base name is copied as the single file
    // to remove.
    outputCursor->dataFileNames = nullptr;
    if (!names && outputCursor->baseDataFileName) {
        names = new ZELArray<char*>(nullptr, 1);
        names->addAsLast(zelNewStr(outputCursor->baseDataFileName));
    }
    delete outputCursor;
    outputCursor = nullptr;
    for (long i = 0; names && i < names->size(); ++i) ZELUFile::removeTempFile(names->get(i));
    zelDeleteTexts(names);
}

// ---- title and charting -------------------------------------------------------------

short ZELDDataSample::setTitle(long mode, const ZELArray<const char*>* lines) {
    titleMode = mode;
    zelDeleteTexts(titleLines);
    titleLines = copyLines(lines);
    return 0;
}

const char* ZELDDataSample::getTitle() {
    // Unused places stay null: with two title lines, args holds two texts and three nulls. Lines
    // past the fifth are kept and written by close but take no part in the message.
    const char* args[5] = {};
    for (long i = 0; i < 5 && titleLines && i < titleLines->size(); ++i) args[i] = titleLines->get(i);
    ZELMsg::setMessage("", ZEL_DATA_ACCESS_API, titleMode, args[0], args[1], args[2], args[3], args[4]);
    titleText = ZELMsg::getLastMessage().c_str();
    return titleText.c_str();
}

short ZELDDataSample::setChartingInfo(ZEL_ChartingType type, const ZELArray<const char*>* texts) {
    chartingType = type;
    zelDeleteTexts(chartingTexts);
    chartingTexts = copyLines(texts);
    return 0;
}

void ZELDDataSample::getChartingInfo(ZEL_ChartingType& type, ZELArray<char*>*& texts) const {
    type = chartingType;
    texts = chartingTexts;
}

// ---- collecting records ---------------------------------------------------------------

short ZELDDataSample::initialize(ZELArray<ZELField*>* fields) {
    if (!resultFileName) return zelDataReport(-2, 2024);
    discardRecords();
    std::unique_ptr<char[]> temp(ZELUFile::newTempFileName(""));
    if (!temp) {
        ZELString dir = ZELUFile::getTempDirectory();
        return zelDataReport(-2, 2000, dir.c_str());
    }
    ZELUFile::atTheEndRemove(temp.get());
    std::istringstream none;
    short status = 0;
    outputCursor = new SampleCursor(status, none, sampleName, temp.get());
    if (status < 0) return status;
    outputCursor->cLocaleNumbers = 1;
    status = outputCursor->initRecord(fields);
    if (status < 0) return status;
    return outputCursor->open(0);
}

int ZELDDataSample::putRecord() {
    if (!outputCursor) return 0;
    // Positive statuses count as written; only a negative one gives 0. After a successful close
    // there is no cursor, and the answer is 0 as well.
    return outputCursor->putRecord2() >= 0 ? 1 : 0;
}

// ---- appending the section ----------------------------------------------------------

short ZELDDataSample::appendSection(std::fstream& file, long offset, long base) {
    // The order of these lines is the file format: the loading constructor reads name, mode, title
    // lines, type and charting texts in the same sequence, so both must change together.
    file << "ZEL-DATA-SAMPLE-RESULT 2.0" << zelEndLine;
    file << orEmpty(sampleName) << zelEndLine;
    file << titleMode << zelEndLine;
    writeLines(file, titleLines);
    file << static_cast<long>(chartingType) << zelEndLine;
    writeLines(file, chartingTexts);
    (void)offset;
    short status =
        outputCursor->writeOutParFile2(file, 1, outputCursor->getRecordsWritten(), base, 1);
    if (status < 0) return status;
    // The cursor is closed before its file is read below, so that no record is still unwritten
    // when the file is copied.
    status = outputCursor->close();
    if (status < 0) return status;
    const char* dataFile = outputCursor->getFirstDataFileName();
    std::ifstream records(orEmpty(dataFile), std::ios::in | std::ios::binary);
    if (!records.is_open()) return zelDataReport(-2, 2000, orEmpty(dataFile));
    // Inserting a streambuf that yields no characters sets failbit, so without this test a sample
    // with no records would end in 2023 below.
    if (records.peek() != std::ifstream::traits_type::eof()) file << records.rdbuf();
    file.flush();
    if (!file) return zelDataReport(-2, 2023, resultFileName);
    return 0;
}

short ZELDDataSample::close() {
    if (!outputCursor) return zelDataReport(-2, 2180, orEmpty(sampleName));
    if (!resultFileName) return zelDataReport(-2, 2024);
    const char* path = resultFileName;

    bool created = false;
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        std::ofstream make(path, std::ios::out | std::ios::binary);
        if (!make.is_open()) return zelDataReport(-2, 2023, path);
        created = true;
    }
    // Taken before anything is written, because restore cuts the file back to this length. A file
    // just created has 0 bytes and so gets a common header below, as does an existing empty file.
    std::uintmax_t originalSize = std::filesystem::file_size(path, ec);
    if (ec) return zelDataReport(-2, 2023, path);
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    std::string originalLine;
    std::streamoff offsetsAt = -1;
    bool headerWritten = false;
    // Common exit for failures from here on. The stream is closed first so that no buffered output
    // lands after the cut; then the old offsets line is put back if it may have been overwritten,
    // and the file is shortened or, if created here, removed. Errors on the way are ignored, and
    // the status passed in is returned.
    auto restore = [&](short status) {
        file.close();
        if (headerWritten && !created) {
            std::fstream header(path, std::ios::in | std::ios::out | std::ios::binary);
            header.seekp(offsetsAt);
            header << originalLine;
        }
        std::error_code ignored;
        if (created) {
            std::filesystem::remove(path, ignored);
        } else {
            std::filesystem::resize_file(path, originalSize, ignored);
        }
        return status;
    };
    if (!file.is_open()) return restore(zelDataReport(-2, 2023, path));

    if (originalSize == 0) {
        writeCommonHeader(file);
        file.flush();
        if (!file) return restore(zelDataReport(-2, 2023, path));
        file.seekg(0);
    }
    // The tokenizer keeps look-ahead between calls; text left from another stream would be taken
    // for the start of this header.
    ZELBuffer::clearAuxBuffer();
    short status = readCommonHeader(file);
    if (status < 0) return restore(status);

    // The sample starts on the line after the file's last line end.
    file.clear();
    file.seekg(0);
    long lineEnds = 0;
    for (char c; file.get(c);) {
        if (c == '\n') ++lineEnds;
    }
    long offset = lineEnds - dataSampleOffsetBase;

    // The offsets line, and its place.
    file.clear();
    file.seekg(0);
    std::string line;
    // Walks to the offsets line, which follows the first line, or the second when the header
    // carries an offset base.
    zelReadLine(file, line);
    if (hasOffsetBase) zelReadLine(file, line);
    // Noted before the line is read, because the later rewrite has to start at its first byte.
    offsetsAt = file.tellg();
    if (!zelReadLine(file, line) || offsetsAt < 0) return restore(zelDataReport(-2, 2038, path));
    // The last non-blank character is the closing 0 of the list; the new offset overwrites it and
    // is followed by a new 0. For "12 0" padded to 10 characters, last is 3; offset 40 needs 4 of
    // the 7 places left and gives "12 40 0" with 3 blanks, still 10 characters.
    size_t last = line.find_last_not_of(' ');
    std::string digits = std::to_string(offset);
    if (last == std::string::npos || line.size() - last < digits.size() + 2) {
        return restore(zelDataReport(-2, 2181, orEmpty(sampleName), path));
    }
    originalLine = line;
    std::string newLine = line;
    newLine.replace(last, digits.size() + 2, digits + " 0");

    file.clear();
    file.seekp(0, std::ios::end);
    status = appendSection(file, offset, dataSampleOffsetBase);
    if (status < 0) return restore(status);

    // Last step: the offsets line, in place and at its length.
    file.seekp(offsetsAt);
    // Set before the write, since even a write that fails may have changed part of the line.
    headerWritten = true;
    file << newLine;
    file.flush();
    if (!file) return restore(zelDataReport(-2, 2023, path));
    // Closing flushes what is left and sets failbit if that fails, so success is known only after
    // it.
    file.close();
    if (file.fail()) return restore(zelDataReport(-2, 2023, path));
    // Only a complete success drops the records; after a failure the cursor and its temporary file
    // are still there.
    discardRecords();
    return status;
}

// ---- loading ----------------------------------------------------------------------

short ZELDDataSample::loadDataSamples(const char* fileName, ZELArray<ZELDDataSample*>& samples) {
    if (!fileName || !*fileName) return zelDataReport(-2, 2024);
    std::ifstream file(fileName, std::ios::in | std::ios::binary);
    if (!file.is_open()) return zelDataReport(-2, 2038, fileName);
    file.seekg(0, std::ios::end);
    long fileSize = static_cast<long>(file.tellg());
    file.seekg(0);
    if (fileSize < 0) return zelDataReport(-2, 2038, fileName);

    ZEL_ResultType type{};
    long base = 0;
    int hasBase = 0;
    ZELArray<long>* offsetsRead = nullptr;
    ZELBuffer::clearAuxBuffer();
    short status = readCommonHeader(file, type, base, hasBase, offsetsRead);
    std::unique_ptr<ZELArray<long>> offsets(offsetsRead);
    if (status < 0) return status;
    while (samples.size() > 0) samples.removeAtPosition(samples.size() - 1);
    for (long i = 0; offsets && i < offsets->size(); ++i) {
        short sampleStatus = 0;
        auto* sample = new ZELDDataSample(sampleStatus, file, fileSize, offsets->get(i), base, fileName);
        if (sampleStatus < 0) {
            // Only the failed sample is deleted; the ones loaded before it stay in samples and
            // belong to the caller.
            delete sample;
            ZELBuffer::clearAuxBuffer();
            return sampleStatus;
        }
        status = zelWorseStatus(status, sampleStatus);
        samples.addAsLast(sample);
    }
    // The look-ahead of the last definition belongs to no later reader.
    ZELBuffer::clearAuxBuffer();
    return status;
}

ZELDDataSample::ZELDDataSample(short& status, std::istream& file, long fileSize, long offset,
                               long base, const char* fileName)
    : ZELDDataSample() {
    status = 0;
    dataSampleOffsetBase = base;
    long line = 0;
    // A section cannot start on a line beyond the file's bytes.
    if (__builtin_add_overflow(offset, base, &line) || line < 0 || line > fileSize) {
        status = zelDataReport(-2, 2038, fileName);
        return;
    }
    file.clear();
    if (ZELUFile::seekgLine(file, line) != 0 || !file) {
        status = zelDataReport(-2, 2038, fileName);
        return;
    }
    resultFileName = zelNewStr(fileName);
    ZELBuffer::clearAuxBuffer();
    if (!ZELBuffer::checkToken(file, "ZEL-DATA-SAMPLE-RESULT", -2) ||
        !ZELBuffer::checkToken(file, "2.0", -2)) {
        status = -2;
        return;
    }
    std::string text;
    zelReadLine(file, text);   // the rest of the "2.0" line
    if (!zelReadLine(file, text)) {
        status = zelDataReport(-2, 2038, fileName);
        return;
    }
    size_t first = text.find_first_not_of(' ');
    size_t last = text.find_last_not_of(' ');
    text = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    sampleName = zelNewStr(text.c_str());

    // Both parts have the same shape, a number, a count and that many lines: title mode and title
    // first, charting type and texts second.
    for (int part = 0; part < 2; ++part) {
        long number = 0;
        status = readSectionNumber(file, LONG_MIN, LONG_MAX, number, fileName);
        if (status < 0) return;
        long count = 0;
        // Every counted line takes at least its line end.
        status = readSectionNumber(file, 0, remainingBytes(file, fileSize), count, fileName);
        if (status < 0) return;
        zelSkipResultLine(file, 100);
        // Stays a local until all lines are read, so the error path below has to free it; once it
        // is stored in a member, the destructor does.
        ZELArray<char*>* lines = count > 0 ? new ZELArray<char*>(nullptr, 2) : nullptr;
        for (long i = 0; i < count; ++i) {
            if (!zelReadLine(file, text)) {
                zelDeleteTexts(lines);
                status = zelDataReport(-2, 2038, fileName);
                return;
            }
            lines->addAsLast(zelNewStr(text.c_str()));
        }
        if (part == 0) {
            titleMode = number;
            titleLines = lines;
        } else {
            chartingType = static_cast<ZEL_ChartingType>(number);
            chartingTexts = lines;
        }
    }
    if (!ZELBuffer::checkToken(file, "datatype", -2) || !ZELBuffer::checkToken(file, "TZXFILE", -2)) {
        status = -2;
        return;
    }
    auto* cursor = new ZELFlatFileDataCursor(status, file, sampleName, ZEL_CURSOR_SAMPLE, fileName, base);
    // Stored before the status test so that the destructor frees the cursor even when its
    // construction failed.
    dataInput = cursor;
    if (status < 0) return;
    // The record layout comes from the file: it must fit what the file holds.
    if (cursor->getRecordLength() > fileSize + 2 || cursor->getMaxNbRecords() < 0 ||
        cursor->getMaxNbRecords() > fileSize || cursor->fileOffset < 0 || cursor->fileOffset > fileSize) {
        status = zelDataReport(-2, 2038, fileName);
    }
}

// ---- reading back ---------------------------------------------------------------------

ZELArray<ZELCategoricalField*>* ZELDDataSample::getCategoricalFields() const {
    return dataInput ? dataInput->getCategoricalFields() : nullptr;
}

ZELArray<ZELNumericField*>* ZELDDataSample::getNumericFields() const {
    return dataInput ? dataInput->getNumericFields() : nullptr;
}

short ZELDDataSample::getTableAsMatrix(ZELMatrix0<char*>*& texts, ZELMatrix0<double>*& numbers) {
    texts = nullptr;
    numbers = nullptr;
    if (!dataInput) return zelDataReport(-2, 2123, orEmpty(sampleName));
    short status = dataInput->open();
    if (status < 0) return status;
    long n = dataInput->getInputSize();
    // When the input gives no size, the count stated in the file's definition is used; either way
    // n fixes the number of rows allocated.
    if (n <= 0) {
        if (auto* cursor = dynamic_cast<ZELFilePipeDataCursor*>(dataInput)) n = cursor->getMaxNbRecords();
    }
    if (n <= 0) {
        dataInput->close();
        return zelDataReport(-2, 2124, orEmpty(sampleName));
    }
    std::unique_ptr<ZELArray<ZELCategoricalField*>> categorical(dataInput->getCategoricalFields());
    std::unique_ptr<ZELArray<ZELNumericField*>> numeric(dataInput->getNumericFields());
    long nc = categorical ? categorical->size() : 0;
    long nn = numeric ? numeric->size() : 0;
    long matrixStatus = 0;
    std::unique_ptr<ZELMatrix0<char*>> t;
    std::unique_ptr<ZELMatrix0<double>> d;
    if (nc > 0) {
        t.reset(new ZELMatrix0<char*>(matrixStatus, n, nc, nullptr, 0));
        if (matrixStatus != 0) {
            dataInput->close();
            return zelDataReport(-2, matrixStatus);
        }
    }
    if (nn > 0) {
        d.reset(new ZELMatrix0<double>(matrixStatus, n, nn, 0.0, 0));
        if (matrixStatus != 0) {
            dataInput->close();
            return zelDataReport(-2, matrixStatus);
        }
    }
    // Stops at n rows or at the last record, whichever comes first. With fewer records than n, the
    // remaining rows are not set here.
    for (long row = 0; row < n && dataInput->getNextRecord(); ++row) {
        for (long j = 0; j < nc; ++j) {
            ZELCategoricalField* field = categorical->get(j);
            // An invalid value becomes a null element, which keeps it apart from a valid empty
            // text.
            const char* value = field->validity ? field->value : nullptr;
            t->setValue(row, j, value ? zelNewStr(value) : nullptr);
        }
        for (long j = 0; j < nn; ++j) d->setValue(row, j, numeric->get(j)->value);
    }
    dataInput->close();
    // Handed out only here, so a failure above leaves both results null and the unique_ptrs free
    // the matrices.
    texts = t.release();
    numbers = d.release();
    return 0;
}
