// kernel/params/zel_assoc_seq_pat_parameters.h
// Parameters of association-rule and sequential-pattern mining (section
// "assoc-seqpat" of a parameter file), after the common part:
//
//   sequential-patterns <integer>       1: sequential patterns, else associations
//   name-mappings n   n times: <level> <name of a registered name mapping>
//   taxonomy-paths n  n taxonomy path definitions (zel_taxonomy_path.h)
//   customer-id-field <line>            sequential patterns only
//   transaction-id-field <line>
//   item-id-field <line>                these three: categorical fields of the
//                                       data source (2032)
//   time-format <line>                  sequential patterns only
//   [item-constraints <definition>]     (zel_item_constraints.h)
//   [min-support <real>] [min-confidence <real>] [max-rule-size <integer>]
//   result-file <line>
//
// The reader also assembles the option text of the mining kernel and puts it
// in place of the common option text: "-lit", "-seq" for sequential
// patterns, "-sup <min-support>" when it is 0 or more, "-conf
// <min-confidence>" for associations when it is 0 or more, "-maxpasses
// <max-rule-size>" when it is above 0, "-out <result file>", "-space
// <working directory>" when one is set, "-mem <memory size>" when above 0,
// each piece followed by a blank, and last a blank and the common option
// text when there is one. Reals have six significant digits in the C locale,
// integers are decimal; the text grows as needed.
//
// Ownership: the holder owns its texts, lists, taxonomy paths and item
// constraints until the next reset; name mappings belong to their registry.
// Threads: single-threaded by contract, like every parameter holder: a read,
// a reset and any use of the statics must not overlap.
#ifndef ZEL_ASSOC_SEQ_PAT_PARAMETERS_H
#define ZEL_ASSOC_SEQ_PAT_PARAMETERS_H

#include <iosfwd>
#include <string>

#include "kernel/foundation/zel_array.h"
#include "kernel/foundation/zel_export.h"
#include "kernel/params/zel_item_constraints.h"
#include "kernel/params/zel_mining_parameters.h"
#include "kernel/params/zel_taxonomy_path.h"

class ZELDNameMapping;

class ZEL_EXPORT ZELAssocSeqPatParameters : public ZELMiningParameters {
public:
    // Reads the file named by argv[1]. 0 on success; -2 when it cannot be
    // opened; the common part's negative status; -2 after a missing keyword
    // (2001), a failed line or failed item constraints; the status of 2018
    // (the name) for a name mapping that is not registered, of 2032 (the data
    // source's name, "" without one, the field name) for a customer,
    // transaction or item field that is not categorical, or a taxonomy
    // path's negative status. Every failure after the common part resets
    // this holder and the common one. The stream is closed on every path.
    // The third argument is not used.
    static short readParameterFile(long argc, char** argv, const char* unused = nullptr);
    // The argument vector "dummy-exec", path, second, third.
    static short readParameterFile(const char* path, const char* second, const char* third);

    // 1 when the list exists and holds an entry.
    static int taxonomyPresent();
    static int nameMappingsPresent();

    // The common show, then this section's lines ("Sequential Patterns
    // requested. " ... the item constraints' lines) as one text through
    // zelDiagnostic.
    static void show();

    static int seqPattern() { return cvSeqPattern; }
    static const ZELArray<const ZELDNameMapping*>* getNameMappings() { return pcvNameMappings; }
    static const ZELArray<long>* getNmpHierarchyLevels() { return pcvNmpHierarchyLevels; }
    static const ZELArray<ZELDTaxonomyPath*>* getTaxonomyPaths() { return pcvTaxPaths; }
    static const char* getCustomerIdField() { return pcvCustomerIdField; }
    static const char* getTransactionIdField() { return pcvTransactionIdField; }
    static const char* getItemIdField() { return pcvItemIdField; }
    static const char* getTimeFormatField() { return pcvTimeFormat; }
    static double getMinSupport() { return cvMinSupport; }
    static double getMinConfidence() { return cvMinConfidence; }
    static long getMaxRuleSize() { return cvMaxRuleSize; }
    static const char* getResultFile() { return pcvResultFile; }
    static const ZELDItemConstraints* getItemConstraints() { return pcvItemConstraints; }

protected:
    // The common reset, then every static of this holder back to 0 or null.
    static void reinitStaticVars();

private:
    // The common part and this section from the stream; throws ParamError.
    static short readSections(std::istream& in);
    static short readSection(std::istream& in, std::string& options);
    static std::string sectionText();

    static int cvSeqPattern;
    static ZELArray<const ZELDNameMapping*>* pcvNameMappings;   // array owned
    static ZELArray<long>* pcvNmpHierarchyLevels;
    static ZELArray<ZELDTaxonomyPath*>* pcvTaxPaths;              // owned with the paths
    static char* pcvCustomerIdField;
    static char* pcvTransactionIdField;
    static char* pcvItemIdField;
    static char* pcvTimeFormat;
    static ZELDItemConstraints* pcvItemConstraints;
    static double cvMinSupport;
    static double cvMinConfidence;
    static long cvMaxRuleSize;
    static char* pcvResultFile;
};

#endif
