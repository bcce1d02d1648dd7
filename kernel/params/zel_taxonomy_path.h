// kernel/params/zel_taxonomy_path.h
// One taxonomy path of association and sequential-pattern mining: a table
// (a data source of its own) and the categorical fields of that table that
// form the path, each with the number written before its name.
//
// Definition in a parameter file:
//   <data-source definition>          read with cursor type 1 (table)
//   taxonomy-path-fields n
//   n times:  <integer> <field name>  (the name: rest of the line, or the
//                                      next non-empty line)
//
// Ownership: the path owns its data source input with the input's fields,
// and its two arrays. Not thread-safe: built and used by the thread that
// reads the parameters.
#ifndef ZEL_TAXONOMY_PATH_H
#define ZEL_TAXONOMY_PATH_H

#include <iosfwd>

#include "kernel/foundation/zel_array.h"
#include "kernel/foundation/zel_export.h"

class ZELCategoricalField;
class ZELDataSourceInput;

class ZEL_EXPORT ZELDTaxonomyPath {
public:
    ZELDTaxonomyPath();   // no input, no fields
    // Reads a definition. status: 0 on success; the data source's negative
    // status; -2 after 2001 when "taxonomy-path-fields" does not follow;
    // 2032's status (the source's name, the field name) for a name that is
    // not a categorical field of the path's source. Fields are collected as
    // they are read, never sized from the count; the end of the input ends
    // the list with 2032 for the empty name.
    ZELDTaxonomyPath(short& status, std::istream& in);
    ~ZELDTaxonomyPath();
    ZELDTaxonomyPath(const ZELDTaxonomyPath&) = delete;
    ZELDTaxonomyPath& operator=(const ZELDTaxonomyPath&) = delete;

    ZELDataSourceInput* dataSourceInput;      // owned, with its fields
    ZELArray<ZELCategoricalField*>* fields;   // owned array; fields of the input
    ZELArray<long>* numbers;                  // owned; one per field
};

#endif
