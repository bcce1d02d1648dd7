// kernel/data/zel_field_definition.cc
// Fields built from their definition in parameter text: the options that
// follow a field's name and type. Keywords are optional tokens tried in a
// fixed order; numbers are whole tokens read in the C convention, whatever
// the stream's locale; value-range lines are read whole.
#include <istream>
#include <memory>
#include <string>

#include "kernel/data/zel_categorical_field.h"
#include "kernel/data/zel_data_support.h"
#include "kernel/data/zel_name_mapping.h"
#include "kernel/data/zel_numeric_field.h"
#include "kernel/foundation/zel_buffer.h"
#include "kernel/foundation/zel_c_locale.h"
#include "kernel/foundation/zel_string.h"

namespace {

// Builds numeric and categorical fields from a definition stream. Each constructor puts the
// defaults, the field type and, where one is used, the value table in place, then hands the stream
// to its readDefinition, which tests for one keyword after another and stores what follows it. A
// negative status ends the reading at once, leaves the options already stored in the field and
// reaches the caller through the constructor's status argument. Both readers finish with the
// field's name mapping.
short readReal(std::istream& in, double& value) { return zelReadNumberToken(in, value, false); }

// The number is read as a double and stored only when status is 0, so on failure the caller's
// value keeps what it held before.
short readWhole(std::istream& in, long& value) {
    double v = 0;
    short status = zelReadNumberToken(in, v, true);
    if (status == 0) value = static_cast<long>(v);
    return status;
}

// The characters are copied into a std::string because the local text is destroyed on return.
std::string g(double v) {
    int ok = 0;
    ZELString text = ZELString::fromRealC(v, ok, 6, 64);
    return text.c_str();
}

// "value-range" and a count n, the rest of that line, then n whole lines
// (trailing blanks kept). -2 when a line is missing.
short readRangeLines(std::istream& in, long n, ZELArray<char*>& lines) {
    // Takes what is left of the line holding the count; without this step that remainder would be
    // read as the first value line.
    char* rest = nullptr;
    ZELBuffer::getWholeLine(in, rest, 1);
    delete[] rest;
    for (long i = 0; i < n; ++i) {
        char* line = nullptr;
        short status = ZELBuffer::getWholeLine(in, line, 0);
        // An empty line at the end of the text counts as missing, while a last line that has
        // characters but no line end is still accepted.
        if (status == 0 && in.eof() && (line == nullptr || *line == '\0')) {
            // The text ended where the line was wanted.
            status = zelDataReport(1, 2006);
        }
        // Only the line that failed is freed here. Lines already added stay in the list, so the
        // caller has to free them on failure too.
        if (status != 0) {
            delete[] line;
            return -2;
        }
        lines.addAsLast(line);
    }
    return 0;
}

// Each word stands at the same position as its value in kWidthUnitValues: "nice-range" is the
// sixth word and yields 5. The count 6 is passed separately in readDefinition, so a new unit means
// changing both arrays and that count.
const char* const kWidthUnits[] = {"absolute",      "stand-dev",      "range",
                                   "nice-absolute", "nice-stand-dev", "nice-range"};
const long kWidthUnitValues[] = {0, 1, 2, 3, 4, 5};

}  // namespace

// The type must be set before readDefinition, which uses it to decide which options to try. A
// continuous field gets no value table.
ZELNumericField::ZELNumericField(short& status, std::istream& definition, const char* fieldName,
                                 ZEL_FieldType fieldType, ZELFieldDescr* descr)
    : ZELField(fieldName, ZEL_NUMERIC, descr) {
    initNumeric();
    setFieldType(fieldType);
    if (type != ZEL_CONTINUOUS) valueTable = new ZELHashTable(100, 0.6);
    status = readDefinition(definition);
}

