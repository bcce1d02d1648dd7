// engines/tree/zel_tree_output.cc
#include "engines/tree/zel_tree_output.h"

#include <cmath>

#include "engines/tree/zel_tree_files.h"
#include "engines/tree/zel_tree_prune.h"
#include "engines/tree/zel_tree_settings.h"
#include "engines/tree/zel_tree_tables.h"
#include "engines/tree/zel_tree_text.h"
#include "kernel/data/zel_categorical_field.h"
#include "kernel/data/zel_numeric_field.h"
#include "kernel/foundation/zel_msg.h"
#include "kernel/foundation/zel_text_lines.h"
#include "kernel/params/zel_output_cursor.h"

namespace {

// Writes the statistics, rules and distribution parts of a tree run's result and keeps the
// per-record output of a test or application run. Statistics are computed first and then passed to
// their writer. A TreeRunOutput is set up by createClassificationResult and openApplyOutput, takes
// countPrediction and writeApplyRecord for the records and ends with closeApplyOutput; a sink call
// whose part was not set up does nothing. Class codes tie the parts together: the class
// dictionary's index order is also the order of the result's labels and of the names written to
// the records.
const char* const resultsTitle = "        Classification Results";
const char* const resultsUnderline = "        ~~~~~~~~~~~~~~~~~~~~~~";

// The class attribute stands directly behind the input attributes, at index featureCount. Null for
// a regression tree or when the attribute list ends before that index, so callers test the
// pointer.
const ValueDictionary* classDictionary(const TreeClassifier& classifier) {
    if (!classifier.classificationTree || classifier.featureCount >= classifier.attributes.size()) return nullptr;
    return valueDictionaryOf(classifier.attributes[classifier.featureCount]);
}

// Zero and positive statuses pass without notice; only a negative one ends the run.
void stopOnNegative(short status) {
    if (status < 0) stopRun(-2);
}

// Not owned: whoever registers a result has to register null before that result is destroyed, or
// the next label goes to a dangling pointer.
thread_local ZELDClassificationResult* registeredResult = nullptr;

}  // namespace

void registerClassificationResult(ZELDClassificationResult* result) { registeredResult = result; }

void registerClassLabel(const char* label) {
    if (registeredResult == nullptr || label == nullptr || *label == '\0') return;
    // A known label is dropped here because addLabel warns about repeated ones. Without an index
    // yet, the label is added directly.
    if (registeredResult->labelIndex != nullptr && registeredResult->labelIndex->lookup(label) >= 0) return;
    registeredResult->addLabel(label);
}

int classIndexOf(const TreeClassifier& classifier, const char* name) {
    const ValueDictionary* classes = classDictionary(classifier);
    if (classes == nullptr || name == nullptr) return -1;
    int index = classes->find(name);
    return index >= 0 && index < classifier.classCount ? index : -1;
}

TreeRunStatistics computeRunStatistics(const TreeClassifier& classifier, const ZELDClassificationResult* result,
                                       long records, bool useRunSums) {
    TreeRunStatistics figures;
    figures.records = records;
    if (classifier.classificationTree) {
        // Keeps the percentage in writeStatisticsSection from dividing by zero. A run of 0 records
        // is thus shown as 1 error of 1, or 100%.
        if (figures.records < 1) figures.records = 1;
        long correct = 0;
        if (result != nullptr && result->predictions != nullptr) {
            for (long i = 0; i < result->predictions->size(); ++i) {
                const ZELArray<long>* row = (*result->predictions)[i];
                // Entry i of row i counts the records of class i that were predicted as i.
                // Whatever is not on this diagonal is an error, records never counted included: 10
                // records with a diagonal of 4 and 3 give 3 errors.
                if (row != nullptr) correct += (*row)[i];
            }
        }
        figures.errors = figures.records - correct;
        return figures;
    }
    double errorSum = 0.0;
    double squaredSum = 0.0;
    if (useRunSums) {
        // The cast is needed only to call state() on a const classifier; the two sums are read,
        // not changed.
        errorSum = const_cast<TreeClassifier&>(classifier).state().errorSum;
        squaredSum = const_cast<TreeClassifier&>(classifier).state().squaredErrorSum;
    } else if (classifier.root) {
        errorSum = regressionResidualSum(*classifier.root);
        squaredSum = regressionSquaredResidualSum(*classifier.root);
    }
    // The divisor n - 1 would be 0 for a single record, hence the separate branch. Example: an
    // error sum of 6 and a squared sum of 12 over 4 records give a mean of 1.5 and an RMS of
    // sqrt(12 / 3) = 2.
    if (records > 1) {
        figures.meanError = errorSum / records;
        figures.rmsError = std::sqrt(squaredSum / (records - 1));
    } else {
        figures.meanError = errorSum;
        figures.rmsError = std::sqrt(squaredSum);
    }
    return figures;
}

