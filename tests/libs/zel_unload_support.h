// tests/libs/zel_unload_support.h
// What a test of unloading needs: the libraries mapped into the process
// (/proc/self/maps), the bytes mapped and the bytes allocated, and a library
// opened with dlopen and closed with dlclose as a database server does when it
// replaces a function library without a restart.
// The test program links none of our libraries, so that closing one unmaps it
// and everything it pulled in.
#ifndef ZEL_UNLOAD_SUPPORT_H
#define ZEL_UNLOAD_SUPPORT_H

#include <dlfcn.h>
#include <malloc.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace zel_unload_support {

// Under AddressSanitizer the bounds of mapped and allocated memory say
// nothing (its allocator maps and keeps freed memory; mallinfo is not its),
// and what a library keeps for the process (registries, the empty string)
// turns unreachable once the library is unmapped, which LeakSanitizer cannot
// tell from a leak. There the tests check the unmapping and the results, and
// the memory bounds of the release build check the growth. ThreadSanitizer
// likewise keeps the shadow memory of every library loaded.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitized = true;
using LeakCheckPause = __lsan::ScopedDisabler;
#else
#if defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
struct LeakCheckPause {
    LeakCheckPause() {}   // user-provided: a scope object, never "unused"
    ~LeakCheckPause() {}
};
#endif

// File names (without folder) of the shared objects mapped now.
inline std::set<std::string> mappedLibraries() {
    std::set<std::string> names;
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        size_t slash = line.rfind('/');
        if (slash == std::string::npos || line.find(".so", slash) == std::string::npos) continue;
        names.insert(line.substr(slash + 1));
    }
    return names;
}

// True when a mapped library's file name starts with `prefix` ("libzelkernel.so").
inline bool isMapped(const std::string& prefix) {
    for (const std::string& name : mappedLibraries()) {
        if (name.compare(0, prefix.size(), prefix) == 0) return true;
    }
    return false;
}

// Bytes of all mappings of the process.
inline long mappedBytes() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    long total = 0;
    while (std::getline(maps, line)) {
        unsigned long from = 0, to = 0;
        if (std::sscanf(line.c_str(), "%lx-%lx", &from, &to) == 2) total += static_cast<long>(to - from);
    }
    return total;
}

// Bytes handed out by malloc and not freed.
inline long allocatedBytes() { return static_cast<long>(mallinfo2().uordblks); }

// A library opened as a database opens a function library; closed at the end.
class Library {
public:
    explicit Library(const char* path) : handle(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {
        if (handle == nullptr) error = dlerror();
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    ~Library() { close(); }
    bool loaded() const { return handle != nullptr; }
    const std::string& loadError() const { return error; }
    template <class Function>
    Function entry(const char* name) const {
        return reinterpret_cast<Function>(dlsym(handle, name));
    }
    int close() {
        int status = handle != nullptr ? dlclose(handle) : 0;
        handle = nullptr;
        return status;
    }

private:
    void* handle;
    std::string error;
};

}  // namespace zel_unload_support

#endif
