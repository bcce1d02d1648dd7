// A scoring program generated from the Iris tree scores like the tree
// engine: a driver writes the tree's predicates as nested ifs into the body
// of a C skeleton (type 1) and of a C++ skeleton (type 3); both programs,
// compiled and run over the 150 Iris rows, give the engine's class and
// confidence on every row.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engines/tree/zel_tree_engine.h"
#include "kernel/codegen/zel_gen_escape.h"
#include "kernel/foundation/zel_dom_document.h"
#include "tests/kernel/codegen/zel_gen_model_writer.h"
#include "tests/kernel/codegen/zel_gen_test_util.h"
#include "tests/kernel/foundation/zel_test_scratch.h"

namespace zel_gen_tree_scoring_test {

using zelgentest::Field;

// PMML text is parsed into TreeNode objects, which writeNode walks to emit the statements of the
// program under test, while the same text and the CSV rows go to the tree engine. The engine's
// answers become one string with a line per row, and each test compiles a model with a harness and
// compares its printed output with that string. The comparison is exact, so both sides print
// confidence with %.17g. The fixture's SetUp reads the tree before scoring, because the active
// fields decide which columns the engine sees.
const std::string examples = ZEL_EXAMPLES_DIR "/iris/";

// A Node of the TreeModel: its predicate (none for True), its score with
// the engine's confidence, and its children.
struct TreeNode {
    // Both stay empty for a node without a Predicate child. The root's own pair is never tested,
    // since writeNode looks only at the predicates of children.
    std::string field, op;
    double value = 0;
    std::string score;
    // Share of the node's records that carry its score, already rounded to float; it stays 0 when
    // no ScoreDistribution matches the score.
    double confidence = 0;
    std::vector<TreeNode> children;
};

// An empty activeFields is how a failed parse shows, and SetUp stops on it. The names serve twice:
// as the input fields of the generated program and as the filter on the engine's columns.
struct Tree {
    std::vector<std::string> activeFields;
    TreeNode root;
};

// The driver's readers of a Node's attributes and operators.
using zelgentest::genOperator;
using zelgentest::genNumber;
using zelgentest::genText;

// Recurses through nested Node elements, so children keep document order, which is the order
// writeNode tests them in. Child elements with other tags are ignored.
TreeNode readNode(const ZELDOMDocument& doc, const DOM_Element& node) {
    TreeNode result;
    // The score has to be known before the loop, because it selects the one ScoreDistribution
    // whose count gives the confidence. With 2 of 3 records the float is 0.66666668653488159 at 17
    // digits, where the plain double would print 0.66666666666666663 and the string comparison
    // would fail.
    result.score = genText(doc, node, "score");
    double total = genNumber(genText(doc, node, "recordCount"));
    for (DOM_Node child = node.getFirstChild(); !child.isNull(); child = child.getNextSibling()) {
        DOM_Element element(child);
        if (element.isNull()) continue;
        std::string tag = doc.DOMStringToZELString(element.getTagName()).c_str();
        if (tag == "Predicate") {
            result.field = genText(doc, element, "field");
            result.op = genText(doc, element, "operator");
            result.value = genNumber(genText(doc, element, "value"));
        } else if (tag == "ScoreDistribution" && genText(doc, element, "value") == result.score) {
            // The engine keeps the confidence as a float.
            result.confidence = static_cast<float>(genNumber(genText(doc, element, "recordCount")) / total);
        } else if (tag == "Node") {
            result.children.push_back(readNode(doc, element));
        }
    }
    return result;
}

Tree readTree(const std::string& pmml) {
    ZELDOMDocument doc;
    ZELDMemData data{pmml.data(), static_cast<unsigned int>(pmml.size()), "iris_tree.pmml"};
    Tree tree;
    if (ZELDOMDocument::parseDocument(data, 0, nullptr, doc) < 0) return tree;
    // Every MiningField not marked predicted counts as active, including one whose usageType is
    // blank or something else.
    DOM_NodeList fields = doc.getDOMDocument().getElementsByTagName("MiningField");
    for (unsigned int i = 0, n = fields.getLength(); i < n; ++i) {
        DOM_Element field(fields.item(i));
        if (genText(doc, field, "usageType") != "predicted") tree.activeFields.push_back(genText(doc, field, "name"));
    }
    // Elements come back in document order, so item 0 is the outermost Node of the first tree; the
    // nested ones are reached by recursion.
    DOM_Element root(doc.getDOMDocument().getElementsByTagName("Node").item(0));
    tree.root = readNode(doc, root);
    return tree;
}

// Writes the node as nested ifs: each child under its predicate, then the
// node's own score for a record that no child takes. owner is the input
// variable whose members are the fields (a placeholder: plain members).
void writeNode(ZELDGenProgram& program, const TreeNode& node, const ZELDGenVariable& owner, bool cpp) {
    // Each recursive call ends its text with a return, so control in the generated program passes
    // a child's if only when the predicate is false. Siblings are therefore tried in order and the
    // first match wins.
    for (const TreeNode& child : node.children) {
        const char* op = genOperator(child.op);
        if (!op) {   // True: the child takes every record
            // No if is written around this child, so its closing return ends the function and
            // whatever is emitted after it at this level is never reached.
            writeNode(program, child, owner, cpp);
            continue;
        }
        ZELDGenMemberVariable field(owner, ZELDGenVariable(ZELDGenTypeIdent(ZEL_TYP_REAL),
                                                           ZELDGenIdent(child.field.c_str())));
        ZELDGenRealExpr value(child.value);
        program.writeIfBegin(ZELDGenOpExpr(field, op, value));
        writeNode(program, child, owner, cpp);
        program.writeIfEnd();
    }
    // The C++ body runs inside a member function and sets members by plain name; the C body writes
    // through its res pointer.
    program.emit(cpp ? "classID = \"" : "res->classID = \"");
    // The score lands between quotes in the generated source, so it goes through the literal
    // escaping first.
    program.emit(zelGenLiteralText(node.score.c_str()).c_str());
    program.emit("\";\n");
    program.emit(cpp ? "confidence = " : "res->confidence = ");
    program << node.confidence;
    program.emit(";\nreturn 0;\n");
}

// Every field is declared real, matching the numeric comparisons writeNode emits and the strtod
// values the harnesses pass in.
std::vector<Field> inputFields(const Tree& tree) {
    std::vector<Field> fields;
    for (const std::string& name : tree.activeFields) fields.push_back({ZEL_TYP_REAL, name});
    return fields;
}

// The CSV's rows: header names and values.
struct Rows {
    std::vector<std::string> names;
    std::vector<std::vector<std::string>> values;
};

// A file that cannot be opened yields no rows, which the row count check in SetUp catches.
Rows readCsv(const std::string& path) {
    Rows rows;
    std::ifstream in(path);
    std::string line;
    // An empty part between commas is kept, but one after a trailing comma is lost: "a,,b" gives
    // three parts and "a,b," gives two.
    auto split = [](const std::string& text) {
        std::vector<std::string> parts;
        std::stringstream stream(text);
        std::string part;
        while (std::getline(stream, part, ',')) parts.push_back(part);
        return parts;
    };
    if (std::getline(in, line)) rows.names = split(line);
    while (std::getline(in, line)) {
        if (!line.empty()) rows.values.push_back(split(line));
    }
    return rows;
}

// "class confidence" per row, as the tree engine scores the rows' active fields.
std::string engineScores(const std::string& pmml, const std::vector<std::string>& active, const Rows& rows) {
    TreeScoringHandle* handle = nullptr;
    short status = zelTreeClassifModelOpen(pmml.data(), static_cast<long>(pmml.size()), 0, nullptr, nullptr, &handle);
    std::ostringstream out;
    for (const auto& values : rows.values) {
        std::string row = "<row>";
        for (size_t i = 0; i < values.size() && i < rows.names.size(); ++i) {
            // Columns outside the active fields are withheld from the engine. The harnesses feed
            // every column instead and rely on unknown names having no effect.
            if (std::find(active.begin(), active.end(), rows.names[i]) != active.end()) {
                row += "<column name=\"" + rows.names[i] + "\">" + values[i] + "</column>";
            }
        }
        row += "</row>";
        ZELModelPredictedClass* result = nullptr;
        // The status test comes first, so a model that failed to open is never fetched from and
        // each row falls to the marker line below.
        if (status >= 0 && zelTreeClassifModelFetch(handle, row.c_str(), &result) == 0 && result->classLabel) {
            char confidence[32];
            std::snprintf(confidence, sizeof confidence, "%.17g", result->confidence);
            out << result->classLabel << " " << confidence << "\n";
        } else {
            // SetUp searches for this exact text, so the two must change together.
            out << "(no result)\n";
        }
    }
    (void)zelTreeClassifModelFree(handle);
    return out.str();
}

// Reads the CSV from standard input and prints "class confidence" per row.
const char* cHarness = R"(#include <stdio.h>
#include <stdlib.h>
#include "model.c"
int main(void) {
    char line[1024], names[16][64];
    int columns = 0;
    char* part;
    struct ZELModelInput in;
    struct ZELModelPredictedClass res;
    if (!fgets(line, sizeof line, stdin)) return 1;
    for (part = strtok(line, ",\r\n"); part && columns < 16; part = strtok(NULL, ",\r\n")) {
        strncpy(names[columns], part, 63);
        names[columns++][63] = 0;
    }
    while (fgets(line, sizeof line, stdin)) {
        int column = 0;
        zelModelResetValues(&in);
        for (part = strtok(line, ",\r\n"); part && column < columns; part = strtok(NULL, ",\r\n"), ++column) {
            if (zelModelSetRealValue(&in, names[column], strtod(part, NULL)) == -2) return 2;
        }
        if (zelModelClassify(&in, &res) != 0) return 3;
        printf("%s %.17g\n", res.classID, res.confidence);
    }
    return 0;
}
)";

