// Two Oracle libraries of one session, each with its own copy of the layer:
// they share the session's object, and each object is released through the
// library that made it.
#include <dlfcn.h>

#include <string>

#include <gtest/gtest.h>

#include "platform/oci/oci_host.h"
#include "tests/oracle/zel_ora_test_util.h"

namespace zel_ora_layer_copies_test {

using zel_ora_test::OraTest;

// One loaded copy and its test functions.
class LayerCopy {
public:
    explicit LayerCopy(const char* path) : handle(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {
        EXPECT_NE(nullptr, handle) << dlerror();
        if (handle == nullptr) return;
        firstCall = reinterpret_cast<int (*)(OCIExtProcContext*)>(dlsym(handle, "zelOraTestFirstCall"));
        destroy = reinterpret_cast<int (*)(OCIExtProcContext*)>(dlsym(handle, "zelOraTestDestroy"));
        releases = reinterpret_cast<int (*)()>(dlsym(handle, "zelOraTestReleases"));
    }
    ~LayerCopy() {
        if (handle != nullptr) dlclose(handle);
    }
    LayerCopy(const LayerCopy&) = delete;
    LayerCopy& operator=(const LayerCopy&) = delete;
    bool exports(const char* name) const { return dlsym(handle, name) != nullptr; }

    void* handle;
    int (*firstCall)(OCIExtProcContext*) = nullptr;
    int (*destroy)(OCIExtProcContext*) = nullptr;
    int (*releases)() = nullptr;
};

class LayerCopies : public OraTest {};

TEST_F(LayerCopies, AnObjectMadeByOneLibraryIsReleasedThroughItOnce) {
    LayerCopy a(ZEL_ORA_LAYER_A);
    LayerCopy b(ZEL_ORA_LAYER_B);
    ASSERT_TRUE(a.firstCall && a.destroy && a.releases);
    ASSERT_TRUE(b.firstCall && b.destroy && b.releases);
    {
        OCITestSession session;
        auto callOf = [](int (*f)(OCIExtProcContext*), int& result) {
            return [f, &result](OCIExtProcContext* c, int) {
                result = f(c);
                return OCIProcedureResult{};
            };
        };
        int result = -9;
        session.runOneCall(callOf(a.firstCall, result));   // a's engine opens
        EXPECT_EQ(1, result);
        session.runOneCall(callOf(b.firstCall, result));   // b replaces a's object
        EXPECT_EQ(1, result);
        EXPECT_EQ(1, a.releases());
        EXPECT_EQ(0, b.releases());
        session.runOneCall(callOf(a.destroy, result));     // a frees b's object
        EXPECT_EQ(0, result);
        EXPECT_EQ(1, a.releases());
        EXPECT_EQ(1, b.releases());
        EXPECT_EQ("", session.end());
    }
    // Neither copy exports its layer or binding.
    for (const char* name : {"_Z12zelModelOpenR13ContextObjectPKhPKc", "_Z20zelOraReleaseEnginesR13ContextObject",
                             "_Z14checkFirstCallP17OCIExtProcContextRK6ocictxRP13ContextObject"}) {
        EXPECT_FALSE(a.exports(name)) << name;
    }
}

}  // namespace zel_ora_layer_copies_test
