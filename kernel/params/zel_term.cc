// kernel/params/zel_term.cc
// The terms of computed fields: their reader and the evaluation of the four
// kinds (see zel_term.h).
#include "kernel/params/zel_term.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <istream>
#include <memory>
#include <mutex>
#include <type_traits>

#include "kernel/data/zel_categorical_field.h"
#include "kernel/data/zel_data_source_input.h"
#include "kernel/data/zel_data_support.h"
#include "kernel/data/zel_numeric_field.h"
#include "kernel/data/zel_record_filter.h"
#include "kernel/foundation/zel_buffer.h"
#include "kernel/foundation/zel_string.h"
#include "kernel/params/zel_value_mapping.h"

namespace {

using Text = std::unique_ptr<char[]>;

// A line of the term text (ZELBuffer::getLine: blanks at both ends dropped,
// empty lines skipped); "" at the end of the input.
Text readLine(std::istream& in) {
    char* line = nullptr;
    ZELBuffer::getLine(in, line, 1, 1);
    return Text(line ? line : zelNewStr(""));
}

// An argument without its mark, for messages.
const char* withoutMark(const char* line) { return line && *line ? line + 1 : ""; }

const char* inputName(ZELDataInput* input) {
    const char* name = zelDataInputName(input);
    return name ? name : "";
}

const char* fieldNameOf(const ZELField* field) { return field && field->name ? field->name : ""; }

// Deletes a copied text (char*); nothing for numbers.
template <class T>
void freeValue(T& v) {
    if constexpr (std::is_same_v<T, char*>) {
        delete[] v;
        v = nullptr;
    }
}

// One lock for reading every discretization's table: the discretizations
// and their data sources are shared by the whole process.
std::mutex& discretizationTableMutex() {
    // The function is not a template, so the double and the char* terms share this one mutex. A
    // local static is created on first use, and C++ lets one thread create it while others wait.
    static std::mutex m;
    return m;
}

}  // namespace

// ---- ZELTerm ------------------------------------------------------------------------

template <class T>
ZELTerm<T>::ZELTerm() : constantFields(nullptr), arguments(), argumentCount(0) {}

// Runs after the destructor of the derived term, so a function that is closed there can still be
// handed its constants as arguments. Argument fields that came from the data input are not deleted
// here.
template <class T>
ZELTerm<T>::~ZELTerm() {
    if (constantFields) {
        for (long i = 0; i < constantFields->size(); ++i) delete constantFields->get(i);
        delete constantFields;
    }
}

template <>
const char* ZELTerm<double>::returnType() {
    return "ZELREAL";
}

template <>
const char* ZELTerm<char*>::returnType() {
    return "ZELCHAR*";
}

template <>
double ZELTerm<double>::invalidValue() {
    return 0.0;
}

template <>
char* ZELTerm<char*>::invalidValue() {
    static char empty[1] = "";   // shared by every term; never written
    return empty;
}

