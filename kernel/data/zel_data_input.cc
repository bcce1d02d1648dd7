// kernel/data/zel_data_input.cc
#include "kernel/data/zel_data_input.h"

#include <cstring>
#include <type_traits>

#include "kernel/data/zel_c_number.h"
#include "kernel/data/zel_categorical_field.h"
#include "kernel/data/zel_field.h"
#include "kernel/data/zel_numeric_field.h"
#include "kernel/foundation/zel_array.h"

namespace {

// Exact, case-sensitive match. A null field, a field without a name or a null search name counts
// as no match, so lists may hold null entries.
bool named(const ZELField* field, const char* name) {
    return field && field->name && name && std::strcmp(field->name, name) == 0;
}

// Linear scan in list order. When two fields share a name the first one wins, and the later one
// cannot be reached through this lookup.
template <class T>
T* findIn(const ZELArray<T*>* list, const char* name) {
    if (!list) return nullptr;
    long n = list->size();
    for (long i = 0; i < n; ++i) {
        T* field = list->get(i);
        if (named(field, name)) return field;
    }
    return nullptr;
}

// Raises small capacities to 2: a request for 0 gives 2, a request for 5 stays 5. The caller owns
// the new list.
template <class T>
ZELArray<T>* newList(long capacity) {
    return new ZELArray<T>(nullptr, capacity > 2 ? capacity : 2);
}

// Copies pointers, null entries included, converting U to T implicitly, as from a derived field
// pointer to ZELField*. The size is read once before the loop, so appending a list to itself stops
// after the original entries.
template <class T, class U>
void appendAll(ZELArray<T>* to, const ZELArray<U>* from) {
    if (!to || !from) return;
    long n = from->size();
    for (long i = 0; i < n; ++i) to->addAsLast(from->get(i));
}

// Appends the entries of from that pass keep.
template <class T, class U, class Keep>
void appendIf(ZELArray<T>* to, const ZELArray<U>* from, Keep keep) {
    if (!from) return;
    long n = from->size();
    for (long i = 0; i < n; ++i) {
        U field = from->get(i);
        // The null test comes first because the keep functions read field->type without checking.
        if (field && keep(field)) to->addAsLast(field);
    }
}

// One field per known name, in the names' order, found by lookup.
template <class T, class Lookup>
ZELArray<T*>* byNames(const ZELArray<char*>& names, Lookup lookup) {
    // Each name costs one lookup. A repeated name puts its field in the list twice and an unknown
    // name leaves no gap, so position i of the result need not belong to name i.
    long n = names.size();
    auto* list = newList<T*>(n);
    for (long i = 0; i < n; ++i) {
        T* field = nullptr;
        if (lookup(names.get(i), field)) list->addAsLast(field);
    }
    return list;
}

}  // namespace

// All five lists exist from here on, and the list getters rely on that: they call size() on the
// kind lists without a null test. allFields starts empty, which makes getFields() fall back on the
// kind lists.
ZELDataInput::ZELDataInput()
    : numericFields(newList<ZELNumericField*>(2)),
      categoricalFields(newList<ZELCategoricalField*>(2)),
      multiNumericFields(newList<ZELField*>(2)),
      multiCategoricalFields(newList<ZELField*>(2)),
      allFields(newList<ZELField*>(2)),
      name(nullptr) {}

ZELDataInput::~ZELDataInput() {
    // delete[] accepts null, so an input without a name needs no test. Code that sets name has to
    // allocate it with new[].
    delete[] name;
    delete numericFields;
    delete categoricalFields;
    delete multiNumericFields;
    delete multiCategoricalFields;
    delete allFields;
}

ZELDataInput::InputType ZELDataInput::getInputType() { return ZEL_PLAIN_INPUT; }

int ZELDataInput::willHandleQueryPar(ZELDaccQueryPar*) { return 0; }

short ZELDataInput::openO(ZELDataInput*& opened) {
    // Set before open() runs, so the caller holds the input even when opening returns an error
    // status.
    opened = this;
    return open();
}

