// udf/zel_model_outline.cc
#include "udf/zel_model_outline.h"

#include <string_view>

#include "kernel/foundation/zel_dom_text.h"
#include "kernel/results/zel_result_type.h"
#include "udf/zel_stored_model.h"

namespace {

// Judges a model document by the facts held in a ZELModelOutline, without touching the document
// itself. Separate checks cover the version, the presence of a dictionary and a model element, and
// the result kind that the element gives within the requested family. Each check returns a
// ZELStoredModelError, none when it passes. The kind check leans on zelOutlineCategorical where
// the tag alone cannot tell classification from prediction.
bool is(const ZELModelOutline::Text& text, std::u16string_view value) {
    return text && *text == value;
}

}  // namespace

// The outline reader asks this for each candidate sibling after the DataDictionary; true makes it
// go on to the next one. The comparison is exact, so a prefixed or differently cased name counts
// as the model element.
bool zelOutlineSkipsBeforeModel(const char16_t* tag, size_t length) {
    return std::u16string_view(tag, length) == u"Extension";
}

ZELStoredModelError zelOutlineVersion(const ZELModelOutline& outline, UConverter& cnv,
                                      std::string& versionText) {
    double version = 0.0;
    if (!outline.hasPMML || !outline.version ||
        !zelDOMReadReal(outline.version->data(), outline.version->size(), cnv, version))
        return ZELStoredModelError::malformed;
    // Compared as a number, not as text. A readable 2.0 therefore ends in the version error and
    // fills versionText for the message, while the malformed return above leaves versionText as it
    // was.
    if (version != 1.1) {
        char text[40];
        versionText = zelRealToStringC(version, 15, 32, text) ? text : "";
        return ZELStoredModelError::version;
    }
    return ZELStoredModelError::none;
}

ZELStoredModelError zelOutlineModel(const ZELModelOutline& outline) {
    // The dictionary is tested first, so a document with neither part is malformed; one with a
    // dictionary but no model is a family error.
    if (!outline.hasDictionary) return ZELStoredModelError::malformed;
    return outline.hasModel ? ZELStoredModelError::none : ZELStoredModelError::family;
}

ZELStoredModelError zelOutlineKind(const ZELModelOutline& outline, ZELStoredModelFamily family,
                                   UConverter& cnv, int16_t& kind) {
    using F = ZELStoredModelFamily;
    const std::u16string_view tag = outline.modelTag;
    if (tag == u"TreeModel" || tag == u"NeuralNetwork") {
        const bool tree = tag == u"TreeModel";
        // Both tags can hold either kind of model, so the predicted field decides. A NeuralNetwork
        // with a categorical field passes for classification, one without passes for prediction; a
        // TreeModel without one fits no family.
        const bool categorical = zelOutlineCategorical(outline, cnv) != 0;
        if (family == F::classification && categorical) {
            kind = tree ? ZEL_TREE_CLASSIFICATION_RESULT : ZEL_NEURAL_CLASSIFICATION_RESULT;
            return ZELStoredModelError::none;
        }
        if (family == F::prediction && !tree && !categorical) {
            kind = ZEL_NEURAL_PREDICTION_RESULT;
            return ZELStoredModelError::none;
        }
        return ZELStoredModelError::family;
    }
    if (family == F::prediction && tag == u"RBFModel") {
        kind = ZEL_RBF_PREDICTION_RESULT;
        return ZELStoredModelError::none;
    }
    if (family == F::prediction && tag == u"RegressionModel") {
        if (is(outline.modelType, u"linearRegression")) {
            kind = ZEL_LINEAR_REGRESSION_RESULT;
        } else if (is(outline.modelType, u"stepwisePolynomialRegression")) {
            kind = ZEL_STEPWISE_POLYNOMIAL_REGRESSION_RESULT;
        } else {
            // The element fits the family but its modelType is absent or unknown, hence malformed
            // and not family; kind stays unset.
            return ZELStoredModelError::malformed;
        }
        return ZELStoredModelError::none;
    }
    if (family == F::clustering && tag == u"ClusteringModel") {
        if (is(outline.modelClass, u"distributionBased")) {
            kind = ZEL_DEMOGRAPHIC_CLUSTERING_RESULT;
        } else if (is(outline.modelClass, u"centerBased")) {
            kind = ZEL_NEURAL_CLUSTERING_RESULT;
        } else {
            return ZELStoredModelError::malformed;
        }
        return ZELStoredModelError::none;
    }
    return ZELStoredModelError::family;
}

int zelOutlineCategorical(const ZELModelOutline& outline, UConverter& cnv) {
    if (!outline.predicted) return 0;
    for (const ZELModelOutline::DataField& field : outline.dataFields) {
        if (field.name != *outline.predicted) continue;
        // Starts at 0 so that a field without the attribute counts as not numeric.
        long isNumeric = 0;
        if (field.isNumeric) zelDOMReadInteger(field.isNumeric->data(), field.isNumeric->size(), cnv, isNumeric);
        // The first field of that name decides; a later duplicate is not looked at.
        return is(field.optype, u"categorical") && isNumeric == 0 ? 1 : 0;
    }
    return 0;
}
