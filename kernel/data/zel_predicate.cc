// kernel/data/zel_predicate.cc
#include "kernel/data/zel_predicate.h"

#include <cstring>
#include <mutex>

#include "kernel/data/zel_data_support.h"
#include "kernel/foundation/zel_array.h"
#include "kernel/foundation/zel_hash_table.h"
#include "kernel/foundation/zel_string.h"

namespace {

// Describes which arguments a predicate accepts, supplies the built-in comparisons and keeps
// predicates in a registry by name. A signature is a list of entries that checkSignature matches
// against the fields of a call. The first use of the registry through get, getPredicateNames or
// the public constructor declares the built-ins once, before anything else is looked up or added.
// A predicate enrolls itself while being constructed and leaves when deleted; the registry deletes
// those it still holds at exit. Names and slots are guarded by the registry's lock.
const int kStringBit = 1;
// The two bits occupy the low part of code, below the cardinality times 4. A cardinality of 1 with
// both data types gives 1 * 4 + 3 = 7. checkType shifts by the enum value, so the bit positions
// must agree with ZEL_STRING_DATA and ZEL_REAL_DATA.
const int kRealBit = 2;

}  // namespace

// ---- Data types and signatures ------------------------------------------------------

ZELExtendedFieldType::ZELExtendedFieldType(ZEL_Cardinality cardinality, ZEL_FieldDataType type)
    : code(static_cast<int>(cardinality) * 4 +
           (type == ZEL_ANY_DATA ? kStringBit | kRealBit
                                 : (type == ZEL_STRING_DATA ? kStringBit : kRealBit))) {}

ZELExtendedFieldType::ZELExtendedFieldType(ZEL_Cardinality cardinality)
    : code(static_cast<int>(cardinality) * 4 + (kStringBit | kRealBit)) {}

int ZELExtendedFieldType::checkCardinality(ZEL_Cardinality cardinality) const {
    // The integer division drops the two type bits: 7 / 4 is 1.
    return static_cast<int>(cardinality) == code / 4;
}

int ZELExtendedFieldType::checkType(ZEL_FieldDataType type) const {
    // Other data types have no bit of their own, and shifting by their value would read part of
    // the cardinality or beyond.
    if (type != ZEL_STRING_DATA && type != ZEL_REAL_DATA) return 0;
    return (code >> static_cast<int>(type)) & 1;
}

const char* ZELExtendedFieldType::cardinalityName() const {
    return code / 4 == 0 ? "single" : "multiple";
}

char* ZELExtendedFieldType::fieldTypeNames() const {
    bool text = code & kStringBit;
    bool real = code & kRealBit;
    return zelNewStr(text && real ? "ZELCHAR*, ZELREAL" : text ? "ZELCHAR*" : real ? "ZELREAL" : "");
}

ZELArray<ZELExtendedFieldType*>* ZELExtendedFieldType::signature(ZELExtendedFieldType* entry) {
    auto* list = new ZELArray<ZELExtendedFieldType*>(nullptr, 2);
    // The list takes the entry over; freeSignature deletes entries and list together.
    list->addAsLast(entry);
    return list;
}

ZELArray<ZELExtendedFieldType*>* ZELExtendedFieldType::signature(ZEL_Cardinality cardinality) {
    return signature(new ZELExtendedFieldType(cardinality));
}

ZELArray<ZELExtendedFieldType*>* ZELExtendedFieldType::signature(ZEL_Cardinality cardinality,
                                                                 ZEL_FieldDataType type) {
    return signature(new ZELExtendedFieldType(cardinality, type));
}

void ZELExtendedFieldType::freeSignature(ZELArray<ZELExtendedFieldType*>* signature) {
    if (!signature) return;
    long n = signature->size();
    for (long i = 0; i < n; ++i) delete signature->get(i);
    delete signature;
}

short ZELExtendedFieldType::checkSignature(const char* name, ZELField** fields, long count,
                                           ZELArray<ZELExtendedFieldType*>* signature,
                                           long required) {
    auto fail = [name](long number, const char* a2, const char* a3, const char* a4 = nullptr) {
        return zelDataReport(-2, number, name ? name : "", a2, a3, a4);
    };
    // A required count below 1 leaves the number of arguments open.
    if (required >= 1 && count != required) {
        // These strings must outlive the call to fail, which receives pointers into them.
        ZELString expected = zelArgInt(required);
        ZELString given = zelArgInt(count);
        return fail(2102, expected.c_str(), given.c_str());
    }
    long entries = signature ? signature->size() : 0;
    // Without entries there is nothing to check, so the arguments pass whatever their types.
    if (entries == 0) return 0;
    for (long i = 0; i < count; ++i) {
        // The last entry covers the arguments beyond the list. With two entries and four
        // arguments, entries 0, 1, 1, 1 are used.
        ZELExtendedFieldType* entry = signature->get(i < entries ? i : entries - 1);
        const ZELField* field = fields ? fields[i] : nullptr;
        // A null entry places no condition on its argument, not even that the field exists.
        if (!entry) continue;
        if (field && entry->checkCardinality(field->cardinality) &&
            entry->checkType(zelFieldDataType(field->type)))
            continue;
        // Messages count arguments from 1. The first mismatch ends the check, so later ones are
        // not reported.
        ZELString position = zelArgInt(i + 1);
        char* types = entry->fieldTypeNames();
        short status = fail(2101, position.c_str(), entry->cardinalityName(), types);
        delete[] types;
        return status;
    }
    return 0;
}