// The generic lambda serves lists of different element types. allFields is not visited, so a field
// listed there but in none of the four kind lists keeps its flag.
void ZELDataInput::allValuesAreValid(int flag) {
    auto set = [flag](auto* list) {
        if (!list) return;
        long n = list->size();
        for (long i = 0; i < n; ++i)
            if (list->get(i)) list->get(i)->allValuesValid = flag;
    };
    set(numericFields);
    set(categoricalFields);
    set(multiNumericFields);
    set(multiCategoricalFields);
}

// ---- Lookups by name ------------------------------------------------------------

int ZELDataInput::getField(const char* fieldName, ZELField*& field) const {
    // The numeric list is searched first: a name present in both lists yields the numeric field.
    // The multi-valued lists and allFields are not consulted.
    ZELNumericField* numeric = findIn(numericFields, fieldName);
    field = numeric ? static_cast<ZELField*>(numeric) : findIn(categoricalFields, fieldName);
    return field != nullptr;
}

int ZELDataInput::getField(const char* fieldName, ZELNumericField*& continuous,
                           ZELField*& discrete) const {
    // Cleared up front because the early return for a continuous field would otherwise leave the
    // caller's old pointer in place. continuous needs no such step, since getContinuousField sets
    // it on every path.
    discrete = nullptr;
    if (getContinuousField(fieldName, continuous)) return 1;
    return getDiscreteField(fieldName, discrete);
}

int ZELDataInput::getField(const char* fieldName, ZELNumericField*& continuous,
                           ZELNumericField*& discreteNumeric,
                           ZELCategoricalField*& categorical) const {
    // Both later outputs are cleared before the first early return, so at most one of the three
    // pointers is non-null afterwards.
    discreteNumeric = nullptr;
    categorical = nullptr;
    if (getContinuousField(fieldName, continuous)) return 1;
    if (getDiscreteNumericField(fieldName, discreteNumeric)) return 1;
    return getDiscreteNonNumericField(fieldName, categorical);
}

int ZELDataInput::getNumericField(const char* fieldName, ZELNumericField*& field) const {
    field = findIn(numericFields, fieldName);
    return field != nullptr;
}

int ZELDataInput::getContinuousField(const char* fieldName, ZELNumericField*& field) const {
    field = findIn(numericFields, fieldName);
    // The type is tested after the search by name. If the first numeric field with this name has
    // type 2 and a second has type 1, the result is null: the search does not go on to the second.
    if (field && field->type != 1) field = nullptr;
    return field != nullptr;
}

int ZELDataInput::getDiscreteNumericField(const char* fieldName, ZELNumericField*& field) const {
    field = findIn(numericFields, fieldName);
    // Complement of the test in getContinuousField, so a numeric field found by name is accepted
    // by exactly one of the two methods.
    if (field && field->type == 1) field = nullptr;
    return field != nullptr;
}

int ZELDataInput::getDiscreteNonNumericField(const char* fieldName,
                                             ZELCategoricalField*& field) const {
    field = findIn(categoricalFields, fieldName);
    return field != nullptr;
}

int ZELDataInput::getDiscreteField(const char* fieldName, ZELField*& field) const {
    ZELNumericField* numeric = nullptr;
    ZELCategoricalField* categorical = nullptr;
    // The return value can be ignored because this overload sets both pointers on every path; at
    // most one is non-null.
    getDiscreteField(fieldName, numeric, categorical);
    field = numeric ? static_cast<ZELField*>(numeric) : categorical;
    return field != nullptr;
}

int ZELDataInput::getDiscreteField(const char* fieldName, ZELNumericField*& discreteNumeric,
                                   ZELCategoricalField*& categorical) const {
    categorical = nullptr;
    if (getDiscreteNumericField(fieldName, discreteNumeric)) return 1;
    return getDiscreteNonNumericField(fieldName, categorical);
}

// ---- Lists ---------------------------------------------------------------------

