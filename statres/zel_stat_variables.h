// statres/zel_stat_variables.h
// ZELStatVariables: the categorical variables of a regression and their
// indicator columns. One ZELStatVariable per categorical field holds the
// field's members (categories) in order of first addition; numberColumns
// numbers the columns of all variables consecutively (variable by variable),
// after which a column is named "variable(member)".
//
// Limits: a variable holds at most 32 members; the 33rd, or any addition
// after an allocation failed, is refused with -2 (the member or variable is
// not added). Members are compared exactly (bytes).
//
// The indicator coding (analyse, setIndicators, writeIndicatorRecords) reads
// record inputs: the fields of a names list, with the categorical fields at
// the end from the first categorical position f0 on; variable i codes the
// field at position f0 + i. setIndicators and writeIndicatorRecords return
// -2 (without a message) when f0 + the number of variables exceeds the field
// list. Messages: 7219 (no buffer), 7279 (fewer values of the first field
// than fields), 7280 (the first field has no spread), severity -2, component
// 3. Traces: component 3, source "zelsscva".
//
// Ownership: the list owns its variables, a variable its member texts.
// Threads: the lists are made per call on the import road and keep nothing
// process-wide; one object is used by one thread at a time. The indicator
// coding is training code: single-threaded by contract.
#ifndef ZEL_STAT_VARIABLES_H
#define ZEL_STAT_VARIABLES_H

#include "kernel/foundation/zel_array.h"
#include "kernel/foundation/zel_string.h"

class ZELDataInput;
class ZELField;
class ZELOutputCursor;

class ZELStatVariable {
public:
    explicit ZELStatVariable(const char* name);   // null or "": the empty name
    ~ZELStatVariable();
    ZELStatVariable(const ZELStatVariable&) = delete;
    ZELStatVariable& operator=(const ZELStatVariable&) = delete;

    // Appends the member (null: the empty text); 0, or -2 when 32 members
    // are held or no room can be made.
    [[nodiscard]] short addMember(const char* text);
    // 0 when the member is there, else addMember.
    [[nodiscard]] short addMemberIfNew(const char* text);
    // offset + the member's index, or -1.
    int memberColumn(const char* text) const;
    // The member's text, or null outside 0..memberCount-1.
    const char* memberName(int index) const;
    void trace() const;

    ZELString name;
    int memberCount;
    int offset;        // column of the first member; 0 until numberColumns
    ZELString** members;
    int room;
};

class ZELStatVariables {
public:
    ZELStatVariables();
    ~ZELStatVariables();
    ZELStatVariables(const ZELStatVariables&) = delete;
    ZELStatVariables& operator=(const ZELStatVariables&) = delete;

    // Appends a variable, even when one of that name exists; 0 or -2.
    [[nodiscard]] short addVariable(const char* name);
    // 0 when a variable of that name exists, else addVariable.
    [[nodiscard]] short addVariableIfNew(const char* name);
    // Adds the member to the first variable of that name (created when
    // missing) unless it is there; 0 or -2.
    [[nodiscard]] short addMember(const char* name, const char* text);
    // Sets every offset and numberOfColumns.
    void numberColumns();
    // The member's column in the first variable of that name, or -1.
    int columnIndex(const char* name, const char* text) const;
    // The member count of variable index, which advances by 1; -1 (index
    // unchanged) outside the variables.
    int memberCount(int& index) const;
    // A new "variable(member)" for the column, which advances by 1; null for
    // a negative column (advanced too) and beyond the last member.
    ZELString* columnName(int& column) const;
    // The names of the column, which advances by 1: its variable's name and
    // member (null beyond the variable's members); both null for a negative
    // column. The texts belong to the list.
    void nextColumnName(int& column, const char*& variable, const char*& member) const;
    void trace() const;

    // Moves the categorical fields (types 0 and 5) of names to the end, from
    // position f0 on, and gives their count; makes a variable of each with
    // the members found in the input; mean and standard deviation of the
    // first field (names[0]). 0, the input's negative status, -2 when an
    // addition fails, or 7279's or 7280's status.
    [[nodiscard]] short analyse(ZELDataInput& input, ZELArray<char*>& names, int& categoricalCount, int f0);
    // Sets values[start .. start + numberOfColumns - 1] to the indicators of
    // the current record: 1.0 where the field at f0 + i holds a member of
    // variable i, else 0. 0, or -2 for too short a field list.
    [[nodiscard]] short setIndicators(const ZELArray<ZELField*>& fields, int f0, double* values, int start) const;
    // Writes every record of the input with its indicator columns appended
    // (numeric fields "variable(member)", width 14) through the cursor.
    // Nothing (0) without columns or cursor; 0, the input's or the cursor's
    // negative status, -2 on a failed write, or 7219's status.
    [[nodiscard]] short writeIndicatorRecords(ZELDataInput& input, const ZELArray<char*>& names,
                                              ZELOutputCursor* cursor, int f0);

    int count;
    int numberOfColumns;
    double mean;
    double standardDeviation;
    double extremesUnchanged;
    double extremeShares;
    ZELStatVariable** variables;
    int room;

private:
    // The variable and member number of a column >= 0.
    const ZELStatVariable* variableOfColumn(int column, int& member) const;
    ZELStatVariable* find(const char* name) const;
};

#endif
