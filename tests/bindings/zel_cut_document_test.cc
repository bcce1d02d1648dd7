// A large tree document cut short at every 4 KB boundary, imported and
// opened through the NBX and the Oracle classification libraries. The
// imports refuse it as text that is no XML; the opens log the parse error
// where a plain parse of the cut text in a private copy (the XML library's
// memory input source, copying) finds it, with the same line, column and
// text. The layers hand the parser the text where it lies; this holds them
// to the positions and texts of the copying road.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/SAX2XMLReaderImpl.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLUni.hpp>

#include "stored/zel_stored_model.h"
#include "tests/bindings/predict/zel_orapredict_test_util.h"
#include "tests/oracle/zel_ora_test_util.h"
#include "tests/udf/zel_apply_test_util.h"
#include "tests/udf/zel_library_test_util.h"

namespace zel_cut_document_test {

namespace xml = XERCES_CPP_NAMESPACE;

using ModelImport = void (*)(const sqludf_locator*, sqludf_locator*, const sqludf_nullind*, sqludf_nullind*,
                             char*, const char*, const char*, char*, const sqludf_dbinfo*);

struct NbxLibrary : librarytest::LoadedLibrary {
    NbxLibrary() : LoadedLibrary(ZEL_NBCLASSIFY_PATH) {}
    ModelImport importModel = symbol<ModelImport>("udf_impClassifModel");
    ApplyLocatorFn apply = symbol<ApplyLocatorFn>("udf_applyClassifMdl");
};

const NbxLibrary& nbx() {
    static const NbxLibrary library;
    return library;
}

const orapredicttest::Library& oracle() {
    static const orapredicttest::Library library = orapredicttest::loadLibrary(ZEL_ORACLASSIFY_PATH);
    return library;
}

// Another producer's tree of about 150 KB, one node per line: a root with
// 700 leaves, each with a predicate and a distribution.
std::string largeTree() {
    std::string doc =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PMML version=\"1.1\">\n"
        "<Header><Application name=\"another producer\" version=\"1\"/></Header>\n"
        "<DataDictionary numberOfFields=\"2\"><DataField name=\"x\" optype=\"continuous\"/>"
        "<DataField name=\"class\" optype=\"categorical\"/></DataDictionary>\n"
        "<TreeModel modelName=\"cut\" functionName=\"classification\">\n<MiningSchema>"
        "<MiningField name=\"x\"/><MiningField name=\"class\" usageType=\"predicted\"/></MiningSchema>\n"
        "<Node score=\"a\"><True/>\n";
    for (int i = 0; i < 700; ++i) {
        doc += "  <Node score=\"" + std::string(i % 2 ? "a" : "b") + "\"><SimplePredicate field=\"x\" " +
               "operator=\"lessThan\" value=\"" + std::to_string(i) + ".5\"/>" +
               "<ScoreDistribution value=\"a\" recordCount=\"" + std::to_string(i % 7 + 1) +
               "\"/><ScoreDistribution value=\"b\" recordCount=\"3\"/></Node>\n";
    }
    return doc + "</Node>\n</TreeModel>\n</PMML>\n";
}

// The first fatal error of the copying road, as the error log gives it.
class FirstFatal : public xml::DefaultHandler {
public:
    void fatalError(const xml::SAXParseException& e) override {
        if (!found.empty()) return;
        std::string text;
        for (const XMLCh* c = e.getMessage(); *c != 0; ++c) text += static_cast<char>(*c);   // ASCII texts
        found = "2497 (E): The XML text cannot be parsed: 0 (line " + std::to_string(e.getLineNumber()) +
                ", column " + std::to_string(e.getColumnNumber()) + ") " + text + "\n";
    }
    std::string found;
};

std::string copyingRoadError(const std::string& text) {
    xml::XMLPlatformUtils::Initialize();
    FirstFatal handler;
    {
        xml::SAX2XMLReaderImpl reader;
        reader.setFeature(xml::XMLUni::fgSAX2CoreNameSpaces, false);   // as the kernel's readers
        reader.setErrorHandler(&handler);
        reader.setContentHandler(&handler);
        xml::MemBufInputSource source(reinterpret_cast<const XMLByte*>(text.data()), text.size(), u"0", false);
        source.setCopyBufToStream(true);
        try {
            reader.parse(source);
        } catch (...) {
        }
    }
    xml::XMLPlatformUtils::Terminate();
    return handler.found;
}

// The stored model of a (cut) document: the full document's header and
// block, with the cut text.
std::string storedWithText(const std::string& stored, const std::string& text) {
    ZELStoredModelView view;
    if (zelReadStoredModel(reinterpret_cast<const unsigned char*>(stored.data()), stored.size(), view) != 0)
        return "";
    std::u16string units(text.begin(), text.end());
    size_t length = 0;
    std::unique_ptr<unsigned char[]> made(zelNewStoredModel(view.kind, 0, u"cut", 3, units.data(), units.size(),
                                                            length));
    return made ? std::string(reinterpret_cast<const char*>(made.get()), length) : "";
}

class CutDocument : public zel_ora_test::OraTest {
protected:
    // The error log's entries since the last call, the log then removed.
    std::string takeErrorLog() {
        const std::filesystem::path log = dir / "zelMXError.log";
        std::ifstream in(log, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        in.close();
        std::filesystem::remove(log);
        return text.str();
    }
};

TEST_F(CutDocument, EveryLayerReportsTheCutWhereTheCopyingRoadFindsIt) {
    ASSERT_NE(nullptr, nbx().apply) << "nbclassify does not load";
    ASSERT_NE(nullptr, oracle().impClasModel) << "oraclassify does not load";
    const std::string doc = largeTree();
    ASSERT_GT(doc.size(), size_t{100000});

    NBXCallFrame frame;
    auto nbxImport = [&](const std::string& text, std::string& message) {
        sqludf_locator in = nbxMakeLocator(text), result = -1;
        NBXCallRecord r = nbxRunOneCall(frame, {0}, [&](NBXCallFrame& f, const sqludf_nullind* ind,
                                                        sqludf_call_type, int) {
            nbx().importModel(&in, &result, &ind[0], &f.resultIndicator, f.sqlstate(), f.functionName,
                              f.specificName, f.message(), f.dbinfo());
        });
        std::string stored;
        if (r.resultIndicator == 0) {
            nbxReadLocator(result, stored);
            nbxDropLocator(result);
        }
        nbxDropLocator(in);
        message = r.message;
        return stored;
    };
    std::string message;
    const std::string stored = nbxImport(doc, message);
    ASSERT_FALSE(stored.empty()) << message;

    const std::string row = "<row><column name=\"x\">3</column></row>";
    for (size_t cut = 4096; cut < doc.size(); cut += 4096) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        const std::string text = doc.substr(0, cut);
        const std::string expected = copyingRoadError(text);
        ASSERT_FALSE(expected.empty());

        // The imports show no position: refused as text that is no XML.
        takeErrorLog();
        EXPECT_EQ("", nbxImport(text, message));
        EXPECT_EQ("The PMML text cannot be parsed as XML; see the error log.", message);
        OCICallRecord imported;
        EXPECT_EQ("", orapredicttest::importClob(oracle().impClasModel, text, &imported));
        ASSERT_EQ(1u, imported.raised.size());
        EXPECT_EQ("ORA-20006: The PMML text cannot be parsed as XML; see the error log.", imported.raised[0].text);

        // The opens log the parse error with its position.
        const std::string cutModel = storedWithText(stored, text);
        ASSERT_FALSE(cutModel.empty());
        takeErrorLog();
        ApplyStatement statement;
        statement.models = {cutModel};
        statement.rows = {row};
        const std::vector<NBXCallRecord> records = runApply(nbx().apply, statement);
        ASSERT_FALSE(records.empty());
        EXPECT_EQ(-1, records[0].resultIndicator);
        EXPECT_NE(std::string::npos, takeErrorLog().find(expected)) << "NBX open, expected " << expected;

        OCITestSession session;
        zel_ora_test::freeAtLogoff(session);
        const std::vector<OCICallRecord> opened = orapredicttest::applyRowsWith(
            oracle().applyClasModelAppAsChar, session, session.makeBlob(cutModel), {row});
        ASSERT_FALSE(opened.empty());
        ASSERT_FALSE(opened[0].raised.empty());
        EXPECT_NE(std::string::npos, takeErrorLog().find(expected)) << "Oracle open, expected " << expected;
        session.end();
    }
}

}  // namespace zel_cut_document_test