ZELArray<ZELField*>* ZELDataInput::getFields() const {
    // One entry in allFields is enough for the kind lists to be ignored here. Fields added through
    // copyFieldArraysFrom alone then do not appear in the result, though lookups by name still
    // search them.
    if (allFields && allFields->size() > 0) {
        auto* list = newList<ZELField*>(allFields->size());
        appendAll(list, allFields);
        return list;
    }
    auto* list = newList<ZELField*>(numericFields->size() + categoricalFields->size());
    appendAll(list, numericFields);
    appendAll(list, categoricalFields);
    return list;
}

ZELArray<ZELField*>* ZELDataInput::getFields(const ZELArray<char*>& names) const {
    // Goes through getField and so searches the kind lists, not allFields, even when getFields()
    // without names would use allFields.
    return byNames<ZELField>(names, [this](const char* n, ZELField*& f) { return getField(n, f); });
}

ZELArray<ZELCategoricalField*>* ZELDataInput::getCategoricalFields() const {
    auto* list = newList<ZELCategoricalField*>(categoricalFields->size());
    appendAll(list, categoricalFields);
    return list;
}

ZELArray<ZELCategoricalField*>* ZELDataInput::getDiscreteNonNumericFields() const {
    return getCategoricalFields();
}

ZELArray<ZELCategoricalField*>* ZELDataInput::getDiscreteNonNumericFields(
    const ZELArray<char*>& names) const {
    return byNames<ZELCategoricalField>(names, [this](const char* n, ZELCategoricalField*& f) {
        return getDiscreteNonNumericField(n, f);
    });
}

ZELArray<ZELCategoricalField*>* ZELDataInput::getBinaryFields() const {
    auto* list = newList<ZELCategoricalField*>(2);
    // Type 5 is the sole criterion, and the numeric list is not searched.
    appendIf(list, categoricalFields, [](const ZELField* f) { return f->type == 5; });
    return list;
}

ZELArray<ZELNumericField*>* ZELDataInput::getNumericFields() const {
    auto* list = newList<ZELNumericField*>(numericFields->size());
    appendAll(list, numericFields);
    return list;
}

ZELArray<ZELNumericField*>* ZELDataInput::getNumericFields(const ZELArray<char*>& names) const {
    return byNames<ZELNumericField>(names, [this](const char* n, ZELNumericField*& f) {
        return getNumericField(n, f);
    });
}

ZELArray<ZELNumericField*>* ZELDataInput::getContinuousFields() const {
    auto* list = newList<ZELNumericField*>(2);
    appendIf(list, numericFields, [](const ZELField* f) { return f->type == 1; });
    return list;
}

ZELArray<ZELNumericField*>* ZELDataInput::getContinuousFields(const ZELArray<char*>& names) const {
    return byNames<ZELNumericField>(names, [this](const char* n, ZELNumericField*& f) {
        return getContinuousField(n, f);
    });
}

ZELArray<ZELNumericField*>* ZELDataInput::getDiscreteNumericFields() const {
    auto* list = newList<ZELNumericField*>(2);
    appendIf(list, numericFields, [](const ZELField* f) { return f->type != 1; });
    return list;
}

ZELArray<ZELNumericField*>* ZELDataInput::getDiscreteNumericFields(
    const ZELArray<char*>& names) const {
    return byNames<ZELNumericField>(names, [this](const char* n, ZELNumericField*& f) {
        return getDiscreteNumericField(n, f);
    });
}

ZELArray<ZELField*>* ZELDataInput::getDiscreteFields() const {
    // The capacity is an upper bound, as continuous fields are dropped below. Categorical fields
    // come first here, whereas a lookup by name through getDiscreteField tries the numeric ones
    // first.
    auto* list = newList<ZELField*>(categoricalFields->size() + numericFields->size());
    appendAll(list, categoricalFields);
    appendIf(list, numericFields, [](const ZELField* f) { return f->type != 1; });
    return list;
}

ZELArray<ZELField*>* ZELDataInput::getDiscreteFields(const ZELArray<char*>& names) const {
    return byNames<ZELField>(names, [this](const char* n, ZELField*& f) {
        return getDiscreteField(n, f);
    });
}