// The same in C++, setting the members by the fields' names.
std::string cppHarness(const std::vector<Field>& fields) {
    // C++ has no lookup of members by name at run time, so the harness gets one strcmp branch per
    // field. A CSV column that matches no branch is dropped silently.
    std::string setter = "static void set(ZELModel& m, const char* name, double value) {\n";
    for (const Field& field : fields) {
        setter += "    if (std::strcmp(name, \"" + field.name + "\") == 0) m." +
                  ZELDGenIdent::makeId(field.name.c_str()).c_str() + " = value;\n";
    }
    setter += "}\n";
    // The setter is spliced in after the include because it names ZELModel, and before main
    // because main calls it.
    return R"(#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>
#include "model.cc"
)" + setter + R"(int main() {
    std::string line, part;
    std::vector<std::string> names;
    std::getline(std::cin, line);
    for (std::stringstream header(line); std::getline(header, part, ',');) names.push_back(part);
    ZELModel m;
    while (std::getline(std::cin, line)) {
        m.ResetValues();
        std::stringstream values(line);
        for (size_t i = 0; i < names.size() && std::getline(values, part, ','); ++i)
            set(m, names[i].c_str(), std::strtod(part.c_str(), nullptr));
        if (m.classify() != 0) return 3;
        std::printf("%s %.17g\n", m.classID, m.confidence);
    }
    return 0;
}
)";
}

