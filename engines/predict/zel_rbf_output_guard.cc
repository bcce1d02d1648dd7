// engines/predict/zel_rbf_output_guard.cc
// ZELRBFOutputGuard (see the header).
#include "engines/predict/zel_rbf_output_guard.h"

#include "kernel/foundation/zel_msg.h"
#include "kernel/params/zel_output_cursor.h"

// Closes a held cursor at most once: close drops its pointer before calling the cursor, so the
// destructor does not try again after a failure.
ZELRBFOutputGuard::~ZELRBFOutputGuard() {
    if (cursor == nullptr || cursor->getState() == ZEL_STATE_CLOSED) return;
    // An exception leaving a destructor would end the program.
    try {
        (void)cursor->close();
    } catch (...) {
    }
}

short ZELRBFOutputGuard::close() {
    ZELOutputCursor* held = cursor;
    cursor = nullptr;
    if (held == nullptr || held->close() >= 0) return 0;
    return ZELMsg::getInstance().iexception(-2, ZEL_KERNEL, 3202);
}
