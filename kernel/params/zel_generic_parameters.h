// kernel/params/zel_generic_parameters.h
// Parameters of a generic mining kernel (section "generic-kernel" of a
// parameter file), held in a free form. After the common part:
//
//   type <line>                      the keyword's own line
//   subtype <line>
//   field-usages n                   n times: <usage name>, m, m field names
//   field-parameters n               n times: <field name>, m, m times
//                                      <parameter name> <parameter value>
//   global-parameters n              n times: <name> <value>
//   output-fields <string list>
//   output-field-parameters n        n times: <name> <output field name>
//   result-file <line>
//
// Names and values are whole lines, one per line, kept exactly as written
// (blanks included). After every count its line end is passed over. Lists
// grow as records arrive and stop at the end of the input, so a count never
// sizes an allocation; the next required keyword then fails.
//
// Ownership: the holder owns every static with its records; the records own
// their texts and lists. Threads: single-threaded by contract, like every
// parameter holder: a read, a reset and any use of the statics must not
// overlap.
#ifndef ZEL_GENERIC_PARAMETERS_H
#define ZEL_GENERIC_PARAMETERS_H

#include <iosfwd>
#include <string>

#include "kernel/foundation/zel_array.h"
#include "kernel/foundation/zel_export.h"
#include "kernel/params/zel_mining_parameters.h"

class ZELGenericParameters;

// A usage name and its field names.
class ZEL_EXPORT ZELDFieldUsage {
public:
    ZELDFieldUsage(const ZELDFieldUsage&) = delete;
    ZELDFieldUsage& operator=(const ZELDFieldUsage&) = delete;
    void show() const;
    // "    Usage: " name, "    Field names: ", then "         " and each name.
    std::string showText() const;

    char* name;
    ZELArray<char*>* fieldNames;   // owned with its texts

private:
    friend class ZELGenericParameters;
    ZELDFieldUsage();
    explicit ZELDFieldUsage(std::istream& in);
    ~ZELDFieldUsage();
};

// A name and a value.
class ZEL_EXPORT ZELDParameter {
public:
    ZELDParameter(const ZELDParameter&) = delete;
    ZELDParameter& operator=(const ZELDParameter&) = delete;
    void show() const;
    // "         Name:  " name, "         Value: " value.
    std::string showText() const;

    char* name;
    char* value;

private:
    friend class ZELDFieldParameters;
    ZELDParameter();
    explicit ZELDParameter(std::istream& in);
    ~ZELDParameter();
};

// A field name and its parameters.
class ZEL_EXPORT ZELDFieldParameters {
public:
    ZELDFieldParameters(const ZELDFieldParameters&) = delete;
    ZELDFieldParameters& operator=(const ZELDFieldParameters&) = delete;
    void show() const;
    // "     Field name: " name, "     Parameters: ", then each parameter's.
    std::string showText() const;

    char* fieldName;
    ZELArray<ZELDParameter*>* parameters;   // owned with its elements

private:
    friend class ZELGenericParameters;
    ZELDFieldParameters();
    explicit ZELDFieldParameters(std::istream& in);
    ~ZELDFieldParameters();
};

// A global name and value.
class ZEL_EXPORT ZELDGlobalParameter {
public:
    ZELDGlobalParameter(const ZELDGlobalParameter&) = delete;
    ZELDGlobalParameter& operator=(const ZELDGlobalParameter&) = delete;
    void show() const;
    // "    Name:  " name, "    Value: " value.
    std::string showText() const;

    char* name;
    char* value;

private:
    friend class ZELGenericParameters;
    ZELDGlobalParameter();
    explicit ZELDGlobalParameter(std::istream& in);
    ~ZELDGlobalParameter();
};

// A name and an output field name.
class ZEL_EXPORT ZELDOutputFieldParameter {
public:
    ZELDOutputFieldParameter(const ZELDOutputFieldParameter&) = delete;
    ZELDOutputFieldParameter& operator=(const ZELDOutputFieldParameter&) = delete;
    void show() const;
    // "     Name:              " name, "     Output field name: " field name.
    std::string showText() const;

    char* name;
    char* outputFieldName;

private:
    friend class ZELGenericParameters;
    ZELDOutputFieldParameter();
    explicit ZELDOutputFieldParameter(std::istream& in);
    ~ZELDOutputFieldParameter();
};

class ZEL_EXPORT ZELGenericParameters : public ZELMiningParameters {
public:
    // Reads the file named by argv[1]. -2 when it cannot be opened; the
    // common part's negative status; -2 after a missing keyword (2001) or a
    // failed line, with every static reset. On success the status of the
    // common part (a warning such as 2187 stays). The stream is closed on
    // every path. The third argument is not used.
    static short readParameterFile(long argc, char** argv, const char* unused = nullptr);

    // The common show, then this section's lines ("Type:    " ... "Result file:
    // "), the records' included, as one more text through
    // zelDiagnostic.
    static void show();

    static const char* getType() { return pcvType; }
    static const char* getSubtype() { return pcvSubtype; }
    static const ZELArray<ZELDFieldUsage*>* getFieldUsages() { return pcvFieldUsages; }
    static const ZELArray<ZELDFieldParameters*>* getFieldParameters() { return pcvFieldParameters; }
    static const ZELArray<ZELDGlobalParameter*>* getGlobalParameters() { return pcvGlobalParameters; }
    static const ZELArray<char*>* getOutputFields() { return pcvOutputFields; }
    static const ZELArray<ZELDOutputFieldParameter*>* getOutputFieldParameters() {
        return pcvOutputFieldParameters;
    }
    static const char* getResultFile() { return pcvResultFile; }

protected:
    // The common reset, then every static of this holder freed and null.
    static void reinitStaticVars();

    static char* pcvType;
    static char* pcvSubtype;
    static ZELArray<ZELDFieldUsage*>* pcvFieldUsages;
    static ZELArray<ZELDFieldParameters*>* pcvFieldParameters;
    static ZELArray<ZELDGlobalParameter*>* pcvGlobalParameters;
    static ZELArray<char*>* pcvOutputFields;
    static ZELArray<ZELDOutputFieldParameter*>* pcvOutputFieldParameters;
    static char* pcvResultFile;

private:
    static short readSections(std::istream& in);
    static std::string sectionText();
    template <class R>
    static void readRecords(const char* keyword, std::istream& in, ZELArray<R*>*& list);
    template <class R>
    static void deleteRecords(ZELArray<R*>*& list);
};

#endif
