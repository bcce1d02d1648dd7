// stored/zel_import_file.cc
// Temporary file, converter switch and whole-file read of a model import.
#include "stored/zel_import_file.h"

#include <sys/stat.h>

#include <cstdio>
#include <new>

#include "kernel/foundation/zel_file.h"
#include "kernel/foundation/zel_string.h"

ZELImportTempFile::~ZELImportTempFile() {
    if (fileName == nullptr) return;
    ZELUFile::removeTempFile(fileName);
    delete[] fileName;
}

bool ZELImportTempFile::create(const char* prefix) {
    // A name already held is kept and the new prefix ignored, so one owner holds at most one file;
    // after a failure a further call tries again.
    if (fileName == nullptr) fileName = ZELUFile::newTempDirFileName(nullptr, prefix);
    return fileName != nullptr;
}

ZELDefaultConverterSwitch::ZELDefaultConverterSwitch() {
    short rc = 0;
    previous = ZELString::temporarilyReplaceDefaultConverter(rc, 0);
    replaced = rc == 0;
}

ZELDefaultConverterSwitch::~ZELDefaultConverterSwitch() {
    // Only a switch that succeeded is undone, and a null previous is not put back.
    if (replaced && previous != nullptr) ZELString::setDefaultConverter(previous);
}

ZELFileReadError zelReadWholeFile(const char* path, char*& bytes, size_t& length) {
    std::FILE* file = std::fopen(path, "rbe");
    if (file == nullptr) return ZELFileReadError::open;
    struct stat info {};
    // The open file is asked, not the path, so type and size belong to what is read below.
    if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0) {
        std::fclose(file);
        return ZELFileReadError::open;
    }
    size_t size = static_cast<size_t>(info.st_size);
    char* buffer = new (std::nothrow) char[size + 2];
    if (buffer == nullptr) {
        std::fclose(file);
        return ZELFileReadError::memory;
    }
    size_t got = std::fread(buffer, 1, size, file);
    // A file that shrank after fstat reads short and fails; bytes appended meanwhile are not read.
    bool failed = got != size || std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        delete[] buffer;
        return ZELFileReadError::open;
    }
    // Two zero bytes end the buffer as UTF-16 text too; an empty file gives just these two and
    // length 0.
    buffer[size] = '\0';
    buffer[size + 1] = '\0';
    bytes = buffer;
    length = size;
    return ZELFileReadError::none;
}