// Picks the kind by its keyword, then builds the term from the text that follows. The function
// kind is filled in here, while discr and value read their own part in their constructors and
// report through status. The caller owns the term it gets.
template <class T>
short ZELTerm<T>::readTerm(std::istream& in, const char* fieldName, ZEL_FieldType fieldType,
                           ZEL_Cardinality cardinality, ZELDataInput* input, ZELTerm<T>*& term) {
    term = nullptr;
    static const char* const kKinds[] = {"function", "rules", "discr", "value"};
    static const long kKindValues[] = {0, 1, 2, 3};
    long kind = 0;
    if (!ZELBuffer::checkTokens(in, 4, kKinds, kKindValues, kind, -2)) return -2;

    short status = 0;
    // Holds the half-built term, so each early return below deletes it together with the constants
    // collected so far.
    std::unique_ptr<ZELTerm<T>> made;
    switch (kind) {
    case 0: {
        auto* f = new ZELFunctionTerm<T>();
        made.reset(f);
        char* word = nullptr;
        status = ZELBuffer::readToken(in, word);
        Text functionName(word);
        if (status < 0) return status;
        status = ZELBuffer::readToken(in, word);
        Text countWord(word);
        if (status < 0) return status;
        int ok = 0;
        long count = zelStringToInteger(countWord.get(), ok);
        // A count of 0 passes and the loop is skipped; 3000000000 is refused with 2076 even where
        // long has 64 bits and could hold it.
        if (!ok || count < 0 || count > INT32_MAX)
            return zelDataReport(-2, 2076, functionName.get(), countWord.get());
        // The arguments grow with the lines read, never from the count alone.
        for (long i = 0; i < count; ++i) {
            Text line = readLine(in);
            ZELField* field = nullptr;
            if (!zelGetArgumentField(input, line.get(), f->constantFields, field))
                return zelDataReport(-2, 2009, inputName(input), withoutMark(line.get()));
            f->arguments.push_back(field);
            f->argumentCount = static_cast<long>(f->arguments.size());
        }
        status = f->initialize(functionName.get());
        break;
    }
    case 1:
        made.reset(new ZELRulesTerm<T>());
        break;
    case 2:
        made.reset(new ZELDiscrTerm<T>(status, in, fieldName, fieldType, cardinality, input));
        break;
    default:
        made.reset(new ZELValueMappingTerm<T>(status, in, fieldName, fieldType, cardinality, input));
        break;
    }
    // Only a negative status drops the term: the 1 of a value mapping whose table was loaded
    // before goes on to the caller with the term.
    if (status < 0) return status;
    term = made.release();
    return status;
}

// ---- function terms ----------------------------------------------------------------------

template <class T>
ZELFunctionTerm<T>::ZELFunctionTerm() : function(nullptr), context(nullptr), baseWidth(-1), opened(0) {}

// eval raises opened on state 0 and lowers it on state 4, so a function that was never opened, or
// was already closed, is not called here.
template <class T>
ZELFunctionTerm<T>::~ZELFunctionTerm() {
    // A source that was opened and never closed: the function releases its
    // buffer or context (state 4 reads no argument).
    if (opened && function) {
        T value{};
        function(this->argumentArray(), this->argumentCount, ZEL_COMPUTE_CLOSED, value, this->width,
                 context);
    }
}

// Looks the function up by name, after declaring the built-ins so that get can find them. The
// arguments must be in place already, as they are checked against the declaration's signature.
template <class T>
short ZELFunctionTerm<T>::initialize(const char* functionName) {
    ZELFunction<T>::functionDeclarations();
    ZELFunction<T>* declaration = ZELFunction<T>::get(functionName);
    if (!declaration || !declaration->function)
        return zelDataReport(-2, 2019, functionName ? functionName : "", this->returnType());
    function = declaration->function;
    this->nonLocal = declaration->local ? 0 : 1;
    return ZELExtendedFieldType::checkSignature(functionName, this->argumentArray(),
                                                this->argumentCount, declaration->signature,
                                                declaration->numberOfArguments);
}

template <class T>
int ZELFunctionTerm<T>::eval(T& value, ZEL_ComputationState state) {
    if (!function) return 0;
    if (state == ZEL_COMPUTE_OPENED) {
        // baseWidth is -1 until the first open, which stores the width; later opens put it back.
        // With width 10 at first and 25 after a pass, the second open starts from 10 again instead
        // of 25.
        if (baseWidth < 0)
            baseWidth = this->width;
        else
            this->width = baseWidth;
        opened = 1;
    }
    int valid = function(this->argumentArray(), this->argumentCount, state, value, this->width, context);
    if (state == ZEL_COMPUTE_CLOSED) opened = 0;
    return valid;
}

// ---- rules terms ----------------------------------------------------------------------------

template <class T>
int ZELRulesTerm<T>::eval(T& value, ZEL_ComputationState) {
    // Rules are tried in order and the first that holds decides, even when its value function
    // returns not valid; later rules are not looked at. A rule without a condition or a value
    // function is passed over.
    for (const Rule& rule : rules) {
        if (rule.condition && rule.value && rule.condition->eval())
            return rule.value(this->argumentArray(), this->argumentCount, value, this->width);
    }
    return 0;
}

