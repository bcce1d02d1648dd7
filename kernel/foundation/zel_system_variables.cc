// kernel/foundation/zel_system_variables.cc
// The table of the system's own variables.
#include "kernel/foundation/zel_system_variables.h"

#include <cstdlib>
#include <map>
#include <mutex>
#include <string_view>

namespace {

// Keeps a process-wide table of named strings that is consulted before the environment. Setting
// copies the arguments into the table, and a lookup copies the value out while gLock is held, so
// no caller keeps a reference into gTable.
std::mutex gLock;
std::map<std::string, std::string, std::less<>> gTable;

}  // namespace

void zelSetSystemVariable(const char* name, const char* value) {
    // Both copies are made before the lock is taken; a null name or value becomes an empty string.
    std::string key = name == nullptr ? "" : name;
    std::string text = value == nullptr ? "" : value;
    std::lock_guard<std::mutex> lock(gLock);
    gTable.insert_or_assign(std::move(key), std::move(text));
}

bool zelSystemVariable(const char* name, std::string& value) {
    // Cleared first, so that both false returns leave it empty.
    value.clear();
    if (name == nullptr) return false;
    {
        std::lock_guard<std::mutex> lock(gLock);
        auto it = gTable.find(std::string_view(name));
        if (it != gTable.end()) {
            value = it->second;
            return true;
        }
    }
    // Read only: the environment is the host's.
    const char* text = std::getenv(name);
    if (text == nullptr) return false;
    value = text;
    return true;
}

void zelClearSystemVariables() {
    std::lock_guard<std::mutex> lock(gLock);
    gTable.clear();
}
