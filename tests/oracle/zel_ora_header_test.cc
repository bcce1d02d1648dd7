// The stored-model writer of the Oracle build.
#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "kernel/foundation/zel_msg.h"
#include "oracle/zel_ora_errors.h"
#include "oracle/zel_ora_header.h"
#include "tests/oracle/zel_ora_test_util.h"
#include "stored/zel_stored_model.h"

namespace zel_ora_header_test {

using zel_ora_test::OraTest;

// Joins the fragments without checking them. A caller can therefore pass an empty dictionary, or a
// body with no model element, and get well-formed XML that the header builder has to refuse.
std::string pmml(const std::string& dictionary, const std::string& body,
                 const char* version = "1.1") {
    return std::string("<?xml version=\"1.0\"?><PMML version=\"") + version + "\">" + dictionary +
           body + "</PMML>";
}

// Candidates for the predicted field: y is continuous, c is categorical, and n is categorical but
// flagged as numeric. The flag matters in the kind table below, where a network predicting n is
// accepted for prediction (kind 18) and refused for classification with 20013.
const std::string kDictionary =
    "<DataDictionary><DataField name=\"y\" optype=\"continuous\"/>"
    "<DataField name=\"c\" optype=\"categorical\"/>"
    "<DataField name=\"n\" optype=\"categorical\" x-isNumeric=\"1\"/></DataDictionary>";

// The attributes are pasted directly after the element name, so a non-empty value must start with
// a space, as in " modelName=\"t\"".
std::string predicting(const char* element, const char* field, const char* attributes = "") {
    return std::string("<") + element + attributes + "><MiningSchema><MiningField name=\"" +
           field + "\" usageType=\"predicted\"/></MiningSchema></" + element + ">";
}

// The bytes stay empty unless the status is 0, while code and message are copied from the context
// object after success and failure alike.
struct Built {
    short status = 0;
    std::string code;
    std::string message;
    std::string bytes;
};

class OraHeader : public OraTest {
protected:
    // Runs one header build on a context object of its own, so the code and message of an earlier
    // build cannot show up in this result. The object is initialized first because the builder
    // reports its error through it.
    Built build(int family, const std::string& text, const char* defaultName = nullptr,
                const char* encoding = nullptr) {
        ContextObject object;
        EXPECT_EQ(0, initializeErrorAndTrace("DM_impRegModel", object, 1208, nullptr));
        // Junk start values: after a failure the else branch expects null and 0, which shows that
        // the builder itself resets both outputs.
        unsigned char* model = reinterpret_cast<unsigned char*>(1);
        size_t length = 99;
        Built b;
        b.status = zelGenericCreateHeader(object, family, text.data(), text.size(), model, length,
                                          defaultName, encoding, 1208);
        // The caller owns the returned array, and the array form of unique_ptr releases it with
        // delete[] once the bytes are copied.
        std::unique_ptr<unsigned char[]> owned(model);
        if (b.status == 0) {
            b.bytes.assign(reinterpret_cast<char*>(model), length);
        } else {
            EXPECT_EQ(nullptr, model);
            EXPECT_EQ(0u, length);
        }
        b.code = object.sqlCode;
        b.message = object.sqlMessage;
        return b;
    }
};

// Widens text to big-endian UTF-16 by putting a zero byte before each character, so "m" becomes 00
// 6D. This is right only for ASCII input.
std::string be16(const std::string& ascii) {
    std::string out;
    for (char c : ascii) {
        out += '\0';
        out += c;
    }
    return out;
}

// The most significant byte comes first: 16 becomes 00 00 00 10.
std::string be32(uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}

TEST_F(OraHeader, ALinearRegressionModelGivesTheExactBytesOfBothBuilds) {
    const std::string text =
        pmml("<DataDictionary><DataField name=\"y\" optype=\"continuous\"/></DataDictionary>",
             "<RegressionModel modelType=\"linearRegression\" modelName=\"m\"/>");
    Built b = build(ZEL_ORA_FAMILY_PREDICTION, text);
    ASSERT_EQ(0, b.status) << b.code << " " << b.message;
    // The text is ASCII, so its stored form takes two bytes per character. The remaining 62 bytes
    // are the 38-byte header, 22 bytes between header and text, and 2 zero bytes at the end.
    const uint32_t t = static_cast<uint32_t>(2 * text.size());
    ASSERT_EQ(62 + t, b.bytes.size());
    // Literals with embedded zeros need their explicit lengths, or they would end at the first
    // zero. Bytes 8-9 hold the kind, 0x0018 = 24, bytes 12-13 the header length, 0x0026 = 38, and
    // bytes 32-33 the name length 1, followed by the name 00 6D. The creation time in bytes 20-23
    // cannot be predicted and is taken from the result.
    std::string expected = std::string("ZEL\0", 4) + std::string(4, '\0') +
                           std::string("\x00\x18\x00\x01\x00\x26", 6) + std::string(6, '\0') +
                           b.bytes.substr(20, 4) + std::string(8, '\0') +
                           std::string("\x00\x01\x00\x6D\x00\x00", 6) + std::string("zel\0", 4) +
                           be32(16) + be32(t) + be32(t) + std::string(2, '\0') +
                           std::string(4, '\0') + be16(text) + std::string(2, '\0');
    EXPECT_EQ(expected, b.bytes);

    // The NBX build's builder for its value-prediction family.
    ZELStoredModelSource source;
    source.bytes = text.data();
    source.length = text.size();
    unsigned char* nbx = nullptr;
    size_t nbxLength = 0;
    std::string version;
    ASSERT_EQ(ZELStoredModelError::none,
              zelBuildStoredModel(ZELStoredModelFamily::prediction, source, nbx, nbxLength, version));
    std::string other(reinterpret_cast<char*>(nbx), nbxLength);
    delete[] nbx;
    // A fatal check, because the replace at offset 20 would throw on a shorter string.
    ASSERT_EQ(b.bytes.size(), other.size());
    other.replace(20, 4, b.bytes.substr(20, 4));   // creation time aside
    EXPECT_EQ(b.bytes, other);
}

// Family 0 takes the clustering rows, 1 classification and 2 prediction. In the failing rows 20011
// stands for a missing part such as the DataDictionary or a needed attribute, 20013 for no model
// element that suits the family, and 20006 for text that does not parse.
TEST_F(OraHeader, TheKindFollowsFamilyElementAndPredictedField) {
    const std::string extensions = "<Extension name=\"a\"/><Extension name=\"b\"/>";
    const std::string tree = extensions + predicting("TreeModel", "c");
    const std::string neural = predicting("NeuralNetwork", "n");
    struct Case {
        const char* what;
        int family;
        std::string text;
        int kind;           // 0: failure
        const char* code;   // of the failure
    } cases[] = {
        {"tree after extensions", 1, pmml(kDictionary, tree), 4, ""},
        {"tree for prediction", 2, pmml(kDictionary, tree), 0, "20013"},
        {"numeric categorical network", 2, pmml(kDictionary, neural), 18, ""},
        {"numeric categorical network, classification", 1, pmml(kDictionary, neural), 0, "20013"},
        {"categorical network", 1, pmml(kDictionary, predicting("NeuralNetwork", "c")), 7, ""},
        {"rbf", 2, pmml(kDictionary, predicting("RBFModel", "y")), 16, ""},
        {"stepwise", 2,
         pmml(kDictionary, "<RegressionModel modelType=\"stepwisePolynomialRegression\"/>"), 30, ""},
        {"regression without type", 2, pmml(kDictionary, "<RegressionModel/>"), 0, "20011"},
        {"center based", 0, pmml(kDictionary, "<ClusteringModel modelClass=\"centerBased\"/>"), 13, ""},
        {"distribution based", 0,
         pmml(kDictionary, "<ClusteringModel modelClass=\"distributionBased\"/>"), 10, ""},
        {"no model class", 0, pmml(kDictionary, "<ClusteringModel/>"), 0, "20011"},
        {"version 1.10", 1, pmml(kDictionary, tree, "1.10"), 4, ""},
        {"no DataDictionary", 1, pmml("", tree), 0, "20011"},
        {"no model element", 1, pmml(kDictionary, extensions), 0, "20013"},
        {"not parseable", 1, "<PMML version=\"1.1\"", 0, "20006"},
        {"family 3", 3, pmml(kDictionary, tree), 0, "20013"},
    };
    for (const auto& c : cases) {
        Built b = build(c.family, c.text);
        if (c.kind == 0) {
            EXPECT_EQ(-2, b.status) << c.what;
            EXPECT_EQ(c.code, b.code) << c.what;
            continue;
        }
        ASSERT_EQ(0, b.status) << c.what << ": " << b.code << " " << b.message;
        // The kind is a big-endian 16-bit number, so kind 18 is stored as 00 12. The casts keep a
        // byte of 0x80 or more from being sign-extended.
        EXPECT_EQ(c.kind, (static_cast<unsigned char>(b.bytes[8]) << 8) |
                              static_cast<unsigned char>(b.bytes[9]))
            << c.what;
    }
}

TEST_F(OraHeader, FailuresCarryTheirArgument) {
    const std::string tree = predicting("TreeModel", "c");
    Built version = build(1, pmml(kDictionary, tree, "2.0"));
    EXPECT_EQ("20012", version.code);
    EXPECT_EQ(20012, ZELMsg::getLastMessageNumber());
    // Only the part before the dot is reported, so "2.0" gives "2". The last message is shared
    // state and has to be read before the next build.
    EXPECT_STREQ("2", ZELMsg::getLastMessageArg1().c_str());

    Built encoding = build(1, pmml(kDictionary, tree), nullptr, "no-such-code-page");
    EXPECT_EQ("20014", encoding.code);
    EXPECT_STREQ("no-such-code-page", ZELMsg::getLastMessageArg1().c_str());
    EXPECT_NE(std::string::npos, encoding.message.find("no-such-code-page")) << encoding.message;

    const std::string longName(ZEL_STORED_MAX_NAME_UNITS + 1, 'n');
    // The tree carries no modelName, so the default name is the one to be stored and runs into the
    // length limit.
    Built name = build(1, pmml(kDictionary, tree), longName.c_str());
    EXPECT_EQ("20011", name.code);
    EXPECT_STREQ("16366", ZELMsg::getLastMessageArg1().c_str());

    // A zero byte inside a single-byte text fails the parse, never cuts it.
    std::string withZero = pmml(kDictionary, tree);
    withZero.insert(withZero.find("<TreeModel"), 1, '\0');
    EXPECT_EQ("20006", build(1, withZero).code);
}

TEST_F(OraHeader, SystemAndTheNamedPlatformEncodingGiveTheSameModel) {
    const std::string text = pmml(kDictionary, predicting("TreeModel", "c", " modelName=\"t\""));
    Built system = build(1, text, nullptr, "SYSTEM");
    Built named = build(1, text, nullptr, "UTF-8");
    ASSERT_EQ(0, system.status) << system.code;
    ASSERT_EQ(0, named.status) << named.code;
    // The two builds may fall in different seconds, so the creation time is made equal before the
    // comparison.
    named.bytes.replace(20, 4, system.bytes.substr(20, 4));
    EXPECT_EQ(system.bytes, named.bytes);
}

}  // namespace zel_ora_header_test
