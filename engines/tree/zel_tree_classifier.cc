// engines/tree/zel_tree_classifier.cc
#include "engines/tree/zel_tree_classifier.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "engines/tree/zel_tree_lists.h"
#include "engines/tree/zel_tree_output.h"
#include "engines/tree/zel_tree_settings.h"

namespace {

// Turns a row of fields into the float values and known flags that a decision tree reads, then
// sends them through the tree to fill a predicted class. prepareScoring must run after the model
// is loaded: it sizes the buffers, picks a shortcut per field and fills the context. classify then
// sets the record and takes the flat walk if one was built, else the node tree. setScoringRecord
// handles common fields itself and leaves the rest to setField, so both must treat a field alike.
// Buffers are reused from row to row.
constexpr char emptyQuotes[] = "\"\"";

bool isNumericField(const ZELField* field) {
    return field->type == ZEL_CONTINUOUS || field->type == ZEL_DISCRETE_NUMERIC || field->type == ZEL_NUMERIC;
}

// Whether "%g" of the value would convert back without a range error: a
// subnormal number would not.
bool realInRange(double value) { return value == 0.0 || !(std::fabs(value) < DBL_MIN); }

// Whether the code that the dictionary gave a category's trimmed text
// counts as known: a text the dictionary lacks does only where new
// categories are usable, and never the empty quotes.
bool knownCategory(const ValueDictionary& dictionary, int index, std::string_view text, const TreeRunState& state) {
    return index <= dictionary.entryCount() || (state.newCategoriesUsable && text != emptyQuotes);
}

}  // namespace

// Must be called before a training classifier is constructed outside prune mode, because the
// constructor stops the run with -1 when the name is empty.
void setRunParameterFileName(const std::string& name) { treeSettings().parameterFileName = name; }

short TreeRecord::setFromFields(int n, int convert, const BoundedArray<TreeAttribute*>& attributes, int* known,
                                const ZELArray<ZELField*>* fields, const TreeRunState& state,
                                bool classificationTree, int classCount) {
    if (convert == 0 || fields == nullptr) return 0;
    // The buffer only grows here, so a record used with fewer fields keeps its larger size.
    if (static_cast<int>(values.size()) < n) values.resize(n, 0.0f);
    for (int i = 0; i < n; ++i) {
        if (attributes[i] == nullptr) continue;
        // The first rejected field ends the row. Values and flags of earlier fields are already
        // overwritten, so the record must not be used after -3.
        if (setField(i, *attributes[i], known, fields->get(i), state, classificationTree, classCount) != 0) return -3;
    }
    return 0;
}

