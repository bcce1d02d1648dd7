// kernel/results/zel_old_result_import.h
// The one rule of every conversion of an old result file into a PMML
// document (tree and neural classification, demographic and Kohonen
// clustering, regression, neural and RBF value prediction): an import never
// reports success for a document that the engine's open would refuse.
//
// The old files are read in the calling thread's code page. A text that a
// PMML document takes from them must be text there and hold no control
// character; a number must be finite. Each refusal names the old file and
// the line that holds the text (error, component Kernel):
//   8686 a text that is not text in the code page: file, line, code page
//   8687 a text with a control character (below 32), which XML cannot
//        carry: file, line, the character's code
//   8688 a number that is not finite: file, line, the number as written
// The line is the first line of the old file that holds the text (for 8688,
// a number that reads as not finite); 0 when no line of the file shows it
// (a value computed from others).
//
// Not shared between threads' converters: uses the calling thread's.
#ifndef ZEL_OLD_RESULT_IMPORT_H
#define ZEL_OLD_RESULT_IMPORT_H

#include <functional>
#include <string>
#include <string_view>

#include "kernel/foundation/zel_export.h"

// text, read from line `line` of the old file `file`, to UTF-16 units
// (host order) of the thread's code page; tab, line feed and carriage
// return pass when whiteSpace is set. false after 8686 or 8687.
ZEL_EXPORT bool zelOldResultText(const char* file, long line, std::string_view text, bool whiteSpace,
                                 std::u16string& units);

// The written document, as bytes of the thread's code page (the writers
// declare it), checked for texts it cannot carry (8686, 8687; the line is
// that of the old file inputPath that holds the failing text). With
// nonFiniteWritten (the XML writer counted a NaN or an infinity while the
// document was written) 8688 names the first line of the old file that
// holds a number that is not finite. 0, or -2 after the message.
[[nodiscard]] ZEL_EXPORT short zelCheckConvertedDocument(const char* inputPath, const std::string& document,
                                                         bool nonFiniteWritten);

// Runs a conversion under the rule: `write` writes the document at
// outputPath (its status); then the document is checked as above and
// `open` must open it as a model of the engine (its status). A document
// that fails a check or does not open is removed: the call leaves no file at
// outputPath and returns -2 (the open's own status when that is worse).
// Otherwise the status of `write`.
[[nodiscard]] ZEL_EXPORT short zelConvertOldResult(const char* inputPath, const char* outputPath,
                                                   const std::function<short(const char* path)>& write,
                                                   const std::function<short(const std::string& document)>& open);

// Opens a document with an engine's open and frees the handle: the open's
// status. For the `open` of zelConvertOldResult.
template <class Handle, class Open, class Free>
short zelOpenConvertedDocument(const std::string& document, Open open, Free free) {
    Handle* handle = nullptr;
    const short status = open(document.data(), static_cast<long>(document.size()), 0, "<row/>", nullptr, &handle);
    if (handle != nullptr) (void)free(handle);
    return status;
}

#endif
