// engines/tree/zel_tree_section.h
// The tree section of an old tree result file, as the tree code's runs write
// it (every line ends with "\r\n"):
//   an empty line
//   the title ("ZELSLIQLABEL___ unpruned.tree", or "ZELSLIQLABEL___  pruned.tree"
//     with two blanks)
//   the command-line echo (writeRunBanner: four lines)
//   "mode <use mode>"
//   "classes <class count> features <class attribute position + 1>"
//   one block per attribute up to the class attribute: its name line, then
//     "<feature type> " and, for categorical and class attributes, the number
//     of values, then each value on a line of its own in code order; for
//     continuous and regression attributes "<maximum> <minimum> <mean>" (the
//     mean is 0 while no value was counted)
//   an empty line
//   the root's node blocks (TreeNode::writeTree with the use mode)
// Numbers use the stream's general format in the classic locale.
#ifndef ZEL_TREE_SECTION_H
#define ZEL_TREE_SECTION_H

#include <ostream>

#include "engines/tree/zel_tree_classifier.h"

inline constexpr char unprunedTreeLabel[] = "ZELSLIQLABEL___ unpruned.tree";
inline constexpr char prunedTreeLabel[] = "ZELSLIQLABEL___  pruned.tree";

void writeTreeSection(TreeClassifier& classifier, int argc, const char* const* argv, const char* title,
                      std::ostream& out);

#endif
