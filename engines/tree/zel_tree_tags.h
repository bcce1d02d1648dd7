// engines/tree/zel_tree_tags.h
// The element and attribute names of a PMML TreeModel that the model reader
// (zel_tree_model_reader.h) and the predicate compiler (zel_tree_predicate.h)
// look at.
#ifndef ZEL_TREE_TAGS_H
#define ZEL_TREE_TAGS_H

enum class TreeTag : unsigned char {
    Application, DataField, MiningField, TreeModel, Node, ScoreDistribution, CompoundPredicate, Predicate,
    True, False, Extension, Other
};
enum class TreeName : unsigned char {
    name, optype, usageType, score, value, recordCount, field, op, booleanOperator, Other
};

// The element and attribute names as the document spells them.
inline const char16_t* treeTagText(TreeTag tag) {
    static const char16_t* const texts[] = {u"Application",      u"DataField",         u"MiningField",
                                            u"TreeModel",        u"Node",              u"ScoreDistribution",
                                            u"CompoundPredicate", u"Predicate",        u"True",
                                            u"False",            u"Extension",         u""};
    return texts[static_cast<int>(tag)];
}
inline const char16_t* treeNameText(TreeName name) {
    static const char16_t* const texts[] = {u"name",  u"optype", u"usageType",      u"score",          u"value",
                                            u"recordCount", u"field", u"operator", u"booleanOperator", u""};
    return texts[static_cast<int>(name)];
}

#endif
