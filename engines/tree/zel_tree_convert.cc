// engines/tree/zel_tree_convert.cc
#include "engines/tree/zel_tree_convert.h"

#include <fstream>
#include <limits>
#include <new>

#include "engines/tree/zel_tree_convert_check.h"
#include "engines/tree/zel_tree_engine.h"
#include "engines/tree/zel_tree_memory.h"
#include "engines/tree/zel_tree_section.h"
#include "engines/tree/zel_tree_text.h"
#include "kernel/foundation/zel_diagnostics.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/foundation/zel_string.h"
#include "kernel/foundation/zel_text_lines.h"
#include "kernel/foundation/zel_xml_ostream.h"
#include "kernel/results/zel_result.h"
#include "kernel/results/zel_result_text.h"

// Turns the text form of a decision tree into a PMML 1.1 document. convertFile opens both files
// and hands them to convertTextTree, which checks the lines, lets TextTreeReader build a
// TextTreeModel in memory, checks that model and only then has writeTreePMML write it. The reader
// finds each section by rewinding the input, so the stream must be seekable. The target attribute
// sets modelKind, which decides how node lines are parsed and whether class distributions are
// written. Reading, writing and destroying the tree all use explicit stacks, so tree depth costs
// no call stack.
TextTreeNode::~TextTreeNode() {
    // The children are moved into a local list before their nodes are destroyed. Each node that
    // dies in the loop has already lost its children, so its own destructor finds nothing to do
    // and the nesting stays at one level however deep the tree is.
    std::vector<std::unique_ptr<TextTreeNode>> pending;
    if (first) pending.push_back(std::move(first));
    if (second) pending.push_back(std::move(second));
    while (!pending.empty()) {
        std::unique_ptr<TextTreeNode> node = std::move(pending.back());
        pending.pop_back();
        if (node->first) pending.push_back(std::move(node->first));
        if (node->second) pending.push_back(std::move(node->second));
    }
}

namespace {

const char* const blanks = " \t";

bool startsWith(const std::string& line, std::string_view prefix) {
    return line.size() >= prefix.size() && std::string_view(line).substr(0, prefix.size()) == prefix;
}

}  // namespace

bool TextTreeReader::readLine(std::string& line) {
    if (!zelReadLine(in, line)) return false;
    // Only lines actually read are counted. After a failed read the counter still names the last
    // line that was read.
    ++lines;
    return true;
}

int TextTreeReader::findSectionLine(const char* label) {
    // An earlier search may have run to the end of the input, and seekg fails while the fail bit
    // is set, so the state is cleared first. The label need only be a prefix of the line and the
    // first match wins. The stream is left just after that line.
    in.clear();
    in.seekg(0, std::ios::beg);
    std::string line;
    while (readLine(line))
        if (startsWith(line, label)) return 1;
    zelDiagnostic(std::string("Keyword line \"") + label + "\" not found.\n");
    return 0;
}

std::unique_ptr<TextTreeModel> TextTreeReader::readPrunedTree() { return readTextTree(prunedTreeLabel); }

std::unique_ptr<TextTreeModel> TextTreeReader::readUnprunedTree() { return readTextTree(unprunedTreeLabel); }

