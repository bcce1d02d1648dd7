// stored/zel_import_file.h
// Pieces of a model-file import that both database layers use: a temporary
// file for a converted old result, the thread's default converter switched
// for the conversion, and a whole file read into memory.
//
// Threads: each piece works on the calling thread's converter only.
#ifndef ZEL_IMPORT_FILE_H
#define ZEL_IMPORT_FILE_H

#include <cstddef>

#include <unicode/ucnv.h>

// A temporary file created exclusively (0600) in the temporary directory,
// removed when the owner goes, on every road.
class ZELImportTempFile {
public:
    ZELImportTempFile() = default;
    ZELImportTempFile(const ZELImportTempFile&) = delete;
    ZELImportTempFile& operator=(const ZELImportTempFile&) = delete;
    ~ZELImportTempFile();
    // Creates "<temporary directory>/<prefix>XXXXXX"; false when it cannot.
    bool create(const char* prefix);
    const char* name() const { return fileName; }

private:
    char* fileName = nullptr;
};

// The calling thread's default converter replaced by one for the platform's
// default code page while the owner lives, the previous one restored after.
class ZELDefaultConverterSwitch {
public:
    ZELDefaultConverterSwitch();
    ZELDefaultConverterSwitch(const ZELDefaultConverterSwitch&) = delete;
    ZELDefaultConverterSwitch& operator=(const ZELDefaultConverterSwitch&) = delete;
    ~ZELDefaultConverterSwitch();
    bool switched() const { return replaced; }

private:
    UConverter* previous = nullptr;
    bool replaced = false;
};

// Why a file could not be read whole.
enum class ZELFileReadError { none, open, memory };

// Reads a regular file whole into a new[] buffer of its size + 2 bytes, the
// last two zero; `bytes` and `length` are set only on none.
ZELFileReadError zelReadWholeFile(const char* path, char*& bytes, size_t& length);

#endif
