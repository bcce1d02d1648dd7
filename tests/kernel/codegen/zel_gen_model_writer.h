// A driver of the code generator as a user writes one: it reads a PMML
// TreeModel or a linear RegressionModel with the kernel's DOM and writes a
// scoring program for it in C (the C skeleton), C++ (the C++ skeleton) or
// Java (a class written with the Java writer), with a function that sets an
// input field by its position. Used by the differential tests and the fuzz
// target; kernel only.
//
// What the programs offer a harness, all names starting with ZEL (no field
// identifier does):
//   C     the skeleton's functions; zelModelClassify / zelModelPredictValue.
//   C++   ZELset(ZELModel&, int field, double value); classify() with the
//         base class's classID and confidence, or predictval() setting the
//         global ZELvalue.
//   Java  class ZELScore: ZELset(int, double), ZELscore(), and the results
//         ZELclass, ZELconfidence, ZELvalue.
#ifndef ZEL_GEN_MODEL_WRITER_H
#define ZEL_GEN_MODEL_WRITER_H

#include <charconv>
#include <deque>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/codegen/zel_gen_c_model.h"
#include "kernel/codegen/zel_gen_cpp_model.h"
#include "kernel/codegen/zel_gen_escape.h"
#include "kernel/codegen/zel_gen_languages.h"
#include "kernel/foundation/zel_dom_document.h"