std::unique_ptr<TextTreeModel> TextTreeReader::readTextTree(const char* label) {
    // The search below starts at the top of the input, so a reset here makes the counter equal the
    // line number in the file for the whole tree section.
    lines = 0;
    if (!findSectionLine(label)) return nullptr;
    std::string line;
    // Five lines after the section label are stepped over without a look at their content. An
    // input that ends among them gives null.
    for (int i = 0; i < 5; ++i)
        if (!readLine(line)) return nullptr;
    auto model = std::make_unique<TextTreeModel>();
    if (!readLine(line)) return nullptr;
    std::vector<std::string_view> words = splitWords(line, blanks);
    // The line "classes 3 features 5" gives a class count of 3 and a feature count of 5. The
    // target attribute is one of those 5, because the loop below reads it like the others.
    if (words.size() < 4 || words[0] != "classes" || words[2] != "features" ||
        !readCount(words[1], model->classCount) || !readCount(words[3], model->featureCount))
        return nullptr;

    // Each attribute takes a name line, a line with its code, and for codes 1 and 2 as many value
    // lines as that line announces. Nothing marks where an attribute ends, so every announced line
    // must be consumed or the following ones are taken for something else.
    for (int feature = 0; feature < model->featureCount; ++feature) {
        std::string name;
        if (!readLine(name)) return nullptr;
        // Kept now because reading the code and value lines moves the counter past the name.
        const long nameLine = lines;
        if (!readLine(line)) return nullptr;
        words = splitWords(line, blanks);
        int code = -1;
        int valueCount = 0;
        if (words.empty() || !readCount(words[0], code)) return nullptr;
        if ((code == 1 || code == 2) && (words.size() < 2 || !readCount(words[1], valueCount))) return nullptr;
        int kind = 0;
        switch (code) {
            case 0: kind = TEXT_CONTINUOUS; break;
            case 1:
                kind = TEXT_CATEGORICAL;
                // The category texts are read only to get past them. The model does not keep them
                // and the DataDictionary is written without values.
                for (int i = 0; i < valueCount; ++i)
                    if (!readLine(line)) return nullptr;
                break;
            case 2:
                // One ScoreDistribution is written per class: the labels must
                // be exactly as many as the classes.
                if (valueCount != model->classCount) return nullptr;
                kind = TEXT_CLASSIFICATION_TARGET;
                model->modelKind = 1;
                // Should a second class attribute follow, its labels replace the earlier ones, so
                // the list keeps exactly classCount entries, the number writeScoreDistribution
                // indexes.
                model->classLabels.clear();
                model->classLabelLines.clear();
                for (int i = 0; i < valueCount; ++i) {
                    if (!readLine(line)) return nullptr;
                    model->classLabels.push_back(line);
                    model->classLabelLines.push_back(lines);
                }
                break;
            case 3:
                kind = TEXT_REGRESSION_TARGET;
                model->modelKind = 2;
                break;
            default: return nullptr;
        }
        // The three lists grow together, once per attribute, so one index names the same attribute
        // in each. The writers rely on this when they look up the kind by the position of the
        // name.
        model->featureNames.push_back(name);
        model->featureKinds.push_back(kind);
        model->featureLines.push_back(nameLine);
    }
    // One line stands between the last attribute and the root's record; it is read and dropped.
    if (!readLine(line)) return nullptr;
    model->root = std::make_unique<TextTreeNode>();
    if (!readTextTreeNode(*model, *model->root)) return nullptr;
    return model;
}

// Reads the lines of a single node, not its children: the score, the points line and, for a node
// with two children, the split field and its test. False means a malformed or missing line, and
// the node may then be partly filled.
bool TextTreeReader::readNodeRecord(TextTreeModel& model, TextTreeNode& node) {
    std::string line;
    if (!readLine(node.score)) return false;
    node.scoreLine = lines;
    if (!readLine(line)) return false;
    std::vector<std::string_view> words = splitWords(line, blanks);
    if (words.size() < 2 || words[0] != "points" || !readCount(words[1], node.records)) return false;
    size_t childrenAt = 0;
    if (model.modelKind == 1) {
        size_t at = 2;
        while (at < words.size() && words[at] != "distribution") ++at;
        // With two classes, "points 10 distribution 7 3 children 2" puts "distribution" at word 2,
        // the counts at words 3 and 4, and the search for "children" starts at word 5. The sum
        // tested here is the index of the last count.
        if (at + model.classCount >= words.size()) return false;
        node.classCounts.resize(model.classCount);
        for (int i = 0; i < model.classCount; ++i)
            if (!readCount(words[at + 1 + i], node.classCounts[i])) return false;
        childrenAt = at + 1 + model.classCount;
        while (childrenAt < words.size() && words[childrenAt] != "children") ++childrenAt;
    } else if (model.modelKind == 2) {
        // "points %d error %f sum %f sqSum %f children %d"; the reals are dropped.
        double dropped = 0.0;
        // The three reals are parsed although they are not kept, so an unreadable one still
        // refuses the node.
        if (words.size() < 10 || words[2] != "error" || words[4] != "sum" || words[6] != "sqSum" ||
            !readReal(words[3], dropped) || !readReal(words[5], dropped) || !readReal(words[7], dropped))
            return false;
        childrenAt = 8;
    } else {
        return false;
    }
    if (childrenAt + 1 >= words.size() || words[childrenAt] != "children" ||
        !readCount(words[childrenAt + 1], node.childCount))
        return false;
    // Split lines are read for a child count of 2 only. With another count the record ends here
    // and readTextTreeNode gives the node no children.
    if (node.childCount != 2) return true;

    if (!readLine(node.splitField)) return false;
    node.splitLine = lines;
    if (!readLine(line)) return false;
    if (startsWith(line, " in ")) {
        // The line " in 2" is followed by two value lines, each kept whole, so a value may contain
        // blanks. A count of 0 leaves the list empty, which writeTreePredicate turns into False.
        words = splitWords(std::string_view(line).substr(4), blanks);
        int valueCount = 0;
        if (words.empty() || !readCount(words[0], valueCount)) return false;
        node.splitKind = 1;
        for (int i = 0; i < valueCount; ++i) {
            if (!readLine(line)) return false;
            node.splitValues.push_back(line);
        }
    } else if (startsWith(line, " <")) {
        // The number starts at the fourth character: " < 2.5" gives 2.5. The length test makes
        // sure there is at least one character to parse.
        if (line.size() < 4 || !readReal(std::string_view(line).substr(3), node.threshold)) return false;
        node.splitKind = 2;
    } else {
        return false;
    }
    return true;
}

