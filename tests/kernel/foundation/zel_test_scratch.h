// tests/kernel/foundation/zel_test_scratch.h
// Test helpers: a private scratch directory removed with its content, and a
// guard that sets or unsets an environment variable for one scope.
#ifndef ZEL_TEST_SCRATCH_H
#define ZEL_TEST_SCRATCH_H

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

// Owns a directory below the system's temporary path while the object lives. When it cannot be
// created, path_ stays empty and the destructor removes nothing.
class ScratchDir {
public:
    ScratchDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zeltestXXXXXX").string();
        // mkdtemp writes the final name over the six X's, so it needs a writable buffer that ends
        // in a NUL.
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (mkdtemp(buffer.data()) != nullptr) path_ = buffer.data();
    }
    ~ScratchDir() {
        // With an error code remove_all reports file system errors there instead of throwing out
        // of the destructor.
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    // A copy would remove the directory while the original still uses it.
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

    // Names in the directory, sorted.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path_)) {
            names.push_back(entry.path().filename().string());
        }
        // The iterator gives no fixed order, so tests could not compare the list without sorting.
        std::sort(names.begin(), names.end());
        return names;
    }

    void write(const std::string& name, const std::string& content) const {
        std::ofstream(file(name), std::ios::binary) << content;
    }

private:
    std::string path_;
};

// A file that cannot be opened reads as an empty string, just like an empty file.
inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Sets (value) or unsets (null) a variable and restores it at scope end.
class EnvGuard {
public:
    EnvGuard(const char* name, const char* value) : name_(name) {
        // The value is copied at once, because changing the variable can invalidate the pointer
        // from getenv.
        if (const char* old = getenv(name)) old_ = old;
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~EnvGuard() {
        // No old value means the variable did not exist, which is not the same as an empty one, so
        // it is unset again.
        if (old_) {
            setenv(name_.c_str(), old_->c_str(), 1);
        } else {
            unsetenv(name_.c_str());
        }
    }
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

#endif