// There is no check for duplicates: a second call with the same input appends its fields again.
// Fields already present stay in front, so they win lookups over copied fields of the same name.
void ZELDataInput::copyFieldArraysFrom(ZELDataInput* input) {
    if (!input) return;
    appendAll(numericFields, input->numericFields);
    appendAll(categoricalFields, input->categoricalFields);
    appendAll(multiNumericFields, input->multiNumericFields);
    appendAll(multiCategoricalFields, input->multiCategoricalFields);
}

// ---- Free functions ----------------------------------------------------------------

const char* zelDataInputName(ZELDataInput* input) { return input ? input->name : nullptr; }

// Unlike zelDataInputName, this and the three functions below dereference input at once, so it
// must not be null.
short zelOpen(ZELDataInput* input) { return input->open(); }

int zelGetNextRecord(ZELDataInput* input) { return input->getNextRecord(); }

ZEL_State zelGetState(ZELDataInput* input) { return input->getState(); }

void zelClose(ZELDataInput* input) { input->close(); }

namespace {

// "C" constants: "num"/"cont" and a number (its leading number, read in the C
// locale), or "cat", one separator character and the text. Null for any
// other constant.
ZELField* makeConstant(const char* argumentName, bool numericOnly) {
    // Skips the kind mark; the caller has already made sure that the text is not empty.
    const char* kind = argumentName + 1;
    const char* number = nullptr;
    // "Cnum3.5" gives kind "num3.5" and number "3.5". With numericOnly the "num" form is passed
    // over, so the same text yields null while "Ccont3.5" still works.
    if (!numericOnly && std::strncmp(kind, "num", 3) == 0) number = kind + 3;
    else if (std::strncmp(kind, "cont", 4) == 0) number = kind + 4;
    if (number) return new ZELNumericField(zelStrtodC(number, nullptr));
    // The test of kind[3] keeps kind + 4 inside the string: "Ccat" is refused, while "Ccat:"
    // passes and gives an empty text.
    if (numericOnly || std::strncmp(kind, "cat", 3) != 0 || kind[3] == '\0') return nullptr;
    // "Ccat:red" becomes the text "red"; whichever character stands at the separator's place is
    // dropped unchecked.
    return new ZELCategoricalField(kind + 4);
}

// T and numericOnly must agree: ZELNumericField goes with true, ZELField with false. The cast at
// the end depends on it.
template <class T>
int resolve(const ZELDataInput* input, const char* argumentName, ZELArray<ZELField*>*& constants,
            T*& field, bool numericOnly) {
    field = nullptr;
    if (!argumentName || !*argumentName) return 0;
    if (*argumentName != 'C') {
        // Tested after the mark, so constants can be resolved without an input.
        if (!input) return 0;
        // Has to be decided at compile time, because the lookup in the branch not taken has no
        // overload accepting a T*& of this type.
        if constexpr (std::is_same_v<T, ZELNumericField>)
            return input->getNumericField(argumentName + 1, field);
        else
            return input->getField(argumentName + 1, field);
    }
    ZELField* constant = makeConstant(argumentName, numericOnly);
    if (!constant) return 0;
    // Created once a constant really exists, so field names and malformed constants leave a null
    // list null.
    if (!constants) constants = new ZELArray<ZELField*>(nullptr, 2);
    constants->addAsLast(constant);
    // Valid for ZELNumericField because makeConstant with numericOnly creates no other kind. The
    // returned pointer is the one stored in constants, so it must not be deleted separately.
    field = static_cast<T*>(constant);
    return 1;
}

}  // namespace

int zelGetArgumentField(const ZELDataInput* input, const char* argumentName,
                        ZELArray<ZELField*>*& constants, ZELField*& field) {
    return resolve(input, argumentName, constants, field, false);
}

int zelGetNumericField(const ZELDataInput* input, const char* argumentName,
                       ZELArray<ZELField*>*& constants, ZELNumericField*& field) {
    return resolve(input, argumentName, constants, field, true);
}
