// oracle/zel_ora_binding.h
// The binding: what differs per Oracle library. The layer (oracle/) is the
// same in every Oracle library; each library links exactly one binding,
// which reaches that library's engines. Every function works on the calling
// thread's messaging, converter and locale.
#ifndef ZEL_ORA_BINDING_H
#define ZEL_ORA_BINDING_H

#include <cstddef>
#include <cstring>
#include <memory>

struct ContextObject;

// The result string of one fetch, held without an allocation when it is
// short (every value-prediction result is); text null: no result.
struct ZELOraFetchResult {
    char local[256];
    std::unique_ptr<char[]> heap;
    const char* text = nullptr;
    // Keeps a copy of s. Throws std::bad_alloc.
    void set(const char* s) {
        const std::size_t n = std::strlen(s);
        char* to = local;
        if (n >= sizeof local) {
            heap.reset(new char[n + 1]);
            to = heap.get();
        }
        std::memcpy(to, s, n + 1);
        text = to;
    }
    // Takes over a new[] string.
    void adopt(char* s) {
        heap.reset(s);
        text = s;
    }
};

// Opens this library's engine for the stored model whose header copy the
// object holds. modelText: the stored UTF-16BE text ended by a zero unit;
// row: the statement's first row. Returns 0, 1 (warning) or a negative
// status, with any message pending in the object.
short zelModelOpen(ContextObject& object, const unsigned char* modelText, const char* row);

// Scores one row; on a status that is not negative, result holds the result
// string (or no text).
short zelModelFetch(ContextObject& object, const char* row, ZELOraFetchResult& result);

// Frees the object's handles of this library's engines (null ones are
// skipped) and sets them to null. Recorded in every object the library
// makes and called by the object's destructor, in whichever library runs.
void zelOraReleaseEngines(ContextObject& object);

// Converts an old result file of an engine of this library into PMML at
// pmmlPath: the engine's import entry point for the result family (2 to 8),
// or null when this library converts no such family.
using ZELOraResultImport = short (*)(const char* resultPath, const char* pmmlPath);
ZELOraResultImport zelOraResultImport(int family);

// The library's wrong-family error: 20003, 20004 or 20005.
long zelOraWrongFamilyMessage();

#endif
