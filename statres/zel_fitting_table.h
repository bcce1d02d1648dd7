// statres/zel_fitting_table.h
// ZELFittingTable samples the model fitting table of a linear regression
// during one pass over the training records: about 150 rows, each with the
// record number (column 0, no name), two values the caller supplies
// (columns 1 and 2) and the values of up to kMaxFieldColumns fields
// (columns 3 on; numeric fields first, then text fields).
//
// Rows are taken at record 1 and then at the nearest integers to 2s, 3s, ...
// for the step s = announced records / 150 (at least 1), so that fewer than
// 150 records give every record. A missing numeric value is DBL_MAX; a text
// field without a value gives the empty text, so the columns stay aligned.
//
// Training code: single-threaded by contract.
#ifndef ZEL_FITTING_TABLE_H
#define ZEL_FITTING_TABLE_H

#include "kernel/foundation/zel_array.h"
#include "statres/zel_stat_table.h"

class ZELField;
class ZELLinearRegressionResult;

class ZELFittingTable : public ZELStatTable {
public:
    static constexpr int kMaxFieldColumns = 50;

    ZELFittingTable();

    // Columns for the two named values and the fields names[firstIndex..]
    // (at most kMaxFieldColumns; the first numericFields of them numeric,
    // the others text); totalRecords announces the pass. Returns 1.
    int define(const char* name1, const char* name2, const ZELArray<char*>& names, int firstIndex,
               int numericFields, int totalRecords);
    // Counts a record; when it is the next to be sampled, appends its row.
    // fields is indexed like the names given to define.
    void addRecord(double value1, double value2, const ZELArray<ZELField*>& fields);
    // The result's fitting table becomes a copy of this table.
    void storeInto(ZELLinearRegressionResult& result) const;

private:
    double step;
    int nextRecord;
    int recordsSeen;
    int sampleCounter;
    int firstField;
    int fieldColumns;
};

#endif