// Works in two stages: first it decides whether the field gives a usable value and where its text
// lies, then it stores the number or the dictionary index. A result of -3 rejects the row.
short TreeRecord::setField(int i, TreeAttribute& attribute, int* known, const ZELField* field,
                           const TreeRunState& state, bool classificationTree, int classCount) {
    int type = attribute.featureType;
    // A regression target is a number only in a regression tree; in a classification tree it goes
    // the dictionary way.
    bool numericValue = type == FEATURE_CONTINUOUS || (type == FEATURE_REGRESSION && !classificationTree);
    bool present = field != nullptr && field->isValidValue();
    bool usable = false;
    size_t length = 0;
    double real = 0.0;
    // The value's text: the record's own copy, or for a category without
    // missing-value markers the field's text itself, which only the
    // trimming and the dictionary read, both by length.
    const char* source = text;
    bool trimmed = false;   // length is already without trailing blanks
    if (present && numericValue && isNumericField(field)) {
        real = field->getRealValue();
        // Stands in for the range test of the text conversion: 0 and -3.5 pass, while 1e-310 is
        // below DBL_MIN and is treated as missing.
        usable = realInRange(real);
    } else if (present) {
        const char* value = field->getStringValue();
        length = value != nullptr ? std::strlen(value) : 0;
        // Longer texts are cut, so categories that agree up to this length share one entry. The
        // buffer needs one byte more for the terminator written below.
        if (length > static_cast<size_t>(maxValueLength)) length = maxValueLength;
        // Class labels do not take this way, because registerClassLabel further down reads the
        // record's own copy in text.
        if (value != nullptr && type == FEATURE_CATEGORICAL && attribute.markerCount == 0) {
            source = value;
            length = trimmedLength(value, length);
            trimmed = true;
            usable = length > 0;
        } else {
            if (length > 0) std::memcpy(text, value, length);
            text[length] = '\0';
            usable = attribute.isValidText(text, length);
            if (usable && numericValue) real = field->getRealValue();
        }
    }
    int isKnown = usable ? 1 : 0;
    if (!usable) {
        // A row without a usable target is rejected whatever the run mode.
        if (type == FEATURE_CLASSIFICATION || type == FEATURE_REGRESSION) return -3;
        if (type == FEATURE_CATEGORICAL) {
            // A missing category becomes a category of its own, written as two quotes; sizeof also
            // copies the terminator. The known flag set here is provisional, since the dictionary
            // check below can clear it.
            std::memcpy(text, emptyQuotes, sizeof emptyQuotes);
            source = text;
            length = 2;
            trimmed = false;
            isKnown = 1;
        } else {
            // With both mode and phase 0, a missing number either rejects the row or is stored as
            // 0, marked known unless missingStaysUnknown is set. Elsewhere it is stored as 0 and
            // marked unknown.
            if (state.useMode == 0 && state.runPhase == 0) {
                if (state.rejectRowOnMissing) return -3;
                values[i] = 0.0f;
                isKnown = state.missingStaysUnknown ? 0 : 1;
            } else {
                values[i] = 0.0f;
                isKnown = 0;
            }
            if (known != nullptr) known[i] = isKnown;
            return 0;
        }
    }
    if (numericValue) {
        // Values are held as float, so large numbers lose digits: 16777217 becomes 16777216.
        values[i] = static_cast<float>(real);
    } else {
        ValueDictionary* dictionary = valueDictionaryOf(&attribute);
        if (dictionary == nullptr) {
            isKnown = 0;
        } else {
            if (!trimmed) length = trimmedLength(source, length);
            std::string_view trimmedText(source, length);
            // Feature categories may enter the dictionary only in mode 0; class labels may be
            // added in each mode.
            bool lookupOnly = state.useMode != 0 && type != FEATURE_CLASSIFICATION;
            int index = dictionary->lookupOrAdd(trimmedText, lookupOnly);
            if (!knownCategory(*dictionary, index, trimmedText, state)) isKnown = 0;
            // With classCount 3 the existing classes are 0 to 2, so a label at index 3 or above is
            // registered as a further class.
            if (type == FEATURE_CLASSIFICATION && state.useMode == 2 && index >= classCount) {
                registerClassLabel(text);
            }
            // An unknown category leaves values[i] as it was, so a reader must test the known flag
            // before using the number.
            if (isKnown) values[i] = static_cast<float>(index);
        }
    }
    if (known != nullptr) known[i] = isKnown;
    return 0;
}

TreeClassifier::TreeClassifier(bool scoringMode) : scoring(scoringMode) {
    if (scoringMode) {
        // Scoring reads none of the run settings, which a training run on
        // another thread may be writing: the model brings what it needs.
        initScoringMode();
        listEstimate = 24;
        return;
    }
    const TreeSettings& settings = treeSettings();
    if (settings.pruneMode) return;
    if (settings.parameterFileName.empty()) stopRun(-1);
    if (initFromParameters() == -2) stopRun(-2);
    trainingRecords = settings.trainingRecordCount;
    // A negative record count is replaced by an assumed 50000 records, and the lists go to disk.
    if (trainingRecords < 0) {
        trainingRecords = 50000;
        onDisk = true;
    }
    // An AttributeListEntry takes 12 bytes. For 10 features and 50000 records this gives 12 × 12 ×
    // 50000 = 7200000 bytes. The 64-bit first factor keeps the product from overflowing int.
    int64_t estimate = int64_t{12} * (featureCount + 2) * trainingRecords;
    listEstimate = static_cast<int>(estimate > INT32_MAX ? INT32_MAX : estimate);
    // Compares the full estimate, not the clamped listEstimate. A run over the budget goes on only
    // if one of the two settings permits lists on disk.
    if (estimate > memoryRemaining()) {
        if (settings.allowListsOnDisk || settings.onDisk) onDisk = true;
        else memoryLimitError();
    }
}

