// stored/zel_model_outline.cc
#include "stored/zel_model_outline.h"

#include <string_view>

#include "kernel/foundation/zel_dom_text.h"
#include "kernel/results/zel_result_type.h"
#include "stored/zel_stored_model.h"

namespace {

// An absent attribute equals no value, so in zelOutlineKind a missing modelType or modelClass ends
// as malformed, like an unknown one.
bool is(const ZELModelOutline::Text& text, std::u16string_view value) {
    return text && *text == value;
}

}  // namespace

void zelOutlineAddDataField(ZELModelOutline& outline, std::u16string_view name,
                            const std::optional<std::u16string_view>& optype,
                            const std::optional<std::u16string_view>& isNumeric, UConverter& cnv) {
    // Looked up before the flags are worked out: a later field of the same name must not change
    // what the first one said.
    if (outline.dataFields.find(name) != outline.dataFields.end()) return;
    long number = 0;
    if (isNumeric) zelDOMReadInteger(isNumeric->data(), isNumeric->size(), cnv, number);
    outline.dataFields.emplace(name, ZELModelOutline::DataField{optype && *optype == u"categorical", number != 0});
}

bool zelOutlineSkipsBeforeModel(const char16_t* tag, size_t length) {
    return std::u16string_view(tag, length) == u"Extension";
}

ZELStoredModelError zelOutlineVersion(const ZELModelOutline& outline, UConverter& cnv,
                                      std::string& versionText) {
    double version = 0.0;
    // The order matters: version is dereferenced only once it is known to be present.
    if (!outline.hasPMML || !outline.version ||
        !zelDOMReadReal(outline.version->data(), outline.version->size(), cnv, version))
        return ZELStoredModelError::malformed;
    // Compared as a number, not as text, so a spelling such as "1.10" passes as well.
    if (version != 1.1) {
        char text[40];
        // If the number cannot be formatted the error stays version, with an empty versionText.
        versionText = zelRealToStringC(version, 15, 32, text) ? text : "";
        return ZELStoredModelError::version;
    }
    return ZELStoredModelError::none;
}

ZELStoredModelError zelOutlineModel(const ZELModelOutline& outline) {
    if (!outline.hasDictionary) return ZELStoredModelError::malformed;
    return outline.hasModel ? ZELStoredModelError::none : ZELStoredModelError::family;
}

// The tag picks the branch and the family must fit it. kind is written only on the roads that
// return none, so a caller must not read it after an error.
ZELStoredModelError zelOutlineKind(const ZELModelOutline& outline, ZELStoredModelFamily family,
                                   int16_t& kind) {
    using F = ZELStoredModelFamily;
    const std::u16string_view tag = outline.modelTag;
    // For these two tags the predicted field decides, not an attribute of the model element.
    if (tag == u"TreeModel" || tag == u"NeuralNetwork") {
        const bool tree = tag == u"TreeModel";
        const bool categorical = zelOutlineCategorical(outline) != 0;
        if (family == F::classification && categorical) {
            kind = tree ? ZEL_TREE_CLASSIFICATION_RESULT : ZEL_NEURAL_CLASSIFICATION_RESULT;
            return ZELStoredModelError::none;
        }
        // Only a network gets here with a kind: a TreeModel whose predicted field is not
        // categorical fits no family and falls through to the family error.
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
    // The family is tested before modelType, so a regression model asked for as clustering reports
    // family, even when its modelType is unknown too.
    if (family == F::prediction && tag == u"RegressionModel") {
        if (is(outline.modelType, u"linearRegression")) {
            kind = ZEL_LINEAR_REGRESSION_RESULT;
        } else if (is(outline.modelType, u"stepwisePolynomialRegression")) {
            kind = ZEL_STEPWISE_POLYNOMIAL_REGRESSION_RESULT;
        } else {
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

int zelOutlineCategorical(const ZELModelOutline& outline) {
    // No predicted name, or one without a DataField, counts as not categorical; a NeuralNetwork
    // like that is therefore accepted for prediction and refused for classification.
    if (!outline.predicted) return 0;
    const auto field = outline.dataFields.find(*outline.predicted);
    if (field == outline.dataFields.end()) return 0;
    // A field with optype "categorical" and x-isNumeric "1" gives 0, as the numeric mark outweighs
    // the optype.
    return field->second.categorical && !field->second.numeric ? 1 : 0;
}
