// Tests of the stored-model layout, its reader checks and its builder.
#include "stored/zel_stored_model.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/stored/zel_stored_model_test_support.h"

namespace zel_stored_model_test {

using Err = ZELStoredModelError;
using Family = ZELStoredModelFamily;

using storedmodeltest::kDictionary;

// A model element with a mining schema whose predicted field is `target`.
std::string model(const std::string& tag, const std::string& attributes, const char* target) {
    // The attributes text is pasted straight after the tag, so it has to start with a space or be
    // empty. The field "a" comes first without a usage type; with target "a" the schema names that
    // field twice, and just the second entry is marked as predicted.
    return "<" + tag + attributes + "><MiningSchema><MiningField name=\"a\"/>" +
           "<MiningField name=\"" + target + "\" usageType=\"predicted\"/></MiningSchema></" +
           tag + ">";
}

// The version argument is the whole attribute, not its value, so a test can pass "" to leave it
// out. The dictionary goes in before the body, which makes the body's elements the ones that
// follow it.
std::string pmml(const std::string& body, const char* version = "version=\"1.1\"",
                 const char* declaration = "<?xml version=\"1.0\"?>") {
    return std::string(declaration) + "<PMML " + version + ">" + kDictionary + body + "</PMML>";
}

// This is built at start-up from kDictionary, a constant pointer to a literal that is ready before
// any dynamic initialization. The text is plain ASCII, so its size in bytes is also its number of
// UTF-16 units; the size and offset checks depend on that.
const std::string kTree1 = pmml(model("TreeModel", " modelName=\"Tree1\"", "c"));

// The result of one builder call, with the bytes copied out so that tests need not free anything.
// After an error the bytes stay empty, so a test has to check the error before it indexes them.
struct Built {
    Err error = Err::none;
    std::vector<unsigned char> bytes;
    std::string version;
};

// Calls the builder and also checks its contract on failure for each test that uses it. The source
// holds plain pointers into the text and the names, so these must live until the call returns.
Built build(Family family, const std::string& text, const char* defaultName = nullptr,
            ZELStoredModelEncoding encoding = ZELStoredModelEncoding::declared,
            const char* encodingName = nullptr) {
    ZELStoredModelSource source;
    source.bytes = text.data();
    source.length = text.size();
    source.encoding = encoding;
    source.encodingName = encodingName;
    source.defaultName = defaultName;
    // Neither start value is one that a failed build may leave behind. The null and zero checks
    // below therefore pass just when the builder itself resets both outputs.
    unsigned char* model = reinterpret_cast<unsigned char*>(1);
    size_t length = 99;
    Built out;
    out.error = zelBuildStoredModel(family, source, model, length, out.version);
    if (out.error == Err::none) {
        // On success the caller owns the array, which is released with delete[] once its bytes are
        // copied.
        out.bytes.assign(model, model + length);
        delete[] model;
    } else {
        EXPECT_EQ(nullptr, model);
        EXPECT_EQ(0u, length);
    }
    return out;
}

// A zero high byte before each character is right as long as a character's code equals its byte
// value, as in ASCII; the result carries no byte order mark.
std::vector<unsigned char> utf16be(const std::string& ascii) {
    std::vector<unsigned char> out;
    for (char c : ascii) {
        out.push_back(0);
        out.push_back(static_cast<unsigned char>(c));
    }
    return out;
}

// The stored numbers are big-endian. Each byte is widened to 32 bits before its shift, so a top
// byte of 0x80 or more does not overflow a signed int.
uint32_t get32(const std::vector<unsigned char>& b, size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}
// The result is an int without sign extension, so the bytes 0x80 0x2E would give 32814 and not a
// negative number.
int get16(const std::vector<unsigned char>& b, size_t at) { return b[at] << 8 | b[at + 1]; }

// Reads a copy of exactly `length` bytes, so the sanitizers see any read past it.
short readExact(const unsigned char* bytes, size_t length, ZELStoredModelView& view) {
    // A length of zero still gets one byte of storage, and the copy is skipped; the reader is told
    // the true length of zero.
    std::unique_ptr<unsigned char[]> copy(new unsigned char[length ? length : 1]);
    if (length) std::memcpy(copy.get(), bytes, length);
    short status = zelReadStoredModel(copy.get(), length, view);
    // The buffer is freed on return, so the view is cleared first. Callers can use the status but
    // can't look at the fields of a successful read.
    view = ZELStoredModelView();   // it pointed into the copy
    return status;
}

TEST(StoredModelBuilder, WritesTheExactLayoutOfATreeModel) {
    // Taken before the build, so that the stored creation time can be bracketed between this value
    // and a second reading afterwards.
    const uint32_t before = zelStoredModelTime();
    Built b = build(Family::classification, kTree1);
    ASSERT_EQ(Err::none, b.error);
    const size_t L = kTree1.size();
    // The fixed 70 bytes are a header of 46 (36 plus two for each of the five units of "Tree1"),
    // 22 bytes of block data before the text, and a closing zero unit of 2.
    ASSERT_EQ(2 * L + 70, b.bytes.size());

    // After the four magic bytes and four zeros come 16-bit values: the kind 4 at offset 8, a 1 at
    // offset 10 and the header length 0x2E, which is 46, at offset 12.
    const std::vector<unsigned char> head = {0x5A, 0x45, 0x4C, 0, 0, 0, 0, 0, 0, 4, 0, 1, 0, 0x2E};
    EXPECT_EQ(head, std::vector<unsigned char>(b.bytes.begin(), b.bytes.begin() + 14));
    // Offsets 20 to 23 are left out because they hold the creation time.
    for (size_t i : {14, 15, 16, 17, 18, 19, 24, 25, 26, 27, 28, 29, 30, 31}) EXPECT_EQ(0, b.bytes[i]) << i;
    const uint32_t created = get32(b.bytes, 20);
    EXPECT_LE(before, created);
    EXPECT_LE(created, zelStoredModelTime());

    // The name is a count of units at offset 32, the units themselves from 34, and a zero unit
    // that the count leaves out. The 2 + 10 + 2 bytes end at 46, where the block begins.
    const std::vector<unsigned char> name = {0, 5, 0, 'T', 0, 'r', 0, 'e', 0, 'e', 0, '1', 0, 0};
    EXPECT_EQ(name, std::vector<unsigned char>(b.bytes.begin() + 32, b.bytes.begin() + 46));
    const std::vector<unsigned char> block = {'z', 'e', 'l', 0, 0, 0, 0, 0x10};
    EXPECT_EQ(block, std::vector<unsigned char>(b.bytes.begin() + 46, b.bytes.begin() + 54));
    // The text length is in bytes, not units, and is stored twice, at 8 and 12 bytes into the
    // block. Neither value includes the closing zero unit.
    EXPECT_EQ(2 * L, get32(b.bytes, 54));
    EXPECT_EQ(2 * L, get32(b.bytes, 58));
    for (size_t i = 62; i < 68; ++i) EXPECT_EQ(0, b.bytes[i]) << i;
    EXPECT_EQ(utf16be(kTree1), std::vector<unsigned char>(b.bytes.begin() + 68, b.bytes.end() - 2));
    EXPECT_EQ(0, b.bytes[2 * L + 68]);
    EXPECT_EQ(0, b.bytes[2 * L + 69]);

    // Reading the same bytes back ties the reader to the layout checked above. The name and text
    // pointers are compared with addresses in the buffer, because the view refers to it instead of
    // copying; the buffer must outlive the view.
    ZELStoredModelView view;
    ASSERT_EQ(0, zelReadStoredModel(b.bytes.data(), b.bytes.size(), view));
    EXPECT_EQ(4, view.kind);
    EXPECT_EQ(46, view.headerLength);
    EXPECT_EQ(68u, view.savedLength());
    EXPECT_EQ(5u, view.nameUnits);
    EXPECT_EQ(b.bytes.data() + 34, view.name);
    EXPECT_EQ(b.bytes.data() + 68, view.text);
    EXPECT_EQ(2 * L, view.textBytes);
}

TEST(StoredModelLayout, SizesFollowTheNameAndTheText) {
    const std::u16string name(10, u'x');
    const std::u16string text(500, u'y');
    size_t length = 0;
    // The array comes from new[], which the array form of unique_ptr matches. With 10 name units
    // the header is 36 + 20 = 56 bytes, and 56 + 22 + 1000 + 2 gives the 1080 expected below.
    std::unique_ptr<unsigned char[]> m(
        zelNewStoredModel(4, 7, name.data(), name.size(), text.data(), text.size(), length));
    ASSERT_TRUE(m);
    std::vector<unsigned char> b(m.get(), m.get() + length);
    EXPECT_EQ(1080u, length);
    EXPECT_EQ(56, get16(b, 12));
    // Four bytes are compared so that the zero after "zel" is checked too.
    EXPECT_EQ(0, std::memcmp(b.data() + 56, "zel", 4));
    EXPECT_EQ(7u, get32(b, 20));

    // One unit over the limit must give null, and the length must drop to 0 although the earlier
    // call left 1080 in it.
    const std::u16string tooLong(ZEL_STORED_MAX_NAME_UNITS + 1, u'x');
    EXPECT_EQ(nullptr, zelNewStoredModel(4, 0, tooLong.data(), tooLong.size(), text.data(),
                                         text.size(), length));
    EXPECT_EQ(0u, length);
}

TEST(StoredModelBuilder, DecidesTheKindByElementAndFamily) {
    const std::string ext = "<Extension name=\"x\"/>";
    // The kind is meaningful just for rows without an error; the others carry 0 as a filler.
    // Malformed marks a missing or unknown modelType or modelClass, while family marks a document
    // whose model doesn't suit the requested family.
    struct Case {
        const char* what;
        Family family;
        std::string body;
        Err error;
        int kind;
    } cases[] = {
        {"categorical tree", Family::classification, model("TreeModel", "", "c"), Err::none, 4},
        {"categorical network", Family::classification, model("NeuralNetwork", "", "c"), Err::none, 7},
        {"continuous network", Family::prediction, model("NeuralNetwork", "", "a"), Err::none, 18},
        {"rbf", Family::prediction, "<RBFModel/>", Err::none, 16},
        {"linear", Family::prediction, "<RegressionModel modelType=\"linearRegression\"/>", Err::none, 24},
        {"stepwise", Family::prediction,
         "<RegressionModel modelType=\"stepwisePolynomialRegression\"/>", Err::none, 30},
        {"regression case", Family::prediction, "<RegressionModel modelType=\"LinearRegression\"/>",
         Err::malformed, 0},
        {"regression without type", Family::prediction, "<RegressionModel/>", Err::malformed, 0},
        {"demographic", Family::clustering, "<ClusteringModel modelClass=\"distributionBased\"/>",
         Err::none, 10},
        {"kohonen", Family::clustering, "<ClusteringModel modelClass=\"centerBased\"/>", Err::none, 13},
        {"clustering without class", Family::clustering, "<ClusteringModel/>", Err::malformed, 0},
        {"numeric categorical tree", Family::classification, model("TreeModel", "", "n"), Err::family, 0},
        {"tree for prediction", Family::prediction, model("TreeModel", "", "a"), Err::family, 0},
        {"categorical network for prediction", Family::prediction, model("NeuralNetwork", "", "c"),
         Err::family, 0},
        {"network without predicted field", Family::classification,
         "<NeuralNetwork><MiningSchema><MiningField name=\"c\"/></MiningSchema></NeuralNetwork>",
         Err::family, 0},
        {"predicted field not in dictionary", Family::classification, model("TreeModel", "", "zz"),
         Err::family, 0},
        {"clustering model for classification", Family::classification,
         "<ClusteringModel modelClass=\"centerBased\"/>", Err::family, 0},
        {"only extensions", Family::classification, ext + ext, Err::family, 0},
        {"nothing after dictionary", Family::classification, "", Err::family, 0},
        {"two extensions first", Family::classification, ext + ext + model("TreeModel", "", "c"),
         Err::none, 4},
        {"only the first model counts", Family::prediction, "<RBFModel/>" + model("TreeModel", "", "c"),
         Err::none, 16},
    };
    for (const Case& c : cases) {
        Built b = build(c.family, pmml(c.body));
        EXPECT_EQ(c.error, b.error) << c.what;
        // The kind is read only if the build succeeded as well; after an unexpected error the
        // vector is empty and indexing it would be out of bounds.
        if (c.error == Err::none && b.error == Err::none) {
            EXPECT_EQ(c.kind, get16(b.bytes, 8)) << c.what;
        }
    }
}

TEST(StoredModelBuilder, RequiresPMMLVersionOnePointOne) {
    const std::string tree = model("TreeModel", "", "c");
    // The version is compared as a number, so "1.10" passes. A refused version is reported in a
    // short numeric form, "1" for "1.0", and for the other outcomes in this table the reported
    // version stays empty.
    struct Case {
        std::string text;
        Err error;
        const char* version;
    } cases[] = {
        {pmml(tree, "version=\"1.10\""), Err::none, ""},
        {pmml(tree, "version=\"1.0\""), Err::version, "1"},
        {pmml(tree, "version=\"2.1\""), Err::version, "2.1"},
        {pmml(tree, "version=\"1.1000000000000001\""), Err::none, ""},   // the same double
        {pmml(tree, "version=\"1.1000001\""), Err::version, "1.1000001"},
        {pmml(tree, ""), Err::malformed, ""},
        {pmml(tree, "version=\"one\""), Err::malformed, ""},
        {"<Other version=\"1.1\">" + std::string(kDictionary) + tree + "</Other>", Err::malformed, ""},
        {"<PMML version=\"1.1\">" + tree + "</PMML>", Err::malformed, ""},
        {"<PMML version=\"1.1\"><DataDictionary", Err::parse, ""},
    };
    for (const Case& c : cases) {
        Built b = build(Family::classification, c.text);
        EXPECT_EQ(c.error, b.error) << c.text;
        EXPECT_EQ(c.version, b.version) << c.text;
    }
}

TEST(StoredModelBuilder, TakesTheNameFromTheModelOrTheDefault) {
    const std::string unnamed = pmml(model("TreeModel", "", "c"));
    // With neither a modelName nor a default, the model is still built: the name has 0 units and
    // the header shrinks to its minimum of 36 bytes.
    Built none = build(Family::classification, unnamed);
    ASSERT_EQ(Err::none, none.error);
    EXPECT_EQ(36, get16(none.bytes, 12));
    EXPECT_EQ(0, get16(none.bytes, 32));

    // An empty default gives the same header as no default at all.
    Built empty = build(Family::classification, unnamed, "");
    ASSERT_EQ(Err::none, empty.error);
    EXPECT_EQ(36, get16(empty.bytes, 12));

    // Fifteen units make a header of 36 + 30 = 66 bytes; the name fills offsets 34 to 63 and its
    // zero unit takes the last two.
    Built anonymous = build(Family::classification, unnamed, "anonymous model");
    ASSERT_EQ(Err::none, anonymous.error);
    EXPECT_EQ(15, get16(anonymous.bytes, 32));
    EXPECT_EQ(66, get16(anonymous.bytes, 12));
    EXPECT_EQ(utf16be("anonymous model"),
              std::vector<unsigned char>(anonymous.bytes.begin() + 34, anonymous.bytes.begin() + 64));

    // A modelName attribute wins over the default, even when it is empty.
    Built emptyName = build(Family::classification, pmml(model("TreeModel", " modelName=\"\"", "c")),
                            "anonymous model");
    ASSERT_EQ(Err::none, emptyName.error);
    EXPECT_EQ(0, get16(emptyName.bytes, 32));
}

TEST(StoredModelBuilder, RefusesANameTooLongForTheHeader) {
    const std::string unnamed = pmml(model("TreeModel", "", "c"));
    // The longest name gives a header of 32766 bytes. One more unit would make 32768, which no
    // longer fits a signed 16-bit length, and the reader refuses a header length with the top bit
    // set.
    const std::string longest(ZEL_STORED_MAX_NAME_UNITS, 'n');
    Built fits = build(Family::classification, unnamed, longest.c_str());
    ASSERT_EQ(Err::none, fits.error);
    EXPECT_EQ(32766, get16(fits.bytes, 12));
    ZELStoredModelView view;
    EXPECT_EQ(0, zelReadStoredModel(fits.bytes.data(), fits.bytes.size(), view));

    const std::string tooLong = longest + "n";
    // The limit holds for both sources of a name, the default here and the modelName attribute
    // next.
    EXPECT_EQ(Err::nameTooLong, build(Family::classification, unnamed, tooLong.c_str()).error);
    EXPECT_EQ(Err::nameTooLong,
              build(Family::classification, pmml(model("TreeModel", " modelName=\"" + tooLong + "\"", "c")))
                  .error);
}

TEST(StoredModelBuilder, ConvertsTheDocumentFromItsEncoding) {
    // Latin-1, declared: the name and the text are converted character by character.
    const std::string latin1 = pmml(model("TreeModel", " modelName=\"\xE9\"", "c"), "version=\"1.1\"",
                                    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>");
    Built b = build(Family::classification, latin1);
    ASSERT_EQ(Err::none, b.error);
    EXPECT_EQ(1, get16(b.bytes, 32));
    EXPECT_EQ(0x00E9, get16(b.bytes, 34));
    // A one-unit name puts the block at 36 + 2 = 38, and the text length is 8 bytes into it. Each
    // Latin-1 byte becomes one UTF-16 unit, hence twice the source size, even for 0xE9.
    EXPECT_EQ(2 * latin1.size(), get32(b.bytes, 38 + 8));
    // Readers parse the stored text as UTF-16BE, whatever it declares.
    ZELStoredModelView view;
    ASSERT_EQ(0, zelReadStoredModel(b.bytes.data(), b.bytes.size(), view));
    ZELLangContext utf16;
    // The stored text still carries its ISO-8859-1 declaration, so the parser has to be told the
    // real encoding through this context.
    utf16.isUTF16BE = 1;
    ZELDOMDocument stored;
    // This refers to the text inside b.bytes without copying it, and its length leaves out the
    // closing zero unit.
    ZELDMemData text{reinterpret_cast<const char*>(view.text), view.textBytes, nullptr};
    ASSERT_EQ(0, ZELDOMDocument::parseDocument(text, 0, &utf16, stored));
    DOM_Element tree(stored.getDOMDocument().getElementsByTagName(DOMString("TreeModel")).item(0));
    EXPECT_EQ(std::u16string(u"\u00E9"), std::u16string(tree.getAttribute(DOMString("modelName")).rawBuffer()));

    // The same bytes read as named Latin-1, and as UTF-8 (the platform
    // default): the name byte is no UTF-8 and fails the parse.
    EXPECT_EQ(Err::none, build(Family::classification, latin1, nullptr, ZELStoredModelEncoding::named,
                               "ISO-8859-1")
                             .error);
    EXPECT_EQ(Err::parse, build(Family::classification, latin1, nullptr,
                                ZELStoredModelEncoding::platformDefault)
                              .error);
    EXPECT_EQ(Err::inputEncoding, build(Family::classification, latin1, nullptr,
                                        ZELStoredModelEncoding::named, "no-such-code-page")
                                      .error);

    // UTF-16LE, named, and UTF-32, declared: zero bytes inside do not cut them.
    const std::string ascii = pmml(model("TreeModel", " modelName=\"Tree1\"", "c"), "version=\"1.1\"",
                                   "<?xml version=\"1.0\" encoding=\"UTF-16LE\"?>");
    std::string le;
    // Each ASCII character becomes its own byte followed by a zero, the little-endian order. The
    // stored text must come out big-endian, so the comparison below also proves the byte swap.
    for (char c : ascii) le += std::string{c, '\0'};
    Built wide = build(Family::classification, le, nullptr, ZELStoredModelEncoding::named, "UTF-16LE");
    ASSERT_EQ(Err::none, wide.error);
    EXPECT_EQ(utf16be(ascii), std::vector<unsigned char>(wide.bytes.begin() + 68, wide.bytes.end() - 2));

    const std::string ascii32 = pmml(model("TreeModel", " modelName=\"Tree1\"", "c"), "version=\"1.1\"",
                                     "<?xml version=\"1.0\" encoding=\"UTF-32BE\"?>");
    std::string be32;
    // Three zero bytes come before each character, so the document starts with a zero byte and its
    // encoding has to be found without a name from the caller.
    for (char c : ascii32) be32 += std::string{'\0', '\0', '\0', c};
    Built wider = build(Family::classification, be32);
    ASSERT_EQ(Err::none, wider.error);
    EXPECT_EQ(utf16be(ascii32), std::vector<unsigned char>(wider.bytes.begin() + 68, wider.bytes.end() - 2));

    // A zero byte inside a single-byte document is no longer a silent end.
    std::string cut = kTree1;
    // The closing tag </PMML> has seven characters, so the zero byte lands directly before it.
    cut.insert(cut.size() - 7, 1, '\0');
    EXPECT_EQ(Err::parse, build(Family::classification, cut).error);
}

TEST(StoredModelBuilder, ReadsNoExternalEntity) {
    // Were the entity read, an RBFModel would come first after the dictionary.
    char path[] = "/tmp/zel_entityXXXXXX";
    // mkstemp replaces the X characters in the path with a unique name and creates the file, so
    // the path can be put into the entity declaration only after this call.
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const char content[] = "<RBFModel/>";
    // The size less one leaves out the literal's terminating zero, so the file holds just the
    // element.
    ASSERT_EQ(ssize_t(sizeof content - 1), write(fd, content, sizeof content - 1));
    close(fd);
    const std::string text = std::string("<?xml version=\"1.0\"?><!DOCTYPE PMML [<!ENTITY x SYSTEM \"file://") +
                             path + "\">]><PMML version=\"1.1\">" + kDictionary + "&x;" +
                             model("TreeModel", "", "c") + "</PMML>";
    Built b = build(Family::classification, text);
    // The file is removed before the checks, so that a failed build doesn't leave it behind.
    std::remove(path);
    ASSERT_EQ(Err::none, b.error);
    // Kind 4 is the tree, which shows that the unresolved entity neither stopped the build nor put
    // another model in front.
    EXPECT_EQ(4, get16(b.bytes, 8));
}

TEST(StoredModelReader, RefusesWhatIsNoStoredModel) {
    Built b = build(Family::classification, kTree1);
    ASSERT_EQ(Err::none, b.error);
    const std::vector<unsigned char>& good = b.bytes;
    // Each row overwrites bytes of a valid model at one offset and leaves its size alone. The
    // offsets assume the five-unit name "Tree1": the block at 46, its text length at 54, and the
    // text at 68. A name of 6 units, for example, would need a header of 48 bytes where there are
    // 46.
    struct Case {
        const char* what;
        size_t at;
        std::vector<unsigned char> bytes;
    } cases[] = {
        {"first byte", 0, {'X'}},
        {"negative h", 12, {0x80, 0x2E}},
        {"h below 36", 12, {0, 34}},
        {"name longer than the header", 32, {0, 6}},
        {"h beyond the object", 12, {0x7F, 0xFE}},
        {"header magic where the block belongs", 46, {'Z', 'E', 'L', 0}},
        {"odd text length", 54, {0, 0, 0x7F, 0xFF}},
        {"text beyond the object", 54, {0x10, 0, 0, 0}},
        {"text longer by one unit", 54, {0, 0, 0, 0}},   // patched below
        {"compressed", 62, {0, 1}},
        {"no zero unit after the text", good.size() - 1, {'x'}},
    };
    // The index is that of the row "text longer by one unit", so rows added before it would shift
    // it. The size less 68 is the text plus its closing zero unit; claiming this as text leaves no
    // room for a terminator. Two bytes suffice because this document is small.
    cases[8].bytes = {0, 0, uint8_t((good.size() - 68) >> 8), uint8_t(good.size() - 68)};
    for (const Case& c : cases) {
        std::vector<unsigned char> bad = good;
        std::copy(c.bytes.begin(), c.bytes.end(), bad.begin() + c.at);
        ZELStoredModelView view;
        EXPECT_EQ(-2, readExact(bad.data(), bad.size(), view)) << c.what;
    }
    ZELStoredModelView view;
    EXPECT_EQ(-2, readExact(good.data(), 3, view));
    // A null pointer is refused even with a nonzero length. The view was cleared by the previous
    // call, so the zero header length below shows that the refusal filled in nothing.
    EXPECT_EQ(-2, zelReadStoredModel(nullptr, 100, view));
    EXPECT_EQ(0, view.headerLength);
}

TEST(StoredModelReader, EveryPrefixIsRefusedWithoutReadingPastIt) {
    Built b = build(Family::classification, kTree1, "anonymous model");
    ASSERT_EQ(Err::none, b.error);
    ZELStoredModelView view;
    // The lengths run from 0 to one byte short of the whole, so cuts fall inside the header, the
    // name, the block, the text and the final zero unit. The full length is then accepted, which
    // shows that the refusals come from the cuts.
    for (size_t n = 0; n < b.bytes.size(); ++n) EXPECT_EQ(-2, readExact(b.bytes.data(), n, view)) << n;
    EXPECT_EQ(0, readExact(b.bytes.data(), b.bytes.size(), view));
}

}  // namespace zel_stored_model_test
