/*
 * Splits text streams into tokens and lines for the calling thread, and keeps a process-wide table
 * of options read the same way. Token reads go through nextToken into pcvAuxBuffer, line reads
 * through readLine into pcvBuffer, and the methods with a char*& parameter hand out fresh copies
 * made by copyText. A token that an optional check does not match waits in pcvAuxBuffer with
 * cvTokenInAuxBuffer set, so nothing else may write to that store before the next read takes it.
 * ZELOption::init fills the table, get and show read it, and all three hold one mutex.
 */
#include "kernel/foundation/zel_buffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <istream>
#include <locale>
#include <mutex>
#include <string>

#include "kernel/foundation/zel_diagnostics.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/foundation/zel_string.h"
#include "kernel/foundation/zel_thread_slot.h"

namespace {

constexpr long kInitialSize = 1000;
// 99, as one of the 100 bytes is kept for the terminating zero.
constexpr long kTokenCapacity = sizeof ZELBuffer::pcvAuxBuffer - 1;

// Serves lines of up to 999 bytes without an allocation. It is not heap memory, so it must never
// become GrownLineBuffer::data, which is passed to delete[].
thread_local char initialArea[kInitialSize];

// Owner of a thread's grown line buffer; frees it when the thread ends or
// the library unloads. Only the owning thread's buffer pointer is put back:
// at unload the destructor runs on another thread.
struct GrownLineBuffer {
    char* data = nullptr;
    ~GrownLineBuffer() {
        if (ZELBuffer::pcvBuffer == data) {
            ZELBuffer::pcvBuffer = initialArea;
            ZELBuffer::cvSize = kInitialSize;
        }
        delete[] data;
    }
};
ZELThreadSlot<GrownLineBuffer> grownLines;

// Replaces the line buffer by one of newSize bytes holding its first keep
// bytes (at most what it holds), and traces the new size.
void replaceLineBuffer(long newSize, long keep) {
    char* fresh = new char[newSize];
    keep = std::min(keep, ZELBuffer::cvSize);
    // Must come before the delete below, because the old buffer may be the very block that
    // grownLine.data holds. While initialArea is in use, data is null and that delete does
    // nothing.
    if (keep > 0) std::memcpy(fresh, ZELBuffer::pcvBuffer, keep);
    GrownLineBuffer& grownLine = grownLines.get();
    delete[] grownLine.data;
    grownLine.data = fresh;
    ZELBuffer::pcvBuffer = fresh;
    ZELBuffer::cvSize = newSize;
    ZELMsg::getInstance().itrace(ZEL_DATA_ACCESS_API, 0, 2100, ZELString::fromInt(newSize).c_str());
}

// Doubles the line buffer until it holds needed bytes, keeping its first keep
// bytes.
void growLineBuffer(long needed, long keep) {
    if (needed <= ZELBuffer::cvSize) return;
    // From 1000 bytes, a need of 2500 gives 2000 and then 4000. The size must stay above zero, or
    // the doubling would never end.
    long newSize = ZELBuffer::cvSize;
    while (newSize < needed) newSize *= 2;
    replaceLineBuffer(newSize, keep);
}

char* copyText(const char* text, std::size_t n) {
    char* copy = new char[n + 1];
    std::memcpy(copy, text, n);
    copy[n] = '\0';
    return copy;
}

// Reads the next token into the token store, or takes the pushed-back one.
// 0, or -2 after reporting a token longer than the store.
short nextToken(std::istream& in) {
    char* store = ZELBuffer::pcvAuxBuffer;
    if (ZELBuffer::cvTokenInAuxBuffer) {
        ZELBuffer::cvTokenInAuxBuffer = 0;
        return 0;
    }
    long length = 0;
    // At the end of the stream the sentry fails and good() turns false; length stays 0, so the
    // store becomes an empty text.
    std::istream::sentry ready(in);  // skips white space
    if (ready) {
        const auto& ctype = std::use_facet<std::ctype<char>>(in.getloc());
        std::streambuf* source = in.rdbuf();
        for (;;) {
            // Peeks here and consumes only below, so the white space that ends a token stays in
            // the stream. A line read that follows gets the rest of the same line, even if that is
            // just the line end.
            int c = source->sgetc();
            if (c == std::char_traits<char>::eof()) {
                in.setstate(std::ios::eofbit);
                break;
            }
            if (ctype.is(std::ctype_base::space, static_cast<char>(c))) break;
            // Goes on counting without storing once the store is full: a token of 120 characters
            // leaves 99 in the store, length at 120 and the stream behind the whole token.
            if (length < kTokenCapacity) store[length] = static_cast<char>(c);
            ++length;
            source->sbumpc();
        }
    }
    store[std::min(length, kTokenCapacity)] = '\0';
    if (length > kTokenCapacity) {
        ZELMsg::getInstance().iexception(-2, ZEL_DATA_ACCESS_API, 2015, store,
                                         ZELString::fromInt(kTokenCapacity).c_str());
        return -2;
    }
    return 0;
}

// Pushes the token in the store back while the stream is still good.
void pushBack(std::istream& in) {
    // Only the flag changes: the characters stay in the store and the stream does not move back.
    if (in.good()) ZELBuffer::cvTokenInAuxBuffer = 1;
}

// The end of the stream where a line was wanted.
short lineMissing(char*& out) {
    // An empty array rather than null, so that callers can read and delete[] the text whatever the
    // status; getText relies on this.
    out = copyText("", 0);
    return ZELMsg::getInstance().iexception(1, ZEL_DATA_ACCESS_API, 2006);
}

}  // namespace

