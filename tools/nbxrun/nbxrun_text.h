// tools/nbxrun/nbxrun_text.h
// Texts that nbxrun shows a user instead of what a function hands back in
// its compact form.
#ifndef NBXRUN_TEXT_H
#define NBXRUN_TEXT_H

#include <string>

// A function's message text as the NBX layer writes it ("E8651", or
// "E2500 %1=0 %2=garbage ": severity, number, then its arguments, cut to
// the message's size) as "8651 (E): <the bundle's text with the arguments>",
// the form of the error log. The bundle is the one installed beside the
// kernel library, read in its root locale. Any other text, and a number the
// bundle does not hold, is given back as it is.
std::string nbxRunDecodedMessage(const std::string& message);

// Where the file's bytes stop being UTF-8: "line 14, column 18 (byte 512):
// the byte 0xE9 is not UTF-8", or empty when they are all UTF-8 (or the file
// cannot be read). Columns count characters from 1.
std::string nbxRunFirstNonUtf8(const std::string& path);

#endif