short ZELNumericField::readDefinition(std::istream& in) {
    short status = 0;
    const char* field = fieldName();
    // The number is read only if the keyword was found; otherwise status stays 0 and precision
    // keeps its default.
    if (ZELBuffer::checkOptionalToken(in, "precision") && (status = readReal(in, precision)) < 0)
        return status;
    // "cycle-begin" is tried only after a "cycle-length". A length of 0 is accepted, and
    // numericStats treats it as no cycle.
    if (ZELBuffer::checkOptionalToken(in, "cycle-length")) {
        double length = 0;
        if ((status = readReal(in, length)) < 0) return status;
        if (length < 0) return zelDataReport(-2, 1290, field, g(length).c_str());
        cycleLength = length;
        if (ZELBuffer::checkOptionalToken(in, "cycle-begin") && (status = readReal(in, cycleBegin)) < 0)
            return status;
    }
    // ZEL_NUMERIC is included because forceContinuous may later turn such a field continuous, and
    // initStatistics then needs these options. Limits, a width, or a bucket count with outer
    // limits are alternatives: once one is found, the later ones are not tried.
    if (type == ZEL_CONTINUOUS || type == ZEL_NUMERIC) {
        if (ZELBuffer::checkOptionalToken(in, "bucket-limits")) {
            long n = 0;
            if ((status = readWhole(in, n)) < 0) return status;
            if (n > 0) {
                // The list exists only for a positive n; otherwise initStatistics builds its
                // buckets from the count, width and outer limits.
                bucketLimits = new ZELArray<double>(0.0, n);
                for (long i = 0; i < n; ++i) {
                    double limit = 0;
                    if ((status = readReal(in, limit)) < 0) {
                        delete bucketLimits;   // no half list
                        bucketLimits = nullptr;
                        return status;
                    }
                    bucketLimits->addAsLast(limit);
                }
            }
        } else if (ZELBuffer::checkOptionalToken(in, "bucket-width")) {
            double width = 0;
            if ((status = readReal(in, width)) < 0) return status;
            if (width < 0) return zelDataReport(-2, 1291, field, g(width).c_str());
            bucketWidth = width;
        } else {
            if (ZELBuffer::checkOptionalToken(in, "nb-buckets")) {
                long n = 0;
                if ((status = readWhole(in, n)) < 0) return status;
                if (n < 0) return zelDataReport(-2, 1292, field, ZELString::fromInt(n).c_str());
                numberOfBuckets = n;
            }
            // Both limits go through locals, so the field never holds just one of them or a
            // reversed pair. Equal limits are accepted.
            if (ZELBuffer::checkOptionalToken(in, "lowest-highest-limits")) {
                double lo = 0, hi = 0;
                if ((status = readReal(in, lo)) < 0 || (status = readReal(in, hi)) < 0) return status;
                if (lo > hi) return zelDataReport(-2, 1293, field, g(lo).c_str(), g(hi).c_str());
                lowestLimit = lo;
                highestLimit = hi;
            }
        }
        if (ZELBuffer::checkOptionalToken(in, "width-unit")) {
            long unit = 0;
            if (!ZELBuffer::checkTokens(in, 6, kWidthUnits, kWidthUnitValues, unit, -2)) return -2;
            widthUnit = static_cast<ZEL_WidthUnit>(unit);
        }
    }
    // A ZEL_NUMERIC field may have both the bucket options and a value range, since its final kind
    // is not yet settled.
    if ((type == ZEL_DISCRETE_NUMERIC || type == ZEL_NUMERIC) &&
        ZELBuffer::checkOptionalToken(in, "value-range")) {
        long n = 0;
        if ((status = readWhole(in, n)) < 0) return status;
        ZELArray<char*> lines(nullptr, n);
        status = readRangeLines(in, n, lines);
        if (status == 0 && n > 0) {
            // Each line's leading number, in the C convention.
            ZELArray<double> values(0.0, n);
            // Only the number at the start of the line counts: "12.5 high" gives 12.5.
            for (long i = 0; i < lines.size(); ++i) values.addAsLast(zelStrtodC(lines.get(i), nullptr));
            setValueRange(&values);
        }
        // Runs before the status check, so lines read ahead of a missing one are freed as well.
        for (long i = 0; i < lines.size(); ++i) delete[] lines.get(i);
        if (status < 0) return status;
    }
    return zelGetNameMapping(in, name, ZEL_REAL_DATA, nameMappingName);
}

ZELCategoricalField::ZELCategoricalField(short& status, std::istream& definition,
                                         const char* fieldName, ZEL_FieldType fieldType,
                                         ZELFieldDescr* descr)
    : ZELField(fieldName, ZEL_CATEGORICAL, descr) {
    initCategorical();
    setFieldType(fieldType);
    valueTable = new ZELHashTable(100, 0.6);
    status = readDefinition(definition);
}

short ZELCategoricalField::readDefinition(std::istream& in) {
    short status = 0;
    ZELArray<char*> lines(nullptr, 2);
    // Frees the lines on every way out of the method. It is declared after the list it refers to,
    // so it is destroyed first, while the list still exists.
    struct Free {
        ZELArray<char*>& list;
        ~Free() {
            for (long i = 0; i < list.size(); ++i) delete[] list.get(i);
        }
    } freeLines{lines};
    if (ZELBuffer::checkOptionalToken(in, "value-range")) {
        long n = 0;
        if ((status = readWhole(in, n)) < 0) return status;
        // A binary field takes exactly two values or none: 3 is reported, while 0 passes and leads
        // to the default pair below.
        if (n >= 1 && type == ZEL_BINARY && n != 2)
            return zelDataReport(-2, 2085, fieldName(), ZELString::fromInt(n).c_str());
        if ((status = readRangeLines(in, n > 0 ? n : 0, lines)) < 0) return status;
    }
    // The defaults are allocated copies because freeLines releases every entry with delete[].
    if (type == ZEL_BINARY && lines.size() == 0) {
        lines.addAsLast(zelNewStr("0"));
        lines.addAsLast(zelNewStr("1"));
    }
    if (lines.size() > 0) setValueRange(&lines);
    return zelGetNameMapping(in, name, ZEL_STRING_DATA, nameMappingName);
}
