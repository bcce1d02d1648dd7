// tests/statres/zel_statres_test_support.h
// Helpers shared by the tests of statres: XML written by a callback, small
// documents parsed with their root element, and the folder's golden files.
// Messaging, temporary files and parsing come from the results tests.
#ifndef ZEL_STATRES_TEST_SUPPORT_H
#define ZEL_STATRES_TEST_SUPPORT_H

#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>

#include "kernel/foundation/zel_dom_document.h"
#include "kernel/foundation/zel_xml_ostream.h"
#include "statres/zel_linear_regression_result.h"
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

// A list of field names (the texts stay the caller's).
inline ZELArray<char*>* nameList(std::initializer_list<const char*> names) {
    auto* list = new ZELArray<char*>(nullptr, 4);
    for (const char* n : names) list->addAsLast(const_cast<char*>(n));
    return list;
}

// Messaging for the test thread with tracing at the level into a file of its
// own; trace() is what was traced so far.
class TraceScope {
public:
    explicit TraceScope(long level) : messages(".msg"), traces(".trc") {
        ZELMsg::init(nullptr, messages.path.c_str(), nullptr, level, traces.path.c_str(), nullptr, nullptr);
    }
    ~TraceScope() { ZELMsg::exit(); }
    std::string trace() const { return readFile(traces.path); }

private:
    TempFile messages;
    TempFile traces;
};

// The header item of a linear regression result file.
inline constexpr char kRegressionHeader[] = "STAT Statistic result,string,STAT Linear regression result\r\n";

// A linear regression result for the path; the construction must succeed.
inline std::unique_ptr<ZELLinearRegressionResult> regressionFor(const std::string& path) {
    short status = -1;
    auto r = std::make_unique<ZELLinearRegressionResult>(status, path.c_str(), nullptr);
    EXPECT_EQ(0, status);
    return r;
}

// Row `row` of the variables as a numeric variable (field, exponent) or,
// with a member, as a categorical one (field, member); the matrix name is
// the field, or "field(member)".
inline void setTermVariable(ZELRegressionVariables& v, long row, const char* field, int exponent,
                            const char* member) {
    const std::string name = member ? std::string(field) + "(" + member + ")" : field;
    v.setMatrixName(row, name.c_str());
    if (member) {
        v.setCategoricalVariable(row, field, member);
    } else {
        v.setNumericVariable(row, field, exponent);
    }
}

// The header and the body written to a file and loaded as a regression result.
struct LoadedRegression {
    explicit LoadedRegression(const std::string& body, const std::string& header = kRegressionHeader)
        : file(".sta") {
        writeFile(file.path, header + body);
        result = regressionFor(file.path);
        status = result->load();
    }
    TempFile file;
    std::unique_ptr<ZELLinearRegressionResult> result;
    short status = -1;
};

}  // namespace statrestest

#endif
