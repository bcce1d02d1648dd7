// kernel/results/zel_result.h
// ZELDResult, the base of every mining result: the result type, the common
// header of the old text result files, the text that follows a result's own
// sections and the data samples embedded at the end of such a file, the
// opening of every PMML document a result writes, and small PMML reading
// services (typed attribute getters, Array readers, the serialised-network
// section of neural models).
//
// Old result-file header, as writeCommonHeader writes it (numbers in decimal,
// every line ending with "\r\n"; the lengths below do not count the line end,
// and the readers take LF as well):
//   "ZEL-RESULT-TYPE", 7 blanks, the result type
//   "ZEL-DATA-SAMPLE-OFFSET-BASE", a blank, the base left-aligned in 31
//     characters (59 characters in all)
//   "ZEL-DATA-SAMPLE-OFFSETS", " 0", 200 blanks (225 characters in all)
// The blanks are a reserve: the data-sample writer puts the line offsets of
// its samples into the third line in place, and saveEmbeddedData rewrites the
// three lines in place with a new base. Data sample k (from 0) starts at line
// offset k + base (lines counted from 0).
//
// The PMML Header element that every document carries holds the three fixed
// texts below (pmmlCopyright, pmmlApplicationName, pmmlApplicationVersion).
// They appear in every PMML file the system writes; changing them changes
// every stored model written afterwards.
//
// All pointer members are owned and released by the destructor. A result is
// used by one thread at a time.
#ifndef ZEL_RESULT_H
#define ZEL_RESULT_H

#include <fstream>
#include <functional>
#include <istream>
#include <ostream>

#include "kernel/foundation/zel_array.h"
#include "kernel/foundation/zel_export.h"
#include "kernel/foundation/zel_dom.h"
#include "kernel/results/zel_result_type.h"

class ZELDOMDocument;
class ZELUXMLostream;

// The texts of the PMML Header element: <Header copyright="..."> holding
// <Application name="..." version="..."/>.
extern ZEL_EXPORT const char* const pmmlCopyright;
extern ZEL_EXPORT const char* const pmmlApplicationName;
extern ZEL_EXPORT const char* const pmmlApplicationVersion;

class ZEL_EXPORT ZELDResult {
public:
    // Writes extra PMML elements after the model element, before the closing
    // PMML tag. The base writes nothing and answers 0.
    virtual short writePMMLFooterExtensions(ZELUXMLostream& out) const;
    virtual ~ZELDResult();

    ZELDResult(const ZELDResult&) = delete;
    ZELDResult& operator=(const ZELDResult&) = delete;

    // ---- PMML ------------------------------------------------------------

    // The XML declaration, written through the given copy of the writer (the
    // caller's writer keeps its own state). The type does not change the
    // output.
    void writeCommonXMLHeader(ZELUXMLostream out, ZEL_ResultType type) const;
    // The Header element, on one line. Static: writers of documents that are
    // no result (the regression model's) write the same Header.
    static void writePMMLHeader(ZELUXMLostream& out);

    // Attribute getters. The string getters answer a new copy (delete[] by
    // the caller) or null when the element has no such attribute. The number
    // getters answer 0 (or the given default) when the attribute is absent
    // or not a number of that kind; reals are read in the C convention.
    char* xmlGetnewStringAttrValue(ZELDOMDocument& doc, DOM_Element element,
                                   const char* name) const;
    char* xmlGetnewOptStringAttrValue(ZELDOMDocument& doc, DOM_Element element,
                                      const char* name) const;
    long xmlGetIntAttrValue(ZELDOMDocument& doc, DOM_Element element, const char* name) const;
    long xmlGetOptIntAttrValue(ZELDOMDocument& doc, DOM_Element element, const char* name,
                               long defaultValue) const;
    double xmlGetRealAttrValue(ZELDOMDocument& doc, DOM_Element element, const char* name) const;
    // The content of an Array element as a new array (the caller deletes it),
    // or null when the element holds no valid array.
    ZELArray<long>* xmlGetnewIntArray(ZELDOMDocument& doc, DOM_Element element) const;
    ZELArray<double>* xmlGetnewRealArray(ZELDOMDocument& doc, DOM_Element element) const;
    // Deletes each item (delete[]), then the array; null is allowed.
    static void deleteStringvalArray(ZELArray<char*>* array);

    // ---- members -----------------------------------------------------------

    // Line offsets of the embedded data samples, relative to
    // dataSampleOffsetBase; null until a header is read.
    ZELArray<long>* dataSampleOffsets;
    // The header lines of the file that was read, kept whole (trailing blanks
    // included); offsetBaseLine is null when that header had none.
    char* resultTypeLine;
    char* offsetBaseLine;
    char* offsetsLine;
    long dataSampleOffsetBase;
    // 1 when the header read had an offset-base line; writeCommonHeader sets it.
    mutable int hasOffsetBase;
    // All text from the first data sample's line to the end of the file.
    char* embeddedData;
    // The text between the result's own sections and the first data sample
    // (or the end of the file).
    char* resultRest;
    ZEL_ResultType resultType;
    char* resultFileName;
    // The bytes of embeddedData and resultRest as loaded, which may hold NUL
    // bytes; -1 when the text is a C string. Whoever replaces one of the two
    // texts sets its length too (-1 for a C string).
    long embeddedDataLength;
    long resultRestLength;

protected:
    ZELDResult();
    explicit ZELDResult(ZEL_ResultType type);

