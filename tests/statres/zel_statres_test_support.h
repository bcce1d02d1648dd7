// tests/statres/zel_statres_test_support.h
// Helpers shared by the tests of statres: XML written by a callback, small
// documents parsed with their root element, and the folder's golden files.
// Messaging, temporary files and parsing come from the results tests.
#ifndef ZEL_STATRES_TEST_SUPPORT_H
#define ZEL_STATRES_TEST_SUPPORT_H

#include <sstream>
#include <string>

#include "kernel/foundation/zel_dom_document.h"
#include "kernel/foundation/zel_xml_ostream.h"
#include "tests/kernel/results/zel_results_test_support.h"

namespace statrestest {

using zeltest::MessageScope;
using zeltest::TempFile;
using zeltest::readFile;
using zeltest::writeFile;

// What write(writer) puts out, at the regression document's 16 digits.
template <class Write>
std::string xmlOf(Write write) {
    std::ostringstream text;
    text.precision(16);
    {
        ZELUXMLostream writer(text);
        write(writer);
    }
    return text.str();
}

// A parsed document and its root element, the parent handed to readers.
struct Parsed {
    explicit Parsed(const std::string& xml) : text(xml), document(zeltest::parse(text)) {
        root = document.getDOMDocumentElement();
    }
    std::string text;
    ZELDOMDocument document;
    DOM_Node root;
};

inline std::string statresData(const std::string& name) {
    return std::string(ZEL_TEST_DATA_DIR) + "/statres/" + name;
}

}  // namespace statrestest

#endif
