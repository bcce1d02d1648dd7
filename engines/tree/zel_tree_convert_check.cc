// engines/tree/zel_tree_convert_check.cc
#include "engines/tree/zel_tree_convert_check.h"

#include <unicode/ustring.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kernel/foundation/zel_msg.h"
#include "kernel/foundation/zel_string.h"
#include "kernel/results/zel_old_result_import.h"

namespace {

// Checks a parsed old tree before it is written and turns its texts into UTF-8 in place on the
// same walk. One Checker carries the file name through the run, reports refusals and converts
// texts; the functions after it take the model name, the attributes and class labels, then the
// nodes. That order matters, since a split's field is looked up among attribute names that must
// already be converted. The first refusal ends the run with -2.
class Checker {
public:
    explicit Checker(const char* fileName) : file(fileName != nullptr ? fileName : "") {}

    // Returns -2 so that a caller can report and return in one statement; toUTF8 ignores the value
    // and returns false instead.
    short refuse(long number, long line, const std::string& detail = std::string()) {
        const ZELString lineText = ZELString::fromInt(line);
        ZELMsg::getInstance().iexception(-2, ZEL_KERNEL, number, file, lineText.c_str(),
                                         detail.empty() ? nullptr : detail.c_str());
        return -2;
    }

    // The text in the thread's code page to UTF-8, in place; empty texts
    // refused when a value is required.
    bool toUTF8(std::string& text, long line, bool required) {
        if (text.empty()) {
            if (required) refuse(8685, line);
            return !required;
        }
        std::u16string units;
        // Attribute values would turn even tab into a space.
        if (!zelOldResultText(file, line, text, false, units)) return false;
        UErrorCode status = U_ZERO_ERROR;
        int32_t length = 0;
        // Measuring pass: without a buffer it only sets length, counted in bytes; the single
        // UTF-16 unit of é needs 2.
        u_strToUTF8(nullptr, 0, &length, reinterpret_cast<const UChar*>(units.data()),
                    static_cast<int32_t>(units.size()), &status);
        std::string utf8(static_cast<size_t>(length), '\0');
        // The measuring pass leaves a buffer overflow error in status, and ICU does nothing when
        // entered with a failure, so status is reset. A bad unit such as a lone surrogate fails
        // again in the second call.
        status = U_ZERO_ERROR;
        u_strToUTF8(utf8.data(), length, nullptr, reinterpret_cast<const UChar*>(units.data()),
                    static_cast<int32_t>(units.size()), &status);
        if (U_FAILURE(status)) {
            refuse(8686, line, "UTF-8");
            return false;
        }
        text = std::move(utf8);
        return true;
    }

private:
    const char* file;
};

short checkFeatures(Checker& check, TextTreeModel& model) {
    int targets = 0;
    for (size_t i = 0; i < model.featureNames.size(); ++i) {
        const long line = model.featureLines[i];
        if (!check.toUTF8(model.featureNames[i], line, true)) return -2;
        const int kind = model.featureKinds[i];
        if (kind == TEXT_CLASSIFICATION_TARGET || kind == TEXT_REGRESSION_TARGET) {
            if (++targets > 1) return check.refuse(8684, line, model.featureNames[i]);
        }
    }
    for (size_t i = 0; i < model.classLabels.size(); ++i)
        if (!check.toUTF8(model.classLabels[i], model.classLabelLines[i], true)) return -2;
    return 0;
}

// The split's field must be an input attribute of the kind the split needs;
// names are compared after both were converted.
short checkSplit(Checker& check, const TextTreeModel& model, const TextTreeNode& node) {
    int kind = 0;
    // The first attribute of that name decides; kind stays 0 when none matches, and the next test
    // refuses that along with targets.
    for (size_t i = 0; i < model.featureNames.size() && kind == 0; ++i)
        if (model.featureNames[i] == node.splitField) kind = model.featureKinds[i];
    if (kind != TEXT_CATEGORICAL && kind != TEXT_CONTINUOUS)
        return check.refuse(8681, node.splitLine, node.splitField);
    if (node.splitKind == 1 && kind != TEXT_CATEGORICAL) return check.refuse(8682, node.splitLine, node.splitField);
    if (node.splitKind == 2 && kind != TEXT_CONTINUOUS) return check.refuse(8683, node.splitLine, node.splitField);
    return 0;
}

short checkNodes(Checker& check, const TextTreeModel& model, TextTreeNode& root) {
    std::vector<TextTreeNode*> pending{&root};
    while (!pending.empty()) {
        TextTreeNode* node = pending.back();
        pending.pop_back();
        if (!check.toUTF8(node->score, node->scoreLine, true)) return -2;
        if (node->childCount != 2 || !node->first || !node->second) continue;
        if (!check.toUTF8(node->splitField, node->splitLine, true)) return -2;
        if (checkSplit(check, model, *node) < 0) return -2;
        for (size_t i = 0; i < node->splitValues.size(); ++i)
            if (!check.toUTF8(node->splitValues[i], node->splitLine + 2 + static_cast<long>(i), false)) return -2;
        // The second child goes in first so that the first is popped next: nodes are visited in
        // pre-order, the order of the file, without recursion.
        pending.push_back(node->second.get());
        pending.push_back(node->first.get());
    }
    return 0;
}

}  // namespace

short zelCheckTextTree(TextTreeModel& model, const char* fileName) {
    Checker check(fileName);
    if (!check.toUTF8(model.modelName, model.modelNameLine, false)) return -2;
    if (checkFeatures(check, model) < 0) return -2;
    if (model.root && checkNodes(check, model, *model.root) < 0) return -2;
    return 0;
}
