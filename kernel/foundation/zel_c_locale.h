// kernel/foundation/zel_c_locale.h
// The C library's number readers, always in the C locale ('.' as the decimal
// mark), whatever the process's or the thread's numeric locale. Thread-safe;
// no locale is ever switched.
#ifndef ZEL_C_LOCALE_H
#define ZEL_C_LOCALE_H

#include "kernel/foundation/zel_export.h"

// As strtod, strtol and strtoul: the leading number of text (after white
// space), *end (when end is not null) behind it. *outOfRange (when given)
// tells whether the value lay beyond the type's range, where the C library
// sets ERANGE (for strtod an underflow too). errno is the caller's before
// and after: a reader clears it itself after its set-up (a first use may
// leave a value there), so a caller never clears or reads errno around it.
ZEL_EXPORT double zelStrtodC(const char* text, char** end, bool* outOfRange = nullptr);
ZEL_EXPORT long zelStrtolC(const char* text, char** end, int base, bool* outOfRange = nullptr);
ZEL_EXPORT unsigned long zelStrtoulC(const char* text, char** end, int base, bool* outOfRange = nullptr);

#endif