TreeClassifier::~TreeClassifier() = default;

void TreeClassifier::initScoringMode() {
    runState = TreeRunState{};
    trainingRecords = 1;
    onDisk = false;
}

TreeAttribute* TreeClassifier::addAttribute(std::unique_ptr<TreeAttribute> attribute) {
    TreeAttribute* raw = attribute.get();
    // The size before the append is the position the attribute will get. ownedAttributes keeps the
    // object alive; attributes holds only the plain pointer.
    raw->index = attributes.size();
    ownedAttributes.push_back(std::move(attribute));
    attributes.append(raw);
    return raw;
}

void TreeClassifier::prepare() {
    if (!root) return;
    for (int i = 0; i < root->classCount; ++i) root->seen[i] = 1;
}

void TreeClassifier::prepareScoring() {
    // One slot more than the features, for the target at position featureCount.
    int n = featureCount + 1;
    record.resize(n);
    known.assign(n, 0);
    // At least one element, even without classes, so that the pointer stored in the context is not
    // null; classify takes a null classCounts as a sign that nothing is prepared.
    classCountScratch.assign(classCount > 0 ? classCount : 1, 0);
    for (int i = 0; i < attributes.size(); ++i)
        if (ValueDictionary* dictionary = valueDictionaryOf(attributes[i])) dictionary->prepareForLookups();
    classNames.assign(classCount > 0 ? classCount : 1, std::string());
    const ValueDictionary* classes = featureCount < attributes.size() ? valueDictionaryOf(attributes[featureCount]) : nullptr;
    if (classes != nullptr) {
        auto names = classes->namesByIndex();
        for (int i = 0; i < classCount && i < classes->entryCount(); ++i) classNames[i] = names[i];
    }
    scoringFields.assign(featureCount > 0 ? featureCount : 0, ScoringField{});
    for (int i = 0; i < featureCount && i < attributes.size(); ++i) {
        TreeAttribute* attribute = attributes[i];
        if (attribute == nullptr) continue;
        ScoringField& f = scoringFields[i];
        f.kind = ScoringField::general;
        f.dictionary = valueDictionaryOf(attribute);
        if (attribute->featureType == FEATURE_CONTINUOUS) f.kind = ScoringField::continuous;
        // The shortcut only trims and looks up. An attribute with markers must stay general so
        // that its text is searched for them.
        if (attribute->featureType == FEATURE_CATEGORICAL && attribute->markerCount == 0 && f.dictionary != nullptr)
            f.kind = ScoringField::category;
    }
    context.classCount = classCount;
    context.classPosition = featureCount;
    context.classification = classificationTree;
    context.costMatrix = costMatrix.get();
    context.state = &runState;
    context.predicateMode = predicateMode;
    context.evaluate = evaluator;
    context.evaluateData = evaluatorData;
    // The context borrows pointers into these buffers, so resizing one of them later calls for
    // another prepareScoring.
    context.classCounts = classCountScratch.data();
    context.classNames = classNames.data();
}

int TreeClassifier::classify(const ZELArray<ZELField*>* fields, ZELModelPredictedClass* result,
                             const ZELDOMDocument*) {
    if (context.classCounts == nullptr) prepareScoring();
    short status = setScoringRecord(fields);
    // A rejected row returns before the result is touched.
    if (status != 0) return status;
    if (!flatWalk.empty()) {
        // The counts still hold the previous row's numbers, so they are cleared before the walk.
        for (int i = 0; i < context.classCount; ++i) context.classCounts[i] = 0;
        flatWalk.route(record.data(), known.data(), context.classCounts);
        TreeNode::decide(record.data(), FLT_MAX, context, result);
    } else if (root) {
        root->classify(record.data(), known.data(), context, result);
    }
    return 0;
}