bool TextTreeReader::readTextTreeNode(TextTreeModel& model, TextTreeNode& root) {
    struct Pending {
        TextTreeNode* node;
        int depth;
    };
    // The stack holds plain pointers. They stay valid because each node is owned by its parent, up
    // to the root that the caller owns, and no node moves while the tree grows.
    std::vector<Pending> pending{{&root, 0}};
    while (!pending.empty()) {
        Pending item = pending.back();
        pending.pop_back();
        if (!readNodeRecord(model, *item.node)) return false;
        if (item.node->childCount != 2) continue;
        // The root has depth 0, so the tree may have at most maxTreeLevels levels. Were the limit
        // 3, a node at depth 2 could be a leaf, but with children it would be refused because 2 +
        // 1 reaches 3.
        if (item.depth + 1 >= maxTreeLevels) {
            ZELMsg::getInstance().iexception(-2, ZEL_KERNEL, 8667, ZELString::fromInt(maxTreeLevels).c_str());
            return false;
        }
        item.node->first = std::make_unique<TextTreeNode>();
        item.node->second = std::make_unique<TextTreeNode>();
        // The file lists a node, then the whole subtree of its first child, then that of the
        // second. The second is therefore pushed first, so that the first is popped next; the
        // other order would attach the records to the wrong nodes.
        pending.push_back({item.node->second.get(), item.depth + 1});
        pending.push_back({item.node->first.get(), item.depth + 1});
    }
    return true;
}

int TextTreeReader::readModelName(TextTreeModel& model, const char* label) {
    std::string line;
    // The search starts again from the top, so the name section may stand before or after the
    // tree. The name is the whole line after the label. A missing section is no failure: the model
    // is called "none" and the result is still 1.
    if (findSectionLine(label) && readLine(line)) {
        model.modelName = line;
        model.modelNameLine = lines;
    } else {
        model.modelName = "none";
        model.modelNameLine = 0;
    }
    return 1;
}