// ---- Built-in predicates ------------------------------------------------------------------

namespace {

bool isNumeric(const ZELField* field) {
    return zelFieldDataType(field->type) == ZEL_REAL_DATA;
}

bool bothValid(ZELField** a, long count) {
    // The count is tested first, so the array is not read beyond what the caller passed.
    return count == 2 && a && a[0] && a[1] && a[0]->isValidValue() && a[1]->isValidValue();
}

// Compares the two arguments: numbers as reals when both are numeric, else
// their texts as unsigned bytes. False when an argument is missing, a null
// text included.
bool compare(ZELField** a, long count, int* order) {
    if (!bothValid(a, count)) return false;
    // If just one side is numeric, both are compared as text. The number 10 then sorts before the
    // category "9", because '1' is less than '9'.
    if (isNumeric(a[0]) && isNumeric(a[1])) {
        double x = a[0]->getRealValue();
        double y = a[1]->getRealValue();
        if (x != x || y != y) return false;   // NaN has no order
        *order = x < y ? -1 : (x > y ? 1 : 0);
        return true;
    }
    // The first text must be taken before the second: a numeric field's text
    // lives in the field and the fields may differ.
    const char* x = a[0]->getStringValue();
    const char* y = a[1]->getStringValue();
    if (!x || !y) return false;
    int c = std::strcmp(x, y);   // compares as unsigned char
    *order = c < 0 ? -1 : (c > 0 ? 1 : 0);
    return true;
}

int builtinEqual(ZELField** a, long count) {
    // Reads both arguments as reals without looking at their types; the real-only signature
    // declared for this predicate states that condition.
    return bothValid(a, count) && a[0]->getRealValue() == a[1]->getRealValue();
}

int builtinLessp(ZELField** a, long count) {
    return bothValid(a, count) && a[0]->getRealValue() < a[1]->getRealValue();
}

int zelEqual(ZELField** a, long count) {
    int order = 0;
    // order is meaningful only when compare returns true, so its result must be tested first.
    return compare(a, count, &order) && order == 0;
}

int zelLess(ZELField** a, long count) {
    int order = 0;
    return compare(a, count, &order) && order < 0;
}

int zelLessEqual(ZELField** a, long count) {
    int order = 0;
    return compare(a, count, &order) && order <= 0;
}

int zelInEqual(ZELField** a, long count) { return !zelEqual(a, count); }
int zelGreater(ZELField** a, long count) { return !zelLessEqual(a, count); }
int zelGreaterEqual(ZELField** a, long count) { return !zelLess(a, count); }

}  // namespace

// ---- Registry ------------------------------------------------------------------------

// Name to dense index, and the predicate of each index (null once a
// predicate left the registry). Made on first use, freed at process exit
// together with the predicates it holds.
struct ZELPredicateRegistry {
    ZELHashTable cvHashTable{10, 0.6};
    ZELArray<ZELPredicate*> cvExtend{nullptr, 2};
    int cvPredicatesDeclared = 0;
    std::once_flag declared;
    std::mutex lock;

    ~ZELPredicateRegistry() {
        long n = cvExtend.size();
        for (long i = 0; i < n; ++i) {
            ZELPredicate* predicate = cvExtend.get(i);
            if (!predicate) continue;
            // Clearing the flag keeps the predicate's destructor from calling instance() and
            // changing the array while the registry is itself being destroyed.
            predicate->registered = 0;
            delete predicate;
        }
    }

    static ZELPredicateRegistry& instance() {
        // A local static is constructed on first use, under the language's own thread protection,
        // so predicates created during static initialization find a ready registry.
        static ZELPredicateRegistry registry;
        return registry;
    }
};

ZELPredicate::ZELPredicate()
    : name(nullptr), signature(nullptr), nbArguments(0), function(nullptr), registered(0) {}

ZELPredicate::ZELPredicate(short& status, const char* predicateName,
                           ZELPredicateFunction predicateFunction,
                           ZELArray<ZELExtendedFieldType*>* predicateSignature, long required)
    : ZELPredicate() {
    store(predicateName, predicateFunction, predicateSignature, required);
    // The built-ins must be in place before this predicate enrolls. Otherwise a predicate named
    // "=" could take the name first; now it gets status -2.
    predicateDeclarations();
    status = enroll();
}

