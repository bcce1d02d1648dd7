// platform/tvk/tvk_stream.h
// The word writer and the bounded word reader of the library's text stream
// (format in platform/tvk/tvk_object.h). Objects of the library and objects
// derived from them by its users write and read their own data with these,
// so that every record keeps the same rules.
#ifndef TVK_STREAM_H
#define TVK_STREAM_H

#include <istream>
#include <ostream>
#include <string>

#include "kernel/foundation/zel_export.h"
#include "kernel/foundation/zel_string.h"

class TVKObject;
typedef void (*TVKErrorHandler)(long number, char* text1, char* text2, char* text3,
                                char* text4, char* text5);

namespace tvk_detail {

// Hands the error to the handler (tvkDefaultErrorHandler when null) with
// new[] copies of the five texts; null texts become "".
ZEL_EXPORT void report(TVKErrorHandler handler, long number, const char* text1,
                       const char* text2, const char* text3, const char* text4,
                       const char* text5);

// Writes words separated by one blank; newline() ends a line instead.
// Formats nothing through the stream, so its locale does not matter.
class ZEL_EXPORT Writer {
public:
    explicit Writer(std::ostream& out) : out(out) {}
    void word(const char* w);
    void integer(long v);
    void real(double v);          // 17 significant digits
    void text(const ZELString& t);
    void newline();
    // Eight numbers to a line, each line started anew.
    void reals(const double* v, size_t count);
    bool ok() const { return static_cast<bool>(out); }

private:
    void separate();
    std::ostream& out;
    bool lineStart = true;
};

// Reads words of at most TVK_MAX_WORD characters. Every failure reports one
// error through the reporter's handler (the default handler when it is null),
// naming the object and what was expected, and makes every later read fail
// without a further report.
class ZEL_EXPORT Reader {
public:
    Reader(std::istream& in, const TVKObject* reporter, const char* objectName);

    bool word(std::string& w, const char* what);
    bool keyword(const char* expected);
    bool integer(long& v, long lowest, long highest, const char* what);
    bool real(double& v, const char* what);
    bool text(IString& v, long maxLength, const char* what);
    // True when only white space is left before the end of the stream.
    bool atEnd();
    bool failed() const { return hasFailed; }
    void fail(long number, const char* arg1 = "", const char* arg2 = "",
              const char* arg3 = "", const char* arg4 = "");

private:
    bool skipSpace();
    std::istream& in;
    const TVKObject* reporter;
    std::string objectName;
    bool hasFailed = false;
};

}   // namespace tvk_detail

#endif