thread_local char* ZELBuffer::pcvBuffer = initialArea;
thread_local long ZELBuffer::cvSize = kInitialSize;
thread_local char ZELBuffer::pcvAuxBuffer[100];
thread_local char ZELBuffer::pcvAuxBuffer2[100];
thread_local char ZELBuffer::pcvAuxBuffer3[100];
thread_local int ZELBuffer::cvTokenInAuxBuffer = 0;

void ZELBuffer::extend(long n) {
    // Grows to exactly n bytes, without the doubling of growLineBuffer.
    if (cvSize < n) replaceLineBuffer(n, 0);
}

void ZELBuffer::readLine(std::istream& in, int insertToken, long pos) {
    if (pos < 0) pos = 0;
    // Makes room for the terminator even if no character follows, and keeps the pos bytes already
    // placed in front.
    growLineBuffer(pos + 1, pos);
    if (insertToken && cvTokenInAuxBuffer) {
        long n = static_cast<long>(std::strlen(pcvAuxBuffer));
        growLineBuffer(pos + n + 1, pos);
        std::memcpy(pcvBuffer + pos, pcvAuxBuffer, n);
        pos += n;
        cvTokenInAuxBuffer = 0;
    }
    // A stream that is no longer good adds nothing; the result is then the bytes before pos and
    // any inserted token.
    std::streambuf* source = in.good() ? in.rdbuf() : nullptr;
    while (source != nullptr) {
        int c = source->sbumpc();
        if (c == std::char_traits<char>::eof()) {
            in.setstate(std::ios::eofbit);
            break;
        }
        if (c == '\n') break;
        // A CR belongs to the line end only when LF follows; a lone CR is stored like other
        // characters.
        if (c == '\r' && source->sgetc() == '\n') {
            source->sbumpc();
            break;
        }
        // Keeps the last byte free for the terminator: with 1000 bytes, a character for position
        // 999 first doubles the buffer to 2000.
        if (pos >= cvSize - 1) replaceLineBuffer(cvSize * 2, pos);
        pcvBuffer[pos++] = static_cast<char>(c);
    }
    pcvBuffer[pos] = '\0';
}

