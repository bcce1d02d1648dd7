// platform/tvk/tvk_stream.cc
#include "platform/tvk/tvk_stream.h"

#include <charconv>
#include <cstring>
#include <memory>

#include "kernel/foundation/zel_msg.h"
#include "platform/tvk/tvk_object.h"

namespace {

// Writes and reads a text stream of blank-separated words, numbers and length-prefixed texts, and
// passes errors to a handler. Writer formats each value itself and puts it out as a word. Reader
// takes words through word(), which keyword(), integer() and real() then compare or convert;
// text() gets its length from integer() and reads the bytes that follow one by one. The first
// failure sets hasFailed and calls the handler once through report(); later reads just return
// false. Writer::text and Reader::text share isPlainTextByte, so both sides change with it.
bool isSpace(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Bytes that a text writes as themselves.
bool isPlainTextByte(unsigned char c) {
    // '%' is left out because it opens an escape. Reader::text refuses a raw byte outside this
    // set, so narrowing the set makes streams already written unreadable.
    return c > 0x20 && c < 0x7f && c != '%' && c != ']' && c != '>';
}

// End of stream also gives -1, so Reader::text can read both digits first and test them
// afterwards.
int hexValue(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

char* copyText(const char* s) {
    if (s == nullptr) s = "";
    size_t n = std::strlen(s);
    char* copy = new char[n + 1];
    std::memcpy(copy, s, n + 1);
    return copy;
}

}   // namespace

void tvkDefaultErrorHandler(long number, char* text1, char* text2, char* text3, char* text4,
                            char* text5) {
    // The handler owns the five arrays; holding them here frees them even if iexception throws.
    std::unique_ptr<char[]> t1(text1), t2(text2), t3(text3), t4(text4), t5(text5);
    ZELMsg::getInstance().iexception(-2, ZEL_KERNEL, number, t1.get(), t2.get(), t3.get(),
                                     t4.get(), t5.get());
}

namespace tvk_detail {

void report(TVKErrorHandler handler, long number, const char* text1, const char* text2,
            const char* text3, const char* text4, const char* text5) {
    // Holding each copy in a unique_ptr frees the earlier ones if a later allocation throws. From
    // the release on, the handler must free all five with delete[].
    std::unique_ptr<char[]> t1(copyText(text1)), t2(copyText(text2)), t3(copyText(text3)),
        t4(copyText(text4)), t5(copyText(text5));
    if (handler == nullptr) handler = tvkDefaultErrorHandler;
    handler(number, t1.release(), t2.release(), t3.release(), t4.release(), t5.release());
}

// ---- Writer ---------------------------------------------------------------------

void Writer::separate() {
    // The first word of a line gets no blank before it; each later one does.
    if (!lineStart) out.put(' ');
    lineStart = false;
}

void Writer::word(const char* w) {
    separate();
    out.write(w, static_cast<std::streamsize>(std::strlen(w)));
}

void Writer::integer(long v) {
    char buf[32];
    // to_chars adds no terminator, hence the explicit zero before word() measures the length.
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    *r.ptr = '\0';
    word(buf);
}

void Writer::real(double v) {
    char buf[64];
    // The size less one keeps room for the terminator. With 17 digits a double reads back as the
    // same value: 0.1 goes out as 0.10000000000000001.
    auto r = std::to_chars(buf, buf + sizeof buf - 1, v, std::chars_format::general, 17);
    *r.ptr = '\0';
    word(buf);
}

void Writer::text(const ZELString& t) {
    static const char hex[] = "0123456789ABCDEF";
    // The length counts bytes before escaping, so the text "a b" is written as 3 a%20b.
    integer(static_cast<long>(t.length()));
    out.put(' ');
    const char* bytes = t.c_str();
    for (unsigned i = 0; i < t.length(); ++i) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (isPlainTextByte(c)) {
            out.put(static_cast<char>(c));
        } else {
            char escaped[3] = {'%', hex[c >> 4], hex[c & 0xf]};
            out.write(escaped, 3);
        }
    }
}

void Writer::newline() {
    out.put('\n');
    lineStart = true;
}

void Writer::reals(const double* v, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        // Index 0 also starts a line, so ten numbers give a line of eight and a line of two, while
        // a count of zero writes nothing.
        if (i % 8 == 0) newline();
        real(v[i]);
    }
}

// ---- Reader ---------------------------------------------------------------------

Reader::Reader(std::istream& in, const TVKObject* reporter, const char* objectName)
    : in(in), reporter(reporter), objectName(objectName != nullptr ? objectName : "") {}

void Reader::fail(long number, const char* arg1, const char* arg2, const char* arg3,
                  const char* arg4) {
    if (hasFailed) return;
    // Set before the report, so the reader stays failed even if the handler throws.
    hasFailed = true;
    report(reporter != nullptr ? reporter->getErrHandler() : nullptr, number,
           objectName.c_str(), arg1, arg2, arg3, arg4);
}

bool Reader::skipSpace() {
    for (;;) {
        int c = in.peek();
        if (c == std::char_traits<char>::eof()) return false;
        if (!isSpace(c)) return true;
        in.get();
    }
}

bool Reader::atEnd() {
    // False is also the answer after a failure, so it does not prove that more words follow.
    if (hasFailed || in.fail()) return false;
    return !skipSpace() && !in.bad();
}

bool Reader::word(std::string& w, const char* what) {
    w.clear();
    if (hasFailed) return false;
    if (in.fail() || !skipSpace()) {
        fail(TVK_ERR_STREAM_END, what);
        return false;
    }
    for (;;) {
        int c = in.peek();
        if (c == std::char_traits<char>::eof() || isSpace(c)) break;
        // Tested before the character is added: a word of exactly TVK_MAX_WORD characters passes,
        // one more fails. The report carries only the first 20.
        if (static_cast<long>(w.size()) == TVK_MAX_WORD) {
            fail(TVK_ERR_LONG_WORD, w.substr(0, 20).c_str(), what);
            return false;
        }
        w.push_back(static_cast<char>(in.get()));
    }
    // A broken stream can look like the end of a word, so a partial word must not be returned as
    // good.
    if (in.bad()) {
        fail(TVK_ERR_STREAM_END, what);
        return false;
    }
    return true;
}

bool Reader::keyword(const char* expected) {
    std::string w;
    if (!word(w, expected)) return false;
    if (w != expected) {
        fail(TVK_ERR_BAD_WORD, w.c_str(), expected);
        return false;
    }
    return true;
}

bool Reader::integer(long& v, long lowest, long highest, const char* what) {
    std::string w;
    if (!word(w, what)) return false;
    long value = 0;
    auto r = std::from_chars(w.data(), w.data() + w.size(), value);
    // The pointer test refuses trailing characters, as in 12x, where parsing stops at the x; a
    // number too large for long fails through ec.
    if (r.ec != std::errc() || r.ptr != w.data() + w.size()) {
        fail(TVK_ERR_BAD_WORD, w.c_str(), what);
        return false;
    }
    if (value < lowest || value > highest) {
        fail(TVK_ERR_OUT_OF_RANGE, w.c_str(), what, std::to_string(lowest).c_str(),
             std::to_string(highest).c_str());
        return false;
    }
    v = value;
    return true;
}

bool Reader::real(double& v, const char* what) {
    std::string w;
    if (!word(w, what)) return false;
    double value = 0.0;
    auto r = std::from_chars(w.data(), w.data() + w.size(), value, std::chars_format::general);
    // from_chars accepts inf and nan as well, so a caller that needs a finite number must check
    // for itself.
    if (r.ec != std::errc() || r.ptr != w.data() + w.size()) {
        fail(TVK_ERR_BAD_WORD, w.c_str(), what);
        return false;
    }
    v = value;
    return true;
}

bool Reader::text(IString& v, long maxLength, const char* what) {
    long length = 0;
    // The limit is checked before the reserve below, so a corrupt length cannot ask for more than
    // maxLength bytes.
    if (!integer(length, 0, maxLength, what)) return false;
    // Exactly one blank is consumed. word() leaves it unread, and a tab or line break here is an
    // error.
    if (in.get() != ' ') {
        fail(TVK_ERR_BAD_TEXT, what);
        return false;
    }
    std::string bytes;
    bytes.reserve(static_cast<size_t>(length));
    // Counts decoded bytes: for 3 a%20b the loop consumes five characters and stores three bytes.
    while (static_cast<long>(bytes.size()) < length) {
        int c = in.get();
        if (c == std::char_traits<char>::eof()) {
            fail(TVK_ERR_STREAM_END, what);
            return false;
        }
        if (c == '%') {
            int high = hexValue(in.get());
            int low = hexValue(in.get());
            if (high < 0 || low < 0) {
                fail(TVK_ERR_BAD_TEXT, what);
                return false;
            }
            bytes.push_back(static_cast<char>(high * 16 + low));
        } else if (isPlainTextByte(static_cast<unsigned char>(c))) {
            bytes.push_back(static_cast<char>(c));
        } else {
            fail(TVK_ERR_BAD_TEXT, what);
            return false;
        }
    }
    int next = in.peek();
    // Catches a length that is too small: 2 abc stops after b and finds c where white space or the
    // end must be.
    if (next != std::char_traits<char>::eof() && !isSpace(next)) {
        fail(TVK_ERR_BAD_TEXT, what);
        return false;
    }
    // v is assigned only here, so a failed read leaves the caller's value as it was.
    v = IString(ZELString(bytes.data(), static_cast<unsigned>(bytes.size())));
    return true;
}

}   // namespace tvk_detail
