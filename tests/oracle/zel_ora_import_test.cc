// Model import, model attributes and large-object access of the Oracle layer.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "oracle/zel_ora_context.h"
#include "oracle/zel_ora_header.h"
#include "oracle/zel_ora_import.h"
#include "oracle/zel_ora_lob.h"
#include "platform/oci/oci_host.h"
#include "tests/oracle/zel_ora_test_util.h"
#include "stored/zel_stored_model.h"

namespace zel_ora_import_test {

using zel_ora_test::handlesOf;
using zel_ora_test::OraTest;

// Contains only ASCII characters, which lets the tests widen it to UTF-16 byte by byte. Its XML
// declaration is exactly 21 characters long, a length the Latin-1 case below relies on, and names
// no encoding.
const std::string kTree =
    "<?xml version=\"1.0\"?><PMML version=\"1.1\"><DataDictionary>"
    "<DataField name=\"c\" optype=\"categorical\"/></DataDictionary>"
    "<TreeModel><MiningSchema><MiningField name=\"c\" usageType=\"predicted\"/></MiningSchema>"
    "</TreeModel></PMML>";

// Inserts after the 10 characters of "<TreeModel", adding the separating space itself. The text is
// taken by value, so kTree stays unchanged.
std::string withName(std::string text, const std::string& attributes) {
    text.insert(text.find("<TreeModel") + 10, " " + attributes);
    return text;
}

// What an import gave.
struct Imported {
    // The record holds the indicator, the raised errors and any fault of the call. The two counts
    // are taken after the call but while the session still exists, so they show what the import
    // itself left open.
    OCICallRecord record;
    std::string model;   // the stored model's bytes
    long liveDescriptors = 0;
    long liveTemporaries = 0;
};

class OraImport : public OraTest {
protected:
    // Binary mode keeps \r\n and zero bytes as given. The temporary stream is closed at the end of
    // its statement, so the file is complete before its path is returned.
    std::string write(const std::string& name, const std::string& bytes) {
        std::string path = (dir / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // Gives an empty string if no log has been written, so a search for a message number then
    // simply finds nothing.
    std::string errorLog() const {
        std::ifstream in((dir / "zelMXError.log").string());
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Runs the import as one external procedure call and returns its locator to the session, which
    // records the BLOB's bytes. Use this overload when the session is needed afterwards, for
    // example to check its handles or its end.
    Imported importFile(OCITestSession& session, int family, const std::string& path,
                        const char* encoding = nullptr) {
        Imported r;
        r.record = session.runOneCall([&](OCIExtProcContext* c, int) {
            // Neither 0 nor -1, so an indicator the import forgot to set would fail the checks.
            OCIInd indicator = -5;
            // A null encoding is passed the way SQL passes NULL: length 0 and indicator -1. The
            // path goes with its length and indicator 0.
            OCILobLocator* blob = zelOracleImportModelFromFile(
                c, family, "DM_impClasFileE", path.data(), static_cast<int>(path.size()), 0,
                encoding, encoding == nullptr ? 0 : static_cast<int>(std::strlen(encoding)),
                encoding == nullptr ? -1 : 0, &indicator);
            return OCIProcedureResult{OCIProcedureResult::Kind::locator, blob, 0, indicator};
        });
        r.model = r.record.lobBytes;
        r.liveDescriptors = session.liveDescriptors();
        r.liveTemporaries = session.liveTemporaries();
        return r;
    }
    // Uses a fresh session that ends with the import, so nothing carries over from one import to
    // the next.
    Imported importFile(int family, const std::string& path, const char* encoding = nullptr) {
        OCITestSession session;
        return importFile(session, family, path, encoding);
    }
    Imported importClob(OCITestSession& session, int family, const std::string& text) {
        // The CLOB is made before the call, as an argument from SQL would be, and belongs to the
        // session rather than to the import.
        OCILobLocator* clob = session.makeClob(text);
        Imported r;
        r.record = session.runOneCall([&](OCIExtProcContext* c, int) {
            OCIInd indicator = -5;
            OCILobLocator* blob =
                zelOracleImportModelFromClob(c, family, "DM_impClasModel", clob, 0, &indicator);
            return OCIProcedureResult{OCIProcedureResult::Kind::locator, blob, 0, indicator};
        });
        r.model = r.record.lobBytes;
        r.liveDescriptors = session.liveDescriptors();
        r.liveTemporaries = session.liveTemporaries();
        return r;
    }
    // An attribute of stored-model bytes through the attribute worker.
    OCICallRecord attribute(const std::string& model, int family, int which) {
        OCITestSession session;
        OCILobLocator* blob = session.makeBlob(model);
        return session.runOneCall([&](OCIExtProcContext* c, int) {
            OCIInd indicator = -5;
            int length = -5;
            char* text = zelOracleGetModelAttribute(c, blob, 0, &indicator, &length,
                                                    "DM_getRegMdlName", family, which);
            return OCIProcedureResult{OCIProcedureResult::Kind::text, text, length, indicator};
        });
    }
};

// Reads the big-endian kind at bytes 8-9: 00 04 is 4, the kind of a tree. The model must have at
// least 10 bytes, so callers check first that the import succeeded.
int kindOf(const std::string& model) {
    return (static_cast<unsigned char>(model[8]) << 8) | static_cast<unsigned char>(model[9]);
}

// Returns the name as stored, in big-endian UTF-16, so "w" comes back as the two bytes 00 77. The
// unit count is doubled to give bytes. A model that cannot be read gives a marker text, which
// makes a comparison fail with a clear message.
std::string nameOf(const std::string& model) {
    ZELStoredModelView view;
    auto* bytes = reinterpret_cast<const unsigned char*>(model.data());
    if (zelReadStoredModel(bytes, model.size(), view) != 0) return "<not a stored model>";
    return std::string(reinterpret_cast<const char*>(view.name), 2 * view.nameUnits);
}

// Without a modelName a file import stores the file's path and a CLOB import stores "Anonymous
// model". The last two cases carry a modelName and show that it is decoded from the source
// encoding first.
TEST_F(OraImport, ImportsStoreTheirDefaultNames) {
    std::string path = write("tree.pmml", kTree);
    Imported file = importFile(ZEL_ORA_FAMILY_CLASSIFICATION, path);
    ASSERT_EQ(0, file.record.indicator) << (file.record.raised.empty() ? "" : file.record.raised[0].text);
    EXPECT_EQ("", file.record.fault);
    EXPECT_EQ(4, kindOf(file.model));
    std::string expected;
    // Widens the path one byte at a time, which matches the stored name only while the path is
    // ASCII.
    for (char c : path) expected += std::string(1, '\0') + c;
    EXPECT_EQ(expected, nameOf(file.model));
    EXPECT_EQ(0, file.liveDescriptors);

    OCITestSession session;
    Imported clob = importClob(session, ZEL_ORA_FAMILY_CLASSIFICATION, kTree);
    ASSERT_EQ(0, clob.record.indicator);
    std::string anonymous;
    for (char c : std::string("Anonymous model")) anonymous += std::string(1, '\0') + c;
    EXPECT_EQ(anonymous, nameOf(clob.model));

    // Drops the 21-character declaration of kTree and puts one naming ISO-8859-1 in its place. The
    // single byte E9 is then read as U+00E9 and stored as 00 E9; taken as UTF-8 it would be
    // malformed.
    std::string latin = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" +
                        withName(kTree, "modelName=\"\xE9\"").substr(21);
    Imported latin1 = importFile(ZEL_ORA_FAMILY_CLASSIFICATION, write("latin.pmml", latin));
    ASSERT_EQ(0, latin1.record.indicator);
    EXPECT_EQ(std::string("\x00\xE9", 2), nameOf(latin1.model));

    // Little-endian UTF-16: the character comes first and the zero byte second. The text does not
    // declare this encoding, so it is passed as an argument. The name bytes 77 00 are stored
    // swapped, as 00 77.
    std::string utf16;
    for (char c : withName(kTree, "modelName=\"w\"")) utf16 += std::string(1, c) + '\0';
    Imported wide = importFile(ZEL_ORA_FAMILY_CLASSIFICATION, write("wide.pmml", utf16), "UTF-16LE");
    ASSERT_EQ(0, wide.record.indicator) << (wide.record.raised.empty() ? "" : wide.record.raised[0].text);
    EXPECT_EQ(std::string("\0w", 2), nameOf(wide.model));
}

// A failed import must give NULL, exactly one raised error, no live descriptor or temporary LOB,
// and no temporary file. The old clustering result is imported as classification and is refused
// with 20004 instead of being converted.
TEST_F(OraImport, FailuresAreRaisedAndLeaveNothing) {
    struct Case {
        const char* what;
        std::string path;
        const char* encoding;
        const char* prefix;
    } cases[] = {
        {"missing file", (dir / "missing.pmml").string(), nullptr, "ORA-20008: "},
        {"not PMML", write("bad.pmml", "<PMML"), nullptr, "ORA-20006: "},
        {"unknown encoding", write("t.pmml", kTree), "no-such-code-page", "ORA-20014: "},
        {"old clustering result", write("old.clusters", "ZEL-RESULT-TYPE 10\r\n"), nullptr,
         "ORA-20004: "},
    };
    for (const auto& c : cases) {
        Imported r = importFile(ZEL_ORA_FAMILY_CLASSIFICATION, c.path, c.encoding);
        EXPECT_EQ(-1, r.record.indicator) << c.what;
        EXPECT_TRUE(r.record.returnedNull) << c.what;
        ASSERT_EQ(1u, r.record.raised.size()) << c.what;
        // rfind with start position 0 can match only at the beginning, so a result of 0 means that
        // the text starts with the prefix.
        EXPECT_EQ(0u, r.record.raised[0].text.rfind(c.prefix, 0)) << r.record.raised[0].text;
        EXPECT_EQ(0, r.liveDescriptors) << c.what;
        EXPECT_EQ(0, r.liveTemporaries) << c.what;
        EXPECT_TRUE(tempFiles().empty()) << c.what;
    }
    OCITestSession session;
    // A NULL argument is not an error: the result is NULL and nothing is raised. The indicator
    // starts at 0 here, so the -1 must come from the import.
    OCICallRecord null = session.runOneCall([](OCIExtProcContext* c, int) {
        OCIInd indicator = 0;
        OCILobLocator* blob = zelOracleImportModelFromClob(c, 1, "DM_impClasModel", nullptr, -1,
                                                           &indicator);
        return OCIProcedureResult{OCIProcedureResult::Kind::locator, blob, 0, indicator};
    });
    EXPECT_EQ(-1, null.indicator);
    EXPECT_TRUE(null.raised.empty());
}

// An old tree result is recognized, converted and stored as kind 4, like a tree imported from
// PMML. The temporary files must be gone after success and after a failed conversion alike.
TEST_F(OraImport, AnOldTreeResultIsConvertedAndStored) {
    const std::string old = ZEL_TEST_DATA_DIR "/tree/convert/classification.txt";
    Imported plain = importFile(ZEL_ORA_FAMILY_CLASSIFICATION, old);
    ASSERT_EQ(0, plain.record.indicator)
        << (plain.record.raised.empty() ? "" : plain.record.raised[0].text);
    EXPECT_EQ(4, kindOf(plain.model));
    EXPECT_TRUE(tempFiles().empty());
    // Must be checked before the next import, which writes 20019 to the same log.
    EXPECT_EQ(std::string::npos, errorLog().find("20019"));

    // Giving an encoding for an old result does not stop the import. It succeeds, and 20019 goes
    // to the error log without being raised to the caller.
    Imported encoded = importFile(ZEL_ORA_FAMILY_CLASSIFICATION, old, "UTF-8");
    ASSERT_EQ(0, encoded.record.indicator);
    EXPECT_TRUE(encoded.record.raised.empty());
    EXPECT_NE(std::string::npos, errorLog().find("20019"));
    EXPECT_TRUE(tempFiles().empty());

    // The first line marks an old tree result but the rest cannot be converted, so the failure is
    // raised as 20001 with a text starting with "E".
    Imported failing = importFile(ZEL_ORA_FAMILY_CLASSIFICATION,
                                  write("bad.tree", "ZEL-RESULT-TYPE 4\r\nnothing\r\n"));
    EXPECT_EQ(-1, failing.record.indicator);
    ASSERT_EQ(1u, failing.record.raised.size());
    EXPECT_EQ(0u, failing.record.raised[0].text.rfind("ORA-20001: E", 0))
        << failing.record.raised[0].text;
    EXPECT_TRUE(tempFiles().empty());
}

TEST_F(OraImport, AttributesReadNameAndClusteringType) {
    std::string path = write("named.pmml", withName(kTree, "modelName=\"m\""));
    Imported named = importFile(ZEL_ORA_FAMILY_CLASSIFICATION, path);
    ASSERT_EQ(0, named.record.indicator);
    OCICallRecord name = attribute(named.model, 1, ZEL_ORA_MODEL_NAME);
    EXPECT_EQ("", name.fault);
    EXPECT_EQ(0, name.indicator);
    EXPECT_EQ("m", name.text);
    EXPECT_TRUE(name.raised.empty());

    // An empty modelName differs from a missing one: the file's path is not put in its place, and
    // the attribute is read back as NULL.
    Imported empty = importFile(ZEL_ORA_FAMILY_CLASSIFICATION,
                                write("empty.pmml", withName(kTree, "modelName=\"\"")));
    ASSERT_EQ(0, empty.record.indicator);
    OCICallRecord noName = attribute(empty.model, 1, ZEL_ORA_MODEL_NAME);
    EXPECT_EQ(-1, noName.indicator);
    EXPECT_EQ("", noName.fault);

    // Each call overwrites c.pmml, which does no harm because the model's bytes are returned
    // before the next call.
    auto clustering = [&](const char* modelClass) {
        std::string text = "<?xml version=\"1.0\"?><PMML version=\"1.1\"><DataDictionary/>"
                           "<ClusteringModel modelClass=\"" + std::string(modelClass) +
                           "\"/></PMML>";
        return importFile(ZEL_ORA_FAMILY_CLUSTERING, write("c.pmml", text)).model;
    };
    struct Case {
        std::string model;
        int family;
        const char* text;    // null: an error
        const char* prefix;
    } cases[] = {
        {clustering("centerBased"), 0, "centerBased", nullptr},
        {clustering("distributionBased"), 0, "distributionBased", nullptr},
        {named.model, 0, nullptr, "ORA-20003: "},
        {clustering("centerBased"), 1, nullptr, "ORA-20013: "},
    };
    for (const auto& c : cases) {
        OCICallRecord r = attribute(c.model, c.family, ZEL_ORA_CLUSTERING_MODEL_TYPE);
        EXPECT_EQ("", r.fault);
        if (c.text != nullptr) {
            EXPECT_EQ(c.text, r.text);
            EXPECT_EQ(0, r.indicator);
            continue;
        }
        EXPECT_EQ(-1, r.indicator);
        EXPECT_TRUE(r.returnedNull);
        ASSERT_EQ(1u, r.raised.size());
        EXPECT_EQ(0u, r.raised[0].text.rfind(c.prefix, 0)) << r.raised[0].text;
    }
}

TEST_F(OraImport, EveryDamagedStoredModelIs20016OrReadsCorrectly) {
    Imported named = importFile(ZEL_ORA_FAMILY_CLASSIFICATION,
                                write("named.pmml", withName(kTree, "modelName=\"m\"")));
    ASSERT_EQ(0, named.record.indicator);
    const std::string& model = named.model;
    std::vector<std::string> damaged;
    // Cuts the model at each length from 0 to one byte short of whole, so a boundary that the
    // reader fails to check shows up as a fault or a wrong result.
    for (size_t n = 0; n < model.size(); ++n) damaged.push_back(model.substr(0, n));
    std::string longName = model;
    // Overwrites the high byte of the name length, turning 00 01 into 7F 01, which is 32513 units.
    longName[32] = '\x7F';   // a name length past the header
    damaged.push_back(longName);
    std::string shortHeader = model;
    // Overwrites the high byte of the header length, turning 00 26 into 7F 26, which is 32550
    // bytes.
    shortHeader[12] = '\x7F';   // a header longer than the object
    damaged.push_back(shortHeader);
    std::string compressed = model;
    // The header takes 38 bytes only because the name is the single unit "m"; another name would
    // move this offset. The byte changed, at offset 55, is 0 in a model the builder writes.
    compressed[38 + 16 + 1] = 1;
    damaged.push_back(compressed);
    for (const std::string& bytes : damaged) {
        OCICallRecord r = attribute(bytes, 1, ZEL_ORA_MODEL_NAME);
        EXPECT_EQ("", r.fault);
        EXPECT_EQ(-1, r.indicator) << bytes.size();
        ASSERT_EQ(1u, r.raised.size()) << bytes.size();
        EXPECT_EQ(0u, r.raised[0].text.rfind("ORA-20016: ", 0)) << r.raised[0].text;
    }
    // The undamaged model must still be readable, otherwise a reader that refuses everything would
    // pass the loop.
    EXPECT_EQ("m", attribute(model, 1, ZEL_ORA_MODEL_NAME).text);
}

// The length is both input and output: going in, it is a cap in characters with 0 for no cap, and
// coming out it is the number of bytes read. On success the caller frees the buffer with delete[].
TEST_F(OraImport, GetLobReadsWholeObjectsAndFreesOnFailure) {
    OCITestSession session;
    OCILobLocator* empty = session.makeBlob("");
    OCILobLocator* text = session.makeClob("a\xC3\xA9z");
    session.runOneCall([&](OCIExtProcContext* c, int) {
        ocictx h = handlesOf(c);
        char* buffer = nullptr;
        uint64_t length = 0;
        EXPECT_EQ(OCI_SUCCESS, zelGetLob(h, empty, buffer, length, ZEL_LOB_BINARY));
        EXPECT_NE(nullptr, buffer);
        // A plain return, because the fatal ASSERT macros cannot be used in a function that
        // returns a value.
        if (buffer == nullptr) return OCIProcedureResult{};
        EXPECT_EQ(0u, length);
        // An empty object still gives a buffer, ended by two zero bytes that the length does not
        // count.
        EXPECT_EQ(0, buffer[0] | buffer[1]);
        delete[] buffer;

        // Resets the length before the call, since a value left from an earlier read would act as
        // a cap.
        length = 0;
        EXPECT_EQ(OCI_SUCCESS, zelGetLob(h, text, buffer, length, ZEL_LOB_CHARACTER));
        EXPECT_EQ(4u, length);   // bytes
        EXPECT_EQ("a\xC3\xA9z", std::string(buffer, length));
        EXPECT_EQ(0, buffer[4] | buffer[5]);
        delete[] buffer;

        length = 2;   // a cap of two characters
        EXPECT_EQ(OCI_SUCCESS, zelGetLob(h, text, buffer, length, ZEL_LOB_CHARACTER));
        // Two characters are three bytes here, because the second one takes two bytes in UTF-8. A
        // cap counted in bytes would have cut it in half.
        EXPECT_EQ("a\xC3\xA9", std::string(buffer, length));
        delete[] buffer;

        for (OCIFunction f : {OCIFunction::lobGetLength, OCIFunction::lobRead}) {
            ociInjectStatus(f, 1, OCI_ERROR);
            length = 0;
            // A junk pointer shows that a failed read sets the buffer to null, so the caller has
            // nothing to free.
            buffer = reinterpret_cast<char*>(1);
            EXPECT_EQ(OCI_ERROR, zelGetLob(h, text, buffer, length, ZEL_LOB_CHARACTER));
            EXPECT_EQ(nullptr, buffer);
        }
        return OCIProcedureResult{};
    });
}

// The row tags go together with the blanks next to them. Text without a row element stays as it
// is, and so does a row element with nothing inside.
TEST_F(OraImport, RemoveRowTagStripsTheRowElementOnly) {
    struct Case {
        std::string text;
        std::string kept;
    } cases[] = {
        {"<row><column name=\"a\">1</column></row>", "<column name=\"a\">1</column>"},
        {"<row> <column name=\"a\">1</column> </row>", "<column name=\"a\">1</column>"},
        {"<column name=\"a\">1</column>", "<column name=\"a\">1</column>"},
        {"<row></row>", "<row></row>"},
    };
    for (auto& c : cases) {
        // The function gets a writable copy with a zero byte at the end, and the length leaves
        // that byte out. The result is read through text and length as they stand after the call.
        std::vector<char> bytes(c.text.begin(), c.text.end());
        bytes.push_back('\0');
        char* text = bytes.data();
        long length = static_cast<long>(c.text.size());
        zelRemoveRowTag(text, length);
        EXPECT_EQ(c.kept, std::string(text, static_cast<size_t>(length))) << c.text;
    }
}

// Every OCI call that a successful import makes, failed in turn: the import
// raises the failure, returns NULL and leaves nothing behind.
TEST_F(OraImport, AFailureAtAnyOciCallOfAnImportRaisesAndLeavesNothing) {
    const std::string path = write("tree.pmml", kTree);
    const std::vector<OCIFunction> functions = {
        OCIFunction::ociepgoe,        OCIFunction::attrGet,          OCIFunction::nlsGetInfo,
        OCIFunction::descriptorAlloc, OCIFunction::lobCreateTemporary, OCIFunction::lobWrite,
        OCIFunction::lobGetLength,    OCIFunction::lobRead,
    };
    for (int clob = 0; clob < 2; ++clob) {
        std::map<OCIFunction, long> before;
        // The counters run on across tests, so the calls of one import are the difference between
        // two readings.
        for (OCIFunction f : functions) before[f] = ociCallCount(f);
        {
            OCITestSession session;
            Imported ok = clob ? importClob(session, 1, kTree) : importFile(session, 1, path);
            ASSERT_EQ(0, ok.record.indicator);
        }
        std::map<OCIFunction, long> calls;
        for (OCIFunction f : functions) calls[f] = ociCallCount(f) - before[f];
        for (OCIFunction f : functions) {
            // A function the import does not use has a count of 0 and is skipped. With a count of
            // 3, the import runs three times, failing at the first, second and third call in turn.
            for (long k = 1; k <= calls[f]; ++k) {
                OCITestSession session;
                ociInjectStatus(f, static_cast<int>(k), OCI_ERROR);
                Imported r = clob ? importClob(session, 1, kTree) : importFile(session, 1, path);
                // Clears a fault that was not reached, so it cannot strike a later import.
                ociClearFaults();
                std::string what = ociInjectedErrorText(f) + " at call " + std::to_string(k) +
                                   (clob ? " (CLOB)" : " (file)");
                EXPECT_EQ(-1, r.record.indicator) << what;
                EXPECT_TRUE(r.record.returnedNull) << what;
                EXPECT_EQ("", r.record.fault) << what;
                ASSERT_EQ(1u, r.record.raised.size()) << what;
                if (f == OCIFunction::ociepgoe) {
                    // Without handles the error record cannot be read.
                    EXPECT_EQ(0u, r.record.raised[0].text.rfind("ORA-20600: ", 0)) << what;
                } else {
                    EXPECT_EQ(ociInjectedErrorText(f), r.record.raised[0].text) << what;
                }
                EXPECT_EQ(0, r.liveDescriptors) << what;
                EXPECT_EQ(0, r.liveTemporaries) << what;
                EXPECT_EQ(0, session.liveStatementHandles()) << what;
                // An empty text from end() means that the session found nothing wrong when it
                // closed.
                EXPECT_EQ("", session.end()) << what;
            }
        }
    }
    EXPECT_TRUE(tempFiles().empty());
}

}  // namespace zel_ora_import_test
