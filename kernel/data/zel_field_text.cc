// kernel/data/zel_field_text.cc
// The fields' text forms: their options in parameter text, and the summary
// of a field in the parameter file that describes output records.
// Numbers are written with the stream's current formatting.
#include <ostream>

#include "kernel/data/zel_categorical_field.h"
#include "kernel/data/zel_data_support.h"
#include "kernel/data/zel_numeric_field.h"

namespace {

const char* widthUnitKeyword(ZEL_WidthUnit unit) {
    switch (unit) {
        case ZEL_STAND_DEV: return "stand-dev";
        case ZEL_RANGE: return "range";
        case ZEL_NICE_ABSOLUTE: return "nice-absolute";
        case ZEL_NICE_STAND_DEV: return "nice-stand-dev";
        case ZEL_NICE_RANGE: return "nice-range";
        default: return "absolute";
    }
}

// The closed range's value count, then each value on a line of its own.
void writeValues(std::ostream& out, const ZELArray<char*>* values) {
    long n = values != nullptr ? values->size() : 0;
    out << n << "\n";
    for (long i = 0; i < n; i++) {
        const char* text = values->get(i);
        out << (text != nullptr ? text : "") << "\n";
    }
}

}  // namespace

void ZELField::writeCommonParFormat(std::ostream& out, int noNameMapping) {
    if (type == ZEL_CONTINUOUS) return;
    if (rangeClosed) {
        ZELArray<char*>* values = getAllStringValues();
        out << "value-range ";
        writeValues(out, values);
        zelDeleteTexts(values);
    }
    if (nameMappingName != nullptr && !noNameMapping) {
        out << "name-mapping " << nameMappingName << "\n";
    }
}

void ZELField::writeFieldMnbFormat(std::ostream& out) {
    out << static_cast<int>(type) << " ";
    writeSpecificMnbFormat(out);
    if (rangeClosed) {
        ZELArray<char*>* values = getAllStringValues();
        writeValues(out, values);
        zelDeleteTexts(values);
    } else {
        out << 0 << "\n";
    }
    if (nameMappingName != nullptr) {
        out << "1\n" << nameMappingName << "\n";
    } else {
        out << "0\n";
    }
}

void ZELNumericField::writeFieldParFormat(std::ostream& out, int noNameMapping) {
    if (precision != 12) out << " precision " << precision;
    if (cycleLength > 0) out << " cycle-length " << cycleLength << " cycle-begin " << cycleBegin;
    if (type == ZEL_CONTINUOUS || type == ZEL_NUMERIC) {
        if (bucketLimits != nullptr && bucketLimits->size() > 0) {
            out << " bucket-limits  " << bucketLimits->size();
            for (long i = 0, n = bucketLimits->size(); i < n; i++) out << " " << bucketLimits->get(i);
        } else if (bucketWidth > 0) {
            out << " bucket-width " << bucketWidth;
        } else if (numberOfBuckets > 0) {
            out << " nb-buckets " << numberOfBuckets;
            if (lowestLimit < highestLimit) {
                out << " lowest-highest-limits " << lowestLimit << " " << highestLimit;
            }
        }
        if (widthUnit != ZEL_ABSOLUTE) out << " width-unit " << widthUnitKeyword(widthUnit);
    }
    out << "\n";
    writeCommonParFormat(out, noNameMapping);
}

void ZELNumericField::writeSpecificMnbFormat(std::ostream& out) {
    out << cycleLength << " " << cycleBegin << " " << numberOfBuckets << " " << bucketWidth << " "
        << static_cast<int>(widthUnit) << " " << precision << " " << lowestLimit << " "
        << highestLimit << " " << static_cast<int>(cardinality) << "\n";
    long n = bucketLimits != nullptr ? bucketLimits->size() : 0;
    out << n;
    for (long i = 0; i < n; i++) out << " " << bucketLimits->get(i);
    out << "\n";
}

void ZELCategoricalField::writeFieldParFormat(std::ostream& out, int noNameMapping) {
    out << "\n";
    writeCommonParFormat(out, noNameMapping);
}

void ZELCategoricalField::writeSpecificMnbFormat(std::ostream& out) {
    out << "0 0 0 0 0 0 0 0 " << static_cast<int>(cardinality) << "\n" << "0\n";
}
