// kernel/foundation/zel_buffer.h
// ZELBuffer: the line tokenizer that reads the system's text formats
// (parameter files, data definitions, field descriptions, old result files),
// and ZELOption: a table of options read from a file of name/value lines.
//
// Tokens are maximal runs of non-white-space characters (white space as the
// stream's locale classifies it, line ends included). The token store holds up
// to 99 characters; a longer token is reported as error 2015 (its first 99
// characters and the limit) and continues as those 99 characters, the rest of
// it being consumed. At the end of the stream the token read is empty.
// One token can be pushed back: the next token read returns it, and so does
// the next line read with insertToken set (as the start of the line).
//
// Lines end at LF or CR LF (the CR is dropped); lines have no length limit:
// the line buffer doubles when a line does not fit (trace 2100 with the new
// size). "Blank" below means ' ' only; tabs are kept.
//
// Results: short 0 success, 1 warning 2006 (the stream ended where a line was
// wanted; the text is then empty), -2 error; the check functions answer 1 for
// a match and 0 otherwise. Texts returned through char*& are new arrays that
// the caller frees with delete[].
//
// Messages (component 0): 2001 and 2002 at the caller's severity for an
// unexpected keyword, 2006 (warning) at the end of the stream, 2015 (error)
// for a token that is too long, trace 2100 when the line buffer grows.
//
// Threads: the line buffer, the token store, the pushed-back token and the
// work areas pcvAuxBuffer2/3 belong to the calling thread, so threads read
// through ZELBuffer at the same time without interfering. A thread's line
// buffer is freed when the thread ends.
#ifndef ZEL_BUFFER_H
#define ZEL_BUFFER_H

#include <iosfwd>

#include "kernel/foundation/zel_array.h"
#include "kernel/foundation/zel_hash_table.h"
#include "kernel/foundation/zel_export.h"

class ZEL_EXPORT ZELBuffer {
public:
    // Size of this thread's line buffer in bytes (1000 at first).
    static long size() { return cvSize; }
    // Drops a pushed-back token; readers call it before they start.
    static void clearAuxBuffer() { cvTokenInAuxBuffer = 0; }
    // Makes the line buffer at least n bytes long; its content is not kept
    // when it grows. Never shrinks it.
    static void extend(long n);

    // Reads the rest of the current line into the line buffer from byte pos
    // on (a pushed-back token first, when insertToken is set) and terminates
    // it; the line end is consumed, not stored.
    static void readLine(std::istream& in, int insertToken, long pos);

    // The next token. 0, or -2 after error 2015.
    static short readToken(std::istream& in, char*& out);
    // Reads the next token: 1 when it equals keyword, else message 2001
    // (token read, keyword) with the given severity and 0.
    static int checkToken(std::istream& in, const char* keyword, short severity);
    // Reads the next token: 1 when it equals keyword, else 0, pushing the token
    // back while the stream is still good (the last token of a stream that
    // ends without a line end is dropped).
    static int checkOptionalToken(std::istream& in, const char* keyword);
    // Reads the next token and compares it with the n keywords in order: at
    // the first equal one out becomes the value at the same position and the
    // answer is 1; else message 2002 (token read, keywords joined by ", ")
    // with the given severity and 0.
    static int checkTokens(std::istream& in, long n, const char* const* keywords, const long* values,
                           long& out, short severity);
    // Reads the next token: the position of the first equal keyword, or -1
    // after pushing the token back while the stream is still good.
    static long checkOptionalTokens(std::istream& in, long n, const char* const* keywords);

    // The next line without leading and trailing blanks; with skipEmpty set,
    // empty and all-blank lines are passed over. 0, or 1 after warning 2006
    // with an empty text.
    static short getLine(std::istream& in, char*& out, int skipEmpty, int insertToken);
    // The rest of the current line; leading blanks stay, trailing ones go when
    // stripTrailing is set; a pushed-back token is not inserted. 0, or 1 after
    // warning 2006 when the stream is not good at the start.
    static short getWholeLine(std::istream& in, char*& out, int stripTrailing);
    // getWholeLine, then the text from byte pos on (empty when pos is beyond
    // the text). A non-zero status of getWholeLine is returned with its text.
    static short getWholeLineTail(std::istream& in, char*& out, long pos, int stripTrailing);
    // A counted text block: a line (empty lines skipped) holding a count n,
    // then n + 1 lines (empty ones kept) joined with "\n". A negative count
    // gives a null text and the status of the count line. When the stream
    // ends first, the block ends there with the one warning 2006 of the first
    // missing line (which adds an empty line) and the answer is 1.
    static short getText(std::istream& in, char*& out);

    // This thread's line buffer (pcvBuffer, cvSize bytes). Readers that fill
    // it themselves call extend first.
    static thread_local char* pcvBuffer;
    static thread_local long cvSize;
    // The token store: the last token read, or the pushed-back one; also a
    // work area for short texts.
    static thread_local char pcvAuxBuffer[100];
    // Work areas for short texts such as numbers formatted as message
    // arguments.
    static thread_local char pcvAuxBuffer2[100];
    static thread_local char pcvAuxBuffer3[100];
    // 1 while pcvAuxBuffer holds a pushed-back token.
    static thread_local int cvTokenInAuxBuffer;
};

// Options read from files of lines "name value"; the value is the rest of the
// line without surrounding blanks, and a name given again keeps its last
// value. The table is process-wide and guarded by a lock.
class ZEL_EXPORT ZELOption {
public:
    // Reads an options file and adds its options to the table. 0, or -2 after
    // error 2007 (the file name) when the file cannot be opened.
    static short init(const char* fileName);
    // Before any file was read: error 2008, out null, -2. Otherwise 0 with out
    // a new copy of the value (delete[]), or null for a name not in the table.
    static short get(const char* name, char*& out);
    // Writes "name: value" per option, in the order the names were first
    // read, to standard output.
    static void show();

    // Option names and their values by the names' indexes (the table owns the
    // value texts). Use them through the functions above.
    static ZELHashTable cvOptionsHashTable;
    static ZELArray<char*> cvOptionValues;
    static int cvIsInitialized;
};

#endif
