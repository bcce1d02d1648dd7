// engines/tree/zel_tree_text.cc
// TreeNode's text tree: node blocks (writeTree, readText) and rules
// (writeRules, writeConditions). See zel_tree_text.h.
#include "engines/tree/zel_tree_text.h"

#include <climits>
#include <cmath>
#include <vector>

#include "engines/tree/zel_tree_node.h"
#include "kernel/foundation/zel_c_locale.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/foundation/zel_string.h"
#include "kernel/foundation/zel_text_lines.h"
#include "kernel/results/zel_result_text.h"

// The words are views into the line, so they go stale once the caller's string is read into again.
// A run of separators counts as one: " points  12" gives "points" and "12", and a blank line gives
// an empty vector.
std::vector<std::string_view> splitWords(std::string_view line, std::string_view separators) {
    std::vector<std::string_view> words;
    size_t start = line.find_first_not_of(separators);
    while (start != std::string_view::npos) {
        size_t end = line.find_first_of(separators, start);
        words.push_back(line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) break;
        start = line.find_first_not_of(separators, end);
    }
    return words;
}

bool readCount(std::string_view word, int& value) {
    if (word.empty() || word.size() > 32) return false;
    std::string text(word);
    char* end = nullptr;
    bool outOfRange = false;
    long number = zelStrtolC(text.c_str(), &end, 10, &outOfRange);
    // The INT_MAX test matters where long is wider than int: the cast would otherwise turn a large
    // count into another number. On failure value keeps its old content.
    bool ok = !outOfRange && end != text.c_str() && *end == '\0' && number >= 0 && number <= INT_MAX;
    if (ok) value = static_cast<int>(number);
    return ok;
}

bool readReal(std::string_view word, double& value) {
    if (word.empty()) return false;
    std::string text(word);
    char* end = nullptr;
    double number = zelStrtodC(text.c_str(), &end);
    // Trailing blanks (and a CR) may follow the number.
    const char* rest = end;
    while (rest != nullptr && (*rest == ' ' || *rest == '\t' || *rest == '\r')) ++rest;
    bool ok = end != text.c_str() && rest != nullptr && *rest == '\0' && std::isfinite(number);
    if (ok) value = number;
    return ok;
}

namespace {

const char* const wordSeparators = " \t[])";

[[noreturn]] void readFailure(const char* step) {
    ZELMsg::getInstance().iexception(-2, ZEL_KERNEL, 8404, step);
    stopRun(-2);
}

// The next line of a node block; a missing line, or a damaged one (a zero
// byte or a carriage return inside it: zelResultLineDamaged), fails the read
// at this step.
void readBlockLine(std::istream& in, std::string& line, const char* step) {
    if (!zelReadLine(in, line) || zelResultLineDamaged(line)) readFailure(step);
}

TreeAttribute* classAttributeOf(const BoundedArray<TreeAttribute*>& attributes, int position) {
    return position >= 0 && position < attributes.size() ? attributes[position] : nullptr;
}

// The class name of a classification node, or the regression value.
void writeLabel(const TreeNode& node, const BoundedArray<TreeAttribute*>& attributes, std::ostream& out) {
    const ValueDictionary* classes = valueDictionaryOf(classAttributeOf(attributes, node.classPosition));
    if (classes == nullptr) {
        out << static_cast<double>(node.label);
        return;
    }
    const char* name = classes->nameOf(static_cast<int>(node.label));
    // Streaming a null char pointer is undefined, so a label code without a name gives an empty
    // label line.
    out << (name != nullptr ? name : "");
}

// The index of the word, or -1.
int wordIndex(const std::vector<std::string_view>& words, std::string_view word) {
    for (size_t i = 0; i < words.size(); ++i)
        if (words[i] == word) return static_cast<int>(i);
    return -1;
}

// The word after the keyword, or an empty view.
std::string_view wordAfter(const std::vector<std::string_view>& words, std::string_view keyword) {
    int i = wordIndex(words, keyword);
    // A missing keyword and a keyword that ends the line both give an empty view, which readCount
    // and readReal refuse.
    return i >= 0 && i + 1 < static_cast<int>(words.size()) ? words[i + 1] : std::string_view();
}

}  // namespace

