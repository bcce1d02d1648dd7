// engines/tree/zel_tree_convert_check.h
// What the conversion of an old tree result file checks before it writes:
// the tree must be one that the tree engine opens, so that an import never
// stores a model that cannot score. Each refusal names the file, the line
// and what is wrong (error, component Kernel):
//   8681 a split on a field that is not an input attribute (unknown, or a
//        target field): file, line, field
//   8682 a set of categories on a continuous attribute: file, line, field
//   8683 a threshold on a categorical attribute: file, line, field
//   8684 a second target attribute: file, line, field
//   8685 an empty field name, class label or node score: file, line
//   8686, 8687 a text that is not text in the file's code page (the
//        calling thread's converter), or holds a control character: the
//        check of every conversion (kernel/results/zel_old_result_import.h)
// The texts that the PMML carries (model name, field names, class labels,
// scores, split values) are converted to UTF-8 in place.
//
// Not shared between threads; uses the calling thread's converter.
#ifndef ZEL_TREE_CONVERT_CHECK_H
#define ZEL_TREE_CONVERT_CHECK_H

#include "engines/tree/zel_tree_convert.h"

// 0, or -2 after the message of the first refusal (model texts partly
// converted then).
[[nodiscard]] short zelCheckTextTree(TextTreeModel& model, const char* fileName);

#endif