    // ---- old result-file header and tail ------------------------------------

    // The three header lines for resultType with no data samples, each ended
    // with CR LF (zelEndLine).
    void writeCommonHeader(std::ostream& out) const;
    // The offset-base line (with its CR LF) for a base value.
    static void writeOffsetBase(std::ostream& out, long base);
    // Reads the header's values: the type, the base (0 without a base line),
    // whether the base line exists, and the offsets up to the first value of
    // 0 or less, into the given array (emptied first) or, when the pointer is
    // null, a new one. The header is read as lines (of any length, LF or
    // CR LF), each keyword with its values on its own line, as a rewrite in
    // place keeps them. -2 after message 2001 when "ZEL-RESULT-TYPE" or
    // "ZEL-DATA-SAMPLE-OFFSETS" does not start its line, after 2512 when a
    // line lacks its values (the type, the base, or the offsets' terminating
    // value of 0 or less); what was read so far is kept.
    static short readCommonHeader(std::istream& in, ZEL_ResultType& type, long& base,
                                  int& hasBase, ZELArray<long>*& offsets);
    // Reads the header into the members and keeps its lines, as the form
    // above reads them; the stream is left after the header.
    short readCommonHeader(std::istream& in);
    // Checks the three header lines (the base line is needed here) and skips
    // them, keeping nothing.
    static short checkCommonHeader(std::istream& in);
    // The type a result file declares on its first line; 24 for a
    // statistics-product linear-regression file; otherwise 0.
    static ZEL_ResultType getResultType(std::istream& in);

    // resultRest: the lines from the current one up to the first data sample,
    // or to the end of the stream when there are no data samples.
    void loadResultRest(std::istream& in);
    void saveResultRest(std::ostream& out) const;
    // embeddedData: everything from the first data sample's line on.
    void loadEmbeddedData(std::istream& in);
    // Writes embeddedData at the current position and rewrites the header of
    // the file in place so that the offsets point into the new file. Each
    // header line is rewritten at exactly the length writeCommonHeader gave
    // it (padded with blanks). Answers -2 and writes nothing when the offsets
    // do not fit into their line; else 0.
    short saveEmbeddedData(std::iostream& file) const;

    // Refuses an old result file with a damaged line (zelResultLineDamaged:
    // a zero byte or a carriage return inside it) before anything of it is
    // read: every line from the start of the file up to the first embedded
    // data sample that the header names (the samples are data, kept as
    // bytes), or to the end. -2 after 2038 ("<file>  (line <n>)", n from 1);
    // else 0, also when the stream does not stand at the start of the file
    // (a result embedded in another is checked with it). The stream is put
    // back where it stood.
    short checkResultLines(std::istream& in) const;
    // Reads the old result file resultFileName whole: its lines are checked
    // (checkResultLines), `load` reads the result's own sections (its
    // status; a negative one ends the reading), then the rest text and the
    // embedded data samples are kept. -2 after message 2038 (the file) when
    // the file cannot be opened or holds a damaged line; else the status of
    // `load`.
    short loadResultFile(const std::function<short(std::istream&)>& load);
    // Writes the old result file resultFileName whole. The file is made in
    // memory first: `write` writes the result's own sections (its status; a
    // negative one ends the saving), then, with withRest, the rest text and
    // the embedded data samples follow, rewriting the header in place; only
    // then is the file replaced (zelReplaceFile), so nothing reaches the disk
    // unless everything succeeded. -2 after message 2024 without a file name,
    // after 2023 (the file) when a step fails; else the status of `write`.
    short replaceResultFile(const std::function<short(std::iostream&)>& write, bool withRest = true) const;

    // Writes a PMML document as the whole file at path (zelReplaceFile) with
    // `precision` significant digits: `write` writes it, and a negative
    // status of it leaves the old file. -2 without a path or when the file
    // cannot be written; else the status of `write`.
    static short replaceXMLFile(const char* path, std::streamsize precision,
                                const std::function<short(ZELUXMLostream&)>& write);

private:
    void releaseHeaderLines();
};

// The wrong-tag notice, one diagnostic (zelDiagnostic): "Expected element
// with tag '<expected>' but found '<tag found>'" and a line end.
ZEL_EXPORT void XWrongType(DOM_Node node, const char* expectedTag);

// Writes the text in the platform's local code page.
ZEL_EXPORT std::ostream& operator<<(std::ostream& out, const DOMString& text);

// A new copy (delete[] by the caller) of the text of the document's first
// "X-ZELCheckSection" element: its CDATA section (white space before it is
// passed over). Null when there is no such section.
ZEL_EXPORT char* getnewV6Section(ZELDOMDocument& doc);

#endif