ZELPredicate::ZELPredicate(BuiltIn, const char* predicateName,
                           ZELPredicateFunction predicateFunction,
                           ZELArray<ZELExtendedFieldType*>* predicateSignature)
    : ZELPredicate() {
    store(predicateName, predicateFunction, predicateSignature, 2);
    // Must not call predicateDeclarations as the other constructor does: this one runs inside its
    // call_once, and entering that again would deadlock.
    enroll();
}

void ZELPredicate::store(const char* predicateName, ZELPredicateFunction predicateFunction,
                         ZELArray<ZELExtendedFieldType*>* predicateSignature, long required) {
    // The name is copied, whereas the signature is taken over and freed by the destructor, even if
    // enrolling fails.
    name = zelNewStr(predicateName);
    function = predicateFunction;
    signature = predicateSignature;
    nbArguments = required;
}

short ZELPredicate::enroll() {
    // Such a predicate remains usable as an object but stays unregistered, so its creator has to
    // delete it.
    if (!name || !*name || !signature || signature->size() == 0) return -2;
    ZELPredicateRegistry& registry = ZELPredicateRegistry::instance();
    std::lock_guard<std::mutex> guard(registry.lock);
    long index = registry.cvHashTable.lookup(name);
    // A name whose predicate was deleted still has its key but a null slot. That is no duplicate,
    // and convert below finds the same index again, so the slot is reused.
    if (index >= 0 && registry.cvExtend.get(index)) return -2;
    index = registry.cvHashTable.convert(name);
    registry.cvExtend.replaceAtPosition(index, this);
    registered = 1;
    return 0;
}

ZELPredicate::~ZELPredicate() {
    if (registered) {
        ZELPredicateRegistry& registry = ZELPredicateRegistry::instance();
        std::lock_guard<std::mutex> guard(registry.lock);
        long index = registry.cvHashTable.lookup(name);
        // Clears the slot only if it holds this very object. The key stays in the hash table,
        // which leaves the indexes of other predicates unchanged.
        if (index >= 0 && registry.cvExtend.get(index) == this)
            registry.cvExtend.replaceAtPosition(index, nullptr);
    }
    delete[] name;
    ZELExtendedFieldType::freeSignature(signature);
}

void ZELPredicate::predicateDeclarations() {
    ZELPredicateRegistry& registry = ZELPredicateRegistry::instance();
    // Threads arriving during the first call wait until the built-ins are complete. The registry
    // lock is not held here, because enroll takes it for each predicate and std::mutex is not
    // recursive.
    std::call_once(registry.declared, [&registry] {
        struct Declaration {
            const char* name;
            ZELPredicateFunction function;
            bool realOnly;
        };
        const Declaration builtIns[] = {
            {"equal", builtinEqual, true},     {"lessp", builtinLessp, true},
            {"=", zelEqual, false},            {"<>", zelInEqual, false},
            {"<", zelLess, false},             {"<=", zelLessEqual, false},
            {">", zelGreater, false},          {">=", zelGreaterEqual, false},
        };
        for (const Declaration& d : builtIns) {
            // One entry suffices for two arguments, since checkSignature repeats the last one. The
            // word-named predicates accept real arguments only, the symbols text as well.
            auto* sig = d.realOnly ? ZELExtendedFieldType::signature(ZEL_SINGLE, ZEL_REAL_DATA)
                                   : ZELExtendedFieldType::signature(ZEL_SINGLE);
            auto* predicate = new ZELPredicate(BuiltIn{}, d.name, d.function, sig);
            if (!predicate->registered) delete predicate;   // else the registry owns it
        }
        std::lock_guard<std::mutex> guard(registry.lock);
        registry.cvPredicatesDeclared = 1;
    });
}

ZELPredicate* ZELPredicate::get(const char* predicateName) {
    predicateDeclarations();
    if (!predicateName) return nullptr;
    ZELPredicateRegistry& registry = ZELPredicateRegistry::instance();
    // The lock covers the search, not the use of the result, so a predicate must not be deleted
    // while another thread still works with it.
    std::lock_guard<std::mutex> guard(registry.lock);
    return registry.cvExtend.get(registry.cvHashTable.lookup(predicateName));
}

ZELArray<char*>* ZELPredicate::getPredicateNames() {
    predicateDeclarations();
    ZELPredicateRegistry& registry = ZELPredicateRegistry::instance();
    std::lock_guard<std::mutex> guard(registry.lock);
    long n = registry.cvExtend.size();
    auto* names = new ZELArray<char*>(nullptr, n);
    // Slots emptied by deleted predicates are skipped, so the list can be shorter than n and a
    // position in it is not a registry index.
    for (long i = 0; i < n; ++i)
        if (registry.cvExtend.get(i)) names->addAsLast(registry.cvHashTable.original(i));
    return names;
}
