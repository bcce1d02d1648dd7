// kernel/foundation/zel_xml_ostream.h
// ZELUXMLostream writes XML text to an output stream in one pass: the caller
// writes start tags, attributes, text and end tags in document order; the
// writer closes start tags, breaks lines and ends elements without content
// as empty elements.
//
// Layouts (no indentation is ever written; line feeds only):
// - normal: a line feed after every start tag's ">" and every end tag's or
//   empty element's ">", so text begins on a new line after its start tag and
//   the end tag follows the text directly;
// - compact (startElemCompact up to the end of that element): no line feeds;
// - pretty compact (startElemPrettyCompact up to the end of that element):
//   the line feeds stay, but each ">" or "/>" that closes a tag moves to the
//   start of the next line, so no white space lies between two pieces of
//   markup.
// A mode ends with the element that switched it on (endElem); elements
// opened inside it inherit it.
//
// Names, values and texts are NUL-terminated narrow texts in the thread's
// code page; their bytes are written unchanged except for the escapes:
// attribute values "&quot;", "&amp;", "&lt;"; text "&amp;", "&lt;", and the
// ">" of "]]>" as "&gt;". Numbers are written in the C convention whatever
// the stream's or the process's locale: doubles with the stream's precision
// ("%.*g"; in the stream's fixed or scientific notation when it is set).
//
// The writer keeps copies of the names of the open elements (up to 1000
// levels; deeper ones are written but not recorded). An end name that differs
// from the open element's name is written as asked, and one line
// "NestTable[<position>]=<open name>!=<given name>" goes to standard error.
//
// The last ">" and line feed stay pending until the next output or the
// writer's destruction (or flushPendingStuff(0)). A writer may be copied;
// the copy shares the stream, and what it writes or leaves pending does not
// reach the original. Stream errors are the caller's to check. One thread at
// a time.
#ifndef ZEL_XML_OSTREAM_H
#define ZEL_XML_OSTREAM_H

#include <ostream>
#include <string>
#include <vector>
#include "kernel/foundation/zel_export.h"

class ZEL_EXPORT ZELUXMLostream {
public:
    explicit ZELUXMLostream(std::ostream& out);
    ZELUXMLostream(const ZELUXMLostream& other) = default;
    ZELUXMLostream& operator=(const ZELUXMLostream& other) = default;
    ~ZELUXMLostream();   // writes what is pending

    // <?xml version="1.0" encoding="..." ?> naming the thread's default
    // converter (MIME name, else IANA name, else its own; no encoding when
    // it has no name), then a line feed unless compact mode is on. Nothing
    // pending is written first.
    void writeXMLdecl();
    // The same declaration naming the given encoding (none for null or "").
    void writeXMLdecl(const char* encodingName);
    // <?zel name="value" ?> after the pending output, then a line feed
    // unless compact mode is on.
    void writePIzel(const char* name, int value);

    void startElem(const char* name);
    void startElemCompact(const char* name);         // switches compact mode on
    void startElemPrettyCompact(const char* name);   // switches pretty-compact mode on
    // Attributes of the start tag just begun (before any content).
    void writeAttr(const char* name, const char* value);
    void writeAttr(const char* name, double value);
    void writeAttr(const char* name, long value);
    void writeAttr(const char* name, int value) { writeAttr(name, static_cast<long>(value)); }
    void closeTag();                        // the start tag ends with ">" (pending)
    void closeElemEmpty(const char* name);  // the element ends as "/>" (pending)
    // Ends the element: "/>" when nothing was written into it since its start
    // tag, else its end tag.
    void endElem(const char* name);

    void writePCDATA(const char* text);
    void writePCDATA(long value);
    void writePCDATA(int value) { writePCDATA(static_cast<long>(value)); }
    void writePCDATA(double value);
    void startCDATAsect();   // "<![CDATA[" after the pending output
    void endCDATAsect();     // "]]>" at once

    // <prefix.name> and </prefix.name>, each followed by a line feed unless
    // compact mode is on; nothing (beyond the pending output for begin) when
    // name is null or empty.
    void beginAggregation(const char* prefix, const char* name);
    void endAggregation(const char* prefix, const char* name);

    // Writes what is pending: a close of a tag, a line feed and indentation
    // (extra: levels added to the indentation; -1 before an end tag).
    void flushPendingStuff(int extra);

    static constexpr int cvMaxNesting = 1000;

    // The stream written to, for the callers' checks of its state.
    std::ostream& getStream() const { return *out; }

private:
    void startElement(const char* name, int* mode);
    void prelude();   // closes an open start tag, writes the pending output
    void writeDouble(double value);
    void writeLong(long value);
    void lineEnd();
    void addNesting(const char* name);
    void endNesting(const char* name);
    void endModes();
    void indent(int extra);
    void closePreviousTagNow();

    std::ostream* out;
    int tagOpen;
    int compactLevel;
    int prettyCompactLevel;
    int closePending;
    int closeAsEmpty;
    int indentWidth;
    int indentPending;
    std::vector<std::string> nestTable;   // names of the open elements, outermost first
    int nestDepth;
};

// How many numbers that are not finite (NaN, infinities) this thread's
// writers have written since the thread began: a conversion compares the
// count before and after it writes a document.
ZEL_EXPORT unsigned long zelXMLNonFiniteWritten();

#endif
