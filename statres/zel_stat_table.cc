// statres/zel_stat_table.cc
#include "statres/zel_stat_table.h"

#include <algorithm>

#include "kernel/foundation/zel_dom_document.h"
#include "kernel/foundation/zel_xml_ostream.h"
#include "statres/zel_pmml_extension.h"

namespace {
constexpr long kColumnRoom = 128;   // first room of a column; it grows by doubling
}

ZELStatTable::Column::~Column() {
    delete reals;
    delete texts;
}

// A column with neither array counts as empty.
long ZELStatTable::Column::size() const {
    return reals ? reals->size() : texts ? texts->size() : 0;
}

ZELStatTable::ZELStatTable() : columnNames(nullptr), columnTypes(nullptr), columns(nullptr) {}

// Delegating to the default constructor makes the object complete before the copying starts, so if
// an allocation throws, the destructor frees what was copied. Names, types and columns are copied
// in separate loops because each list can have its own length.
ZELStatTable::ZELStatTable(const ZELStatTable& other) : ZELStatTable() {
    if (other.columnNames == nullptr) return;
    initialise(other.columnCount());
    for (long i = 0; i < other.columnNames->size(); ++i) {
        columnNames->replaceAtPosition(i, (*other.columnNames)[i]);
    }
    for (long i = 0; i < other.columnTypes->size(); ++i) {
        columnTypes->replaceAtPosition(i, (*other.columnTypes)[i]);
    }
    for (long i = 0; i < other.columns->size(); ++i) {
        const Column* source = other.columns->get(i);
        // A position that was never given a column holds null and stays unset in the copy.
        if (source == nullptr) continue;
        Column* copy = new Column;
        // The table takes the column over before its array is allocated, so a throw in the next
        // lines does not leak it.
        setColumn(i, copy);
        if (source->reals) {
            copy->reals = new ZELArray<double>(0.0, std::max(kColumnRoom, source->reals->size()));
            for (long r = 0; r < source->reals->size(); ++r) copy->reals->addAsLast((*source->reals)[r]);
        } else if (source->texts) {
            copy->texts = new ZELArray<IString>(IString(), std::max(kColumnRoom, source->texts->size()));
            for (long r = 0; r < source->texts->size(); ++r) copy->texts->addAsLast((*source->texts)[r]);
        }
    }
}

ZELStatTable::~ZELStatTable() {
    clear();
}

void ZELStatTable::clear() {
    if (columns != nullptr) {
        // The list holds plain pointers, so the columns are deleted one by one before the list
        // itself.
        for (long i = 0; i < columns->size(); ++i) delete columns->get(i);
    }
    delete columns;
    delete columnTypes;
    delete columnNames;
    // The null pointers mark the table as empty for the readers and ensureRoom, and make another
    // clear, or the destructor after it, harmless.
    columns = nullptr;
    columnTypes = nullptr;
    columnNames = nullptr;
}

void ZELStatTable::initialise(long n) {
    clear();
    n = std::max(n, 0L);
    columnNames = new ZELArray<IString>(IString(), n);
    // The default of 1 makes a column whose type was never set numeric, and the null default below
    // leaves it without values.
    columnTypes = new ZELArray<int>(1, n);
    columns = new ZELArray<Column*>(nullptr, n);
}

void ZELStatTable::ensureRoom() {
    // The three lists are created and deleted together, so the names stand for all of them. This
    // lets the setters work on a table that was never initialised.
    if (columnNames == nullptr) initialise(0);
}

const ZELStatTable::Column* ZELStatTable::column(long i) const {
    return columns ? columns->get(i) : nullptr;
}

void ZELStatTable::setColumn(long i, Column* c) {
    // replaceAtPosition hands back the pointer it displaced, and that column is deleted here with
    // its values. Setting the type of a column again therefore empties it.
    delete columns->replaceAtPosition(i, c);
}

void ZELStatTable::setColumnName(long i, const char* name) {
    if (i < 0) return;
    ensureRoom();
    columnNames->replaceAtPosition(i, IString(name));
}

void ZELStatTable::setTextColumn(long i) {
    if (i < 0) return;
    ensureRoom();
    Column* c = new Column;
    setColumn(i, c);
    c->texts = new ZELArray<IString>(IString(), kColumnRoom);
    columnTypes->replaceAtPosition(i, 0);
}

void ZELStatTable::setNumericColumn(long i) {
    if (i < 0) return;
    ensureRoom();
    Column* c = new Column;
    setColumn(i, c);
    c->reals = new ZELArray<double>(0.0, kColumnRoom);
    columnTypes->replaceAtPosition(i, 1);
}

void ZELStatTable::appendText(long i, const char* text) {
    const Column* c = column(i);
    // The column is const here, but that fixes only its pointers; the array behind texts can still
    // grow. A numeric or unset column has no texts, so the value is dropped.
    if (c && c->texts) c->texts->addAsLast(IString(text));
}

void ZELStatTable::appendReal(long i, double value) {
    const Column* c = column(i);
    if (c && c->reals) c->reals->addAsLast(value);
}

int ZELStatTable::isNumericColumn(long i) const {
    return columnTypes == nullptr || columnTypes->get(i) != 0;
}

int ZELStatTable::isTextColumn(long i) const {
    return !isNumericColumn(i);
}