short TreeClassifier::setScoringRecord(const ZELArray<ZELField*>* fields) {
    if (fields == nullptr) return 0;
    const int n = featureCount;
    // The loop below indexes these arrays without tests, so a size that does not fit sends the row
    // through setFromFields instead.
    if (n > attributes.size() || static_cast<int>(scoringFields.size()) != n || record.size() < n ||
        static_cast<int>(known.size()) < n) {
        return record.setFromFields(featureCount, 1, attributes, known.data(), fields, runState, classificationTree,
                                    classCount);
    }
    float* values = record.data();
    // A category absent from the dictionary is looked up only (never
    // added) outside training, as setField does.
    const bool lookupOnly = runState.useMode != 0;
    for (int i = 0; i < n; ++i) {
        const ScoringField& f = scoringFields[static_cast<size_t>(i)];
        if (f.kind == ScoringField::absent) continue;
        const ZELField* field = fields->get(i);
        if (field != nullptr && field->isValidValue()) {
            if (f.kind == ScoringField::continuous && isNumericField(field)) {
                const double real = field->getRealValue();
                // A number out of range falls through to setField, which handles it as missing.
                if (realInRange(real)) {
                    values[i] = static_cast<float>(real);
                    known[static_cast<size_t>(i)] = 1;
                    continue;
                }
            } else if (f.kind == ScoringField::category && lookupOnly) {
                if (const char* value = field->getStringValue()) {
                    // Cuts at the same length as setField, so both look up the same text.
                    const size_t length =
                        trimmedLength(value, strnlen(value, static_cast<size_t>(TreeRecord::maxValueLength)));
                    // A blank text falls through to setField, which replaces it with the quoted
                    // empty category.
                    if (length > 0) {
                        const std::string_view text(value, length);
                        const int index = f.dictionary->lookupOnly(text);
                        const int isKnown = knownCategory(*f.dictionary, index, text, runState) ? 1 : 0;
                        if (isKnown) values[i] = static_cast<float>(index);
                        known[static_cast<size_t>(i)] = isKnown;
                        continue;
                    }
                }
            }
        }
        // Takes what the shortcuts leave: missing or invalid fields, attributes with markers, text
        // given for a number, and categories in mode 0, where the dictionary may grow.
        if (record.setField(i, *attributes[i], known.data(), field, runState, classificationTree, classCount) != 0)
            return -3;
    }
    return 0;
}

void TreeClassifier::prepareFlatWalk() {
    if (context.classCounts == nullptr) prepareScoring();
    // In these cases flatWalk is not built, and classify uses the node tree as long as flatWalk is
    // empty.
    if (!root || !classificationTree || predicateMode != 0 || !scoring) return;
    flatWalk.build(*root, context.classCount, context.state);
}

// The sizes follow attributes as the base constructor left it; even with none, each list gets one
// slot.
TreeInductionClassifier::TreeInductionClassifier(bool scoringMode)
    : TreeClassifier(scoringMode),
      attributeLists(attributes.size() + 1),
      previousFlags(attributes.size() + 1, 0),
      pendingFlags(attributes.size() + 1, 1),
      splitFlags(attributes.size() + 1, 0) {}

SPRINTClassifier::SPRINTClassifier(bool scoringMode)
    : SLIQClassifier(scoringMode), ownLists(1), unified(0), depthFirst(0) {
    if (scoringMode) return;   // list placement matters to growing only
    const TreeSettings& settings = treeSettings();
    // Becomes 0 only when lists on disk are asked for without multiple. This reads the setting,
    // not the onDisk member, which the base constructor can turn on by itself.
    ownLists = !settings.onDisk || settings.multiple ? 1 : 0;
    unified = settings.unified ? 1 : 0;
    depthFirst = settings.depthFirst ? 1 : 0;
}
