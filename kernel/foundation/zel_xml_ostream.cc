// kernel/foundation/zel_xml_ostream.cc
#include "kernel/foundation/zel_xml_ostream.h"

#include <cmath>
#include <cstring>
#include <iostream>
#include <locale>
#include <sstream>

#include "kernel/foundation/zel_diagnostics.h"
#include "kernel/foundation/zel_string.h"

namespace {

// Writes XML to a stream step by step, holding back the end of each tag until the next call shows
// what follows. A start call leaves the tag open for attributes; the next child, text or end call
// settles how it closes, and flushPendingStuff writes that together with any newline and
// indentation. nestDepth sets the indentation and decides when the compact modes end. The counter
// here is kept per thread and counts the non-finite doubles written.
thread_local unsigned long nonFiniteWritten = 0;

// Bytes go out in runs: everything up to a character that needs escaping is written at once, then
// its entity, and run moves past it. A null text writes nothing.
void writeEscaped(std::ostream& out, const char* text, bool attribute) {
    if (!text) return;
    const char* run = text;   // start of the bytes not yet written
    for (const char* p = text; *p; ++p) {
        const char* escape = nullptr;
        switch (*p) {
        case '&': escape = "&amp;"; break;
        case '<': escape = "&lt;"; break;
        case '"':
            if (attribute) escape = "&quot;";
            break;
        case '>':
            // "]]>" may not stand in text.
            if (!attribute && p - text >= 2 && p[-1] == ']' && p[-2] == ']') escape = "&gt;";
            break;
        default: break;
        }
        if (!escape) continue;
        out.write(run, p - run);
        out << escape;
        run = p + 1;
    }
    out << run;
}

}  // namespace

ZELUXMLostream::ZELUXMLostream(std::ostream& out)
    : out(&out), tagOpen(0), compactLevel(-1), prettyCompactLevel(-1), closePending(0),
      closeAsEmpty(0), indentWidth(0), indentPending(0), nestDepth(0) {}

ZELUXMLostream::~ZELUXMLostream() {
    // The last tag usually still lacks its closing bracket at this point, so the stream must
    // outlive this object.
    flushPendingStuff(0);
}

// ------------------------------------------------------------- declaration

void ZELUXMLostream::writeXMLdecl() {
    ZELString name = ZELString::getConverterName(ZELString::getDefaultConverter());
    writeXMLdecl(name.c_str());
}

void ZELUXMLostream::writeXMLdecl(const char* encodingName) {
    *out << "<?xml version=\"1.0\"";
    if (encodingName != nullptr && *encodingName != '\0') *out << " encoding=\"" << encodingName << '"';
    *out << " ?>";
    lineEnd();
    indentPending = 1;
}

void ZELUXMLostream::writePIzel(const char* name, int value) {
    flushPendingStuff(0);
    *out << "<?zel " << (name ? name : "") << "=\"";
    writeLong(value);
    *out << "\" ?>";
    lineEnd();
}

// -------------------------------------------------------------- elements

void ZELUXMLostream::prelude() {
    if (tagOpen) closeTag();
    flushPendingStuff(0);
}

void ZELUXMLostream::startElement(const char* name, int* mode) {
    prelude();
    *out << '<' << (name ? name : "");
    // Only the outermost element of a mode records its level. If it starts at depth 2 the level is
    // 2 and a nested one leaves it alone; when the outer element ends, nestDepth is 2 again and
    // endModes resets the level to -1.
    if (mode && *mode == -1) *mode = nestDepth;
    addNesting(name);
    tagOpen = 1;
}

void ZELUXMLostream::startElem(const char* name) {
    startElement(name, nullptr);
}

void ZELUXMLostream::startElemCompact(const char* name) {
    startElement(name, &compactLevel);
}

void ZELUXMLostream::startElemPrettyCompact(const char* name) {
    startElement(name, &prettyCompactLevel);
}

// Call this only between a start call and the next content or end call, while the tag is still
// open; nothing here checks that.
void ZELUXMLostream::writeAttr(const char* name, const char* value) {
    *out << ' ' << (name ? name : "") << "=\"";
    writeEscaped(*out, value, true);
    *out << '"';
}

void ZELUXMLostream::writeAttr(const char* name, double value) {
    *out << ' ' << (name ? name : "") << "=\"";
    writeDouble(value);
    *out << '"';
}

void ZELUXMLostream::writeAttr(const char* name, long value) {
    *out << ' ' << (name ? name : "") << "=\"";
    writeLong(value);
    *out << '"';
}

void ZELUXMLostream::closeTag() {
    closePending = 1;
    closeAsEmpty = 0;
    tagOpen = 0;
}

void ZELUXMLostream::closeElemEmpty(const char* name) {
    closePending = 1;
    closeAsEmpty = 1;
    tagOpen = 0;
    endNesting(name);
}

