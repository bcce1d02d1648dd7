// libs/oraappdata/zel_appdata_binding.cc
// The binding of the application-data library: it has no engine. The
// layer's open and fetch are never reached through its procedures; they
// answer 0 and do nothing. An object made here records a release function
// that frees nothing; an object that a scoring library made is freed with
// that library's own release function (recorded in the object).
#include "oracle/zel_ora_binding.h"

short zelModelOpen(ContextObject& /*object*/, const unsigned char* /*modelText*/,
                   const char* /*row*/) {
    return 0;
}

short zelModelFetch(ContextObject& /*object*/, const char* /*row*/, ZELOraFetchResult& /*result*/) {
    return 0;
}

void zelOraReleaseEngines(ContextObject& /*object*/) {}

ZELOraResultImport zelOraResultImport(int /*family*/) { return nullptr; }

// No model family is this library's; it imports nothing.
long zelOraWrongFamilyMessage() { return 20001; }
