// Tests of the NBX header builder: the failures in SQLSTATE and message.
#include "udf/zel_create_header.h"

#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "tests/kernel/data/zel_data_test_util.h"
#include "stored/zel_stored_model.h"

namespace zel_create_header_test {

// Passes small PMML documents through zelCreateHeader and checks the status, SQLSTATE, message and
// returned model of each call together. pmml() puts a model body behind a fixed dictionary, and
// create() makes the call and gathers its outputs in a Result. The tests then compare that Result
// with a table row, or read the model back with zelReadStoredModel to show that the header and
// text can be parsed.
const char* kDictionary =
    "<DataDictionary><DataField name=\"a\" optype=\"continuous\"/>"
    "<DataField name=\"c\" optype=\"categorical\"/></DataDictionary>";

// The XML declaration names no encoding, so the same text can be widened to UTF-16 without
// contradicting itself.
std::string pmml(const std::string& body, const char* version = "1.1") {
    return std::string("<?xml version=\"1.0\"?><PMML version=\"") + version + "\">" + kDictionary +
           body + "</PMML>";
}

// The model carries no modelName, so a name can only come from the defaultName argument; the rows
// and tests about names depend on that.
const std::string kTree = "<TreeModel><MiningSchema><MiningField name=\"c\" usageType=\"predicted\"/>"
                          "</MiningSchema></TreeModel>";

struct Result {
    short status = 0;
    std::string sqlstate;
    std::string message;
    std::unique_ptr<char[]> model;
    size_t length = 0;
};

// An indicator of -1 marks the encoding as SQL null, so it is ignored even when a name is given; 0
// makes it count. The defaults therefore mean no name and no encoding.
Result create(int family, const std::string& text, const char* defaultName = nullptr,
              const char* encoding = nullptr, long indicator = -1) {
    Result r;
    char sqlstate[NBX_SQLSTATE_SIZE] = "00000";
    char message[NBX_MESSAGE_TEXT_SIZE] = "";
    // Address 1 and length 99 are markers that the call has to overwrite, so a failure must itself
    // set null and 0 to pass.
    char* model = reinterpret_cast<char*>(1);
    r.length = 99;
    r.status = zelCreateHeader(family, text.data(), text.size(), &model, &r.length, defaultName,
                               encoding, indicator, nullptr, sqlstate, message);
    // Result takes ownership and releases with delete[], so the builder must hand back null or
    // memory from new[].
    r.model.reset(model);
    r.sqlstate = sqlstate;
    r.message = message;
    return r;
}

TEST(CreateHeader, ReportsEachFailureWithItsSQLSTATE) {
    MessageLog log;
    // One unit over the limit, as each ASCII letter is one UTF-16 unit. The table keeps only a
    // pointer into this string, so it must outlive the cases.
    const std::string longName(ZEL_STORED_MAX_NAME_UNITS + 1, 'n');
    struct Case {
        const char* what;
        int family;
        std::string text;
        const char* encoding;
        long indicator;
        const char* defaultName;
        const char* sqlstate;
        const char* inMessage;
    } cases[] = {
        {"parse", 3, "<PMML", nullptr, -1, nullptr, "38904", ""},
        {"no version", 3, "<PMML>" + std::string(kDictionary) + kTree + "</PMML>", nullptr, -1, nullptr,
         "38909", ""},
        {"name too long", 3, pmml(kTree), nullptr, -1, longName.c_str(), "38909", ""},
        {"version 1.0", 3, pmml(kTree, "1.0"), nullptr, -1, nullptr, "38910", "version 1 is"},
        {"version 2.1", 3, pmml(kTree, "2.1"), nullptr, -1, nullptr, "38910", "version 2.1 is"},
        {"wrong family", 6, pmml(kTree), nullptr, -1, nullptr, "38911", ""},
        {"family 5", 5, pmml(kTree), nullptr, -1, nullptr, "38911", ""},
        {"unknown encoding", 3, pmml(kTree), "no-such-code-page", 0, nullptr, "38912", ""},
        {"platform default", 3, pmml(kTree), "", 0, nullptr, "00000", ""},
        {"encoding ignored", 3, pmml(kTree), "no-such-code-page", -1, nullptr, "00000", ""},
        // A zero byte is no XML character: the parser would stop there and
        // the stored text would keep what follows unparsed.
        {"zero after the root", 3, pmml(kTree) + std::string("\0<junk", 6), nullptr, -1, nullptr, "38904", ""},
        {"zero after the root, named", 3, pmml(kTree) + std::string("\0<junk", 6), "UTF-8", 0, nullptr,
         "38904", ""},
        {"zeros ending the text", 3, pmml(kTree) + std::string(2, '\0'), nullptr, -1, nullptr, "00000", ""},
    };
    for (const Case& c : cases) {
        Result r = create(c.family, c.text, c.defaultName, c.encoding, c.indicator);
        EXPECT_EQ(c.sqlstate, r.sqlstate) << c.what;
        // An empty inMessage is found at position 0 of any text, so those rows leave the wording
        // open.
        EXPECT_NE(std::string::npos, r.message.find(c.inMessage)) << c.what << ": " << r.message;
        EXPECT_LE(r.message.size(), NBX_MESSAGE_TEXT_LEN) << c.what;
        if (std::strcmp(c.sqlstate, "00000") == 0) {
            EXPECT_EQ(0, r.status) << c.what;
            EXPECT_EQ("", r.message) << c.what;
            ZELStoredModelView view;
            EXPECT_EQ(0, zelReadStoredModel(reinterpret_cast<unsigned char*>(r.model.get()), r.length, view))
                << c.what;
        } else {
            EXPECT_EQ(-2, r.status) << c.what;
            EXPECT_EQ(nullptr, r.model) << c.what;
            EXPECT_EQ(0u, r.length) << c.what;
            // The SQLSTATE doubles as the message number: "38904" must have been raised as message
            // 38904.
            EXPECT_EQ(std::stol(c.sqlstate), ZELMsg::getLastMessageNumber()) << c.what;
        }
    }
}

TEST(CreateHeader, ImportsAUTF16DocumentByItsNamedEncoding) {
    MessageLog log;
    std::string le;
    // Adding a zero byte after each character gives UTF-16LE only because the text is ASCII: "a"
    // becomes 61 00.
    for (char c : pmml(kTree)) le += std::string{c, '\0'};
    Result r = create(3, le, "anonymous model", "UTF-16LE", 0);
    ASSERT_EQ(0, r.status) << r.sqlstate << " " << r.message;
    ZELStoredModelView view;
    ASSERT_EQ(0, zelReadStoredModel(reinterpret_cast<unsigned char*>(r.model.get()), r.length, view));
    EXPECT_EQ(4, view.kind);
    // "anonymous model" has 9 + 1 + 5 = 15 units.
    EXPECT_EQ(15u, view.nameUnits);
    EXPECT_EQ(le.size(), view.textBytes);
}

TEST(CreateHeader, RefusesAZeroCharacterInsideAUTF16Document) {
    MessageLog log;
    std::string le;
    // The explicit length 5 keeps the leading zero, at which a plain C string would end.
    for (char c : pmml(kTree) + std::string("\0<x/>", 5)) le += std::string{c, '\0'};
    Result r = create(3, le, "anonymous model", "UTF-16LE", 0);
    EXPECT_EQ("38904", r.sqlstate);
    EXPECT_EQ(-2, r.status);
}

}  // namespace zel_create_header_test