void TreeNode::writeTextBlock(const BoundedArray<TreeAttribute*>& attributes, int mode, std::ostream& out) const {
    const ValueDictionary* classes = valueDictionaryOf(classAttributeOf(attributes, classPosition));
    writeLabel(*this, attributes, out);
    out << zelEndLine;
    out << "points " << records << " error ";
    if (classes != nullptr) {
        int index = static_cast<int>(label);
        // A label outside the class range has no hits, so the error is then the full record count.
        // With 10 records and counts[label] = 7 the error is 3.
        int hits = index >= 0 && index < classCount ? counts[index] : 0;
        out << static_cast<double>(records) - hits;
    } else {
        double value = label;
        // The squared error about the node's value, worked out from the totals without the
        // records. For the values 1 and 3 with label 2 it is 2 * 2 * 2 + 10 - 2 * 2 * 4 = 2.
        out << value * value * records + sumOfSquares - 2.0 * value * sum;
        out << " sum " << sum << " sqSum " << sumOfSquares;
    }
    // readTextBlock looks for the distribution under the same condition, so a classification tree
    // written in mode 2 fails at step 2 when it is read in another mode.
    if (classes != nullptr && mode != 2) {
        out << " distribution ";
        for (int i = 0; i < classCount; ++i) out << counts[i] << " ";
    }
    out << " children ";
    if (children)
        out << (children->slot[0] ? 1 : 0) + (children->slot[1] ? 1 : 0);
    else
        out << "0 ";
    if (split) {
        out << " test ";
        split->write(out);
    } else {
        out << zelEndLine;
    }
}

void TreeNode::writeTree(const BoundedArray<TreeAttribute*>& attributes, int mode, std::ostream& out) const {
    ClassicLocaleScope classic(out);
    std::vector<const TreeNode*> pending{this};
    while (!pending.empty()) {
        const TreeNode* node = pending.back();
        pending.pop_back();
        if (node->pruneMark) continue;
        node->writeTextBlock(attributes, mode, out);
        // Slot 1 goes on the stack first so that slot 0 is popped first, which gives the order
        // that readText expects.
        for (int slot = 1; slot >= 0; --slot)
            if (node->child(slot) != nullptr) pending.push_back(node->child(slot));
    }
}

// Fills one node from its lines and leaves the children to readText: true means that a split was
// read and the child blocks come next, false that the node is a leaf. classCount and classPosition
// must be set before the call, since they decide how label and statistics are read. With applyFlag
// the counters in the file are still checked but start at zero in the node.
bool TreeNode::readTextBlock(std::istream& in, const BoundedArray<TreeAttribute*>& attributes, int mode,
                             bool applyFlag) {
    ValueDictionary* classes = valueDictionaryOf(classAttributeOf(attributes, classPosition));
    std::string line;
    readBlockLine(in, line, "1");
    if (classes != nullptr) {
        label = static_cast<float>(classes->lookupOrAdd(line, false));
    } else {
        double value = 0.0;
        if (!readReal(line, value)) readFailure("1");
        label = static_cast<float>(value);
    }

    readBlockLine(in, line, "2");
    std::vector<std::string_view> words = splitWords(line, wordSeparators);
    int recordCount = 0;
    if (!readCount(wordAfter(words, "points"), recordCount)) readFailure("2");
    records = applyFlag ? 0 : recordCount;
    if (classes == nullptr) {
        double sumRead = 0.0, squaresRead = 0.0;
        if (!readReal(wordAfter(words, "sum"), sumRead) || !readReal(wordAfter(words, "sqSum"), squaresRead))
            readFailure("2");
        sum = applyFlag ? 0.0 : sumRead;
        sumOfSquares = applyFlag ? 0.0 : squaresRead;
    } else if (mode != 2) {
        int first = wordIndex(words, "distribution") + 1;
        // A missing keyword gives index -1 and so first = 0. The second test keeps the loop inside
        // the words: with the keyword at index 4 and 3 classes, first is 5 and the line needs at
        // least 8 words.
        if (first <= 0 || first + classCount > static_cast<int>(words.size())) readFailure("2");
        for (int i = 0; i < classCount; ++i) {
            int count = 0;
            if (!readCount(words[first + i], count)) readFailure("2");
            // The stored count stays in distribution even with applyFlag, where counts restarts at
            // zero.
            distribution[i] = count;
            counts[i] = applyFlag ? 0 : count;
            seen[i] = 1;
        }
    }
    int childrenRead = 0;
    if (!readCount(wordAfter(words, "children"), childrenRead)) readFailure("2");
    if (childrenRead == 0) return false;

    readBlockLine(in, line, "3");
    int position = -1;
    if (findAttributeByName(attributes, ZELString(line.c_str(), static_cast<unsigned>(line.size())), position) != 0) {
        ZELMsg::getInstance().iexception(-2, ZEL_KERNEL, 8405, line.c_str(), "2");
        stopRun(-2);
    }
    TreeAttribute* attribute = attributes[position];
    readBlockLine(in, line, "4");
    // Until this split replaces them, the words still point into the previous content of line.
    words = splitWords(line, wordSeparators);
    bool categorical = !words.empty() && words[0].substr(0, 2) == "in";
    // A test that does not fit the attribute's kind would send every record
    // to the second child.
    if (categorical != (attribute->featureType == FEATURE_CATEGORICAL)) readFailure("4");
    if (!categorical) {
        double threshold = 0.0;
        // A finite double such as 1e300 does not fit a float, so the threshold is tested again in
        // the type handed to the split.
        if (words.size() < 2 || !readReal(words[1], threshold) || !std::isfinite(static_cast<float>(threshold)))
            readFailure("4");
        split = std::make_unique<SplitCondition>(attribute, static_cast<float>(threshold), 0.0);
    } else {
        int valueCount = 0;
        // The count must be taken before the loop, which reads the values into the same string
        // that words points into.
        if (words.size() < 2 || !readCount(words[1], valueCount)) readFailure("4");
        ValueDictionary* values = valueDictionaryOf(attribute);
        std::vector<int> codes;
        // The codes grow line by line, so a huge count in the file reserves nothing in advance and
        // fails at step 5 when the lines run out.
        for (int i = 0; i < valueCount; ++i) {
            readBlockLine(in, line, "5");
            codes.push_back(values->lookupOrAdd(line, false));
        }
        split = std::make_unique<SplitCondition>(attribute, Set(valueCount, codes.data()), 0.0);
    }
    return true;
}