// ---- discretization terms -------------------------------------------------------------------

template <class T>
ZELDiscrTerm<T>::ZELDiscrTerm(short& status, std::istream& in, const char* fieldName,
                              ZEL_FieldType fieldType, ZEL_Cardinality cardinality,
                              ZELDataInput* input)
    : boundaries(nullptr), intervalFlags(nullptr), values(nullptr), validities(nullptr), nbRows(0) {
    // Each failing check returns before readTable, with the four table pointers still null and
    // nbRows 0. The destructor copes with that, as deleting null does nothing, and eval would give
    // the invalid value.
    status = 0;
    Text name = readLine(in);
    ZELDataInput* source = nullptr;
    ZELNumericField* boundary = nullptr;
    ZELCategoricalField* intervalFlag = nullptr;
    ZELField* valueField = nullptr;
    if (!zelGetDiscretization(name.get(), source, boundary, intervalFlag, valueField) || !source ||
        !boundary || !intervalFlag || !valueField) {
        status = zelDataReport(-2, 2017, name.get());
        return;
    }
    this->width = valueField->getFieldWidth();

    Text line = readLine(in);
    ZELNumericField* argument = nullptr;
    if (!zelGetNumericField(input, line.get(), this->constantFields, argument)) {
        status = zelDataReport(-2, 2163, inputName(input), withoutMark(line.get()));
        return;
    }
    this->arguments.push_back(argument);
    this->argumentCount = 1;
    if (argument->cardinality != cardinality) {
        status = zelDataReport(-2, 2034, fieldName ? fieldName : "", line.get());
        return;
    }
    // readTable chooses the getter by T alone, so a value field whose data type differs from the
    // computed field's has to be turned away before the table is read.
    if (zelFieldDataType(valueField->type) != zelFieldDataType(fieldType)) {
        status = zelDataReport(-2, 2035, fieldName ? fieldName : "", name.get(),
                               fieldNameOf(valueField));
        return;
    }
    status = readTable(name.get(), source, boundary, intervalFlag, valueField);
}

template <class T>
ZELDiscrTerm<T>::~ZELDiscrTerm() {
    if (values) {
        for (long i = 0; i < values->size(); ++i) {
            T v = values->get(i);
            freeValue(v);
        }
    }
    delete boundaries;
    delete intervalFlags;
    delete values;
    delete validities;
}

template <class T>
void ZELDiscrTerm<T>::initResultValues() {
    boundaries = new ZELArray<double>(0.0, 2);
    intervalFlags = new ZELArray<int>(0, 2);
    values = new ZELArray<T>(T{}, 2);
    validities = new ZELArray<int>(0, 2);
}

