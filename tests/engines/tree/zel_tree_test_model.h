// A hand-built model for the tree engine's tests: features AGE (continuous,
// position 0) and COLOR (categorical: red, green, blue; position 1), then
// the class attribute (A, B, C; or a regression target) at position 2.
#ifndef ZEL_TREE_TEST_MODEL_H
#define ZEL_TREE_TEST_MODEL_H

#include <initializer_list>
#include <memory>

#include "engines/tree/zel_tree_classifier.h"

// Owns the classifier, which in turn takes ownership of the attributes; age and color are plain
// pointers to them. Trees built here refer to those attributes through their splits, so keep the
// model alive as long as its trees.
struct TestModel {
    std::unique_ptr<SPRINTClassifier> classifier = std::make_unique<SPRINTClassifier>(true);
    TreeAttribute* age = nullptr;
    CategoricalTreeAttribute* color = nullptr;

    // For classification, classes may be at most 5, the number of names available below. For
    // regression it is ignored and the class count is 1.
    explicit TestModel(bool classification = true, int classes = 3) {
        SPRINTClassifier& c = *classifier;
        // The order of the addAttribute calls fixes the positions, and test records follow it:
        // age, colour, then class or target.
        age = c.addAttribute(std::make_unique<TreeAttribute>("AGE", FEATURE_CONTINUOUS));
        color = static_cast<CategoricalTreeAttribute*>(
            c.addAttribute(std::make_unique<CategoricalTreeAttribute>("COLOR", FEATURE_CATEGORICAL)));
        for (const char* t : {"red", "green", "blue"}) color->values().lookupOrAdd(t, false);
        // Counts only age and colour; the class or target attribute added next is not a feature.
        c.featureCount = 2;
        c.classificationTree = classification;
        if (classification) {
            auto* label = static_cast<CategoricalTreeAttribute*>(
                c.addAttribute(std::make_unique<CategoricalTreeAttribute>("CLASS", FEATURE_CLASSIFICATION)));
            const char* names[] = {"A", "B", "C", "D", "E"};
            for (int i = 0; i < classes; ++i) label->values().lookupOrAdd(names[i], false);
            c.classCount = classes;
        } else {
            c.addAttribute(std::make_unique<TreeAttribute>("TARGET", FEATURE_REGRESSION));
            c.classCount = 1;
        }
    }

    // The distribution is filled from index 0 without a bounds check, so pass no more entries than
    // there are classes. With three classes, {0, 1, 0} is one record of class B, which goes with
    // label 1.
    std::unique_ptr<TreeNode> leaf(std::initializer_list<int> distribution, float label = 0.0f) const {
        auto node = std::make_unique<TreeNode>(classifier->classCount, 2);
        int i = 0;
        for (int count : distribution) node->distribution[i++] = count;
        node->label = label;
        return node;
    }

    // A node split on AGE < threshold with two children.
    std::unique_ptr<TreeNode> byAge(float threshold, std::unique_ptr<TreeNode> first,
                                    std::unique_ptr<TreeNode> second) const {
        // Takes ownership of both subtrees. Child 0 receives values below the threshold and child
        // 1 the rest, so with threshold 5 an age of 7 goes to child 1.
        auto node = std::make_unique<TreeNode>(classifier->classCount, 2);
        node->split = std::make_unique<SplitCondition>(age, threshold, 0.0);
        node->setChild(0, std::move(first));
        node->setChild(1, std::move(second));
        return node;
    }

    std::unique_ptr<TreeNode> byColor(std::initializer_list<int> codes, std::unique_ptr<TreeNode> first,
                                      std::unique_ptr<TreeNode> second) const {
        auto node = std::make_unique<TreeNode>(classifier->classCount, 2);
        // Set is built from a length and a pointer, so the codes are first copied into a vector
        // that provides both.
        std::vector<int> list(codes);
        node->split = std::make_unique<SplitCondition>(color, Set(static_cast<int>(list.size()), list.data()), 0.0);
        node->setChild(0, std::move(first));
        node->setChild(1, std::move(second));
        return node;
    }
};

#endif
