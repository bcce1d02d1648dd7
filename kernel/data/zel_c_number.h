// kernel/data/zel_c_number.h
// The C library's strtod, always in the C locale ('.' as the decimal mark),
// whatever the process's numeric locale. Thread-safe; changes no locale.
#ifndef ZEL_C_NUMBER_H
#define ZEL_C_NUMBER_H

// As strtod: the leading number of text (after white space), *end behind it
// (text when nothing was converted). errno is set to ERANGE on overflow.
double zelStrtodC(const char* text, char** end);

#endif
