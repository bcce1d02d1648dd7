// kernel/data/zel_row_string.h
// Row strings: the named column values of one database row, as the scoring
// engines receive them.
//
//   <row><column name="A">1.5</column><column name="B" null="true"/></row>
//
// The row element is optional ("<row/>" is the empty row); blanks (space, tab,
// line feed, carriage return) may stand between elements and before ">" or
// "/>" of a tag, never after "<". A column's value is its element text, in
// which "&lt;", "&gt;", "&amp;", "&apos;" and "&quot;" are decoded and any
// other "&" stands for itself. null="true" marks a null value on either form
// of the column element. Only the attributes "name" and "null" are known; the
// first other attribute makes the column unparsable. Texts are bytes; the
// caller's code page is kept.
//
// The writer makes plain sequences of columns (never a row element). The
// parser is a hand-written scanner that needs no allocation for the common
// row: the text must be NUL-terminated and `end` must be its NUL.
// Everything here may be used by any number of threads at once.
#ifndef ZEL_ROW_STRING_H
#define ZEL_ROW_STRING_H

#include "kernel/foundation/zel_export.h"

class ZELField;
class ZELFieldCache;

// ---- Writer ---------------------------------------------------------------
// A column name must not contain a double quote: such a name is refused
// (message 2508, result null), because it would change the meaning of the
// row. A null value is written as the null column.

// Writes one column into buffer (size bytes, NUL included) and returns
// buffer; null when the column does not fit or cannot be written.
ZEL_EXPORT char* zelRecordDataPair(const char* name, const char* value, char* buffer, int size);

// The appending functions return a new text (C runtime allocator; release it
// with zelRecordDataFree) holding row (when not null) followed by the column,
// and release the old row. On failure they return null and leave row as it
// was, still owned by the caller. The text grows geometrically in place, so
// the returned pointer may be row itself or a moved one; appending n columns
// takes time linear in the row's length. A row returned by them is passed
// back unchanged (its text is not edited in between).
ZEL_EXPORT char* zelRecordDataStr(char* row, const char* name, const char* value);
ZEL_EXPORT char* zelRecordDataNum0(char* row, const char* name);   // a null column
// The number is written in the C convention with 16 significant digits, or
// 17 where the 16-digit text would lie beyond the largest double.
ZEL_EXPORT char* zelRecordDataNum(char* row, const char* name, double value);
ZEL_EXPORT char* zelRecordData(char* row, const char* name, const char* value);
ZEL_EXPORT char* zelRecordData(char* row, const char* name, double value);
ZEL_EXPORT void zelRecordDataFree(char* row);

// The inner part of a row string, inside the text (nothing is copied): after
// a leading "<row>" and the white space behind it, and up to the white space
// before a trailing "</row>". *length receives the inner part's length; for
// a null text the result is null and *length is -1.
ZEL_EXPORT char* zelRecordPruneRowTags(char* text, long* length);

// ---- Parser ---------------------------------------------------------------
// Token numbers of zelParseNextID.
enum {
    ZEL_TOKEN_END = 0,           // end of text
    ZEL_TOKEN_GT = 1,            // ">"
    ZEL_TOKEN_QUOTE = 2,         // double quote
    ZEL_TOKEN_COLUMN = 3,        // "<column"
    ZEL_TOKEN_NAME = 4,          // "name="
    ZEL_TOKEN_NULL = 5,          // "null="
    ZEL_TOKEN_EMPTY_END = 6,     // "/>"
    ZEL_TOKEN_COLUMN_END = 7,    // "</column>"
    ZEL_TOKEN_ROW = 8,           // "<row>"
    ZEL_TOKEN_ROW_END = 9,       // "</row>"
    ZEL_TOKEN_EMPTY_ROW = 10,    // "<row/>"
    ZEL_TOKEN_NONE = -1,
};

// The next token after blanks. *after is set behind the token, except for
// "<column": at its first attribute, or at the ">" or "/" that ends the tag.
// For ZEL_TOKEN_NONE, *after is text.
ZEL_EXPORT long zelParseNextID(const char* text, char** after);

// Finds the character c in [text, end): 1 with *at at it, else 0.
ZEL_EXPORT int zelParseNextDataUntil1(const char* text, const char* end, char** at, char c);

// Finds the next occurrence in [text, end) of a token whose compared part
// ("</column" of "</column>") is followed by optional blanks and the rest of
// the token: 1 with *at where it starts, else 0.
ZEL_EXPORT int zelParseNextDataUntil(const char* text, const char* end, char** at, long token);

// A new string (delete[]) with the entities of [text, end) decoded.
ZEL_EXPORT char* zelParseEscapedString(const char* text, const char* end);

// Recursive-descent steps. Each returns 1 when it recognised its construct,
// with *after behind it, and 0 otherwise, with *after at text. Columns are
// matched to fields through the cache; count is the number of columns of the
// row that matched a field so far. With warn set, a column name that no
// field has (2502) and a numeric column that is not a number (2501) are
// reported as warnings.
// zelParseAttr and zelParseAttributes also return the column's field (the
// last "name" wins) and whether the column is null.
ZEL_EXPORT int zelParseAttr(const char* text, const char* end, char** after, ZELFieldCache* cache,
                 long& count, int warn, ZELField*& field, int& isNull);
ZEL_EXPORT int zelParseAttributes(const char* text, const char* end, char** after, ZELFieldCache* cache,
                       long& count, int warn, ZELField*& field, int& isNull);
ZEL_EXPORT int zelParseCol(const char* text, const char* end, char** after, ZELFieldCache* cache,
                long& count, int warn);
ZEL_EXPORT int zelParseColumns(const char* text, const char* end, char** after, ZELFieldCache* cache,
                    long& count, int warn);   // always 1
ZEL_EXPORT int zelParseRow(const char* text, const char* end, char** after, ZELFieldCache* cache,
                long& count, int warn);
ZEL_EXPORT int zelParseEmptyRow(const char* text, char** after);

// The whole row in the form the writer makes, without blanks: an optional
// "<row>" ... "</row>" around columns <column name="...">value</column>,
// and nothing behind. 1 when [text, end) is that form, with the values
// stored as zelParseRow or zelParseColumns would store them and count
// increased by the columns that matched a field; nothing is reported. 0
// for any other form, after which the values of some fields may have been
// set: the caller makes them missing again and reads the row with the
// general steps above.
int zelParsePlainRow(const char* text, const char* end, ZELFieldCache* cache, long& count);

#endif
