// engines/neural/zel_neural_import.h
// Import: the library object (type 1120) that fills a network's input buffer
// ("OutputBuffer") from the current record, and while training the target
// cells behind the inputs.
//
// Layout (setInputFields): one cell per field, except that with the expand
// flag a categorical field (types 0 and 5) with more than two categories
// takes one cell per category. The target takes one cell, or with the
// class-index target flag one cell per class (zelNeuralCategoryCount). The
// general type 3 counts as numeric here (the model container treats it as
// categorical).
//
// Cells (process), walking the fields with a position from 0:
//   - categorical, expanded (more than two categories, width w): category i
//     sets cell position + w - i - 1 to 1 (the first category is the last
//     cell); any index outside 0 .. w - 1 (missing, unknown) leaves the cells
//     0;
//   - categorical in one cell: the index when it is 0 or 1, else 0.5;
//   - every other field: its real value, or 0.5 when it has none;
//   - target with the class-index flag: class i sets cell position + w - i - 1
//     to 1 when 0 <= i < w, else the cells stay 0; without the flag the
//     target cell takes the target's real value, or 0.5.
// So output unit k of a network trained on these targets stands for class
// n - 1 - k.
//
// Stream: the library's object record with the parameters "SourceFileName",
// "NumFieldsPerRecord" and "Delimiters"; fields and layout are not saved.
// Object state: 2 outside an epoch, 3 inside one.
// Ownership: the field list is copied, the fields are not owned.
// Threads: an Import object belongs to one engine handle.
#ifndef ZEL_NEURAL_IMPORT_H
#define ZEL_NEURAL_IMPORT_H

#include <vector>

#include "kernel/data/zel_data_input.h"
#include "kernel/data/zel_field.h"
#include "kernel/foundation/zel_array.h"
#include "platform/tvk/tvk_object.h"

// Object types of the neural layer's own library objects.
constexpr long ZEL_NEURAL_TYPE_IMPORT = 1120;
constexpr long ZEL_NEURAL_TYPE_NULL_FILTER = 1121;
constexpr long ZEL_NEURAL_TYPE_AGENT = 1122;
constexpr long ZEL_NEURAL_TYPE_BUFFER_LINK = 1123;

// Writes trace message 4403 (component 2) with text at the given level; the
// text is built only when the trace level asks for it.
void zelNeuralTrace(long level, const char* text);

class Import : public TVKObject {
public:
    explicit Import(const IString& name);
    ~Import() override;

    // The library's object save and restore: 1 on success, 0 on failure.
    int save(std::ostream& out) override;
    int restore(std::istream& in) override;
    int beginEpoch() override;   // trace "Import - beginEpoch()", state 3; 0
    int process() override;      // fills the buffer from the current record; 0
    int endEpoch() override;     // state 2; 0
    int reset() override;        // trace "Import - reset()"; 0

    // Copies the list (null: no fields), keeps expand and target (may be
    // null) and lays out the buffer. Returns 1.
    int setInputFields(const ZELArray<ZELField*>* fields, int expand, ZELField* target);
    // The statistics pass of training: a statistics filter over input for
    // the fields of ZELMiningParameters::pcvStatisticsFields (every field
    // when none are named) counts the records, reads them a second time
    // when continuous statistics need it (progress in the status file every
    // tenth), and rewinds. The record count; -1 when the filter cannot be
    // set up or opened. The input stays open.
    long computeStatistics(ZELDataInput* input);
    // 1: the target takes one cell per class. Set it before setInputFields.
    void setClassIndexTarget(int flag) { classIndexTarget = flag; }
    int getClassIndexTarget() const { return classIndexTarget; }

    long inputSize() const { return inputCells; }
    long getInputCells() const { return inputCells; }
    long getTargetCells() const { return targetCells; }
    // Width of input field i, then (at getInputFieldCount()) of the target.
    long getWidth(long i) const { return widths[static_cast<size_t>(i)]; }
    long getInputFieldCount() const { return inputFields != nullptr ? inputFields->size() : 0; }
    TVKFloatBuffer* getOutputBuffer() { return &outputBuffer; }

private:
    void computeLayout();
    void setCell(long position, double value);

    ZELArray<ZELField*>* inputFields = nullptr;
    ZELField* targetField = nullptr;
    int expandFlag = 0;
    long inputCells = 0;
    long targetCells = 0;
    std::vector<long> widths;
    TVKStringParameter sourceFileName;
    TVKDiscreteParameter numFieldsPerRecord;
    TVKStringParameter delimiters;
    TVKFloatBuffer outputBuffer;
    int classIndexTarget = 0;
};

#endif
