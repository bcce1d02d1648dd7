// engines/tree/zel_tree_memory.cc
#include "engines/tree/zel_tree_memory.h"

#include <algorithm>

#include "engines/tree/zel_tree_settings.h"
#include "kernel/foundation/zel_msg.h"

namespace {

// Keeps the process-wide count of bytes used by the tree code and enforces its budget. Charges add
// and subtract their bytes here; crossing the plain limit gives one warning, while crossing the
// limit times the relaxation reports 8505 and throws through stopRun.
void reportMemory(short severity, long number, int64_t limit, int64_t inUse) {
    ZELString limitText = ZELString::fromInt(static_cast<long>(limit));
    ZELString inUseText = ZELString::fromInt(static_cast<long>(inUse));
    ZELMsg::getInstance().iexception(severity, ZEL_KERNEL, number, limitText.c_str(),
                                     inUseText.c_str());
}

// Reaching the bound exactly still passes: a limit of 1000 with relaxation 1.5 admits 1500 bytes.
bool withinHardLimit(int64_t inUse) {
    const TreeMemoryAccount& account = treeSettings().memory;
    double allowed = static_cast<double>(account.memoryLimit.load()) *
                     static_cast<double>(account.relaxation.load());
    return allowed >= static_cast<double>(inUse);
}

}  // namespace

void stopRun(short status) { throw TreeStop(status); }

void reportMemoryLimit() {
    const TreeMemoryAccount& account = treeSettings().memory;
    reportMemory(-2, 8505, account.memoryLimit.load(), account.memoryInUse.load());
}

void memoryLimitError() {
    reportMemoryLimit();
    stopRun(-2);
}

void checkMemoryLimit() {
    if (!withinHardLimit(treeSettings().memory.memoryInUse.load())) memoryLimitError();
}

bool memoryLimitWarning() {
    TreeMemoryAccount& account = treeSettings().memory;
    int64_t inUse = account.memoryInUse.load();
    int64_t limit = account.memoryLimit.load();
    if (account.warned.load() || inUse <= limit) return false;
    // The exchange lets one thread through when several pass the test above together.
    if (account.warned.exchange(true)) return false;  // another thread warned first
    reportMemory(1, 8601, limit, inUse);
    return true;
}

// Ignores the relaxation, so the result is negative once use exceeds the plain limit.
int64_t memoryRemaining() {
    const TreeMemoryAccount& account = treeSettings().memory;
    return account.memoryLimit.load() - account.memoryInUse.load();
}

TreeMemoryCharge& TreeMemoryCharge::operator=(TreeMemoryCharge&& other) noexcept {
    if (this != &other) {
        // The bytes held so far must be given back before counted is overwritten, or they would
        // stay on the account.
        release();
        counted = other.counted;
        other.counted = 0;
    }
    return *this;
}

void TreeMemoryCharge::grow(int64_t bytes) {
    if (bytes <= 0) return;
    TreeMemoryAccount& account = treeSettings().memory;
    // Adding before checking keeps two threads from both claiming the same room.
    int64_t inUse = account.memoryInUse.fetch_add(bytes) + bytes;
    if (!withinHardLimit(inUse)) {
        // The message shows the total with the refused bytes: 900 in use plus 200 reports 1100,
        // then the account returns to 900.
        reportMemory(-2, 8505, account.memoryLimit.load(), inUse);
        account.memoryInUse.fetch_sub(bytes);
        stopRun(-2);
    }
    counted += bytes;
}

void TreeMemoryCharge::shrink(int64_t bytes) noexcept {
    bytes = std::min(bytes, counted);
    if (bytes <= 0) return;
    treeSettings().memory.memoryInUse.fetch_sub(bytes);
    counted -= bytes;
}
