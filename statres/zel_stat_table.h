// statres/zel_stat_table.h
// ZELStatTable: a small column-oriented table with named columns, each
// holding either doubles (numeric) or texts. The linear regression result
// keeps its model fitting table in it.
//
// The number of columns is the number of names; the number of rows is the
// number of values in the last column (0 without columns). Reads outside a
// column's values give its default (0, the empty text). A column whose type
// was never set counts as numeric and holds no values.
//
// PMML form (inside X-fittingTable):
//   <X-StatTable x-numberOfRows="r" x-numberOfColumns="c">
//   <X-TH><X-THD>name</X-THD>...</X-TH>
//   <X-TR><X-TRD>cell</X-TRD>...</X-TR>   one per row
//   </X-StatTable>
// Numbers in the stream's double form; texts escaped. No column type travels:
// readPMML makes every column a text column, so numbers come back as texts.
// readPMML reports 7500 (error, component Kernel) with the missing element's
// name, or "x-numberOfColumns" for a column count that is negative or above
// the header's X-THD cells (refused before anything is allocated from it),
// and returns -2 keeping what was read. Header cells beyond the column count
// are ignored; a table without X-TR reads as a table without rows.
//
// One thread at a time; nothing process-wide is kept.
#ifndef ZEL_STAT_TABLE_H
#define ZEL_STAT_TABLE_H

#include "kernel/foundation/zel_array.h"
#include "kernel/foundation/zel_dom.h"
#include "kernel/foundation/zel_string.h"

class ZELDOMDocument;
class ZELUXMLostream;

class ZELStatTable {
public:
    ZELStatTable();
    ZELStatTable(const ZELStatTable& other);   // deep copy
    ZELStatTable& operator=(const ZELStatTable&) = delete;
    ~ZELStatTable();

    // Deletes every column, the names and the types.
    void clear();
    // clear, then room for n columns (a negative n counts as 0); no names yet.
    void initialise(long n);

    // Sets name i; the name list grows when i is beyond it.
    void setColumnName(long i, const char* name);
    // Type of i becomes text / numeric, column i a new empty column of it.
    void setTextColumn(long i);
    void setNumericColumn(long i);
    // Append to column i when it is of that kind; nothing otherwise.
    void appendText(long i, const char* text);
    void appendReal(long i, double value);

    int isNumericColumn(long i) const;
    int isTextColumn(long i) const;
    const char* columnName(long i) const;   // "" without a name
    double getReal(long row, long column) const;         // 0 for a text column
    const char* getText(long row, long column) const;    // null for a numeric column

    long rowCount() const;
    long columnCount() const;
    void dimensions(long& rows, long& columns) const;

    void writePMML(ZELUXMLostream& out) const;
    [[nodiscard]] short readPMML(const ZELDOMDocument& document, DOM_Node parent);

private:
    // One column: exactly one of the two arrays, by the column's type.
    struct Column {
        ZELArray<double>* reals = nullptr;
        ZELArray<IString>* texts = nullptr;
        ~Column();
        long size() const;
    };
    const Column* column(long i) const;
    void setColumn(long i, Column* c);
    void ensureRoom();

    ZELArray<IString>* columnNames;
    ZELArray<int>* columnTypes;
    ZELArray<Column*>* columns;
};

#endif
