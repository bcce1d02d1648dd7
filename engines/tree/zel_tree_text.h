// engines/tree/zel_tree_text.h
// The text tree: the node blocks of the tree sections of old tree result
// files, and the small readers that the text-tree reader and the converter of
// old tree results share.
//
// Node block (every line ends with "\r\n"):
//   label line      the class name, or the regression value
//   statistics line "points <records> error <error>", then for a regression
//                   tree " sum <sum> sqSum <sqSum>", for a classification
//                   tree outside mode 2 " distribution " and each current
//                   class count followed by a blank, then " children " and
//                   the number of filled child slots ("0 " without a
//                   children array), then " test " and the split's text form
//                   (SplitCondition::write) when the node has a split
//   child blocks    first child first
// Numbers use the stream's general format (precision 6, or 9 once the
// statistics section has set it) and the classic locale: writeTree and
// writeRules imbue the stream with it while they write and restore it after.
//
// TreeNode::readText accepts LF and CR LF and lines of any length. It is
// iterative, so a deep file cannot exhaust the stack: a tree deeper than
// maxTreeLevels (zel_tree_node.h) stops with 8667. Numbers are read in the C
// locale; a number that is not one, is out of range (counts: 0..INT_MAX) or
// overflows fails the read like a missing line (8404 with the step), so
// nothing that was never written is taken for a count.
#ifndef ZEL_TREE_TEXT_H
#define ZEL_TREE_TEXT_H

#include <locale>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "engines/tree/zel_tree_node.h"

// Imbues a stream with the classic locale while it lives.
class ClassicLocaleScope {
public:
    explicit ClassicLocaleScope(std::ios_base& stream) : stream(stream), saved(stream.imbue(std::locale::classic())) {}
    ~ClassicLocaleScope() { stream.imbue(saved); }
    ClassicLocaleScope(const ClassicLocaleScope&) = delete;
    ClassicLocaleScope& operator=(const ClassicLocaleScope&) = delete;

private:
    std::ios_base& stream;
    std::locale saved;
};

// The words of a line, split at any of the separators.
std::vector<std::string_view> splitWords(std::string_view line, std::string_view separators);
// A whole word as an int of 0..INT_MAX (C locale); false for anything else.
bool readCount(std::string_view word, int& value);
// A whole word as a finite double (C locale); false for anything else,
// overflow included.
bool readReal(std::string_view word, double& value);

#endif
