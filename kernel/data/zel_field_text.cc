// kernel/data/zel_field_text.cc
// The fields' text forms: their options in parameter text, and the summary
// of a field in the parameter file that describes output records.
// Numbers are written in the C convention with the stream's precision (six
// significant digits by default), whatever the stream's locale; lines end
// with "\r\n" (zelEndLine), since these lines go into parameter and output
// files whose offsets count line ends.
#include <ostream>
#include <string>

#include "kernel/data/zel_categorical_field.h"
#include "kernel/data/zel_data_support.h"
#include "kernel/data/zel_numeric_field.h"
#include "kernel/foundation/zel_string.h"
#include "kernel/foundation/zel_text_lines.h"

namespace {

// A real number in the C convention at the stream's precision.
std::string real(std::ostream& out, double v) {
    char text[600];
    std::streamsize p = out.precision();
    if (!zelRealToStringC(v, p > 0 ? static_cast<long>(p) : 6, 512, text)) return "";
    return text;
}

std::string whole(long v) { return ZELString::fromInt(v).c_str(); }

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
    out << whole(n) << zelEndLine;
    for (long i = 0; i < n; i++) {
        const char* text = values->get(i);
        out << (text != nullptr ? text : "") << zelEndLine;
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
        out << "name-mapping " << nameMappingName << zelEndLine;
    }
}

void ZELField::writeFieldMnbFormat(std::ostream& out) {
    out << whole(type) << " ";
    writeSpecificMnbFormat(out);
    if (rangeClosed) {
        ZELArray<char*>* values = getAllStringValues();
        writeValues(out, values);
        zelDeleteTexts(values);
    } else {
        out << "0" << zelEndLine;
    }
    if (nameMappingName != nullptr) {
        out << "1" << zelEndLine << nameMappingName << zelEndLine;
    } else {
        out << "0" << zelEndLine;
    }
}

void ZELNumericField::writeFieldParFormat(std::ostream& out, int noNameMapping) {
    if (precision != 12) out << " precision " << real(out, precision);
    if (cycleLength > 0) {
        out << " cycle-length " << real(out, cycleLength) << " cycle-begin "
            << real(out, cycleBegin);
    }
    if (type == ZEL_CONTINUOUS || type == ZEL_NUMERIC) {
        if (bucketLimits != nullptr && bucketLimits->size() > 0) {
            out << " bucket-limits  " << whole(bucketLimits->size());
            for (long i = 0, n = bucketLimits->size(); i < n; i++)
                out << " " << real(out, bucketLimits->get(i));
        } else if (bucketWidth > 0) {
            out << " bucket-width " << real(out, bucketWidth);
        } else if (numberOfBuckets > 0) {
            out << " nb-buckets " << whole(numberOfBuckets);
            if (lowestLimit < highestLimit) {
                out << " lowest-highest-limits " << real(out, lowestLimit) << " "
                    << real(out, highestLimit);
            }
        }
        if (widthUnit != ZEL_ABSOLUTE) out << " width-unit " << widthUnitKeyword(widthUnit);
    }
    out << zelEndLine;
    writeCommonParFormat(out, noNameMapping);
}

void ZELNumericField::writeSpecificMnbFormat(std::ostream& out) {
    out << real(out, cycleLength) << " " << real(out, cycleBegin) << " " << whole(numberOfBuckets)
        << " " << real(out, bucketWidth) << " " << whole(widthUnit) << " " << real(out, precision)
        << " " << real(out, lowestLimit) << " " << real(out, highestLimit) << " "
        << whole(cardinality) << zelEndLine;
    long n = bucketLimits != nullptr ? bucketLimits->size() : 0;
    out << whole(n);
    for (long i = 0; i < n; i++) out << " " << real(out, bucketLimits->get(i));
    out << zelEndLine;
}

void ZELCategoricalField::writeFieldParFormat(std::ostream& out, int noNameMapping) {
    out << zelEndLine;
    writeCommonParFormat(out, noNameMapping);
}

void ZELCategoricalField::writeSpecificMnbFormat(std::ostream& out) {
    out << "0 0 0 0 0 0 0 0 " << whole(cardinality) << zelEndLine << "0" << zelEndLine;
}
