// kernel/data/zel_normalized_field.cc
#include "kernel/data/zel_normalized_field.h"

#include <cstring>

#include "kernel/foundation/zel_string.h"

// Maps a field's value to a normalized number, either as a category indicator or by straight lines
// between points. setNumMap keeps two parallel arrays sorted by input value, and normNum and
// normNumInvert search them for a segment, so at least two points must be added first.
ZELDNormalizedField::ZELDNormalizedField()
    : field(nullptr), category(nullptr), nbPoints(0), origValues(0.0, 2), normValues(0.0, 2) {}

ZELDNormalizedField::~ZELDNormalizedField() { delete[] category; }

void ZELDNormalizedField::linkToCategory(const char* newCategory) {
    // Copying before the delete lets newCategory point at the current category.
    char* copy = zelNewStr(newCategory);
    delete[] category;
    category = copy;
}

short ZELDNormalizedField::setNumMap(double input, double normalized) {
    long position = nbPoints;
    while (position > 0 && origValues.get(position - 1) > input) position--;
    // Both arrays take the same position, which keeps the pairs together. With inputs 1 and 3,
    // adding 2 goes to position 1.
    origValues.addAtPosition(position, input);
    normValues.addAtPosition(position, normalized);
    nbPoints++;
    return 1;
}

short ZELDNormalizedField::normCat(const char* value, double* result) const {
    if (category == nullptr) return -2;
    *result = value != nullptr && std::strcmp(value, category) == 0 ? 1 : 0;
    return 0;
}

short ZELDNormalizedField::normNum(double x, double* result) const {
    if (nbPoints < 2) return -2;
    if (x < origValues.get(0)) {
        *result = normValues.get(0);
        return 1;
    }
    if (x > origValues.get(nbPoints - 1)) {
        *result = normValues.get(nbPoints - 1);
        return 1;
    }
    // Finds the last point below x, or point 0. The end checks above guarantee that point i + 1
    // exists.
    long i = nbPoints - 1;
    while (i > 0 && !(origValues.get(i) < x)) i--;
    double xa = origValues.get(i);
    double ya = normValues.get(i);
    double xb = origValues.get(i + 1);
    double yb = normValues.get(i + 1);
    double slope = xb == xa ? 1 : (yb - ya) / (xb - xa);
    *result = slope * (x - xa) + ya;
    return 0;
}

short ZELDNormalizedField::normNumInvert(double* result, double y) const {
    if (nbPoints < 2) return -2;
    long i = nbPoints - 1;
    while (i > 0 && !(normValues.get(i) < y)) i--;
    // Beyond the last normalized value the last segment is extended.
    if (i > nbPoints - 2) i = nbPoints - 2;
    // For points (0,0), (10,1), (20,3), y = 2 gives i = 1 and 10 * (1 / 2) + 10 = 15.
    double xa = origValues.get(i);
    double ya = normValues.get(i);
    double xb = origValues.get(i + 1);
    double yb = normValues.get(i + 1);
    if (yb == ya) return -2;
    *result = (xb - xa) * ((y - ya) / (yb - ya)) + xa;
    return 0;
}
