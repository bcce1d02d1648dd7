// engines/neural/zel_neural_import.cc
#include "engines/neural/zel_neural_import.h"

#include <memory>
#include <string>

#include "engines/neural/zel_neural_fields.h"
#include "kernel/foundation/zel_msg.h"

// Turns the field values of the current record into a network's input cells, with the target's
// cells behind them. setInputFields must come first: it stores the fields and has computeLayout
// fix the widths and size the buffer, which process then fills record by record. Since process
// relies on the stored widths, setInputFields has to run again when the categories of a field
// change. The epoch calls change the object state and leave the buffer alone.
void zelNeuralTrace(long level, const char* text) {
    long traceLevel = ZELMsg::cvTraceLevel.load();
    // A trace level of 0 or less silences even a message of level 0; at trace level 1 a message of
    // level 1 passes and one of level 2 is dropped.
    if (traceLevel <= 0 || traceLevel < level) return;
    ZELMsg::getInstance().itrace(ZEL_KERNEL, level, 4403, text);
}

Import::Import(const IString& name)
    : TVKObject(name, ZEL_NEURAL_TYPE_IMPORT),
      sourceFileName(IString("SourceFileName"), IString(""), 1, 1210, 3),
      numFieldsPerRecord(IString("NumFieldsPerRecord"), 0, 0, 2147483647, 1, 1211, 1),
      delimiters(IString("Delimiters"), IString(""), 1, 1212, 3),
      outputBuffer(IString("OutputBuffer"), 0, 1) {
    registerParameter(&sourceFileName);
    registerParameter(&numFieldsPerRecord);
    registerParameter(&delimiters);
    setObjectState(2);
}

Import::~Import() { delete inputFields; }

int Import::save(std::ostream& out) { return TVKObject::save(out); }

int Import::restore(std::istream& in) { return TVKObject::restore(in); }

int Import::beginEpoch() {
    zelNeuralTrace(2, "Import - beginEpoch()");
    setObjectState(3);
    return 0;
}

int Import::endEpoch() {
    setObjectState(2);
    return 0;
}

int Import::reset() {
    zelNeuralTrace(2, "Import - reset()");
    return 0;
}

int Import::setInputFields(const ZELArray<ZELField*>* fields, int expand, ZELField* target) {
    // Built in full before the old list is deleted, so an exception while copying leaves the
    // former list in place. Null entries are kept, and process gives each a cell of 0.5.
    auto copy = std::make_unique<ZELArray<ZELField*>>(nullptr, fields != nullptr ? fields->size() : 0);
    for (long i = 0; fields != nullptr && i < fields->size(); i++) copy->addAsLast(fields->get(i));
    delete inputFields;
    inputFields = copy.release();
    expandFlag = expand;
    targetField = target;
    computeLayout();
    return 1;
}

void Import::computeLayout() {
    widths.clear();
    inputCells = 0;
    for (long i = 0; i < getInputFieldCount(); i++) {
        const ZELField* f = inputFields->get(i);
        // width records the category count, cells the places taken: two categories give width 2
        // but one cell, four give 4 and 4. process repeats the test for more than two, so both
        // places must change together.
        long width = 1;
        long cells = 1;
        if (f != nullptr && expandFlag && (f->type == ZEL_CATEGORICAL || f->type == ZEL_BINARY)) {
            std::unique_ptr<ZELArray<double>> categories(f->getAllRealValues());
            width = categories ? categories->size() : 0;
            if (width > 2) cells = width;
        }
        widths.push_back(width);
        inputCells += cells;
    }
    targetCells = 0;
    if (targetField != nullptr) {
        targetCells = classIndexTarget ? zelNeuralCategoryCount(targetField) : 1;
        if (targetCells < 0) targetCells = 0;
        widths.push_back(targetCells);
    }
    outputBuffer.setSize(inputCells + targetCells);
    // Tested here as well as in zelNeuralTrace so that the text is not built for nothing.
    if (ZELMsg::cvTraceLevel.load() >= 1) {
        std::string text = " Input size = " + std::to_string(inputCells) +
                           "  Output size = " + std::to_string(targetCells);
        zelNeuralTrace(1, text.c_str());
    }
}

// Cells beyond the buffer (a layout the buffer could not take) are dropped.
void Import::setCell(long position, double value) {
    if (position >= 0 && position < outputBuffer.getSize()) outputBuffer.getData()[position] = value;
}

int Import::process() {
    // Expanded fields and class targets write just their 1, so a 1 left by the previous record has
    // to be cleared first.
    outputBuffer.initialize();
    long position = 0;
    for (long i = 0; i < getInputFieldCount(); i++) {
        const ZELField* f = inputFields->get(i);
        if (f == nullptr) {
            setCell(position++, 0.5);
            continue;
        }
        long width = widths[static_cast<size_t>(i)];
        if (f->type == ZEL_CATEGORICAL || f->type == ZEL_BINARY) {
            long index = f->getIndexValue();
            if (expandFlag && width > 2) {
                // With position 3 and width 4, index 0 sets cell 6 and index 3 sets cell 3. The
                // position moves on by the full width even when no cell is set, or the later
                // fields would shift.
                if (index >= 0 && index < width) setCell(position + width - index - 1, 1.0);
                position += width;
            } else {
                setCell(position++, index == 0 || index == 1 ? static_cast<double>(index) : 0.5);
            }
        } else {
            double value = 0;
            setCell(position++, f->getRealValue(value) ? value : 0.5);
        }
    }
    if (targetField != nullptr) {
        if (classIndexTarget) {
            long index = zelNeuralClassIndex(targetField);
            // The position now equals inputCells: with 5 input cells and 3 classes, class 0 sets
            // cell 7 and class 2 sets cell 5.
            if (index >= 0 && index < targetCells) setCell(position + targetCells - index - 1, 1.0);
        } else {
            double value = 0;
            setCell(position, targetField->getRealValue(value) ? value : 0.5);
        }
    }
    return 0;
}
