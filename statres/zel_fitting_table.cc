// statres/zel_fitting_table.cc
#include "statres/zel_fitting_table.h"

#include <algorithm>
#include <cfloat>

#include "kernel/data/zel_field.h"
#include "statres/zel_linear_regression_result.h"

namespace {

// Thins a run of records to about 150 table rows, each holding the record number, two values and a
// limited set of field columns. define() must run first: it lays out the columns and the sampling
// step that addRecord() relies on for every record. storeInto() then passes the table to a result.
constexpr double kRowsWanted = 150.0;

}  // namespace

ZELFittingTable::ZELFittingTable()
    : step(1.0), nextRecord(1), recordsSeen(0), sampleCounter(1), firstField(0), fieldColumns(0) {}

int ZELFittingTable::define(const char* name1, const char* name2, const ZELArray<char*>& names, int firstIndex,
                            int numericFields, int totalRecords) {
    const long available = names.size() - firstIndex;
    // An index past the end of names gives a negative count, which becomes zero field columns.
    fieldColumns = static_cast<int>(std::clamp<long>(available, 0, kMaxFieldColumns));
    firstField = firstIndex;
    initialise(fieldColumns + 3);
    setColumnName(0, "");
    setColumnName(1, name1 ? name1 : "");
    setColumnName(2, name2 ? name2 : "");
    for (int c = 0; c < 3; ++c) setNumericColumn(c);
    for (int k = 0; k < fieldColumns; ++k) {
        const char* name = names[firstIndex + k];
        setColumnName(k + 3, name ? name : "");
        if (k < numericFields) {
            setNumericColumn(k + 3);
        } else {
            setTextColumn(k + 3);
        }
    }
    step = totalRecords > 0 ? totalRecords / kRowsWanted : 1.0;
    // A step below 1 could put nextRecord at or behind recordsSeen, and the equality test in
    // addRecord() would then never match again.
    if (step < 1.0) step = 1.0;
    recordsSeen = 0;
    nextRecord = 1;
    sampleCounter = 1;
    return 1;
}

void ZELFittingTable::addRecord(double value1, double value2, const ZELArray<ZELField*>& fields) {
    ++recordsSeen;
    if (recordsSeen != nextRecord) return;
    ++sampleCounter;
    // Rounds to the nearest record. With 300 records the step is 2, so records 1, 4, 6, 8 and so
    // on up to 300 are kept, 150 rows in all.
    nextRecord = static_cast<int>(sampleCounter * step + 0.5);
    appendReal(0, recordsSeen);
    appendReal(1, value1);
    appendReal(2, value2);
    for (int k = 0; k < fieldColumns; ++k) {
        const long index = firstField + k;
        const ZELField* field = index < fields.size() ? fields[index] : nullptr;
        if (isNumericColumn(k + 3)) {
            double value = 0.0;
            // A missing or unreadable number is stored as DBL_MAX, so the column still gets an
            // entry for this row.
            appendReal(k + 3, field != nullptr && field->getRealValue(value) ? value : DBL_MAX);
        } else {
            const char* text = nullptr;
            appendText(k + 3, field != nullptr && field->getStringValue(text) && text != nullptr ? text : "");
        }
    }
}

void ZELFittingTable::storeInto(ZELLinearRegressionResult& result) const {
    result.setModelFitting(this);
}