short ZELBuffer::readToken(std::istream& in, char*& out) {
    short status = nextToken(in);
    out = copyText(pcvAuxBuffer, std::strlen(pcvAuxBuffer));
    return status;
}

// A token that does not match stays consumed, unlike in checkOptionalToken. One that is too long
// is reported and then compared by its first 99 characters.
int ZELBuffer::checkToken(std::istream& in, const char* keyword, short severity) {
    nextToken(in);
    if (keyword == nullptr) keyword = "";
    if (std::strcmp(pcvAuxBuffer, keyword) == 0) return 1;
    ZELMsg::getInstance().iexception(severity, ZEL_DATA_ACCESS_API, 2001, pcvAuxBuffer, keyword);
    return 0;
}

int ZELBuffer::checkOptionalToken(std::istream& in, const char* keyword) {
    nextToken(in);
    if (keyword != nullptr && std::strcmp(pcvAuxBuffer, keyword) == 0) return 1;
    // Lets a caller try the same token against several keywords in successive calls.
    pushBack(in);
    return 0;
}

namespace {
long findKeyword(long n, const char* const* keywords) {
    for (long i = 0; i < n; ++i) {
        // A null entry is passed over but keeps its position, so the index still fits the caller's
        // values.
        if (keywords[i] != nullptr && std::strcmp(ZELBuffer::pcvAuxBuffer, keywords[i]) == 0) return i;
    }
    return -1;
}
}  // namespace

int ZELBuffer::checkTokens(std::istream& in, long n, const char* const* keywords, const long* values, long& out,
                           short severity) {
    nextToken(in);
    long i = findKeyword(n, keywords);
    if (i >= 0) {
        out = values[i];
        return 1;
    }
    // out is left as it was on this path. A null keyword leaves an empty place in the list, as in
    // "a, , b".
    std::string list;
    for (long k = 0; k < n; ++k) {
        if (k > 0) list += ", ";
        if (keywords[k] != nullptr) list += keywords[k];
    }
    ZELMsg::getInstance().iexception(severity, ZEL_DATA_ACCESS_API, 2002, pcvAuxBuffer, list.c_str());
    return 0;
}

long ZELBuffer::checkOptionalTokens(std::istream& in, long n, const char* const* keywords) {
    nextToken(in);
    long i = findKeyword(n, keywords);
    if (i < 0) pushBack(in);
    return i;
}

short ZELBuffer::getLine(std::istream& in, char*& out, int skipEmpty, int insertToken) {
    while (in.good()) {
        // The stream is tested before the read and not after it, so a last line without a line end
        // is still returned with 0. Only the first pass can insert a token, since readLine clears
        // the flag.
        readLine(in, insertToken, 0);
        const char* start = pcvBuffer;
        const char* end = start + std::strlen(start);
        while (start < end && *start == ' ') ++start;
        while (end > start && end[-1] == ' ') --end;
        if (!skipEmpty || end > start) {
            out = copyText(start, end - start);
            return 0;
        }
    }
    return lineMissing(out);
}

short ZELBuffer::getWholeLine(std::istream& in, char*& out, int stripTrailing) {
    if (!in.good()) return lineMissing(out);
    readLine(in, 0, 0);
    std::size_t n = std::strlen(pcvBuffer);
    if (stripTrailing) {
        while (n > 0 && pcvBuffer[n - 1] == ' ') --n;
    }
    out = copyText(pcvBuffer, n);
    return 0;
}

short ZELBuffer::getWholeLineTail(std::istream& in, char*& out, long pos, int stripTrailing) {
    char* whole = nullptr;
    short status = getWholeLine(in, whole, stripTrailing);
    if (status != 0) {
        out = whole;
        return status;
    }
    std::size_t n = std::strlen(whole);
    // For "ab cd", pos 3 gives "cd", while pos 9 is cut to the length 5 and gives an empty text.
    std::size_t from = pos <= 0 ? 0 : std::min(static_cast<std::size_t>(pos), n);
    out = copyText(whole + from, n - from);
    delete[] whole;
    return status;
}