const char* ZELStatTable::columnName(long i) const {
    return columnNames ? (*columnNames)[i].c_str() : "";
}

double ZELStatTable::getReal(long row, long i) const {
    const Column* c = column(i);
    return c && c->reals ? c->reals->get(row) : 0.0;
}

const char* ZELStatTable::getText(long row, long i) const {
    // The type is tested first, so null means a numeric column, while a text column without values
    // gives an empty text.
    if (isNumericColumn(i)) return nullptr;
    const Column* c = column(i);
    return c && c->texts ? (*c->texts)[row].c_str() : "";
}

long ZELStatTable::columnCount() const {
    return columnNames ? columnNames->size() : 0;
}

long ZELStatTable::rowCount() const {
    // The last named column alone decides: with 3 values in the first column and 2 in the last,
    // the table has 2 rows and the third value is left out of the output. Columns without names do
    // not count.
    long n = columnCount();
    const Column* last = n > 0 ? column(n - 1) : nullptr;
    return last ? last->size() : 0;
}

void ZELStatTable::dimensions(long& rows, long& n) const {
    rows = rowCount();
    n = columnCount();
}

void ZELStatTable::writePMML(ZELUXMLostream& out) const {
    long rows = 0;
    long n = 0;
    dimensions(rows, n);
    out.startElem("X-StatTable");
    out.writeAttr("x-numberOfRows", rows);
    out.writeAttr("x-numberOfColumns", n);
    out.startElemCompact("X-TH");
    for (long i = 0; i < n; ++i) {
        out.startElem("X-THD");
        out.writePCDATA(columnName(i));
        out.endElem("X-THD");
    }
    out.endElem("X-TH");
    for (long r = 0; r < rows; ++r) {
        out.startElemCompact("X-TR");
        for (long i = 0; i < n; ++i) {
            out.startElem("X-TRD");
            // The same test picks the getter and the overload of writePCDATA; getText would give
            // null for a numeric column.
            if (isNumericColumn(i)) {
                out.writePCDATA(getReal(r, i));
            } else {
                out.writePCDATA(getText(r, i));
            }
            out.endElem("X-TRD");
        }
        out.endElem("X-TR");
    }
    out.endElem("X-StatTable");
}

// Works in two stages: the header and the column count are checked while the table still holds its
// old content, then initialise drops that content and the names and rows are read. An error in a
// later row leaves the rows before it in the table.
short ZELStatTable::readPMML(const ZELDOMDocument& document, DOM_Node parent) {
    DOM_Node table;
    if (document.getFirstElementChildWithName(parent, "X-StatTable", table) != 0) {
        return zelPMMLExtensionMissing("X-StatTable");
    }
    // The header is looked at first: its cells bound the column count.
    DOM_Node header;
    DOM_Node firstName;
    if (document.getFirstElementChildWithName(table, "X-TH", header) != 0) {
        return zelPMMLExtensionMissing("X-TH");
    }
    if (document.getFirstElementChildWithName(header, "X-THD", firstName) != 0) {
        return zelPMMLExtensionMissing("X-THD");
    }
    long headerCells = 0;
    for (DOM_Node cell = firstName; !cell.isNull();) {
        ++headerCells;
        // A new null node in each pass ends the loop when there is no further sibling; the return
        // code is not needed for that.
        DOM_Node next;
        (void)document.getNextElementSiblingWithName(cell, "X-THD", next);
        cell = next;
    }
    long n = headerCells;
    // The attribute is optional: without it, or when it cannot be read, each header cell makes a
    // column. With 3 header cells a value of 2 is accepted and 4 is refused.
    if (document.getAttributeValue(table, "x-numberOfColumns", n) != 0) {
        n = headerCells;
    } else if (n < 0 || n > headerCells) {
        return zelPMMLExtensionMissing("x-numberOfColumns");
    }

    initialise(n);
    // Starting from the last column brings the lists to their full length with the first call.
    // Each column must be a text column before the rows are read, because appendText ignores the
    // others.
    for (long i = n - 1; i >= 0; --i) setTextColumn(i);

    long i = 0;
    // n can be smaller than the number of header cells, so the loop also stops at the column
    // count; a further name would add a column.
    for (DOM_Node cell = firstName; !cell.isNull() && i < n; ++i) {
        setColumnName(i, zelPMMLExtensionCellText(document, cell).c_str());
        DOM_Node next;
        (void)document.getNextElementSiblingWithName(cell, "X-THD", next);
        cell = next;
    }

    DOM_Node row;
    // No row at all is a valid table, unlike a row without cells, which is reported below.
    if (document.getFirstElementChildWithName(table, "X-TR", row) != 0) return 0;
    while (!row.isNull()) {
        DOM_Node cell;
        if (document.getFirstElementChildWithName(row, "X-TRD", cell) != 0) {
            return zelPMMLExtensionMissing("X-TRD");
        }
        for (long c = 0; !cell.isNull(); ++c) {
            // Cells beyond the column count are passed over: with n = 2, the third cell of a row
            // is stepped across but not stored.
            if (c < n) appendText(c, zelPMMLExtensionCellText(document, cell).c_str());
            DOM_Node next;
            (void)document.getNextElementSiblingWithName(cell, "X-TRD", next);
            cell = next;
        }
        DOM_Node next;
        (void)document.getNextElementSiblingWithName(row, "X-TR", next);
        row = next;
    }
    return 0;
}