namespace {

void writeTreeDataFields(ZELUXMLostream& out, const TextTreeModel& model) {
    out.startElemPrettyCompact("DataDictionary");
    out.closeTag();
    for (size_t i = 0; i < model.featureNames.size(); ++i) {
        int kind = model.featureKinds[i];
        out.startElemPrettyCompact("DataField");
        out.writeAttr("name", model.featureNames[i].c_str());
        out.writeAttr("optype",
                      kind == TEXT_CATEGORICAL || kind == TEXT_CLASSIFICATION_TARGET ? "categorical" : "continuous");
        out.closeElemEmpty("DataField");
    }
    out.endElem("DataDictionary");
}

void writeTreeMiningFields(ZELUXMLostream& out, const TextTreeModel& model) {
    out.startElemPrettyCompact("MiningSchema");
    out.closeTag();
    for (size_t i = 0; i < model.featureNames.size(); ++i) {
        int kind = model.featureKinds[i];
        out.startElemPrettyCompact("MiningField");
        out.writeAttr("name", model.featureNames[i].c_str());
        out.writeAttr("usageType",
                      kind == TEXT_CLASSIFICATION_TARGET || kind == TEXT_REGRESSION_TARGET ? "predicted" : "active");
        out.closeElemEmpty("MiningField");
    }
    out.endElem("MiningSchema");
}

void writeEqualPredicate(ZELUXMLostream& out, const std::string& field, const std::string& value) {
    out.startElemPrettyCompact("Predicate");
    out.writeAttr("field", field.c_str());
    out.writeAttr("operator", "equal");
    out.writeAttr("value", value.c_str());
    out.closeElemEmpty("Predicate");
}

// The predicate of a node whose parent is the split node; null: True.
void writeTreePredicate(ZELUXMLostream& out, const TextTreeNode* split) {
    if (split == nullptr) {
        out.startElemPrettyCompact("True");
        out.closeElemEmpty("True");
    } else if (split->splitKind == 1 && split->splitValues.empty()) {
        out.startElemPrettyCompact("False");
        out.closeElemEmpty("False");
    } else if (split->splitKind == 1 && split->splitValues.size() == 1) {
        writeEqualPredicate(out, split->splitField, split->splitValues[0]);
    } else if (split->splitKind == 1) {
        out.startElemPrettyCompact("CompoundPredicate");
        out.writeAttr("booleanOperator", "or");
        out.closeTag();
        for (const std::string& value : split->splitValues) writeEqualPredicate(out, split->splitField, value);
        out.endElem("CompoundPredicate");
    } else {
        // Nine significant digits carry any 32-bit float threshold exactly.
        char threshold[64];
        zelRealToStringC(split->threshold, 9, sizeof threshold - 1, threshold);
        out.startElemPrettyCompact("Predicate");
        out.writeAttr("field", split->splitField.c_str());
        out.writeAttr("operator", "lessThan");
        out.writeAttr("value", threshold);
        out.closeElemEmpty("Predicate");
    }
}

void writeScoreDistribution(ZELUXMLostream& out, const TextTreeNode& node, const TextTreeModel& model) {
    // Needs a model of kind 1, for which the reader has filled both classLabels and the node's
    // classCounts with classCount entries.
    for (int i = 0; i < model.classCount; ++i) {
        out.startElemPrettyCompact("ScoreDistribution");
        out.writeAttr("value", model.classLabels[i].c_str());
        out.writeAttr("recordCount", node.classCounts[i]);
        out.closeElemEmpty("ScoreDistribution");
    }
}

// Pre-order without recursion: the first child carries the split test, the
// second True.
void writeTreeNode(ZELUXMLostream& out, const TextTreeNode& root, const TextTreeModel& model) {
    struct Pending {
        const TextTreeNode* node;
        const TextTreeNode* split;
        bool open;
    };
    // Each entry is met twice: first to open its Node and push its children, then, once they are
    // gone from above it, to write the end tag. For a root with two leaves the order is: open
    // root, open and close first, open and close second, close root.
    std::vector<Pending> pending{{&root, nullptr, false}};
    while (!pending.empty()) {
        if (pending.back().open) {
            out.endElem("Node");
            pending.pop_back();
            continue;
        }
        // Set before the children are pushed, because afterwards back() is a child and the
        // parent's entry may have moved in memory.
        pending.back().open = true;
        const TextTreeNode* node = pending.back().node;
        out.startElemPrettyCompact("Node");
        out.writeAttr("score", node->score.c_str());
        out.writeAttr("recordCount", node->records);
        out.closeTag();
        writeTreePredicate(out, pending.back().split);
        if (model.modelKind == 1) writeScoreDistribution(out, *node, model);
        if (node->childCount == 2 && node->first && node->second) {
            // A null split makes the second child's predicate True. It catches what the first
            // child's test did not take, so the first child must come out ahead of it.
            pending.push_back({node->second.get(), nullptr, false});
            pending.push_back({node->first.get(), node, false});
        }
    }
}

}  // namespace

