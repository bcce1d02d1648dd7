// engines/tree/zel_tree_convert.h
// Conversion of the pruned tree of an old tree result file into a PMML 1.1
// TreeModel (the entry point zelTreeClassConvertV6XML is declared with the
// engine's other entry points in zel_tree_engine.h).
//
// Sections of an old tree result file start at a line that begins with their
// label; every search starts at the beginning of the file, so sections may
// come in any order. A tree section (labels in zel_tree_section.h) holds the
// label, five lines of run information, "classes C features F", F attribute
// blocks (a name line, then a kind line: "0 ..." continuous, "1 n" and n
// categories, "2 n" and n class labels with n equal to C, "3 ..." regression
// target), an empty line, and the node records in pre-order (zel_tree_text.h).
//
// Readers take whole lines of any length, LF or CR LF, read numbers in the C
// locale and refuse anything short, out of range or deeper than
// maxTreeLevels (8667). The converter reads the whole section and checks it
// before it writes anything, so a failed conversion leaves the output file
// empty. Texts are read in the calling thread's code page and written in
// UTF-8, which the document declares.
//
// Thresholds are written with 9 significant digits, enough to carry any
// 32-bit float exactly; only the first child carries the split test and the
// second carries True, so the PMML routes every record as the text tree did.
// A category set without values is written as False.
//
// Not shared between threads; every call has its own state.
#ifndef ZEL_TREE_CONVERT_H
#define ZEL_TREE_CONVERT_H

#include <istream>
#include <memory>
#include <string>
#include <vector>

class ZELUXMLostream;

inline constexpr char classificationResultsLabel[] = "ZEL-CLASSIFICATION-RESULTS";

struct TextTreeNode {
    std::string score;
    std::string splitField;
    int splitKind = 0;               // 1 category set, 2 threshold
    double threshold = 0.0;
    std::vector<std::string> splitValues;
    int records = 0;
    int childCount = 0;
    std::unique_ptr<TextTreeNode> first;
    std::unique_ptr<TextTreeNode> second;
    std::vector<int> classCounts;
    long scoreLine = 0;              // lines of the file, for messages
    long splitLine = 0;              // the split field's line; its values follow the next line

    TextTreeNode() = default;
    ~TextTreeNode();                 // iterative: a deep tree cannot exhaust the stack
    TextTreeNode(const TextTreeNode&) = delete;
    TextTreeNode& operator=(const TextTreeNode&) = delete;
};

enum TextFeatureKind {
    TEXT_CATEGORICAL = 1,
    TEXT_CONTINUOUS = 2,
    TEXT_CLASSIFICATION_TARGET = 3,
    TEXT_REGRESSION_TARGET = 4,
};

struct TextTreeModel {
    int modelKind = 0;               // 0 none yet, 1 classification, 2 regression
    int classCount = 0;
    std::vector<std::string> classLabels;
    std::vector<long> classLabelLines;
    int featureCount = 0;
    std::vector<std::string> featureNames;
    std::vector<int> featureKinds;   // TextFeatureKind
    std::vector<long> featureLines;  // the name lines
    std::unique_ptr<TextTreeNode> root;
    std::string modelName;
    long modelNameLine = 0;          // 0: the name "none" of a file without one
};

// Reads lines of one input and counts them; the count is the argument of
// 8641 (the line of the file where a section read failed).
class TextTreeReader {
public:
    explicit TextTreeReader(std::istream& in) : in(in) {}

    // Null when the section is missing or malformed (the messages of the
    // depth limit are reported; the caller reports 8641).
    std::unique_ptr<TextTreeModel> readPrunedTree();
    std::unique_ptr<TextTreeModel> readUnprunedTree();
    std::unique_ptr<TextTreeModel> readTextTree(const char* label);
    // The line after the label line becomes the model name, else "none".
    // Returns 1.
    int readModelName(TextTreeModel& model, const char* label);
    // Rewinds and reads up to a line that begins with the label: 1; else 0
    // after "Keyword line "<label>" not found.\n" (zelDiagnostic).
    int findSectionLine(const char* label);
    long linesRead() const { return lines; }

private:
    bool readLine(std::string& line);
    bool readTextTreeNode(TextTreeModel& model, TextTreeNode& root);
    bool readNodeRecord(TextTreeModel& model, TextTreeNode& node);

    std::istream& in;
    long lines = 0;
};

// Reads the pruned tree, checks it (zel_tree_convert_check.h; fileName names
// the file in the messages) and writes the PMML in UTF-8: 0, 1 (a regression
// tree: 8666, still written) or -2 (8641 or a refusal of the check, nothing
// written).
[[nodiscard]] short convertTextTree(std::istream& in, ZELUXMLostream& out, const char* fileName = "");
[[nodiscard]] short writeTreePMML(ZELUXMLostream& out, const TextTreeModel& model);

#endif