template <class T>
short ZELDiscrTerm<T>::readTable(const char* discretizationName, ZELDataInput* source,
                                 ZELNumericField* boundary, ZELCategoricalField* intervalFlag,
                                 ZELField* valueField) {
    // Held until the function returns, on a failing open too. The rows come from the source's
    // current record, so a second reader moving the same source would mix up both tables.
    std::lock_guard<std::mutex> lock(discretizationTableMutex());
    source->allValuesAreValid(0);
    short openStatus = source->open();
    if (openStatus < 0) {
        zelDataReport(openStatus, 2030, inputName(source), discretizationName);
        return openStatus;
    }
    initResultValues();
    bool haveOpenEnd = false;
    T openEndValue{};
    int openEndValid = 0;
    while (source->getNextRecord()) {
        double b = 0;
        int boundaryValid = boundary->getRealValue(b);
        const char* flagText = nullptr;
        intervalFlag->getStringValue(flagText);
        int flag = flagText && std::strcmp(flagText, "<") == 0 ? 1 : 0;
        T v{};
        int valid = 0;
        if constexpr (std::is_same_v<T, char*>) {
            const char* text = nullptr;
            valid = valueField->getStringValue(text);
            // Copied so that the table no longer depends on the source once it moves on or closes.
            // A missing text becomes an empty copy, and each path below must store the copy or
            // free it.
            v = zelNewStr(text ? text : "");
        } else {
            valid = valueField->getRealValue(v);
        }
        if (!boundaryValid) {
            // The first row without a boundary serves the open end.
            if (!haveOpenEnd) {
                haveOpenEnd = true;
                openEndValue = v;
                openEndValid = valid;
            } else {
                freeValue(v);
            }
            continue;
        }
        double* first = boundaries->items;
        double* last = first + boundaries->size();
        // Finds the first boundary not below b. With 10, 20, 30 stored, 20 gives position 1 and is
        // a duplicate, 25 gives 2 and goes in front of 30, and 40 gives 3, the size, and is
        // appended.
        long position = static_cast<long>(std::lower_bound(first, last, b) - first);
        if (position < boundaries->size() && boundaries->get(position) == b) {
            freeValue(v);   // the first row of a boundary wins
            continue;
        }
        // The same position in all four arrays keeps index i one row throughout.
        boundaries->addAtPosition(position, b);
        intervalFlags->addAtPosition(position, flag);
        values->addAtPosition(position, v);
        validities->addAtPosition(position, valid);
    }
    source->close();
    // The open-end row is added after the loop so that its placeholder 0.0 never takes part in the
    // search for a position. eval does not compare it either. When the source had no row without a
    // boundary, this row is stored as not valid.
    boundaries->addAsLast(0.0);
    intervalFlags->addAsLast(0);
    values->addAsLast(haveOpenEnd ? openEndValue : T{});
    validities->addAsLast(haveOpenEnd ? openEndValid : 0);
    nbRows = boundaries->size();
    return 0;
}

template <class T>
int ZELDiscrTerm<T>::eval(T& value, ZEL_ComputationState) {
    if (nbRows <= 0 || this->arguments.empty() || !this->arguments[0]) {
        value = this->invalidValue();
        return 0;
    }
    double a = 0;
    // A missing argument gives a missing value.
    if (!this->arguments[0]->getRealValue(a)) {
        value = this->invalidValue();
        return 0;
    }
    const double* b = boundaries->items;
    const int* flags = intervalFlags->items;
    // Starts at the open-end row, which stays chosen when no boundary matches. With boundaries 10
    // (flag 1) and 20 (flag 0), 9.5 takes row 0, 10 fails 10 < 10 and takes row 1, 20 also takes
    // row 1, and 21 ends at row 2.
    long row = nbRows - 1;
    for (long i = 0; i < nbRows - 1; ++i) {
        if (flags[i] ? a < b[i] : a <= b[i]) {
            row = i;
            break;
        }
    }
    int valid = validities->items[row];
    // For char* this is a pointer to a text of the term's table, usable as long as the term lives
    // and not to be freed by the caller.
    value = valid ? values->items[row] : this->invalidValue();
    return valid;
}

// ---- value-mapping terms --------------------------------------------------------------------