short TreeNode::readText(std::istream& in, const BoundedArray<TreeAttribute*>& attributes, int mode,
                         bool applyFlag) {
    std::vector<TreeNode*> pending{this};
    while (!pending.empty()) {
        TreeNode* node = pending.back();
        pending.pop_back();
        if (!node->readTextBlock(in, attributes, mode, applyFlag)) {
            node->childCount = 0;
            continue;
        }
        // The children would sit at depth + 1. With a limit of 3, a node at depth 2 may be a leaf
        // but may not have children.
        if (node->depth + 1 >= maxTreeLevels) {
            ZELMsg::getInstance().iexception(-2, ZEL_KERNEL, 8667, ZELString::fromInt(maxTreeLevels).c_str());
            stopRun(-2);
        }
        // The children take over classCount and classPosition because readTextBlock needs both
        // before it reads their blocks. Slot 0 is pushed last, so its block is read next.
        node->setChild(0, std::make_unique<TreeNode>(classCount, classPosition));
        node->setChild(1, std::make_unique<TreeNode>(classCount, classPosition));
        pending.push_back(node->child(1));
        pending.push_back(node->child(0));
    }
    return 0;
}

// Collects the path up to the root through the parent links, then writes the tests root first. For
// an ancestor, the branch follows from the child that the path goes through; for the node itself,
// at index 0, side gives it. With the path leaf, child 1, root, the root's test is written for its
// second branch, since child(0) is not path[1].
void TreeNode::writeConditions(std::ostream& out, bool side) const {
    std::vector<const TreeNode*> path;
    for (const TreeNode* node = this; node != nullptr; node = node->parent) path.push_back(node);
    for (size_t i = path.size(); i-- > 0;) {
        const TreeNode* node = path[i];
        bool branch = i == 0 ? side : node->child(0) == path[i - 1];
        if (!node->split) continue;
        out << (node->parent == nullptr ? "\tIf " : "\tand ");
        node->split->writeRule(out, branch);
    }
}

void TreeNode::writeRules(const BoundedArray<TreeAttribute*>& attributes, std::ostream& out) const {
    ClassicLocaleScope classic(out);
    std::vector<const TreeNode*> pending{this};
    while (!pending.empty()) {
        const TreeNode* node = pending.back();
        pending.pop_back();
        if (node->hasChildren()) {
            for (int slot = 1; slot >= 0; --slot)
                if (node->child(slot) != nullptr) pending.push_back(node->child(slot));
            continue;
        }
        node->writeConditions(out, true);
        // A root without children has no conditions before its label, so the line cannot begin
        // with "then".
        out << (node->parent == nullptr ? "\tlabel = " : "\tthen ");
        writeLabel(*node, attributes, out);
        out << zelEndLine << zelEndLine;
    }
}
