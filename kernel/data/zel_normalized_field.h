// kernel/data/zel_normalized_field.h
// ZELDNormalizedField: how one input of a neural network derives from a
// field, either as the indicator of one category of a categorical field, or
// as a piecewise-linear map of a numeric field through points (input value,
// normalized value) kept in ascending order of the input value. Evaluates
// the map in both directions. The PMML writer reads the members directly.
//
// Ownership: the object owns its category copy and arrays, not the field.
#ifndef ZEL_NORMALIZED_FIELD_H
#define ZEL_NORMALIZED_FIELD_H

#include "kernel/foundation/zel_array.h"
#include "kernel/foundation/zel_export.h"

class ZELField;

class ZEL_EXPORT ZELDNormalizedField {
public:
    const ZELField* field;        // the normalized field; not owned
    char* category;               // owned; null for a piecewise-linear map
    long nbPoints;
    ZELArray<double> origValues;  // input values, ascending
    ZELArray<double> normValues;  // normalized values, same order

    ZELDNormalizedField();
    virtual ~ZELDNormalizedField();
    ZELDNormalizedField(const ZELDNormalizedField&) = delete;
    ZELDNormalizedField& operator=(const ZELDNormalizedField&) = delete;

    void setField(const ZELField* f) { field = f; }
    // Makes the object the indicator of a copy of category.
    void linkToCategory(const char* newCategory);
    // Adds a point behind the points whose input value is not above input;
    // returns 1.
    short setNumMap(double input, double normalized);

    // 1 when value equals the category byte for byte, else 0 (also for
    // null); returns 0, or -2 without a category.
    short normCat(const char* value, double* result) const;
    // The map at x: 0 inside the points, 1 when x lies beyond the first or
    // last point (the end value is taken), -2 with fewer than 2 points.
    short normNum(double x, double* result) const;
    // The input value whose normalized value is y, extrapolated along the
    // first or last segment beyond the ends: 0, or -2 with fewer than 2
    // points or on a flat segment (no single input value).
    short normNumInvert(double* result, double y) const;
    int checkInvariant() const { return 1; }
};

#endif
