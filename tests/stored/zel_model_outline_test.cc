// The import reads a document's outline in one streaming parse. Its stored
// models, errors and messages are compared with those recorded from the
// import that built a whole DOM (tests/data/stored/import_outline.txt; set
// ZEL_RECORD_IMPORT_OUTLINE=1 to write the file anew from the build at hand).
#include "stored/zel_stored_model.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/stored/zel_stored_model_test_support.h"

#include "kernel/results/zel_result_type.h"
#include "tests/kernel/data/zel_data_test_util.h"
#include "tests/kernel/foundation/zel_test_scratch.h"

namespace zel_model_outline_test {

using Err = ZELStoredModelError;
using Family = ZELStoredModelFamily;


using storedmodeltest::kDictionary;

// The attributes text goes in straight after the tag name, so a caller gives it a leading blank,
// as in " modelName=\"T\"", or an empty string for a model without attributes. Field a is an
// ordinary field of the schema; target is the one marked as predicted, and its entry in the
// dictionary is what the cases vary.
std::string tree(const char* attributes, const char* target) {
    return std::string("<TreeModel") + attributes + "><MiningSchema><MiningField name=\"a\"/>" +
           "<MiningField name=\"" + target + "\" usageType=\"predicted\"/></MiningSchema></TreeModel>";
}

// Places body directly after the dictionary, so its top elements become the dictionary's siblings.
// An empty declaration lets a caller put a DOCTYPE or a byte-order mark in front, since an XML
// declaration may stand only at the very start of a document.
std::string pmml(const std::string& body, const char* version = "1.1",
                 const char* declaration = "<?xml version=\"1.0\"?>") {
    return std::string(declaration) + "<PMML version=\"" + version + "\">" + kDictionary + body +
           "</PMML>";
}

// A model of version 1.1 whose dictionary holds fields, with a tree that
// predicts c.
std::string withFields(const std::string& fields) {
    return "<PMML version=\"1.1\"><DataDictionary>" + fields + "</DataDictionary>" + tree("", "c") + "</PMML>";
}

// Puts the little-endian byte-order mark FF FE first and a zero byte after each character, so that
// A becomes 41 00. This is right for ASCII only; a byte above 7F would need a real conversion.
std::string utf16le(const std::string& ascii) {
    std::string out = "\xFF\xFE";
    // The braces build a string of two characters. Parentheses would choose the constructor that
    // takes a count and a fill character.
    for (char c : ascii) out += std::string{c, '\0'};
    return out;
}

// The name heads the case's line in the recorded file, and importLine also compares it with
// "default name" to choose a setting. The text is a string with a length of its own because some
// cases hold zero bytes.
struct Case {
    std::string name;
    Family family;
    std::string text;
    ZELStoredModelEncoding encoding = ZELStoredModelEncoding::declared;
    const char* encodingName = nullptr;
};

// The order of the cases is part of the recorded data: lines are compared by position, so a case
// that is added, moved or renamed needs the file recorded again.
std::vector<Case> cases() {
    std::vector<Case> out;
    const char* families[] = {"clustering", "classification", "prediction"};
    const char* fixtures[] = {
        "tree/credit_tree.pmml",          "engines/neural/classification_4_3_2.pmml",
        "engines/neural/prediction_4_3_1.pmml", "engines/predict/linear.pmml",
        "engines/predict/polynomial.pmml", "engines/predict/rbf_twin.pmml",
        "results/clustering_type10.pmml", "results/clustering_type13.pmml",
        "engines/cluster/kohonen_colours.pmml", "tree/regression_tree.pmml",
    };
    for (const char* f : fixtures) {
        // The cast takes the family from the loop counter, so the texts in families must stand in
        // the order of the enumerators' values. Each fixture is imported as all three families,
        // which covers the mismatched pairs as well as the fitting one.
        for (int k = 0; k < 3; ++k)
            out.push_back({std::string(f) + " as " + families[k], Family(k),
                           readFile(std::string(ZEL_TEST_DATA_DIR) + "/" + f)});
    }
    // The extension has a TreeModel inside it, so a search that descended into extensions would
    // come upon this empty model before the real one.
    const std::string ext = "<Extension name=\"x\"><TreeModel/></Extension>";
    const std::string cat = tree(" modelName=\"T\"", "c");
    // Covers the cases that leave the encoding to the text itself. Those that name an encoding or
    // ask for the platform's are pushed directly further down.
    auto add = [&](const std::string& name, Family family, const std::string& text) {
        out.push_back({name, family, text});
    };
    add("no PMML", Family::classification, "<Other version=\"1.1\">" + std::string(kDictionary) + cat + "</Other>");
    add("PMML nested", Family::classification, "<R><PMML version=\"1.1\"/>" + std::string(kDictionary) + cat + "</R>");
    add("version 1.0", Family::classification, pmml(cat, "1.0"));
    add("version 2.0", Family::classification, pmml(cat, "2.0"));
    // As a number 1.10 equals 1.1, as text it does not, so this case tells a numeric comparison of
    // versions from a textual one.
    add("version 1.10", Family::classification, pmml(cat, "1.10"));
    add("version with blanks", Family::classification, pmml(cat, " 1.1 "));
    add("version not a number", Family::classification, pmml(cat, "1.1a"));
    add("version empty", Family::classification, pmml(cat, ""));
    add("no version", Family::classification, "<PMML>" + std::string(kDictionary) + cat + "</PMML>");
    add("no DataDictionary", Family::classification, "<PMML version=\"1.1\">" + cat + "</PMML>");
    add("only extensions", Family::classification, pmml(ext + ext));
    add("nothing after the dictionary", Family::classification, pmml(""));
    add("extensions first", Family::classification, pmml(ext + ext + cat));
    // Character data, a comment and a processing instruction lie between the dictionary and the
    // model, so stepping to the next sibling must cope with nodes that are not elements.
    add("text and comments between", Family::classification, pmml(" x <!-- c --><?pi d?>" + ext + cat));
    add("model nested, not a sibling", Family::classification, pmml("<Wrap>" + cat + "</Wrap>"));
    // Here the dictionary sits in Box and the model follows Box, so the model comes later in the
    // document without being a sibling of the dictionary.
    add("model after the dictionary's parent",
        Family::classification, "<PMML version=\"1.1\"><Box>" + std::string(kDictionary) + "</Box>" + cat + "</PMML>");
    // The second dictionary declares c as continuous, so a reader that let a later declaration
    // replace the first would decide on a different type.
    add("second dictionary ignored", Family::classification,
        pmml("<DataDictionary><DataField name=\"c\" optype=\"continuous\"/></DataDictionary>" + cat));
    add("categorical tree", Family::classification, pmml(tree("", "c")));
    add("numeric categorical tree", Family::classification, pmml(tree("", "n")));
    add("continuous tree", Family::classification, pmml(tree("", "a")));
    add("tree for prediction", Family::prediction, pmml(tree("", "a")));
    add("unknown predicted field", Family::classification, pmml(tree("", "zz")));
    // The first field marked as predicted has no name and the second names c; the recorded line
    // fixes whether the search stops at the first or goes on.
    add("predicted field without name", Family::classification,
        pmml("<TreeModel><MiningField usageType=\"predicted\"/><MiningField name=\"c\" usageType=\"predicted\"/></TreeModel>"));
    add("predicted field deep inside", Family::classification,
        pmml("<TreeModel><Node><MiningField name=\"c\" usageType=\"predicted\"/></Node></TreeModel>"));
    add("x-isNumeric not a number", Family::classification,
        withFields("<DataField name=\"c\" optype=\"categorical\" x-isNumeric=\"yes\"/>"));
    add("x-isNumeric 0", Family::classification,
        withFields("<DataField name=\"c\" optype=\"categorical\" x-isNumeric=\"0\"/>"));
    // Both entries are named c but differ in optype, so the outcome shows which of the duplicates
    // counts.
    add("first of two data fields", Family::classification,
        withFields("<DataField name=\"c\" optype=\"continuous\"/><DataField name=\"c\" optype=\"categorical\"/>"));
    // The field is a grandchild of the dictionary, which tells a search among direct children from
    // one through all descendants.
    add("nested data field", Family::classification,
        withFields("<Group><DataField name=\"c\" optype=\"categorical\"/></Group>"));
    add("categorical network", Family::classification,
        pmml("<NeuralNetwork><MiningField name=\"c\" usageType=\"predicted\"/></NeuralNetwork>"));
    add("continuous network", Family::prediction,
        pmml("<NeuralNetwork><MiningField name=\"a\" usageType=\"predicted\"/></NeuralNetwork>"));
    add("network without predicted field", Family::prediction, pmml("<NeuralNetwork/>"));
    add("rbf", Family::prediction, pmml("<RBFModel modelName=\"r\"/>"));
    add("linear", Family::prediction, pmml("<RegressionModel modelType=\"linearRegression\"/>"));
    add("stepwise", Family::prediction, pmml("<RegressionModel modelType=\"stepwisePolynomialRegression\"/>"));
    // Differs from the linear case above only in the capital L, so it shows whether the type is
    // compared with regard to case.
    add("regression other type", Family::prediction, pmml("<RegressionModel modelType=\"LinearRegression\"/>"));
    add("regression without type", Family::prediction, pmml("<RegressionModel/>"));
    add("demographic", Family::clustering, pmml("<ClusteringModel modelClass=\"distributionBased\"/>"));
    add("kohonen", Family::clustering, pmml("<ClusteringModel modelClass=\"centerBased\"/>"));
    add("clustering without class", Family::clustering, pmml("<ClusteringModel/>"));
    add("clustering for prediction", Family::prediction, pmml("<ClusteringModel modelClass=\"centerBased\"/>"));
    add("empty model name", Family::classification, pmml(tree(" modelName=\"\"", "c")));
    add("model name with entities", Family::classification, pmml(tree(" modelName=\"a&amp;b&#x20AC;\"", "c")));
    // This name and the one in the next case differ by a single character, 16366 against 16365, so
    // the pair fixes the exact place where a name stops fitting.
    add("model name too long", Family::classification,
        pmml(tree((" modelName=\"" + std::string(16366, 'x') + "\"").c_str(), "c")));
    add("model name at the limit", Family::classification,
        pmml(tree((" modelName=\"" + std::string(16365, 'x') + "\"").c_str(), "c")));
    // The byte E9 is a whole character in ISO-8859-1, while the UTF-8 case below needs the two
    // bytes C3 A9 for the same letter. The stored names thus depend on the declaration being
    // followed.
    add("declared ISO-8859-1", Family::classification,
        pmml(tree(" modelName=\"caf\xE9\"", "c"), "1.1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"));
    add("declared UTF-8", Family::classification,
        pmml(tree(" modelName=\"caf\xC3\xA9\"", "c"), "1.1", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    add("declared but unknown", Family::classification,
        pmml(cat, "1.1", "<?xml version=\"1.0\" encoding=\"x-nothing\"?>"));
    add("no declaration", Family::classification, pmml(cat, "1.1", ""));
    add("UTF-16 with a byte-order mark", Family::classification, utf16le(pmml(cat, "1.1", "")));
    // The model exists only once the entity is expanded, so the outline must see elements that
    // come out of replacement text. Single quotes delimit the entity because the tree's attributes
    // use double quotes.
    add("internal entity holds the model", Family::classification,
        "<!DOCTYPE PMML [<!ENTITY m '" + tree("", "c") + "'>]><PMML version=\"1.1\">" + kDictionary + "&m;</PMML>");
    add("internal entity holds dictionary and model", Family::classification,
        "<!DOCTYPE PMML [<!ENTITY m '" + std::string(kDictionary) + tree("", "c") +
            "'>]><PMML version=\"1.1\">&m;</PMML>");
    add("internal entity before the model", Family::classification,
        "<!DOCTYPE PMML [<!ENTITY e '<Extension/>'>]><PMML version=\"1.1\">" + std::string(kDictionary) +
            "&e;" + cat + "</PMML>");
    // The element carries no modelType of its own; the value comes from the attribute default in
    // the DTD. The empty declaration argument keeps an XML declaration from landing behind the
    // DOCTYPE, where it would be malformed.
    add("default attribute from the DTD", Family::prediction,
        "<!DOCTYPE PMML [<!ATTLIST RegressionModel modelType CDATA 'linearRegression'>]>" +
            pmml("<RegressionModel/>", "1.1", ""));
    add("external DTD and entity", Family::classification,
        "<!DOCTYPE PMML SYSTEM \"file:///etc/passwd\" [<!ENTITY x SYSTEM \"file:///etc/hostname\">]>"
        "<PMML version=\"1.1\">" + std::string(kDictionary) + "&x;" + cat + "</PMML>");
    add("malformed: unclosed", Family::classification, "<PMML version=\"1.1\"><DataDictionary");
    // The model is complete before the error comes, so this shows whether the parse goes on to the
    // end of the text after the outline has been found.
    add("malformed after the model", Family::classification, pmml(cat) + "<trailing>");
    // The closing tag </PMML> is 7 characters long, so replacing the last 7 changes the root's end
    // tag and nothing else.
    add("malformed: mismatched tags", Family::classification, pmml(cat).replace(pmml(cat).size() - 7, 7, "</PMMX>"));
    add("malformed: undefined entity", Family::classification, pmml(cat + "&nothing;"));
    // The explicit length 2 keeps the zero byte and the x after it; built from the pointer alone,
    // the string would end at the zero and add nothing.
    add("zero character", Family::classification, pmml(cat) + std::string("\0x", 2));
    add("empty", Family::classification, "");
    // The text has no declaration, and E9 before a quote is not valid UTF-8, so the model name can
    // be read only if the encoding given by the caller is used.
    out.push_back({"named ISO-8859-1", Family::classification,
                   pmml(tree(" modelName=\"caf\xE9\"", "c"), "1.1", ""), ZELStoredModelEncoding::named,
                   "ISO-8859-1"});
    out.push_back({"platform default", Family::classification, pmml(cat),
                   ZELStoredModelEncoding::platformDefault, nullptr});
    out.push_back({"named but unknown", Family::classification, pmml(cat), ZELStoredModelEncoding::named,
                   "x-nothing"});
    // The tree has no modelName, and importLine supplies a default name for exactly this case
    // name, so the two strings must be changed together.
    out.push_back({"default name", Family::classification, pmml(tree("", "c"))});
    return out;
}

// FNV-1a: a stable fingerprint of a stored model.
uint64_t fingerprint(const unsigned char* bytes, size_t n) {
    uint64_t h = 1469598103934665603ull;
    // Unsigned multiplication wraps modulo 2 to the 64th, which keeps the result the same on every
    // platform. The exclusive or comes before the multiplication; the other order would give
    // different fingerprints.
    for (size_t i = 0; i < n; ++i) h = (h ^ bytes[i]) * 1099511628211ull;
    return h;
}

// One line per case: the error, the version text, the stored model's length
// and fingerprint (creation time zeroed), and the messages reported.
std::string importLine(const Case& c) {
    // Created before the import so that the messages it reports can be taken at the end of the
    // line.
    MessageLog log;
    ZELStoredModelSource source;
    source.bytes = c.text.data();
    source.length = c.text.size();
    source.encoding = c.encoding;
    source.encodingName = c.encodingName;
    source.defaultName = c.name == "default name" ? "the default" : nullptr;
    unsigned char* model = nullptr;
    size_t length = 0;
    std::string version;
    const Err error = zelBuildStoredModel(c.family, source, model, length, version);
    std::ostringstream line;
    // The error is written as its number, so a change in the order of the enumerators changes
    // recorded lines even where the import behaves as before.
    line << c.name << '\t' << static_cast<int>(error) << '\t' << version << '\t' << length << '\t';
    if (model) {
        // Bytes 20 to 23 hold the creation time, which differs from run to run and would make
        // every fingerprint differ. The second bound keeps the loop inside a model shorter than 24
        // bytes.
        for (size_t i = 20; i < 24 && i < length; ++i) model[i] = 0;
        // The hex setting stays on the stream until it is reset; without std::dec the message
        // numbers that follow would be written in hexadecimal.
        line << std::hex << fingerprint(model, length) << std::dec;
        // The caller owns the array the import hands back, and must release it with delete[].
        delete[] model;
    }
    // Everything goes on one line because the file is read back with getline. A message text with
    // a line feed in it would come back as two lines and upset the count.
    for (const MessageLog::Entry& e : log.take()) line << '\t' << e.number << ' ' << e.tag << ' ' << e.text;
    return line.str();
}

const std::string kRecorded = std::string(ZEL_TEST_DATA_DIR) + "/stored/import_outline.txt";

TEST(ModelOutline, TheImportBuildsWhatTheWholeDocumentImportBuilt) {
    std::vector<std::string> lines;
    for (const Case& c : cases()) lines.push_back(importLine(c));
    // Only the first character is looked at: an unset or empty variable, or one such as 0, leads
    // to the comparison.
    if (const char* record = std::getenv("ZEL_RECORD_IMPORT_OUTLINE"); record && *record == '1') {
        std::ofstream out(kRecorded, std::ios::binary);
        for (const std::string& l : lines) out << l << '\n';
        // The skip leaves the test at once, so a recording run is reported as skipped and does not
        // pass by comparing the file with itself.
        GTEST_SKIP() << "recorded " << kRecorded;
    }
    // Opened in binary, as for writing, so that line ends and bytes from other encodings, such as
    // E9 in a message, come back unchanged.
    std::ifstream in(kRecorded, std::ios::binary);
    ASSERT_TRUE(in) << kRecorded;
    std::vector<std::string> recorded;
    for (std::string l; std::getline(in, l);) recorded.push_back(l);
    // Must be fatal: the loop below indexes recorded up to the size of lines, and would run past
    // its end if the file were shorter.
    ASSERT_EQ(recorded.size(), lines.size());
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(recorded[i], lines[i]);
}

// Imports text as a stored model of the family; kind: the stored model's.
Err importKind(const std::string& text, Family family, int16_t& kind) {
    // Encoding and default name keep the values the structure starts with, so this helper suits
    // only texts whose encoding can be told from their own bytes.
    ZELStoredModelSource source;
    source.bytes = text.data();
    source.length = text.size();
    unsigned char* stored = nullptr;
    size_t length = 0;
    std::string version;
    const Err error = zelBuildStoredModel(family, source, stored, length, version);
    // The kind is stored in bytes 8 and 9 with the high byte first: 01 and 2C would give 300. When
    // no model was built the kind is 0, which the callers compare as well.
    kind = stored ? static_cast<int16_t>(stored[8] << 8 | stored[9]) : 0;
    delete[] stored;
    return error;
}

// The readers of a parsed document find the same model element and kind as
// the import, whose outline came from the streaming parse.
TEST(ModelOutline, TheDocumentReadersDecideAsTheImport) {
    for (const Case& c : cases()) {
        // The document parse below is not told the case's encoding, so a case that relies on one
        // given from outside would be compared on unequal terms.
        if (c.encoding != ZELStoredModelEncoding::declared) continue;
        MessageLog log;
        int16_t importedKind = 0;
        const Err imported = importKind(c.text, c.family, importedKind);

        ZELDMemData data{c.text.data(), static_cast<unsigned int>(c.text.size()), nullptr};
        ZELDOMDocument document;
        // A negative result means the text could not be parsed. The import must then have failed
        // with the parse error too, and there is no document left to ask.
        if (ZELDOMDocument::parseDocument(data, 0, nullptr, document) < 0) {
            EXPECT_EQ(Err::parse, imported) << c.name;
            continue;
        }
        DOM_Element pmml(document.getDOMDocument().getElementsByTagName(DOMString("PMML")).item(0));
        double v = 0;
        // The text 1.10 yields the same number as 1.1 and goes on, while 1.0, 2.0, a missing
        // version and an unreadable one all leave here.
        if (pmml.isNull() || document.getAttributeValue(pmml, ZELString("version"), v) < 0 || v != 1.1)
            continue;   // decided before the model element
        DOM_Element model;
        // Starts at 0 to match importKind, which gives 0 when nothing was stored, so the kinds can
        // be compared for refused cases as well.
        int16_t kind = 0;
        Err found = zelFindModelElement(document, model);
        // Needs the element found by the call before, so it runs only when that succeeded;
        // otherwise the first error stands as the result.
        if (found == Err::none) found = zelStoredModelKind(document, model, c.family, kind);
        // The import can still fail on the model's name or on converting text after element and
        // kind are settled. The readers do not deal with these, so they must have succeeded.
        if (imported == Err::nameTooLong || imported == Err::textEncoding) {
            EXPECT_EQ(Err::none, found) << c.name;
        } else {
            EXPECT_EQ(imported, found) << c.name;
            EXPECT_EQ(importedKind, kind) << c.name;
        }
    }
}

// A DTD default of x-isNumeric declared once and copied into every DataField
// that lacks it; the predicted field c comes last.
std::string manyDefaults(size_t zeros, int dataFields, const char* last = "") {
    // The size comes from multiplication: 50,000 zeros and 2,000 fields make a text of under 100
    // KB, yet the default is copied into 2,001 elements, some 100 million characters. With 3
    // fields it is only 200,000.
    std::string text = "<!DOCTYPE PMML [<!ATTLIST DataField x-isNumeric CDATA \"" + std::string(zeros, '0') +
                       last + "\">]><PMML version=\"1.1\"><DataDictionary>";
    for (int i = 0; i < dataFields; ++i) text += "<DataField name=\"f\"/>";
    return text + "<DataField name=\"c\" optype=\"categorical\"/></DataDictionary>" + tree("", "c") + "</PMML>";
}

// The import holds within the parse's memory bound what the DOM held: it
// refuses what the DOM parse refused, with its message, and reads the rest
// as the document readers read it.
TEST(ModelOutline, DefaultsCopiedIntoManyElementsAreBoundAsInTheDOM) {
    struct Expanding {
        const char* name;
        std::string text;
        Err expected;
    };
    // The rows with zeros and with zeros plus a 1 differ in the last digit alone, so a reader that
    // cut the long value short would take both for 0 and miss the family error.
    const std::vector<Expanding> table = {
        {"50,000 zeros in 2,000 fields", manyDefaults(50000, 2000), Err::parse},
        {"50,000 zeros in 3 fields read as 0", manyDefaults(50000, 3), Err::none},
        {"50,000 zeros and a 1 read as 1", manyDefaults(50000, 3, "1"), Err::family},
        {"one field named 2,000 times, the first decides", [] {
             // Only the first of the 2,001 entries for c is categorical. Letting any later one
             // decide would turn the field continuous, so success shows that the first wins.
             std::string fields = "<DataField name=\"c\" optype=\"categorical\" x-isNumeric=\"000\"/>";
             for (int i = 0; i < 2000; ++i) fields += "<DataField name=\"c\" optype=\"continuous\"/>";
             return withFields(fields);
         }(), Err::none},
    };
    for (const Expanding& c : table) {
        std::string domMessages;
        // Starts as the parse error so that a refused parse, which skips the block below, still
        // leaves the right value for the comparison with expected.
        Err domError = Err::parse;
        int16_t domKind = 0;
        {
            // This log lives in a block of its own and is gone before the import's log is made, so
            // each route's messages are gathered separately.
            MessageLog log;
            ZELDMemData data{c.text.data(), static_cast<unsigned int>(c.text.size()), nullptr};
            ZELDOMDocument document;
            if (ZELDOMDocument::parseDocument(data, 0, nullptr, document) >= 0) {
                DOM_Element model;
                ASSERT_EQ(Err::none, zelFindModelElement(document, model)) << c.name;
                domError = zelStoredModelKind(document, model, Family::classification, domKind);
            }
            for (const MessageLog::Entry& e : log.take()) domMessages += std::to_string(e.number) + " " + e.text;
        }
        MessageLog log;
        int16_t kind = 0;
        EXPECT_EQ(c.expected, importKind(c.text, Family::classification, kind)) << c.name;
        std::string messages;
        for (const MessageLog::Entry& e : log.take()) messages += std::to_string(e.number) + " " + e.text;
        EXPECT_EQ(domMessages, messages) << c.name;
        EXPECT_EQ(domError, c.expected) << c.name;
        // An equal error code is not enough, since any malformed text gives it. The message number
        // and wording show that the memory bound was the reason for the refusal.
        if (c.expected == Err::parse) {
            EXPECT_NE(std::string::npos, messages.find("2497 ")) << c.name;
            EXPECT_NE(std::string::npos, messages.find("expands beyond the memory allowed for its size")) << c.name;
        } else if (c.expected == Err::none) {
            // The kind is checked against the constant as well as against the document reader, so
            // both routes going wrong in the same way would still be noticed.
            EXPECT_EQ(ZEL_TREE_CLASSIFICATION_RESULT, kind) << c.name;
            EXPECT_EQ(domKind, kind) << c.name;
        }
    }
}

}  // namespace zel_model_outline_test