void ZELUXMLostream::endElem(const char* name) {
    // The element still counts in nestDepth, so -1 lines its end tag up with its start tag: at
    // depth 3 with indentWidth 2 that is four blanks.
    flushPendingStuff(-1);
    // Nothing was written inside the element, since any content would have gone through prelude
    // and cleared tagOpen. The start tag is therefore closed as an empty element.
    if (tagOpen) {
        closePending = 1;
        closeAsEmpty = 1;
        tagOpen = 0;
    } else {
        *out << "</" << (name ? name : "");
        closePending = 1;
        closeAsEmpty = 0;
    }
    endNesting(name);
    // This must follow endNesting, because the levels are compared with the depth outside the
    // element.
    endModes();
}

void ZELUXMLostream::endModes() {
    if (compactLevel >= nestDepth) compactLevel = -1;
    if (prettyCompactLevel >= nestDepth) prettyCompactLevel = -1;
}

// ----------------------------------------------------------------- text

void ZELUXMLostream::writePCDATA(const char* text) {
    prelude();
    writeEscaped(*out, text, false);
}

void ZELUXMLostream::writePCDATA(long value) {
    prelude();
    writeLong(value);
}

void ZELUXMLostream::writePCDATA(double value) {
    prelude();
    writeDouble(value);
}

void ZELUXMLostream::startCDATAsect() {
    prelude();
    *out << "<![CDATA[";
}

void ZELUXMLostream::endCDATAsect() {
    *out << "]]>";
}

void ZELUXMLostream::beginAggregation(const char* prefix, const char* name) {
    prelude();
    if (!name || !*name) return;
    *out << '<' << (prefix ? prefix : "") << '.' << name << '>';
    lineEnd();
    // The name is kept without its prefix, and endAggregation passes it the same way for the
    // comparison.
    addNesting(name);
}

void ZELUXMLostream::endAggregation(const char* prefix, const char* name) {
    if (!name || !*name) return;
    flushPendingStuff(-1);
    *out << "</" << (prefix ? prefix : "") << '.' << name << '>';
    lineEnd();
    endNesting(name);
}

// ---------------------------------------------------------------- numbers

unsigned long zelXMLNonFiniteWritten() { return nonFiniteWritten; }

void ZELUXMLostream::writeDouble(double value) {
    if (!std::isfinite(value)) ++nonFiniteWritten;
    std::ios_base::fmtflags notation = out->flags() & std::ios_base::floatfield;
    // No fixed or scientific flag is set. If the conversion below fails, the general path takes
    // over.
    if (notation == std::ios_base::fmtflags()) {
        // The stream's default notation is "%.*g" with its precision.
        char text[128];
        if (zelRealToStringC(value, static_cast<long>(out->precision()), sizeof text - 1, text)) {
            *out << text;
            return;
        }
    }
    std::ostringstream c;
    // copyfmt also copies the locale and the width, so both are set again after it; the classic
    // locale keeps the decimal point a dot.
    c.copyfmt(*out);
    c.imbue(std::locale::classic());
    c.width(0);
    c << value;
    *out << c.str();
}

void ZELUXMLostream::writeLong(long value) {
    *out << ZELString::fromInt(value).c_str();
}

// --------------------------------------------------------------- pending

void ZELUXMLostream::lineEnd() {
    if (compactLevel == -1) *out << '\n';
}

void ZELUXMLostream::flushPendingStuff(int extra) {
    int wasPending = closePending;
    // In pretty compact mode the bracket waits until after the newline and blanks, which then
    // stand inside the tag and add no white space to the element's content. Otherwise the bracket
    // comes first and the line break follows it.
    if (closePending && prettyCompactLevel == -1) closePreviousTagNow();
    if (compactLevel == -1) {
        if (wasPending) {
            *out << '\n';
            indentPending = 1;
        }
        indent(extra);
    }
    if (closePending) closePreviousTagNow();
}

void ZELUXMLostream::indent(int extra) {
    // Blanks are due once after a line break. An end tag that directly follows text finds
    // indentPending at 0 and stays on the same line.
    if (!indentPending || compactLevel != -1) return;
    int blanks = (nestDepth + extra) * indentWidth;
    for (int i = 0; i < blanks; ++i) *out << ' ';
    indentPending = 0;
}

void ZELUXMLostream::closePreviousTagNow() {
    *out << (closeAsEmpty ? "/>" : ">");
    closePending = 0;
    closeAsEmpty = 0;
}

// ------------------------------------------------------------ nest table

void ZELUXMLostream::addNesting(const char* name) {
    if (nestDepth >= cvMaxNesting) return;
    // endNesting leaves old names in the table, so a level used before is overwritten rather than
    // appended.
    if (static_cast<size_t>(nestDepth) < nestTable.size()) nestTable[nestDepth] = name ? name : "";
    else nestTable.emplace_back(name ? name : "");
    ++nestDepth;
}

void ZELUXMLostream::endNesting(const char* name) {
    if (nestDepth < 1) return;
    --nestDepth;
    const std::string& open = nestTable[nestDepth];
    // A mismatch is only reported. The level has already been popped, so the depth follows the
    // number of calls and not the names.
    if (open != (name ? name : "")) {
        zelDiagnostic("NestTable[" + std::to_string(nestDepth) + "]=" + open + "!=" + (name ? name : "") + "\n");
    }
}
