// statres/zel_stat_variables.cc
#include "statres/zel_stat_variables.h"

#include <climits>
#include <cstring>

#include "statres/zel_stat_alloc.h"
#include "statres/zel_stat_trace.h"

namespace {

// Keeps variables and their member texts in growable arrays of owned pointers, searched linearly
// in order of addition. Additions only append; numberColumns then turns the member counts into
// consecutive offsets, and the lookups from name to column and from column to name rest on those
// offsets. Members added later make the offsets stale, so numberColumns has to run again before
// columns are used.
constexpr char kSource[] = "zelsscva";
constexpr int kFirstRoom = 8;
constexpr int kMostMembers = 32;

// A block of room pointers, zero-filled; null when it cannot be made.
template <class T>
T** pointers(int room) {
    return static_cast<T**>(zelStatAlloc(room, static_cast<long>(sizeof(T*))));
}

// Doubles the room of a pointer array (up to limit); false when that is not
// possible, leaving the array as it was.
template <class T>
bool grow(T**& array, int& room, int count, int limit) {
    // Comparing with half the limit refuses the doubling before room * 2 can pass the limit or
    // overflow. For members, room goes 8, 16, 32 and is then refused, as 32 > 16.
    if (array == nullptr || room > limit / 2) return false;
    T** bigger = pointers<T>(room * 2);
    if (bigger == nullptr) return false;
    for (int i = 0; i < count; ++i) bigger[i] = array[i];
    // The old block goes only after the new one holds the pointers; the objects themselves do not
    // move, so a pointer to a member or variable outlives growth.
    zelStatFree(array);
    array = bigger;
    room *= 2;
    return true;
}

bool sameText(const ZELString& a, const char* b) {
    return a == ZELString(b);
}

}  // namespace

// ---- one variable ---------------------------------------------------------

ZELStatVariable::ZELStatVariable(const char* text)
    : name(text), memberCount(0), offset(0), members(pointers<ZELString>(kFirstRoom)),
      room(members ? kFirstRoom : 0) {}

ZELStatVariable::~ZELStatVariable() {
    for (int i = 0; i < memberCount; ++i) delete members[i];
    zelStatFree(members);
}

short ZELStatVariable::addMember(const char* text) {
    if (members == nullptr) return -2;
    // grow is called only when the array is full; if it fails, nothing has been appended yet and
    // the held members stay usable.
    if (memberCount == room && !grow(members, room, memberCount, kMostMembers)) return -2;
    members[memberCount++] = new ZELString(text);
    return 0;
}

short ZELStatVariable::addMemberIfNew(const char* text) {
    for (int i = 0; i < memberCount; ++i) {
        if (sameText(*members[i], text)) return 0;
    }
    return addMember(text);
}

int ZELStatVariable::memberColumn(const char* text) const {
    for (int i = 0; i < memberCount; ++i) {
        // With offset 3, the member at index 1 is column 4. Before numberColumns the offset is 0
        // and the result is the bare index.
        if (sameText(*members[i], text)) return offset + i;
    }
    return -1;
}

const char* ZELStatVariable::memberName(int index) const {
    return index >= 0 && index < memberCount ? members[index]->c_str() : nullptr;
}

void ZELStatVariable::trace() const {
    if (!zelStatTracing(0)) return;
    zelStatTrace(kSource, "Variable :" + name);
    for (int i = 0; i < memberCount; ++i) zelStatTrace(kSource, "Var member :" + *members[i]);
    zelStatTrace(kSource, "Offset :" + ZELString::fromInt(offset));
}

// ---- the list ---------------------------------------------------------------

ZELStatVariables::ZELStatVariables()
    : count(0), numberOfColumns(0), mean(0), standardDeviation(0), extremesUnchanged(0), extremeShares(0),
      variables(pointers<ZELStatVariable>(kFirstRoom)), room(variables ? kFirstRoom : 0) {}

ZELStatVariables::~ZELStatVariables() {
    for (int i = 0; i < count; ++i) delete variables[i];
    zelStatFree(variables);
}

short ZELStatVariables::addVariable(const char* name) {
    if (variables == nullptr) return -2;
    if (count == room && !grow(variables, room, count, INT_MAX)) return -2;
    variables[count++] = new ZELStatVariable(name);
    return 0;
}

ZELStatVariable* ZELStatVariables::find(const char* name) const {
    for (int i = 0; i < count; ++i) {
        if (sameText(variables[i]->name, name)) return variables[i];
    }
    return nullptr;
}

short ZELStatVariables::addVariableIfNew(const char* name) {
    return find(name) ? 0 : addVariable(name);
}

short ZELStatVariables::addMember(const char* name, const char* text) {
    ZELStatVariable* v = find(name);
    if (v == nullptr) {
        short status = addVariable(name);
        if (status != 0) return status;
        // addVariable appends, so the new variable is the last one. It stays in the list, without
        // members, if adding the member then fails.
        v = variables[count - 1];
    }
    return v->addMemberIfNew(text);
}

void ZELStatVariables::numberColumns() {
    int total = 0;
    for (int i = 0; i < count; ++i) {
        // Member counts 2, 3 and 1 give offsets 0, 2 and 5 and 6 columns. A variable without
        // members takes no column and shares its offset with the next one.
        variables[i]->offset = total;
        total += variables[i]->memberCount;
    }
    numberOfColumns = total;
}

int ZELStatVariables::columnIndex(const char* name, const char* text) const {
    const ZELStatVariable* v = find(name);
    return v ? v->memberColumn(text) : -1;
}

int ZELStatVariables::memberCount(int& index) const {
    if (index < 0 || index >= count) return -1;
    return variables[index++]->memberCount;
}

const ZELStatVariable* ZELStatVariables::variableOfColumn(int column, int& member) const {
    const ZELStatVariable* found = nullptr;
    for (int i = 0; i < count; ++i) {
        // The last variable starting at or before the column wins, which also passes over
        // memberless ones. With offsets 0, 2 and 5, column 3 is member 1 of the second variable. A
        // column past the end yields the last variable with a member number too high, which
        // memberName answers with null.
        if (variables[i]->offset <= column) found = variables[i];
    }
    member = found ? column - found->offset : -1;
    return found;
}

ZELString* ZELStatVariables::columnName(int& column) const {
    const char* variable = nullptr;
    const char* member = nullptr;
    nextColumnName(column, variable, member);
    if (variable == nullptr || member == nullptr) return nullptr;
    // The caller owns the new string and has to delete it.
    return new ZELString(ZELString(variable) + "(" + member + ")");
}

void ZELStatVariables::nextColumnName(int& column, const char*& variable, const char*& member) const {
    variable = nullptr;
    member = nullptr;
    if (column < 0) {
        ++column;
        return;
    }
    int number = 0;
    const ZELStatVariable* v = variableOfColumn(column, number);
    ++column;
    if (v == nullptr) return;
    variable = v->name.c_str();
    member = v->memberName(number);
}

void ZELStatVariables::trace() const {
    for (int i = 0; i < count; ++i) variables[i]->trace();
}
