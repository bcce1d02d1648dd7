// engines/predict/zel_rbf_output_guard.h
// ZELRBFOutputGuard: the run's output cursor that a pass opened, closed on
// every way out of the pass. A pass holds the cursor once its openOutput
// succeeded; on success it calls close (the pass's result then depends on
// the close), on any other way out the destructor closes the cursor and
// ignores what the close reports, so that the pass's own failure stands.
#ifndef ZEL_RBF_OUTPUT_GUARD_H
#define ZEL_RBF_OUTPUT_GUARD_H

class ZELOutputCursor;

class ZELRBFOutputGuard {
public:
    ZELRBFOutputGuard() = default;
    ~ZELRBFOutputGuard();
    ZELRBFOutputGuard(const ZELRBFOutputGuard&) = delete;
    ZELRBFOutputGuard& operator=(const ZELRBFOutputGuard&) = delete;

    // The cursor the pass opened (not owned).
    void hold(ZELOutputCursor* opened) { cursor = opened; }
    // Closes and releases the held cursor: 0 (also when none is held), or
    // -2 after 3202 when it cannot be closed.
    [[nodiscard]] short close();

private:
    ZELOutputCursor* cursor = nullptr;
};

#endif