void writeStatisticsSection(const TreeClassifier& classifier, const TreeRunStatistics& figures, int argc,
                            const char* const* argv, std::ostream& out) {
    ClassicLocaleScope classic(out);
    out << statisticsSectionLabel << zelEndLine;
    writeRunBanner(argc, argv, out);
    out << zelEndLine << resultsTitle << zelEndLine << resultsUnderline << zelEndLine;
    if (classifier.classificationTree) {
        out << "        Number of classes = " << classifier.classCount << zelEndLine;
        // Precision counts significant digits in the default number format, so 1 error in 3
        // records prints as 33.33%. The division relies on computeRunStatistics having raised the
        // record count to at least 1.
        out.precision(4);
        out << "        Errors            = " << figures.errors << " ("
            << static_cast<double>(figures.errors) * 100.0 / static_cast<double>(figures.records) << "%)"
            << zelEndLine << zelEndLine;
        out.precision(9);
    } else {
        out << "        Mean Error = " << figures.meanError << zelEndLine;
        out << "        RMS Error = " << figures.rmsError << zelEndLine << zelEndLine;
    }
    out.flush();
}

void writeRulesSection(const TreeClassifier& classifier, int argc, const char* const* argv, std::ostream& out) {
    writeRunBanner(argc, argv, out);
    out << zelEndLine << "        Classification Rules" << zelEndLine << "        ~~~~~~~~~~~~~~~~~~~~" << zelEndLine
        << zelEndLine;
    if (classifier.root) classifier.root->writeRules(classifier.attributes, out);
}

void writeDistributionSection(const TreeClassifier& classifier, const char* title, std::ostream& out) {
    // A null title is replaced because streaming a null character pointer is undefined.
    out << zelEndLine << zelEndLine << (title != nullptr ? title : "") << zelEndLine;
    if (classifier.root) writeTables(*classifier.root, out);
}

bool checkDistributionSize(TreeClassifier& classifier) {
    int64_t values = 0;
    for (int i = 0; i < classifier.featureCount && i < classifier.attributes.size(); ++i) {
        // Numeric attributes and empty positions add nothing to the sum.
        const TreeAttribute* attribute = classifier.attributes[i];
        if (attribute != nullptr && attribute->featureType == FEATURE_CATEGORICAL)
            values += valueDictionaryOf(attribute)->entryCount();
    }
    int64_t nodes = classifier.root ? classifier.root->internalNodeCount() + classifier.root->leafCount() : 0;
    // The product is formed in 64 bits, as many values times many nodes can pass the range of int.
    // Example: 20 values, 4 internal nodes with 5 leaves and 3 classes give 20 * 9 * 4 = 720.
    // Without a root the size is 0.
    int64_t size = values * nodes * (classifier.classCount + 1);
    int64_t threshold = treeSettings().distributionSizeThreshold;
    if (size <= threshold) return true;
    classifier.state().statisticsTables = false;
    ZELString sizeText = ZELString::fromInt(static_cast<long>(size));
    ZELString thresholdText = ZELString::fromInt(static_cast<long>(threshold));
    ZELMsg::getInstance().iexception(1, ZEL_KERNEL, 8455, sizeText.c_str(), thresholdText.c_str());
    return false;
}

TreeRunOutput::~TreeRunOutput() = default;

short TreeRunOutput::createClassificationResult(const char* settingsName, const char* resultFile, int resultType,
                                                const char* classFieldName) {
    // A regression tree succeeds without a result, so result() stays null and countPrediction does
    // nothing.
    if (!classifier.classificationTree) return 0;
    short status = 0;
    auto created = std::make_unique<ZELDClassificationResult>(status, settingsName, resultFile);
    if (status < 0) return status;
    created->resultType = static_cast<ZEL_ResultType>(resultType);
    if (const ValueDictionary* classes = classDictionary(classifier)) {
        std::unique_ptr<std::string[]> names = classes->namesByIndex();
        for (int code = 0; code < classes->entryCount(); ++code) {
            // Labels that the result refuses (empty, repeated) are warned
            // about there and skipped; codes then no longer match, so refuse.
            if (created->addLabel(names[code].c_str()) != 0) return -2;
        }
    }
    if (classFieldName != nullptr && *classFieldName != '\0') created->setClassFieldName(classFieldName);
    // The member is set only once all labels are in; an early return destroys the unfinished
    // result and leaves the member as it was.
    classificationResult = std::move(created);
    return 0;
}