class GenTreeScoring : public ::testing::Test {
protected:
    // The asserts are fatal, and a fatal failure here keeps the test body from running, so no
    // program is generated from an empty tree or compared with incomplete engine results.
    void SetUp() override {
        pmml = readFile(examples + "iris_tree.pmml");
        tree = readTree(pmml);
        ASSERT_FALSE(tree.activeFields.empty());
        rows = readCsv(examples + "iris.csv");
        ASSERT_EQ(150u, rows.values.size());
        expected = engineScores(pmml, tree.activeFields, rows);
        ASSERT_EQ(std::string::npos, expected.find("(no result)")) << expected;
    }

    // Compiles the program and runs it over iris.csv.
    std::string scored(const std::string& compiler, const std::string& flags, const std::string& source) {
        return zelgentest::compileAndRun(compiler, flags, source, dir.file("scorer"), examples + "iris.csv");
    }

    std::string pmml;
    Tree tree;
    Rows rows;
    std::string expected;
    ScratchDir dir;
};

TEST_F(GenTreeScoring, CProgramOfTypeOneScoresLikeTheEngine) {
    if (!std::filesystem::exists(ZEL_CC)) GTEST_SKIP() << "no C compiler at " << ZEL_CC;
    // The emitted body refers to the input by this name, so it has to match the parameter name in
    // the skeleton.
    ZELDGenVariable pf(ZELDGenTypeIdent("ZELModelInput", ZEL_BY_POINTER, 1), ZELDGenIdent("pf"));
    std::string model = zelgentest::cSkeleton(
        1, inputFields(tree), "iris_tree",
        [&](ZELDGenProgram& program) { writeNode(program, tree.root, pf, false); }, 17);
    // The harness includes "model.c" by a quoted name, which is looked up beside the including
    // file, so both must be in the same directory under these names. Precision 17 above lets each
    // confidence constant read back as the same double.
    dir.write("model.c", model);
    dir.write("scorer.c", cHarness);
    EXPECT_EQ(expected, scored(ZEL_CC, "-std=c99 -DZEL_INCLUDE_CODE", dir.file("scorer.c"))) << model;
}

TEST_F(GenTreeScoring, CppProgramOfTypeThreeScoresLikeTheEngine) {
    if (!std::filesystem::exists(ZEL_CXX)) GTEST_SKIP() << "no C++ compiler at " << ZEL_CXX;
    std::vector<Field> fields = inputFields(tree);
    // The default-constructed owner makes the fields appear as plain members, which is what a body
    // inside the class needs.
    std::string model = zelgentest::cppSkeleton(
        3, fields, "iris_tree",
        [&](ZELDGenProgram& program) { writeNode(program, tree.root, ZELDGenVariable(), true); }, 17);
    dir.write("model.cc", model);
    dir.write("scorer.cc", cppHarness(fields));
    EXPECT_EQ(expected, scored(ZEL_CXX, "-std=c++17 -DZEL_INCLUDE_CODE", dir.file("scorer.cc"))) << model;
}

}  // namespace zel_gen_tree_scoring_test