namespace zelgentest {

struct GenNode {
    std::string field, op;   // op "True" for the True predicate
    double value = 0;
    std::string score;
    double confidence = 0;
    std::vector<GenNode> children;
};

struct GenModel {
    enum Kind { None, Tree, Regression } kind = None;
    std::string name;
    std::vector<std::string> fields;   // the input fields, in order
    GenNode root;                      // Tree
    double intercept = 0;              // Regression: intercept + sum of coefficient * field
    std::vector<std::pair<std::string, double>> terms;
};

inline const char* genOperator(const std::string& pmml) {
    if (pmml == "lessThan") return "<";
    if (pmml == "lessOrEqual") return "<=";
    if (pmml == "greaterThan") return ">";
    if (pmml == "greaterOrEqual") return ">=";
    if (pmml == "equal") return "==";
    if (pmml == "notEqual") return "!=";
    return nullptr;
}

// A number as PMML writes it ("NaN" and "INF" included); 0 for no number.
inline double genNumber(const std::string& text) {
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

inline std::string genText(const ZELDOMDocument& doc, const DOM_Element& element, const char* name) {
    ZELString text = doc.DOMStringToZELString(element.getAttribute(name));
    return text.c_str() ? text.c_str() : "";
}

inline std::string genTag(const ZELDOMDocument& doc, const DOM_Element& element) {
    ZELString text = doc.DOMStringToZELString(element.getTagName());
    return text.c_str() ? text.c_str() : "";
}

// Reads a Node; false when the tree is deeper than the driver writes.
inline bool genReadNode(const ZELDOMDocument& doc, const DOM_Element& node, GenNode& result, int depth) {
    if (depth > 60) return false;
    result.score = genText(doc, node, "score");
    const double total = genNumber(genText(doc, node, "recordCount"));
    for (DOM_Node child = node.getFirstChild(); !child.isNull(); child = child.getNextSibling()) {
        DOM_Element element(child);
        if (element.isNull()) continue;
        const std::string tag = genTag(doc, element);
        if (tag == "True") {
            result.op = "True";
        } else if (tag == "SimplePredicate" || tag == "Predicate") {
            result.field = genText(doc, element, "field");
            result.op = genText(doc, element, "operator");
            result.value = genNumber(genText(doc, element, "value"));
        } else if (tag == "ScoreDistribution" && genText(doc, element, "value") == result.score) {
            // The tree engine keeps a confidence as a float.
            result.confidence = static_cast<float>(genNumber(genText(doc, element, "recordCount")) / total);
        } else if (tag == "Node") {
            result.children.emplace_back();
            if (!genReadNode(doc, element, result.children.back(), depth + 1)) return false;
        }
    }
    return true;
}

inline GenModel readGenModel(const std::string& pmml) {
    GenModel model;
    ZELDOMDocument doc;
    ZELDMemData data{pmml.data(), static_cast<unsigned int>(pmml.size()), "model.pmml"};
    if (ZELDOMDocument::parseDocument(data, 0, nullptr, doc) < 0) return model;
    DOM_Document document = doc.getDOMDocument();
    DOM_NodeList trees = document.getElementsByTagName("TreeModel");
    DOM_NodeList regressions = document.getElementsByTagName("RegressionModel");
    if (trees.getLength() > 0) {
        model.name = genText(doc, DOM_Element(trees.item(0)), "modelName");
        DOM_NodeList fields = document.getElementsByTagName("MiningField");
        for (unsigned int i = 0, n = fields.getLength(); i < n; ++i) {
            DOM_Element field(fields.item(i));
            if (genText(doc, field, "usageType") != "predicted") model.fields.push_back(genText(doc, field, "name"));
        }
        DOM_NodeList nodes = document.getElementsByTagName("Node");
        if (nodes.getLength() == 0 || !genReadNode(doc, DOM_Element(nodes.item(0)), model.root, 0)) return model;
        // Like the engine, no tree whose predicate names no input field.
        std::vector<const GenNode*> open = {&model.root};
        while (!open.empty()) {
            const GenNode* node = open.back();
            open.pop_back();
            bool known = node->op == "True" || !genOperator(node->op);
            for (const std::string& field : model.fields) known = known || field == node->field;
            if (!known) return model;
            for (const GenNode& child : node->children) open.push_back(&child);
        }
        model.kind = GenModel::Tree;
    } else if (regressions.getLength() > 0) {
        model.name = genText(doc, DOM_Element(regressions.item(0)), "modelName");
        DOM_NodeList tables = document.getElementsByTagName("RegressionTable");
        if (tables.getLength() == 0) return model;
        model.intercept = genNumber(genText(doc, DOM_Element(tables.item(0)), "intercept"));
        DOM_NodeList predictors = document.getElementsByTagName("NumericPredictor");
        for (unsigned int i = 0, n = predictors.getLength(); i < n; ++i) {
            DOM_Element predictor(predictors.item(i));
            const std::string name = genText(doc, predictor, "name");
            model.terms.emplace_back(name, genNumber(genText(doc, predictor, "coefficient")));
            bool known = false;
            for (const std::string& field : model.fields) known = known || field == name;
            if (!known) model.fields.push_back(name);
        }
        model.kind = GenModel::Regression;
    }
    return model;
}

enum class GenLanguage { C, Cpp, Java };


// Writes the node as nested ifs: each child under its predicate (an unknown
// operator: the child is skipped), then the node's own score.
inline void genWriteNode(ZELDGenProgram& program, const GenNode& node, const ZELDGenVariable& owner,
                         GenLanguage language) {
    for (const GenNode& child : node.children) {
        if (child.op == "True") {
            // Under an if all the same: what follows stays reachable (Java).
            ZELDGenIntExpr one(1);
            program.writeIfBegin(ZELDGenOpExpr(one, "==", one));
            genWriteNode(program, child, owner, language);
            program.writeIfEnd();
            continue;
        }
        const char* op = genOperator(child.op);
        if (!op) continue;
        ZELDGenMemberVariable field(owner, ZELDGenVariable(ZELDGenTypeIdent(ZEL_TYP_REAL),
                                                           ZELDGenIdent(child.field.c_str())));
        ZELDGenRealExpr value(child.value);
        program.writeIfBegin(ZELDGenOpExpr(field, op, value));
        genWriteNode(program, child, owner, language);
        program.writeIfEnd();
    }
    const char* label = language == GenLanguage::C ? "res->classID = \""
                        : language == GenLanguage::Cpp ? "classID = \"" : "ZELclass = \"";
    program.emit(label);
    program.putName(zelGenLiteralText(node.score.c_str()).c_str());
    program.emit("\";\n");
    program.emit(language == GenLanguage::C ? "res->confidence = "
                 : language == GenLanguage::Cpp ? "confidence = " : "ZELconfidence = ");
    program << node.confidence;
    program.emit(";\nreturn 0;\n");
}

// lead, the intercept plus coefficient * field per term, ";".
inline void genWriteSum(ZELDGenProgram& program, const GenModel& model, const ZELDGenVariable& owner,
                        const char* lead) {
    std::deque<ZELDGenRealExpr> numbers;
    std::deque<ZELDGenMemberVariable> members;
    std::deque<ZELDGenOpExpr> operations;
    numbers.emplace_back(model.intercept);
    const ZELDGenExpr* sum = &numbers.back();
    for (const auto& [name, coefficient] : model.terms) {
        numbers.emplace_back(coefficient);
        members.emplace_back(owner, ZELDGenVariable(ZELDGenTypeIdent(ZEL_TYP_REAL), ZELDGenIdent(name.c_str())));
        operations.emplace_back(numbers.back(), "*", members.back());
        const ZELDGenExpr& product = operations.back();
        operations.emplace_back(*sum, "+", product);
        sum = &operations.back();
    }
    program.emit(lead);
    program.write(*sum);
    program.emit(";\n");
}

inline void genWriteBody(ZELDGenProgram& program, const GenModel& model, const ZELDGenVariable& owner,
                         GenLanguage language) {
    if (model.kind == GenModel::Tree) {
        genWriteNode(program, model.root, owner, language);
        return;
    }
    genWriteSum(program, model, owner,
                language == GenLanguage::C ? "res->predictedValue = " : "ZELvalue = ");
    program.emit("return 0;\n");
}

// "if ( i==n ) { field n = v; }" per field, in the language's setter.
inline void genWriteSetter(ZELDGenProgram& program, const GenModel& model, const ZELDGenVariable& owner) {
    ZELDGenIdent index = ZELDGenIdent::verbatim("i"), value = ZELDGenIdent::verbatim("v");
    for (size_t n = 0; n < model.fields.size(); ++n) {
        ZELDGenIntExpr position(static_cast<int>(n));
        program.writeIfBegin(ZELDGenOpExpr(index, "==", position));
        ZELDGenMemberVariable field(owner, ZELDGenVariable(ZELDGenTypeIdent(ZEL_TYP_REAL),
                                                           ZELDGenIdent(model.fields[n].c_str())));
        program.indent();
        program.write(field);
        program.emit(" = v;\n");
        program.writeIfEnd();
    }
}

struct GenProgram {
    std::string text;
    short status = 0;   // the writer's: -2 when it refused the model
};

inline GenProgram writeGenProgram(const GenModel& model, GenLanguage language) {
    std::ostringstream text;
    text.precision(17);
    const bool tree = model.kind == GenModel::Tree;
    ZELDGenArgList fields;
    for (const std::string& name : model.fields) fields.add(ZELDGenTypeIdent(ZEL_TYP_REAL), ZELDGenIdent(name.c_str()));
    GenProgram result;
    if (language == GenLanguage::C) {
        ZELDGenCProgram program(text);
        ZELDGenCModel skeleton(program);
        skeleton.setTime(1797000000);
        skeleton.setName(model.name.c_str());
        skeleton.setInputFields(fields);
        skeleton.setModelType(tree ? 1 : 4);
        skeleton.beginCode(1);
        skeleton.writeApplyFuncBegin();
        ZELDGenVariable pf(ZELDGenTypeIdent("ZELModelInput", ZEL_BY_POINTER, 1), ZELDGenIdent::verbatim("pf"));
        program.emit("(void)pf;   /* a model may read no field */\n");
        genWriteBody(program, model, pf, language);
        program.writeFuncEnd();
        skeleton.endCode();
        result.status = program.getStatus();
    } else if (language == GenLanguage::Cpp) {
        ZELDGenCppProgram program(text);
        ZELDGenCppModel skeleton(program);
        skeleton.setTime(1797000000);
        skeleton.setName(model.name.c_str());
        skeleton.setInputFields(fields);
        if (!tree) program.emit("inline double ZELvalue = 0;\n");
        skeleton.setModelType(tree ? 3 : 4);
        skeleton.beginCode(1);
        skeleton.writeApplyFuncBegin();
        genWriteBody(program, model, ZELDGenVariable(), language);
        program.writeFuncEnd();
        skeleton.endCode();
        program.emit("inline void ZELset(ZELModel& m, int i, double v) {\n");
        // As the C skeleton's reset function: a model without input fields
        // uses no parameter.
        if (model.fields.empty()) program.emit("\t(void)m;\n\t(void)i;\n\t(void)v;\n");
        genWriteSetter(program, model,
                       ZELDGenVariable(ZELDGenTypeIdent("ZELModel", ZEL_BY_REFERENCE, 0), ZELDGenIdent::verbatim("m")));
        program.emit("}\n");
        result.status = program.getStatus();
    } else {
        ZELDGenJavaProgram program(text);
        program.acceptFieldNames(fields);   // a refused program is written as nothing
        program.emit("/* Scoring class of the model ");
        program.putName(zelGenCommentText(model.name.c_str()).c_str());
        program.emit(" */\npublic class ZELScore {\n");
        for (int i = 0; i < fields.getCount(); ++i) {
            program.indent();
            program << fields.type(i);
            program.emit(" ");
            program.write(fields.ident(i));
            program.emit(";\t/* ");
            program.putName(zelGenCommentText(fields.ident(i).getName().c_str()).c_str());
            program.emit(" */\n");
        }
        program.emit("String ZELclass;\ndouble ZELconfidence;\ndouble ZELvalue;\n\n");
        ZELDGenArgList none;
        program.writeFuncBegin(ZELDGenTypeIdent(ZEL_TYP_INT), ZELDGenIdent::verbatim("ZELscore"), none);
        genWriteBody(program, model, ZELDGenVariable(), language);
        program.writeFuncEnd();
        ZELDGenArgList args;
        args.add(ZELDGenTypeIdent(ZEL_TYP_INT), ZELDGenIdent::verbatim("i"))
            .add(ZELDGenTypeIdent(ZEL_TYP_REAL), ZELDGenIdent::verbatim("v"));
        program.writeFuncBegin(ZELDGenTypeIdent(ZEL_TYP_VOID), ZELDGenIdent::verbatim("ZELset"), args);
        genWriteSetter(program, model, ZELDGenVariable());
        program.writeFuncEnd();
        program.emit("}\n");
        result.status = program.getStatus();
    }
    result.text = text.str();
    return result;
}

}  // namespace zelgentest

#endif
