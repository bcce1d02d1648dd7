// kernel/data/zel_data_support.h
// Small helpers shared by the field and statistics code of kernel/data:
// deep copies of arrays, deletion of text arrays, reports of the "Data
// Access API" component, message arguments made from numbers, and a
// double-to-long conversion that never overflows. Internal to the kernel; not part of the fields' interface.
#ifndef ZEL_DATA_SUPPORT_H
#define ZEL_DATA_SUPPORT_H

#include <cmath>
#include <cstdint>
#include <iosfwd>

#include "kernel/foundation/zel_array.h"
#include "kernel/foundation/zel_string.h"

// A new array with the same default element and the same elements; null for
// null. Pointer elements are copied as pointers.
template <class T>
ZELArray<T>* zelCopyArray(const ZELArray<T>* source) {
    if (source == nullptr) return nullptr;
    long n = source->size();
    ZELArray<T>* copy = new ZELArray<T>(source->get(-1), n);
    for (long i = 0; i < n; i++) copy->addAsLast(source->get(i));
    return copy;
}

// Deletes each text (delete[]) and then the array; nothing for null.
inline void zelDeleteTexts(ZELArray<char*>* texts) {
    if (texts == nullptr) return;
    for (long i = 0, n = texts->size(); i < n; i++) delete[] texts->get(i);
    delete texts;
}

// Reports a message of component 0 ("Data Access API") through the calling
// thread's message object; returns the severity.
short zelDataReport(short severity, long number, const char* arg1 = nullptr,
                    const char* arg2 = nullptr, const char* arg3 = nullptr,
                    const char* arg4 = nullptr);

// The next token of the tokenizer (ZELBuffer) as a number: with whole set an
// integer text ("12", "12.0"), else a real in the C convention. 0, or -2
// with 2002 (the token, "a whole number" or "a number") when the token is
// missing or not a complete number; value is then unchanged.
short zelReadNumberToken(std::istream& in, double& value, bool whole);

// Reports fieldMessage naming the field when fieldName is not null, then
// number with its arguments, both as errors; returns the second report's
// severity. The statistics refuse bad stored values this way.
short zelDataRefuse(long fieldMessage, const char* fieldName, long number,
                    const char* arg1 = nullptr, const char* arg2 = nullptr);

// Message arguments made from numbers, each in storage of its own: "%ld" and
// "%f" in the C convention, whatever the magnitude.
inline ZELString zelArgInt(long v) { return ZELString::fromInt(v); }
inline ZELString zelArgReal(double v) { return ZELString::fromRealCDecimal(v, 6); }

// sum += add for counts read from stored statistics; on overflow sum
// saturates at the end of the range and the result is 0 (the counts then
// exceed any total), else 1.
inline int zelAddCount(long& sum, long add) {
    if (__builtin_add_overflow(sum, add, &sum)) {
        sum = add < 0 ? INT64_MIN : INT64_MAX;
        return 0;
    }
    return 1;
}

// trunc(v) as a long, clamped to the range of long; 0 for NaN.
inline long zelTruncToLong(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 9.2233720368547748e18) return INT64_MAX;
    if (v <= -9.2233720368547758e18) return INT64_MIN;
    return static_cast<long>(v);
}

#endif
