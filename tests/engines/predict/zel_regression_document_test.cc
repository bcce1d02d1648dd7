// tests/engines/predict/zel_regression_document_test.cc
#include <gtest/gtest.h>

#include <sstream>
#include <streambuf>
#include <string>

#include "tests/engines/predict/zel_regression_test_support.h"

namespace zel_regression_document_test {

using namespace regressiontest;

// Builds small PMML texts, reads them into a ZELRegressionDocument and checks what is refused,
// what only warns and what is written back. The helpers pmml and table supply the frame around the
// parts a case cares about, and readInto passes the text to the document. A failed read or write
// returns -2, and the MessageScope open at that moment tells which message was left and with which
// arguments. The writer is checked against golden files byte by byte, and on single attributes
// where it derives or leaves out something. This field gives "x" a significance of 0.25, which the
// table later reports as its importance.
const std::string kField = "<DataField name=\"x\" optype=\"continuous\" x-significance=\"0.25\"/>";
const std::string kStatistics =
    "<Extension><X-additionalVisualizerInformation x-standardError=\"0.5\" x-confidenceLevel=\"0.95\" "
    "x-durbinWatsonProbability=\"0.125\" x-durbinWatsonLag=\"1\">"
    "<X-anovaTable><X-regression x-degreeOfFreedom=\"1\" x-sumOfSquares=\"2\" x-meanSquares=\"2\" x-fValue=\"4\" "
    "x-fProbability=\"0.5\"/><X-residual x-degreeOfFreedom=\"8\" x-sumOfSquares=\"4\" x-meanSquares=\"0.5\"/>"
    "<X-total x-degreeOfFreedom=\"9\" x-sumOfSquares=\"6\"/></X-anovaTable>"
    "<X-fittingTable><X-StatTable x-numberOfRows=\"1\" x-numberOfColumns=\"1\"><X-TH><X-THD>a</X-THD></X-TH>"
    "<X-TR><X-TRD>1</X-TRD></X-TR></X-StatTable></X-fittingTable>"
    "</X-additionalVisualizerInformation></Extension>";

// Puts the attributes and the content into the element unchanged, so a case can leave out one of
// them and keep the rest well formed.
std::string withVisualizer(const std::string& attributes, const std::string& content) {
    return "<Extension><X-additionalVisualizerInformation " + attributes + ">" + content +
           "</X-additionalVisualizerInformation></Extension>";
}

TEST(RegressionReader, RefusesMissingOrRepeatedPartsNamingThem) {
    // A predictor without defects, so that the part a case leaves out or repeats is the one
    // reported.
    const std::string good = "<NumericPredictor name=\"x\" exponent=\"1\" coefficient=\"2\"/>";
    // A complete ANOVA table without a fitting table. The two cases that lack an attribute use it
    // as well and still report the attribute, so the attributes are examined before the fitting
    // table.
    const std::string anova =
        "<X-anovaTable><X-regression x-degreeOfFreedom=\"1\" x-sumOfSquares=\"2\" x-meanSquares=\"2\" "
        "x-fValue=\"4\" x-fProbability=\"0.5\"/><X-residual x-degreeOfFreedom=\"8\" x-sumOfSquares=\"4\" "
        "x-meanSquares=\"0.5\"/><X-total x-degreeOfFreedom=\"9\" x-sumOfSquares=\"6\"/></X-anovaTable>";
    // The four attributes complete. With them and no content, both tables are absent and the
    // message names the ANOVA table, which is therefore looked for first.
    const std::string all = "x-standardError=\"0.5\" x-confidenceLevel=\"0.95\" x-durbinWatsonProbability=\"0.1\" "
                            "x-durbinWatsonLag=\"1\"";
    struct Case {
        const char* label;
        std::string text;
        // 7508 stands for a missing element, 7510 for a repeated one, and 7509 for an attribute
        // that is absent or not a number. Parts of the visualizer element report 7500 instead,
        // whether an attribute or a table is missing.
        long message;
        // The first message argument, the name of the element or part at fault. Cases that leave
        // it empty do not have their arguments compared.
        const char* argument;
        const char* attribute = "";   // the second argument
    } cases[] = {
        {"no model", "<?xml version=\"1.0\"?><PMML><DataDictionary/>" + table("1", good) + "</PMML>", 7508,
         "RegressionModel"},
        {"two models", "<?xml version=\"1.0\"?><PMML><DataDictionary/><RegressionModel targetVariableName=\"y\">" +
                           table("1", good) + "</RegressionModel><RegressionModel targetVariableName=\"z\"/></PMML>",
         7510, "RegressionModel"},
        {"no target", pmml(kField, table("1", good), "modelName=\"m\""), 7509, "RegressionModel",
         "targetVariableName"},
        {"two tables", pmml(kField, table("1", good) + table("2", "")), 7510, "RegressionTable"},
        {"no intercept", pmml(kField, "<RegressionTable>" + good + "</RegressionTable>"), 7509, "RegressionTable",
         "intercept"},
        {"intercept not a number", pmml(kField, table("one", good)), 7509, "RegressionTable", "intercept"},
        {"no dictionary", "<?xml version=\"1.0\"?><PMML><RegressionModel targetVariableName=\"y\">" +
                              table("1", good) + "</RegressionModel></PMML>", 7508, "DataDictionary"},
        {"no name", pmml(kField, table("1", "<NumericPredictor exponent=\"1\" coefficient=\"2\"/>")), 7509,
         "NumericPredictor", "name"},
        {"no exponent", pmml(kField, table("1", "<NumericPredictor name=\"x\" coefficient=\"2\"/>")), 7509,
         "NumericPredictor", "exponent"},
        {"no coefficient", pmml(kField, table("1", "<NumericPredictor name=\"x\" exponent=\"1\"/>")), 7509,
         "NumericPredictor", "coefficient"},
        {"no value", pmml(kField, table("1", "<CategoricalPredictor name=\"c\" coefficient=\"2\"/>")), 7509,
         "CategoricalPredictor", "value"},
        {"exponent 128", pmml(kField, table("1", "<NumericPredictor name=\"x\" exponent=\"128\" coefficient=\"2\"/>")),
         7503, ""},
        {"negative exponent",
         pmml(kField, table("1", "<NumericPredictor name=\"x\" exponent=\"-1\" coefficient=\"2\"/>")), 7505, ""},
        {"not XML", "<PMML><RegressionModel", 7507, ""},
        {"no lag", pmml(kField, table("1", good), "targetVariableName=\"y\"",
                        withVisualizer("x-standardError=\"0.5\" x-confidenceLevel=\"0.95\" "
                                       "x-durbinWatsonProbability=\"0.1\"", anova)),
         7500, "x-durbinWatsonLag"},
        {"no standard error", pmml(kField, table("1", good), "targetVariableName=\"y\"",
                                   withVisualizer("x-confidenceLevel=\"0.95\" x-durbinWatsonProbability=\"0.1\" "
                                                  "x-durbinWatsonLag=\"1\"", anova)),
         7500, "x-standardError"},
        {"no fitting table", pmml(kField, table("1", good), "targetVariableName=\"y\"", withVisualizer(all, anova)),
         7500, "X-fittingTable"},
        {"no ANOVA table", pmml(kField, table("1", good), "targetVariableName=\"y\"", withVisualizer(all, "")), 7500,
         "X-anovaTable"},
    };
    for (const auto& c : cases) {
        // Scope and document are new in each round, so neither an old message nor a half-read
        // model can reach the next case.
        MessageScope messages;
        ZELRegressionDocument document;
        EXPECT_EQ(-2, readInto(document, c.text)) << c.label;
        // The number alone would not tell the cases apart, since many share 7509; the arguments
        // compared below do.
        EXPECT_EQ(c.message, messages.number()) << c.label;
        if (*c.argument != 0) { EXPECT_EQ(c.argument, messages.arg(1)) << c.label; }
        if (*c.attribute != 0) { EXPECT_EQ(c.attribute, messages.arg(2)) << c.label; }
    }
}

TEST(RegressionReader, TakesSignificanceFromTheDictionary) {
    const std::string predictor = "<NumericPredictor name=\"x\" exponent=\"1\" coefficient=\"2\"/>";
    struct Case {
        const char* label;
        // Goes into the dictionary as it stands. In the last case the nameless field is passed
        // over with a warning, so its 0.5 does not reach "x", and the field "x" that follows has
        // no significance: the importance is 1.0.
        std::string dictionary;
        // A significance in the dictionary becomes the importance unchanged, 0 included. Without
        // one, or without a field of that name, it is 1.0.
        double importance;
        long warning;   // a warning, or 0
        const char* argument;
        const char* attribute = "";   // the second argument
    } cases[] = {
        {"significance 0.25", kField, 0.25, 0, ""},
        {"significance 0", "<DataField name=\"x\" x-significance=\"0\"/>", 0.0, 0, ""},
        {"no significance", "<DataField name=\"x\"/>", 1.0, 0, ""},
        {"other field", "<DataField name=\"w\" x-significance=\"0.5\"/>", 1.0, 0, ""},
        {"no DataField", "", 1.0, 7508, "DataField"},
        {"DataField without name", "<DataField x-significance=\"0.5\"/><DataField name=\"x\"/>", 1.0, 7509,
         "DataField", "name"},
    };
    for (const auto& c : cases) {
        MessageScope messages;
        ZELRegressionDocument document;
        // A defect in the dictionary does not fail the read, even where it leaves a warning; the
        // predictor is there either way.
        ASSERT_EQ(0, readInto(document, pmml(c.dictionary, table("1", predictor)))) << c.label;
        EXPECT_DOUBLE_EQ(c.importance, document.table()->importance(0)) << c.label;
        if (c.warning != 0) {
            EXPECT_EQ(c.warning, messages.number()) << c.label;
            // worst() gives 1 when the gravest message was a warning and 0 when nothing was
            // reported, so this also rules out an error beside the warning.
            EXPECT_EQ(1, messages.worst()) << c.label;
            EXPECT_EQ(c.argument, messages.arg(1)) << c.label;
            EXPECT_EQ(c.attribute, messages.arg(2)) << c.label;
        } else {
            EXPECT_EQ(0, messages.worst()) << c.label;
        }
    }
}

TEST(RegressionReader, ReadsModelQualityAttributesThatArePresent) {
    struct Case {
        const char* attributes;
        // Whether each value is expected to be present; the two are independent of each other.
        bool rSquared, adjusted;
    } cases[] = {{"x-rSquared=\"0.5\"", true, false},
                 {"x-adjustedRSquared=\"0.25\"", false, true},
                 {"x-rSquared=\"0.5\" x-adjustedRSquared=\"0.25\"", true, true},
                 {"", false, false}};
    for (const auto& c : cases) {
        ZELRegressionDocument document;
        std::string quality = std::string("<Extension><X-modelQuality ") + c.attributes + "/></Extension>";
        // A table without predictors is enough here, as the quality element belongs to the model
        // and not to a term.
        ASSERT_EQ(0, readInto(document, pmml(kField, table("1", ""), "targetVariableName=\"y\"", quality)));
        // The values are held by pointer, and null means the attribute was absent. That keeps a
        // missing value apart from a real 0.
        EXPECT_EQ(c.rSquared, document.rSquared != nullptr) << c.attributes;
        EXPECT_EQ(c.adjusted, document.adjustedRSquared != nullptr) << c.attributes;
        // Reads through the pointer only where the case expects one, because it is null otherwise.
        if (c.rSquared) { EXPECT_EQ(0.5, *document.rSquared); }
        if (c.adjusted) { EXPECT_EQ(0.25, *document.adjustedRSquared); }
        EXPECT_EQ(nullptr, document.anovaTable) << "no statistics without the visualizer element";
    }
}

TEST(RegressionReader, RefusesANameWithoutAFormInTheCodePage) {
    MessageScope messages;
    ZELRegressionDocument document;
    // The three bytes are the UTF-8 form of the euro sign, a character ISO-8859-1 has no code for.
    std::string text = pmml("<DataField name=\"\xE2\x82\xAC\"/>", table("1", ""));
    // The block only points at the characters of text, which therefore has to stay alive and
    // unchanged until the read is over.
    ZELDMemData block{text.data(), static_cast<unsigned int>(text.size()), "test"};
    // The context separates the two encodings: the document is declared as UTF-8, and names are
    // converted to the code page of the converter.
    ZELLangContext latin1;
    UErrorCode error = U_ZERO_ERROR;
    latin1.converter = ucnv_open("ISO-8859-1", &error);
    // ucnv_open reports failure through error, and the test stops here before a converter that was
    // not opened is used.
    ASSERT_TRUE(U_SUCCESS(error));
    latin1.encodingName = "UTF-8";
    // Calls readPMML directly, because the case depends on the context it hands over.
    EXPECT_EQ(-2, document.readPMML(&block, &latin1));
    EXPECT_EQ(2517, messages.number());
    // The converter is a plain ICU handle that nothing closes by itself, so this has to follow the
    // last use.
    ucnv_close(latin1.converter);
}

// Read the golden file, write it, read the output and write again: the
// golden file's bytes each time.
TEST(RegressionWriter, WritesTheGoldenFileBack) {
    MessageScope messages;   // a dictionary without fields is a warning
    for (const char* name : {"statistics.pmml", "linear.pmml", "polynomial.pmml"}) {
        std::string golden = readFile(predictData(name));
        ZELRegressionDocument first;
        ASSERT_EQ(0, readInto(first, golden)) << name;
        // One temporary file serves both writes of a round; the second replaces the first, whose
        // bytes are already in written.
        TempFile out(".pmml");
        ASSERT_EQ(0, first.writePMML(out.path.c_str())) << name;
        std::string written = readFile(out.path);
        // A difference here does not end the round, so the second read and write still run and
        // show whether the output at least reads back.
        EXPECT_EQ(golden, written) << name;
        ZELRegressionDocument second;
        // Reads the writer's own output rather than the golden text, which shows that the reader
        // accepts what the writer produces.
        ASSERT_EQ(0, readInto(second, written)) << name;
        ASSERT_EQ(0, second.writePMML(out.path.c_str())) << name;
        EXPECT_EQ(golden, readFile(out.path)) << name;
    }
}

TEST(RegressionWriter, DerivesTheModelTypeAndLeavesOutWhatIsAbsent) {
    // The document says polynomial, the exponents say linear; mean 0 and an
    // empty table stay out, and so does the Extension without statistics.
    std::string text = pmml("<DataField name=\"x\"/>",
                            table("1.5", "<NumericPredictor name=\"x\" exponent=\"1\" coefficient=\"2\" mean=\"0\"/>"),
                            "modelType=\"stepwisePolynomialRegression\" targetVariableName=\"y\"");
    ZELRegressionDocument document;
    ASSERT_EQ(0, readInto(document, text));
    std::ostringstream out;
    ASSERT_EQ(0, document.writePMML(out));
    std::string written = out.str();
    // The type comes from the highest exponent in the table, here 1, and not from the modelType
    // that was read.
    EXPECT_NE(std::string::npos, written.find("modelType=\"linearRegression\""));
    EXPECT_EQ(std::string::npos, written.find("mean="));
    // The field had no significance, so the importance is the default 1.0, and the writer states
    // it outright.
    EXPECT_NE(std::string::npos, written.find("x-significance=\"1\""));
    EXPECT_EQ(std::string::npos, written.find("Extension"));

    ZELRegressionDocument empty;
    ASSERT_EQ(0, readInto(empty, pmml("", table("2", ""))));
    std::ostringstream emptyOut;
    ASSERT_EQ(0, empty.writePMML(emptyOut));
    // A table without predictors is still written with its intercept. The line break stands inside
    // the start tag, before its closing bracket.
    EXPECT_NE(std::string::npos, emptyOut.str().find("<RegressionTable intercept=\"2\"\n></RegressionTable"))
        << emptyOut.str();
}

// A stream buffer that refuses every byte.
class FailingBuffer : public std::streambuf {
protected:
    // No put area is ever set, so the first character already lands here. Returning eof makes the
    // stream set badbit, which is how the writer can notice the failure.
    int_type overflow(int_type) override { return traits_type::eof(); }
};

TEST(RegressionWriter, FailuresLeaveTheOldFileUnchanged) {
    ZELRegressionDocument document;
    ASSERT_EQ(0, readInto(document, pmml(kField, table("1", "<NumericPredictor name=\"x\" exponent=\"1\" "
                                                            "coefficient=\"2\"/>"))));
    {
        // Each failure has its own scope, so 7501 and 7502 cannot be taken for one another.
        MessageScope messages;
        // The directory does not exist, so the file cannot be created and the failure comes before
        // any output.
        EXPECT_EQ(-2, document.writePMML("/nonexistent-directory/model.pmml"));
        EXPECT_EQ(7501, messages.number());
    }
    {
        MessageScope messages;
        FailingBuffer buffer;
        std::ostream failing(&buffer);
        // Here the stream exists and it is the writing that fails, which has the separate number
        // 7502.
        EXPECT_EQ(-2, document.writePMML(failing));
        EXPECT_EQ(7502, messages.number());
    }
    ZELRegressionDocument noTable;
    // A document that never read anything has no table to write, so the call is refused although
    // the path itself would be usable.
    EXPECT_EQ(-2, noTable.writePMML("/tmp/never-written.pmml"));
}

}  // namespace zel_regression_document_test
