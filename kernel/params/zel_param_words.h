// kernel/params/zel_param_words.h
// Small readers and writers shared by the algorithm sections of the parameter
// file for values that stand without a keyword of their own (counts, levels,
// numbers in front of names), and the number texts of option texts and show
// lines. Internal to the kernel; marks nothing.
//
// Threads: the readers go through ZELBuffer, whose token and line state
// belongs to the calling thread.
#ifndef ZEL_PARAM_WORDS_H
#define ZEL_PARAM_WORDS_H

#include <iosfwd>
#include <string>

// The next word as a signed 32-bit integer. A word that is not such a number
// (also the empty word at the end of the input) gives 0 and fails the stream,
// so that the next keyword test reports it.
long zelParamReadWordInteger(std::istream& in);

// Passes over the line end that follows a count: one character, or CR LF.
void zelParamSkipLineEnd(std::istream& in);

// A real in the C locale with six significant digits ("0.05", "1e-07").
std::string zelParamRealText(double value);
// An integer in decimal.
std::string zelParamIntText(long value);

// A show line: the label, the value (a null text as empty) and "\n".
std::string zelParamShowLine(const char* label, const char* value);

class ZELDataInput;

// Stores text (new[]) in target and frees the previous text, unless it is
// the same pointer.
void zelParamTake(char*& target, char* text);

// The kinds of field a section may require of a data source.
enum ZELParamFieldKind {
    ZEL_PARAM_CATEGORICAL,        // discrete non-numeric; else 2032
    ZEL_PARAM_DISCRETE_NUMERIC,   // else 2033
    ZEL_PARAM_CONTINUOUS,         // else 2011
};
// 0 when the input has a field of that name and kind; else the status of the
// kind's message (severity -2, component 0; arguments: the input's name, ""
// without an input, and the field name).
short zelParamCheckField(const ZELDataInput* input, const char* name, ZELParamFieldKind kind);

#endif