short ZELBuffer::getText(std::istream& in, char*& out) {
    char* line = nullptr;
    short status = getLine(in, line, 1, 1);
    // A line without a leading number counts as 0, so one line of text is still read.
    long n = std::strtol(line, nullptr, 10);
    delete[] line;
    if (status != 0) {
        out = copyText("", 0);
        return status;
    }
    if (n < 0) {
        out = nullptr;
        return status;
    }
    // Lines are collected as they arrive: the count alone sizes nothing.
    std::string text;
    // A count of 2 reads three lines and gives "a\nb\nc"; getLine has taken the outer blanks off
    // each.
    for (long i = 0; i <= n; ++i) {
        status = getLine(in, line, 0, 0);
        if (i > 0) text += '\n';
        text += line;
        delete[] line;
        if (status != 0) break;
    }
    out = copyText(text.data(), text.size());
    return status;
}

// ---- Options ----------------------------------------------------------------

ZELHashTable ZELOption::cvOptionsHashTable(10, 0.6);
ZELArray<char*> ZELOption::cvOptionValues(nullptr, 2);
int ZELOption::cvIsInitialized = 0;

namespace {

// Not recursive: code that holds it must not call init, get or show.
std::mutex& optionsMutex() {
    static std::mutex mutex;
    return mutex;
}

// Frees the option values when the library unloads (before the array goes).
struct OptionValuesRelease {
    // Defined after cvOptionValues in the same file, so it is destroyed first and the array is
    // still usable here.
    ~OptionValuesRelease() {
        for (long i = 0; i < ZELOption::cvOptionValues.size(); ++i) delete[] ZELOption::cvOptionValues.items[i];
    }
} releaseOptionValues;

}  // namespace

short ZELOption::init(const char* fileName) {
    std::lock_guard<std::mutex> lock(optionsMutex());
    std::ifstream in;
    if (fileName != nullptr) in.open(fileName);
    if (!in.is_open()) {
        return ZELMsg::getInstance().iexception(-2, ZEL_DATA_ACCESS_API, 2007, fileName != nullptr ? fileName : "");
    }
    // A token pushed back from another stream would otherwise become the first option name.
    ZELBuffer::clearAuxBuffer();
    while (in.good()) {
        char* name = nullptr;
        ZELBuffer::readToken(in, name);
        // Without this test, the empty token read after the last line end would be entered as a
        // name.
        if (in.good()) {
            long index = cvOptionsHashTable.convert(name);
            char* value = nullptr;
            // skipEmpty is 0 so that a name alone on its line gets an empty value, not the next
            // line.
            ZELBuffer::getLine(in, value, 0, 1);
            // The table takes over value, and the text it replaces is freed here.
            delete[] cvOptionValues.replaceAtPosition(index, value);
        }
        delete[] name;
    }
    cvIsInitialized = 1;
    return 0;
}

short ZELOption::get(const char* name, char*& out) {
    std::lock_guard<std::mutex> lock(optionsMutex());
    out = nullptr;
    if (!cvIsInitialized) return ZELMsg::getInstance().iexception(-2, ZEL_DATA_ACCESS_API, 2008);
    const char* value = cvOptionValues.get(cvOptionsHashTable.lookup(name));
    // A copy, because a later init may free the stored text once the lock is released.
    if (value != nullptr) out = copyText(value, std::strlen(value));
    return 0;
}

void ZELOption::show() {
    std::lock_guard<std::mutex> lock(optionsMutex());
    std::string text;
    for (long i = 0; i < cvOptionsHashTable.size(); ++i) {
        const char* value = cvOptionValues.get(i);
        text += std::string(cvOptionsHashTable.original(i)) + ": " + (value != nullptr ? value : "") + '\n';
    }
    // The lock is still held here, so a sink that receives the text must not call back into
    // ZELOption.
    zelDiagnostic(text);
}