// The record holds the configured fields first, then the predicted value, then the confidence: two
// configured fields and a confidence name make four. The configured fields stay the caller's; the
// other two belong to this object, and the array holds plain pointers to them.
void TreeRunOutput::openApplyOutput(ZELOutputCursor* outputCursor, const ZELArray<ZELField*>* outputFields,
                                    const char* predictedName, const char* confidenceName) {
    if (outputCursor == nullptr) return;
    long configured = outputFields != nullptr ? outputFields->size() : 0;
    fields = std::make_unique<ZELArray<ZELField*>>(nullptr, configured + 1 < 2 ? 2 : configured + 1);
    for (long i = 0; i < configured; ++i) fields->addAsLast((*outputFields)[i]);
    const char* name = predictedName != nullptr ? predictedName : "";
    if (classifier.classificationTree) {
        const ValueDictionary* classes = classDictionary(classifier);
        // Without a class dictionary the width falls back to 1 and classNames stays empty, so
        // every prediction is then written as invalid.
        long width = classes != nullptr ? classes->maxNameLength() : 1;
        predictedField = std::make_unique<ZELCategoricalField>(name, width, ZEL_CATEGORICAL);
        if (classes != nullptr) {
            std::unique_ptr<std::string[]> names = classes->namesByIndex();
            // A copy in code order lets writeApplyRecord index by class code without asking the
            // dictionary for each record. Names added to the dictionary later are not seen.
            classNames.assign(names.get(), names.get() + classes->entryCount());
        }
    } else {
        predictedField = std::make_unique<ZELNumericField>(name, 32, ZEL_NUMERIC);
    }
    fields->addAsLast(predictedField.get());
    withConfidence = classifier.classificationTree && confidenceName != nullptr && *confidenceName != '\0';
    if (withConfidence) {
        confidenceField = std::make_unique<ZELNumericField>(confidenceName, 10, ZEL_CONTINUOUS);
        fields->addAsLast(confidenceField.get());
    }
    cursor = outputCursor;
    // The field list goes in before the cursor is opened. The list and its fields have to live
    // until the close, since putRecord2 takes no values and works from these fields.
    stopOnNegative(cursor->initRecord(fields.get()));
    stopOnNegative(cursor->open(0));
}

void TreeRunOutput::closeApplyOutput() {
    if (cursor == nullptr) return;
    ZELOutputCursor* open = cursor;
    // Cleared before close, so a repeated call, or one made while a failed close stops the run,
    // does not close the cursor twice.
    cursor = nullptr;
    stopOnNegative(open->close());
}

void TreeRunOutput::countPrediction(int trueClass, int predictedClass) {
    if (classificationResult) classificationResult->updatePrediction(trueClass, predictedClass);
}

// Fills the fields made by openApplyOutput and puts one record. The fields are reused from record
// to record, so value and validity are set anew each time; label is used only for regression
// trees, predictedClass and confidence only for classification trees.
void TreeRunOutput::writeApplyRecord(int predictedClass, float label, float confidence) {
    if (cursor == nullptr) return;
    if (classifier.classificationTree) {
        // The cast holds because openApplyOutput chose the field's type by the same
        // classificationTree flag, which must not change in between.
        auto* field = static_cast<ZELCategoricalField*>(predictedField.get());
        if (predictedClass >= 0 && predictedClass < static_cast<int>(classNames.size())) {
            field->setValue(classNames[predictedClass].c_str());
            field->validity = 1;
        } else {
            // A code without a name, such as -1, marks the field invalid; its old text stays in
            // place, so only validity tells. The confidence is still written as valid.
            field->validity = 0;
        }
        if (withConfidence) {
            auto* number = static_cast<ZELNumericField*>(confidenceField.get());
            number->value = confidence;
            number->validity = 1;
        }
    } else {
        auto* number = static_cast<ZELNumericField*>(predictedField.get());
        number->value = label;
        number->validity = 1;
    }
    stopOnNegative(cursor->putRecord2());
}