short writeTreePMML(ZELUXMLostream& out, const TextTreeModel& model) {
    short status = 0;
    out.writeXMLdecl("UTF-8");
    out.startElemPrettyCompact("PMML");
    out.writeAttr("version", "1.1");
    out.closeTag();
    out.startElemPrettyCompact("Header");
    out.writeAttr("copyright", pmmlCopyright);
    out.closeTag();
    out.startElemPrettyCompact("Application");
    out.writeAttr("name", pmmlApplicationName);
    out.writeAttr("version", pmmlApplicationVersion);
    out.closeElemEmpty("Application");
    out.endElem("Header");
    // Any other kind of tree is reported with 8666 but still written in full, only without
    // ScoreDistribution elements. The status 1 is not negative, so convertFile treats the output
    // as a finished file.
    if (model.modelKind != 1) {
        ZELMsg::getInstance().iexception(-2, ZEL_KERNEL, 8666);
        status = 1;
    }
    writeTreeDataFields(out, model);
    out.startElemPrettyCompact("TreeModel");
    out.writeAttr("modelName", model.modelName.c_str());
    out.closeTag();
    writeTreeMiningFields(out, model);
    if (model.root) writeTreeNode(out, *model.root, model);
    out.endElem("TreeModel");
    out.endElem("PMML");
    out.flushPendingStuff(0);
    out.getStream().flush();
    return status;
}

// All checks come before the first write, so input refused with -2 puts nothing into the output.
short convertTextTree(std::istream& in, ZELUXMLostream& out, const char* fileName) {
    // A damaged line (zelResultLineDamaged) refuses the file before its tree is read.
    if (zelCheckResultLines(in, fileName, std::numeric_limits<long>::max()) < 0) return -2;
    TextTreeReader reader(in);
    std::unique_ptr<TextTreeModel> model = reader.readPrunedTree();
    if (!model) {
        // The number in the message is the count of lines read when the reader gave up, which lies
        // at or near the line that did not fit. If the section label is missing it is the number
        // of lines in the whole input.
        ZELMsg::getInstance().iexception(-2, ZEL_KERNEL, 8641, ZELString::fromInt(reader.linesRead()).c_str());
        return -2;
    }
    reader.readModelName(*model, classificationResultsLabel);
    if (zelCheckTextTree(*model, fileName) < 0) return -2;
    return writeTreePMML(out, *model);
}

namespace {

const char* const convertFunction = "zelTreeClassConvertV6XML";

short openFailure(const char* path) {
    ZELMsg::getInstance().iexception(-2, ZEL_KERNEL, 8402, path != nullptr ? path : "", convertFunction);
    return -2;
}

// Gives 0 for a converted classification tree, 1 for another kind of tree, and -2 for a failed
// open, refused input or failed write. A null path leaves its stream closed and is reported like a
// file that cannot be opened.
short convertFile(const char* inputPath, const char* outputPath) {
    std::ifstream in;
    if (inputPath != nullptr) in.open(inputPath, std::ios::in | std::ios::binary);
    if (!in.is_open()) return openFailure(inputPath);
    std::ofstream out;
    // Opened only after the input is known to open, because trunc empties an existing file. Input
    // refused later on therefore leaves an empty output file.
    if (outputPath != nullptr) out.open(outputPath, std::ios::out | std::ios::trunc | std::ios::binary);
    if (!out.is_open()) return openFailure(outputPath);
    short status = 0;
    {
        // The inner block ends the writer's life before the file stream beneath it is closed.
        ZELUXMLostream writer(out);
        zelEngineFaultPoint("convert");
        status = convertTextTree(in, writer, inputPath);
    }
    // Closing writes out what the stream still buffers, and a failure then sets the fail bit, so
    // the test must come after it. A negative status is kept as it is, without a second message.
    out.close();
    // A write that failed (a full disk) must not pass for a converted model.
    if (status >= 0 && out.fail()) return openFailure(outputPath);
    return status;
}

}  // namespace

extern "C" short zelTreeClassConvertV6XML(const char* inputPath, const char* outputPath) {
    static constexpr ZELEngineEntry kConvert{"zelTreeClassConvertV6XML", ZEL_KERNEL, reportMemoryLimit};
    return zelEngineGuard(kConvert, [&] { return convertFile(inputPath, outputPath); });
}
