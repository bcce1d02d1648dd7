// kernel/results/zel_result_text.cc
#include "kernel/results/zel_result_text.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>

#include "kernel/foundation/zel_c_locale.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/foundation/zel_string.h"
#include "kernel/foundation/zel_text_lines.h"

namespace {

// Turns numbers, arrays, tokens and lines into text and back on standard streams. The number
// readers fetch a token first and then convert it; the array readers are built on the number
// readers. Token and skip functions work on the stream buffer directly, so they test and set the
// stream's state bits themselves. A failed read leaves failbit set, which makes the reads after it
// return at once. The damage check and the count check look ahead and then seek back, so they can
// run before the real reading.
constexpr std::size_t kMaxToken = 400;
constexpr long kUnmeasuredBytes = 4096;

// Takes an int so that what sgetc returns can be passed directly; the end-of-file value matches
// none of the six characters.
bool isSpace(int c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

bool fail(std::istream& in) {
    in.setstate(std::ios::failbit);
    return false;
}

}  // namespace

void zelWriteResultReal(std::ostream& out, double value) {
    // Non-finite values are handled before any formatting because zelReadResultReal compares with
    // exactly these words. The sign of a NaN is lost.
    if (std::isnan(value)) {
        out << "nan";
        return;
    }
    if (std::isinf(value)) {
        out << (value < 0 ? "-inf" : "inf");
        return;
    }
    long precision = static_cast<long>(out.precision());
    if (precision <= 0) precision = 6;
    char text[128];
    // When the value cannot be formatted at the stream's precision, 17 significant digits are used
    // instead. They identify a double exactly and take at most 24 characters, as in
    // -1.2345678901234567e-308.
    if (!zelRealToStringC(value, precision, sizeof text - 1, text)) {
        zelRealToStringC(value, 17, sizeof text - 1, text);
    }
    out << text;
}

void zelWriteResultInteger(std::ostream& out, long value) {
    // The longest 64-bit long takes 20 characters with its sign, so the conversion cannot run out
    // of room. No NUL is written, hence the write by length.
    char text[24];
    std::to_chars_result r = std::to_chars(text, text + sizeof text, value);
    out.write(text, r.ptr - text);
}

bool zelReadResultToken(std::istream& in, std::string& token) {
    token.clear();
    if (!in.good()) return fail(in);
    std::streambuf* buffer = in.rdbuf();
    using Traits = std::char_traits<char>;
    // sgetc looks without consuming and snextc steps on before it looks. The white space that ends
    // a token therefore stays in the stream, where zelSkipResultLine and zelSkipResultLineEnd
    // still find the line end.
    int c = buffer->sgetc();
    while (c != Traits::eof() && isSpace(c)) c = buffer->snextc();
    while (c != Traits::eof() && !isSpace(c)) {
        // Tested before appending, so a token of exactly 400 characters passes. The 401st
        // character causes the failure and stays in the stream.
        if (token.size() >= kMaxToken) return fail(in);
        token.push_back(static_cast<char>(c));
        c = buffer->snextc();
    }
    // A last token with no line end after it still succeeds, with only eofbit set; the next read
    // then fails at the good() test.
    if (c == Traits::eof()) in.setstate(std::ios::eofbit);
    if (token.empty()) return fail(in);
    return true;
}

bool zelReadResultReal(std::istream& in, double& value) {
    std::string token;
    if (!zelReadResultToken(in, token)) return false;
    if (token == "inf") {
        value = HUGE_VAL;
    } else if (token == "-inf") {
        value = -HUGE_VAL;
    } else if (token == "nan") {
        value = std::nan("");
    } else {
        int ok = 0;
        // Converted into a local first, so the caller's value is unchanged after a failure.
        double v = zelStringToRealC(token.c_str(), ok);
        if (!ok) return fail(in);
        value = v;
    }
    return true;
}

bool zelReadResultInteger(std::istream& in, long& value) {
    std::string token;
    if (!zelReadResultToken(in, token)) return false;
    const char* text = token.c_str();
    const char* end = text + token.size();
    // "+5" reads as 5. "+-5" keeps its plus and is refused; skipping the plus there would let it
    // pass as -5.
    if (*text == '+' && text[1] != '-') ++text;   // from_chars takes no plus sign
    long v = 0;
    std::from_chars_result r = std::from_chars(text, end, v);
    // The end test refuses a number with something behind it, such as "12a" or "1.5"; the error
    // code covers values outside the range of long.
    if (r.ec != std::errc() || r.ptr != end) return fail(in);
    value = v;
    return true;
}

void zelSkipResultLine(std::istream& in, long maxCharacters) {
    if (!in.good()) return;
    std::streambuf* buffer = in.rdbuf();
    using Traits = std::char_traits<char>;
    // With maxCharacters 3, "ab" and its CR LF are consumed completely; with 2, the line end
    // stays. Zero or less consumes nothing.
    for (long skipped = 0; skipped < maxCharacters; ++skipped) {
        int c = buffer->sbumpc();
        if (c == Traits::eof()) {
            in.setstate(std::ios::eofbit);
            return;
        }
        if (c == '\n') return;
        // CR LF is one line end; a CR alone is an ordinary character.
        if (c == '\r' && buffer->sgetc() == '\n') {
            buffer->sbumpc();
            return;
        }
    }
}

bool zelReadResultLine(std::istream& in, std::string& line, bool trimBlanks) {
    if (!in.good() || !zelReadLine(in, line)) {
        line.clear();
        return fail(in);
    }
    if (trimBlanks) {
        // Only the blank character is trimmed; tabs stay.
        std::size_t start = line.find_first_not_of(' ');
        if (start == std::string::npos) {
            line.clear();
        } else {
            line.erase(line.find_last_not_of(' ') + 1);
            line.erase(0, start);
        }
    }
    return true;
}

bool zelResultLineDamaged(std::string_view line) {
    if (line.find('\0') != std::string_view::npos) return true;
    size_t end = line.size();
    while (end > 0 && isSpace(static_cast<unsigned char>(line[end - 1]))) --end;
    size_t begin = 0;
    while (begin < end && isSpace(static_cast<unsigned char>(line[begin]))) ++begin;
    return line.substr(begin, end - begin).find('\r') != std::string_view::npos;
}

namespace {

// The number (from 1) of the first damaged line among the next maxLines
// lines, or 0 when none is; see zelCheckResultLines.
long findDamagedLine(std::istream& in, long maxLines) {
    // The state is saved and cleared because tellg reports -1 on a failed stream.
    const std::ios::iostate state = in.rdstate();
    in.clear();
    const std::streampos start = in.tellg();
    long damaged = 0;
    // A stream that cannot tell its position could not be put back.
    if (start != std::streampos(-1)) {
        std::string line;
        for (long n = 1; n <= maxLines && damaged == 0 && zelReadLine(in, line); ++n) {
            if (zelResultLineDamaged(line)) damaged = n;
        }
        // Reading up to the input's end sets failbit, and seekg does nothing while that is set, so
        // the state is cleared before going back.
        in.clear();
        in.seekg(start);
    }
    in.clear();
    in.setstate(state);
    return damaged;
}

}  // namespace

short zelCheckResultLines(std::istream& in, const char* fileName, long maxLines) {
    const long damaged = findDamagedLine(in, maxLines);
    if (damaged == 0) return 0;
    const std::string argument =
        std::string(fileName != nullptr ? fileName : "") + "  (line " + ZELString::fromInt(damaged).c_str() + ")";
    return ZELMsg::getInstance().iexception(-2, ZEL_DATA_ACCESS_API, 2038, argument.c_str());
}

bool zelResultCountFits(std::istream& in, long count, long bytesPerItem) {
    if (count < 0) return false;
    // After its last character the input can hold no more items, so only a count of zero fits.
    if (!in.good()) return count == 0;
    const long per = bytesPerItem > 0 ? bytesPerItem : 1;
    // Small counts cost little memory and are read up to the input's end
    // anyway; the input's size is looked up only for larger ones.
    if (count <= kUnmeasuredBytes / per) return true;
    std::streampos here = in.tellg();
    if (here == std::streampos(-1)) {
        in.clear();
        return true;
    }
    in.seekg(0, std::ios::end);
    std::streampos end = in.tellg();
    in.seekg(here);
    if (end == std::streampos(-1) || !in.good()) {
        in.clear();
        in.seekg(here);
        return true;
    }
    long remaining = static_cast<long>(end - here);
    // Dividing avoids the overflow that count * per could cause. With 10000 bytes left and 2 per
    // item, up to 5000 items fit.
    return count <= remaining / per;
}

namespace {

void writeNumber(std::ostream& out, double v) { zelWriteResultReal(out, v); }
void writeNumber(std::ostream& out, long v) { zelWriteResultInteger(out, v); }
bool readNumber(std::istream& in, double& v) { return zelReadResultReal(in, v); }
bool readNumber(std::istream& in, long& v) { return zelReadResultInteger(in, v); }

// Elements 1.5 and 2 with default 0 give "2 0 1.5 2".
template <class T>
void writeArray(std::ostream& out, const ZELArray<T>* array) {
    if (array == nullptr) {
        zelWriteResultInteger(out, -1);
        return;
    }
    zelWriteResultInteger(out, array->size());
    out << ' ';
    writeNumber(out, array->defaultValue);
    for (long i = 0; i < array->size(); ++i) {
        out << ' ';
        writeNumber(out, array->get(i));
    }
}

template <class T>
bool readArray(std::istream& in, ZELArray<T>*& array) {
    array = nullptr;
    long n = 0;
    if (!zelReadResultInteger(in, n)) return false;
    if (n == -1) return true;
    T defaultValue{};
    // An element needs at least a separator and one digit, hence 2 bytes; counts up to 2048 are
    // thus accepted unmeasured. The check comes before the allocation so that a damaged count
    // cannot ask for huge memory.
    if (n < 0 || !zelResultCountFits(in, n, 2)) return fail(in);
    if (!readNumber(in, defaultValue)) return false;
    // The unique_ptr frees the partly filled array when an element cannot be read; the caller's
    // pointer stays null until all are in.
    std::unique_ptr<ZELArray<T>> read(new ZELArray<T>(defaultValue, n));
    for (long i = 0; i < n; ++i) {
        T v{};
        if (!readNumber(in, v)) return false;
        read->addAsLast(v);
    }
    array = read.release();
    return true;
}

}  // namespace

void zelWriteResultArray(std::ostream& out, const ZELArray<double>* array) { writeArray(out, array); }
void zelWriteResultArray(std::ostream& out, const ZELArray<long>* array) { writeArray(out, array); }
bool zelReadResultArray(std::istream& in, ZELArray<double>*& array) { return readArray(in, array); }
bool zelReadResultArray(std::istream& in, ZELArray<long>*& array) { return readArray(in, array); }

void zelSkipResultLineEnd(std::istream& in) {
    std::streambuf* buffer = in.rdbuf();
    if (buffer == nullptr || !in.good()) return;
    using Traits = std::char_traits<char>;
    // Looks ahead without consuming, so the first character of the next line stays. Of two LFs in
    // a row only the first is taken.
    int c = buffer->sgetc();
    while (c == ' ' || c == '\t') c = buffer->snextc();
    if (c == '\r') c = buffer->snextc();
    if (c == '\n') c = buffer->snextc();
    if (c == Traits::eof()) in.setstate(std::ios::eofbit);
}
