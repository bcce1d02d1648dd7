// kernel/data/zel_predicate.h
// Named predicates over fields, and the argument signatures that predicates
// and computed-field functions declare.
//
// A signature has one entry per argument position (cardinality and accepted
// data types); its last entry also covers every further argument. A
// signature array owns its entries (freeSignature deletes both). A field's
// data type follows from its type (zelFieldDataType); a general field
// (type 3) matches no entry.
//
// Predicates are registered by name in a process-wide registry. The eight
// built-ins ("equal", "lessp", "=", "<>", "<", "<=", ">", ">=") are
// registered once, on first use. A registered predicate belongs to the
// registry and lives as long as it: make it with new and do not delete it
// (should it be destroyed all the same, it leaves the registry first).
// The registry is guarded by a mutex; registration and lookup may happen on
// any thread.
#ifndef ZEL_PREDICATE_H
#define ZEL_PREDICATE_H

#include "kernel/data/zel_field.h"
#include "kernel/foundation/zel_export.h"

template <class T> class ZELArray;

class ZEL_EXPORT ZELExtendedFieldType {
public:
    ZELExtendedFieldType(ZEL_Cardinality cardinality, ZEL_FieldDataType type);
    explicit ZELExtendedFieldType(ZEL_Cardinality cardinality);   // any data type

    int checkCardinality(ZEL_Cardinality cardinality) const;
    int checkType(ZEL_FieldDataType type) const;   // 0 for ZEL_ANY_DATA
    const char* cardinalityName() const;           // "single" or "multiple"
    // "ZELCHAR*", "ZELREAL" or "ZELCHAR*, ZELREAL"; a new text (delete[]).
    char* fieldTypeNames() const;

    // New one-entry signatures.
    static ZELArray<ZELExtendedFieldType*>* signature(ZEL_Cardinality cardinality);
    static ZELArray<ZELExtendedFieldType*>* signature(ZEL_Cardinality cardinality,
                                                      ZEL_FieldDataType type);
    static void freeSignature(ZELArray<ZELExtendedFieldType*>* signature);

    // 0 when the fields fit: with required >= 1 the count must equal it
    // (else error 2102: name, required, count); each field must fit its
    // entry, or the last entry (else error 2101: name, position from 1,
    // cardinality name, type names). Returns the message's status.
    static short checkSignature(const char* name, ZELField** fields, long count,
                                ZELArray<ZELExtendedFieldType*>* signature, long required);

    int code;   // cardinality * 4 + type bits (1 string, 2 real)

private:
    static ZELArray<ZELExtendedFieldType*>* signature(ZELExtendedFieldType* entry);
};

// Non-zero when the predicate holds for the arguments.
typedef int (*ZELPredicateFunction)(ZELField** arguments, long count);

class ZEL_EXPORT ZELPredicate {
public:
    ZELPredicate();   // unregistered, all members empty
    // Takes over the signature and registers the predicate under a copy of
    // name. status 0; -2 when the name or the signature is null or empty or
    // the name is registered already (then it is not registered and the
    // caller deletes it).
    ZELPredicate(short& status, const char* name, ZELPredicateFunction function,
                 ZELArray<ZELExtendedFieldType*>* signature, long required);
    ~ZELPredicate();
    ZELPredicate(const ZELPredicate&) = delete;
    ZELPredicate& operator=(const ZELPredicate&) = delete;

    // The registered predicate of that name, or null.
    static ZELPredicate* get(const char* name);
    // A new array of the registered names in registration order; the texts
    // belong to the registry.
    static ZELArray<char*>* getPredicateNames();
    // Registers the built-ins, once.
    static void predicateDeclarations();

    char* name;
    ZELArray<ZELExtendedFieldType*>* signature;   // owned
    long nbArguments;                             // 0 or less: any number
    ZELPredicateFunction function;

private:
    struct BuiltIn {};
    ZELPredicate(BuiltIn, const char* name, ZELPredicateFunction function,
                 ZELArray<ZELExtendedFieldType*>* signature);
    void store(const char* name, ZELPredicateFunction function,
               ZELArray<ZELExtendedFieldType*>* signature, long required);
    short enroll();

    int registered;
    friend struct ZELPredicateRegistry;
};

#endif
