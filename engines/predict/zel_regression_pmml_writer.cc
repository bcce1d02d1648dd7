// engines/predict/zel_regression_pmml_writer.cc
// ZELRegressionDocument::writePMML: the whole document through the XML
// writer, into a file that replaces the old one only when all went well.
#include <locale>

#include "engines/predict/zel_regression_document.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/foundation/zel_replace_file.h"
#include "kernel/foundation/zel_xml_ostream.h"
#include "kernel/results/zel_result.h"

// Writes a regression model as a PMML document, either to a stream or to a file. The path overload
// runs the stream overload inside zelReplaceFile, and the stream overload has writeBody emit the
// header, field dictionary, model and terms in document order. The statistics extension comes last
// and needs both the ANOVA and fitting tables, which are dereferenced here without a test of their
// own. Failures come back as -2, and a missing regression table ends either overload before
// anything is written.
void ZELRegressionDocument::writeExtension(ZELUXMLostream& out) const {
    out.startElem("Extension");
    if (rSquared || adjustedRSquared) {
        out.startElem("X-modelQuality");
        if (rSquared) out.writeAttr("x-rSquared", *rSquared);
        if (adjustedRSquared) out.writeAttr("x-adjustedRSquared", *adjustedRSquared);
        out.endElem("X-modelQuality");
    }
    out.startElem("X-additionalVisualizerInformation");
    out.writeAttr("x-standardError", standardError);
    out.writeAttr("x-confidenceLevel", confidenceLevel);
    out.writeAttr("x-durbinWatsonProbability", durbinWatsonProbability);
    out.writeAttr("x-durbinWatsonLag", durbinWatsonLag);
    anovaTable->writePMML(out);
    out.startElem("X-fittingTable");
    modelFitting->writePMML(out);
    out.endElem("X-fittingTable");
    out.endElem("X-additionalVisualizerInformation");
    out.endElem("Extension");
}

void ZELRegressionDocument::writeBody(ZELUXMLostream& out) const {
    const ZELRegressionTable& t = *regressionTable;
    out.writeXMLdecl();
    out.startElemPrettyCompact("PMML");
    out.writeAttr("version", "1.1");
    ZELDResult::writePMMLHeader(out);

    out.startElem("DataDictionary");
    // Counts every predictor, including one that has no terms and so appears only here and not in
    // the RegressionTable below.
    out.writeAttr("numberOfFields", t.predictorCount());
    for (long i = 0; i < t.predictorCount(); ++i) {
        out.startElem("DataField");
        out.writeAttr("name", t.predictorName(i).c_str());
        out.writeAttr("optype", t.isNumericPredictor(i) ? "continuous" : "categorical");
        out.writeAttr("x-significance", t.importance(i));
        out.endElem("DataField");
    }
    out.endElem("DataDictionary");

    out.startElem("RegressionModel");
    if (name.length() > 0) out.writeAttr("modelName", name.c_str());
    // An exponent of 2 or more anywhere makes the model polynomial; with exponents of at most 1,
    // or categorical terms only, it is linear.
    out.writeAttr("modelType", t.maxExponent() > 1 ? "stepwisePolynomialRegression" : "linearRegression");
    out.writeAttr("targetVariableName", t.targetName().c_str());
    out.startElem("RegressionTable");
    out.writeAttr("intercept", t.intercept());
    out.closeTag();   // an end tag even without predictors
    for (long n = 0; n < t.termCount(); ++n) {
        ZELRegressionTerm term;
        if (!t.term(n, term)) continue;
        // The same pointer names the start and the end tag, so the two cannot differ.
        const char* element = term.numeric ? "NumericPredictor" : "CategoricalPredictor";
        out.startElem(element);
        out.writeAttr("name", term.name.c_str());
        if (term.numeric) {
            out.writeAttr("exponent", term.exponent);
            out.writeAttr("coefficient", term.coefficient);
            // A zero mean adds nothing to a predictor's mean term, so the attribute is left out.
            if (term.mean != 0.0) out.writeAttr("mean", term.mean);
        } else {
            out.writeAttr("value", term.value.c_str());
            out.writeAttr("coefficient", term.coefficient);
        }
        out.endElem(element);
    }
    out.endElem("RegressionTable");
    out.endElem("RegressionModel");
    // Both pointers are tested because a converted result may come without a fitting table.
    if (anovaTable && modelFitting) writeExtension(out);
    out.endElem("PMML");
}

short ZELRegressionDocument::writePMML(std::ostream& out) const {
    if (!regressionTable) return -2;
    // The classic locale keeps a point as decimal sign and no digit grouping, whatever the global
    // locale. Both settings must precede the writer's output, and they stay on the caller's stream
    // afterwards.
    out.imbue(std::locale::classic());
    out.precision(16);
    {
        ZELUXMLostream writer(out);
        writeBody(writer);
    }   // the writer's pending output goes out here
    out.flush();
    // Stream errors stay set, so this one test also catches a write that failed much earlier.
    if (!out) return ZELMsg::exception(-2, ZEL_KERNEL, 7502);
    return 0;
}

short ZELRegressionDocument::writePMML(const char* path) const {
    if (path == nullptr) return ZELMsg::exception(-2, ZEL_KERNEL, 7505);
    if (!regressionTable) return -2;
    bool opened = false;
    short status = 0;
    // zelReplaceFile reports only success or failure, so the lambda records whether it was reached
    // and with what status; the two variables select the message below.
    bool replaced = zelReplaceFile(path, [&](std::ostream& out) {
        opened = true;
        status = writePMML(out);
        return status == 0;
    });
    if (replaced) return 0;
    if (!opened) return ZELMsg::exception(-2, ZEL_KERNEL, 7501);
    if (status == 0) status = ZELMsg::exception(-2, ZEL_KERNEL, 7502);   // flush, sync or rename failed
    return status;
}
