// The ANOVA table and its PMML extension X-anovaTable.
#include <gtest/gtest.h>

#include "statres/zel_anova_table.h"
#include "tests/statres/zel_statres_test_support.h"

namespace zel_anova_table_test {

using namespace statrestest;

// All fifteen cells set, each to a value of its own.
ZELAnovaTable fullTable() {
    ZELAnovaTable table;
    table.setRegression(12, 1.0 / 3, 2.5, 4.25, 0.0125);
    table.setResidual(30, 100.5, 3.35);
    table.setTotal(42, 200.75);
    // The three setters fill 5 + 3 + 2 = 10 cells. The other five have no setter in use here, so
    // they are set in a copy of the matrix.
    ZELMatrix0<double>* m = new ZELMatrix0<double>(*table.getMatrix());
    (void)m->setValue(1, 3, 91);
    (void)m->setValue(1, 4, 92);
    (void)m->setValue(2, 2, 93);
    (void)m->setValue(2, 3, 94);
    (void)m->setValue(2, 4, 95);
    // The table takes over the new matrix, so it is not deleted here.
    table.adoptMatrix(m);
    return table;
}

// Supplies the parent element: readPMML() gets this wrapper as its root and looks for the table
// among its children.
std::string wrapped(const std::string& inner) {
    return "<X-additionalVisualizerInformation>" + inner + "</X-additionalVisualizerInformation>";
}

TEST(AnovaTable, WritesTheGoldenElement) {
    ZELAnovaTable table = fullTable();
    std::string xml = xmlOf([&](ZELUXMLostream& out) { table.writePMML(out); });
    // The cells all hold different values, so two swapped attributes would change the text and
    // fail the comparison.
    EXPECT_EQ(readFile(statresData("anova_table.xml")), xml);
}

TEST(AnovaTable, WrittenAndReadBackKeepsTheTenPMMLCells) {
    ZELAnovaTable table = fullTable();
    Parsed doc(wrapped(xmlOf([&](ZELUXMLostream& out) { table.writePMML(out); })));
    MessageScope messages;
    ZELAnovaTable fresh;
    ASSERT_EQ(0, fresh.readPMML(doc.document, doc.root));
    for (long r = 0; r < 3; ++r) {
        for (long c = 0; c < 5; ++c) {
            // The PMML form has five cells in row 0, three in row 1 and two in row 2. The other
            // five held 91 to 95 in the source and must be 0 after reading, as they are not
            // written.
            bool inPMML = (r == 0) || (r == 1 && c < 3) || (r == 2 && c < 2);
            double expected = inPMML ? table.getMatrix()->getValue(r, c) : 0.0;
            EXPECT_EQ(expected, fresh.getMatrix()->getValue(r, c)) << r << "," << c;
        }
    }
    double df = 0, ss = 0, ms = 0, f = 0, p = 0;
    fresh.getRegression(df, ss, ms, f, p);
    EXPECT_EQ(1.0 / 3, ss);   // 16 digits bring 1/3 back exactly
    EXPECT_EQ(0, messages.worst());
}

TEST(AnovaTable, ReadingFailuresNameWhatIsMissing) {
    const std::string good =
        "<X-anovaTable>"
        "<X-regression x-degreeOfFreedom='1' x-sumOfSquares='2' x-meanSquares='3' x-fValue='4' x-fProbability='0.5'/>"
        "<X-residual x-degreeOfFreedom='6' x-sumOfSquares='7' x-meanSquares='8'/>"
        "<X-total x-degreeOfFreedom='9' x-sumOfSquares='10'/>"
        "</X-anovaTable>";
    // Each row breaks the good text in one place. The last two columns show how far reading got: a
    // row of the table is stored only once its whole element has been read, so a missing
    // x-fProbability leaves 0 in row 0, while a missing total leaves 1 and 6 from the rows before
    // it.
    struct Case {
        const char* name;
        std::string inner;
        const char* missing;
        double regressionDf;   // what row 0 holds afterwards
        double residualDf;
    } cases[] = {
        {"no table", "<X-other/>", "X-anovaTable", 0, 0},
        {"no regression", replaced(good, "X-regression", "X-regressionX"), "X-regression", 0, 0},
        {"no fProbability", replaced(good, " x-fProbability='0.5'", ""), "x-fProbability", 0, 0},
        {"not a number", replaced(good, "x-meanSquares='3'", "x-meanSquares='3a'"), "x-meanSquares", 0, 0},
        {"no residual", replaced(good, "<X-residual", "<X-residualX"), "X-residual", 1, 0},
        {"residual attribute", replaced(good, "x-degreeOfFreedom='6'", ""), "x-degreeOfFreedom", 1, 0},
        {"no total", replaced(good, "<X-total", "<X-totalX"), "X-total", 1, 6},
    };
    for (const auto& c : cases) {
        Parsed doc(wrapped(c.inner));
        MessageScope messages;
        // The table starts with 12 and 30 in the checked cells, so the expected zeros prove that
        // old values are cleared even when reading fails.
        ZELAnovaTable table = fullTable();
        EXPECT_EQ(-2, table.readPMML(doc.document, doc.root)) << c.name;
        EXPECT_EQ(7500, messages.number()) << c.name;
        // The message names the element or attribute at fault; a value such as 3a is reported just
        // like a missing attribute.
        EXPECT_EQ(c.missing, messages.arg(1)) << c.name;
        EXPECT_EQ(c.regressionDf, table.getMatrix()->getValue(0, 0)) << c.name;
        EXPECT_EQ(c.residualDf, table.getMatrix()->getValue(1, 0)) << c.name;
    }
}

// Later elements of the same name carry 100 and 90 as degrees of freedom, so reading one of them
// instead of the first would show. The empty second table would fail if it were read.
TEST(AnovaTable, OnlyTheFirstElementsCountAndExtrasAreIgnored) {
    Parsed doc(wrapped(
        "<X-anovaTable x-extra='1'>"
        "<X-note/>"
        "<X-regression x-degreeOfFreedom='1' x-sumOfSquares='2' x-meanSquares='3' x-fValue='4' x-fProbability='0.5' x-more='z'>"
        "<X-child/></X-regression>"
        "<X-regression x-degreeOfFreedom='100' x-sumOfSquares='2' x-meanSquares='3' x-fValue='4' x-fProbability='0.5'/>"
        "<X-residual x-degreeOfFreedom='6' x-sumOfSquares='7' x-meanSquares='8'/>"
        "<X-total x-degreeOfFreedom='9' x-sumOfSquares='10'/>"
        "<X-total x-degreeOfFreedom='90' x-sumOfSquares='10'/>"
        "</X-anovaTable>"
        "<X-anovaTable/>"));
    MessageScope messages;
    ZELAnovaTable table;
    ASSERT_EQ(0, table.readPMML(doc.document, doc.root));
    double df = 0, ss = 0, ms = 0, f = 0, p = 0;
    table.getRegression(df, ss, ms, f, p);
    EXPECT_EQ(1, df);
    EXPECT_EQ(0.5, p);
    // df and ss are used again and now hold the total row.
    table.getTotal(df, ss);
    EXPECT_EQ(9, df);
    EXPECT_EQ(10, ss);
    EXPECT_EQ(0, messages.worst());
}

}  // namespace zel_anova_table_test