template <class T>
ZELValueMappingTerm<T>::ZELValueMappingTerm(short& status, std::istream& in, const char* fieldName,
                                            ZEL_FieldType fieldType, ZEL_Cardinality cardinality,
                                            ZELDataInput* input)
    : defaultValue{}, defaultValidity(0), valueMapping(nullptr) {
    status = 0;
    if (!fieldName) fieldName = "";
    Text name = readLine(in);
    ZELDataInput* source = nullptr;
    ZELArray<ZELField*>* mappingArguments = nullptr;
    ZELField* valueField = nullptr;
    if (!zelGetValueMapping(name.get(), valueMapping, source, mappingArguments, valueField) ||
        !mappingArguments || !valueField) {
        valueMapping = nullptr;
        status = zelDataReport(-2, 2016, name.get());
        return;
    }

    long defaultLength = 0;
    if (ZELBuffer::checkOptionalToken(in, "default-value")) {
        char* text = nullptr;
        ZELBuffer::getWholeLine(in, text, 1);
        // Nothing but blanks after the keyword means that the default stands on the next line, so
        // the first text is freed and a second line is read; when that yields null, an empty text
        // is used.
        if (ZELDataSourceInput::onlyBlanks(text)) {
            delete[] text;
            text = nullptr;
            ZELBuffer::getWholeLine(in, text, 1);
            if (!text) text = zelNewStr("");
        }
        // Leading blanks are removed by moving the text within its buffer, as the pointer itself
        // must stay the one to pass to delete[]. For "  ab " skip is 2, 4 bytes with the
        // terminator are moved, and the trailing blank goes next.
        long skip = static_cast<long>(std::strspn(text, " "));
        std::memmove(text, text + skip, std::strlen(text + skip) + 1);
        zelRemoveTrailingBlanks(text);
        // Measured before setDefaultValue, which takes the text over and, for a double, frees it.
        defaultLength = static_cast<long>(std::strlen(text));
        defaultValidity = setDefaultValue(text);
    }
    // The field must be wide enough for the default too: a value field of width 5 with the default
    // "unknown" gives 7.
    this->width = std::max(valueField->getFieldWidth(), defaultLength);

    for (long i = 0; i < mappingArguments->size(); ++i) {
        Text line = readLine(in);
        ZELField* field = nullptr;
        if (!zelGetArgumentField(input, line.get(), this->constantFields, field)) {
            status = zelDataReport(-2, 2009, inputName(input), withoutMark(line.get()));
            return;
        }
        ZELField* expected = mappingArguments->get(i);
        if (!expected || zelFieldDataType(field->type) != zelFieldDataType(expected->type)) {
            status = zelDataReport(-2, 2020, inputName(input), line.get(), name.get(),
                                   fieldNameOf(expected));
            return;
        }
        if (field->cardinality != cardinality) {
            status = zelDataReport(-2, 2021, fieldName, line.get());
            return;
        }
        this->arguments.push_back(field);
        this->argumentCount = static_cast<long>(this->arguments.size());
    }
    if (zelFieldDataType(valueField->type) != zelFieldDataType(fieldType)) {
        status = zelDataReport(-2, 2022, fieldName, name.get(), fieldNameOf(valueField));
        return;
    }
    status = zelInitializeVmp(valueMapping, name.get());
}

template <class T>
ZELValueMappingTerm<T>::~ZELValueMappingTerm() {
    freeValue(defaultValue);
}

// Takes ownership of text. For char* it is kept even when empty, which counts as not valid; for a
// double it is converted and freed, and a text that cannot be converted gives 0 and not valid.
template <class T>
int ZELValueMappingTerm<T>::setDefaultValue(char* text) {
    if constexpr (std::is_same_v<T, char*>) {
        defaultValue = text;   // kept as read
        return *text != '\0' ? 1 : 0;
    } else {
        int ok = 0;
        defaultValue = ZELDataSourceInput::stringToReal(text, ok);
        if (!ok) defaultValue = 0;
        delete[] text;
        return ok;
    }
}

template <class T>
int ZELValueMappingTerm<T>::eval(T& value, ZEL_ComputationState) {
    // The lookup works on a copy, so value stays as it was unless a branch below assigns it.
    T found = value;
    long r = zelVmpEvalCurrentRecord(valueMapping, this->argumentCount, this->argumentArray(), found);
    if (r >= 0) {
        value = found;
        return 1;
    }
    if (r == -10) {
        if (!defaultValidity) return 0;   // the value is left as it was
        value = defaultValue;
        return 1;
    }
    value = this->invalidValue();   // the table's value was missing
    return 0;
}

// The member definitions stand in this source file, so these instantiations are what other files
// link to. A further T needs its own lines here and in the header's extern list, besides its own
// returnType and invalidValue.
template class ZELTerm<double>;
template class ZELTerm<char*>;
template class ZELFunctionTerm<double>;
template class ZELFunctionTerm<char*>;
template class ZELRulesTerm<double>;
template class ZELRulesTerm<char*>;
template class ZELDiscrTerm<double>;
template class ZELDiscrTerm<char*>;
template class ZELValueMappingTerm<double>;
template class ZELValueMappingTerm<char*>;
