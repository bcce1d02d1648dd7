// The layout of a struct shared between builds (oracle/zel_ora_layout.h):
// the member list must cover the struct, and the fingerprint must tell every
// change of layout from the layout before.
#include <cstddef>
#include <cstdint>
#include <set>

#include <gtest/gtest.h>

#include "oracle/zel_ora_layout.h"

namespace zel_ora_layout_test {

// With 4-byte int, 8-byte double and 8-byte pointers the members start at 0, 8, 16 and 24 and the
// size is 32. The structs below each depart from this in one respect.
struct Sample {
    int count;
    double weight;
    char code[3];
    void* handle;
};
// The same members in another order: weight moves to 0, count to 8, code to 12 and handle to 16.
struct Reordered {
    double weight;
    int count;
    char code[3];
    void* handle;
};
// A float usually has the size and alignment of an int, so offsets and struct size stay the same
// and only the member's type differs.
struct Retyped {
    float count;
    double weight;
    char code[3];
    void* handle;
};
// The two extra bytes of code fit into the padding before handle. The other offsets and the struct
// size stay the same, so only the size of this member gives the change away.
struct Widened {
    int count;
    double weight;
    char code[5];
    void* handle;
};
// Identical in memory to Sample; only the name of the first member differs.
struct Renamed {
    int total;
    double weight;
    char code[3];
    void* handle;
};

#define ZEL_LAYOUT_TEST_MEMBER(member) ZEL_ORA_MEMBER_LAYOUT(Sample, member)
constexpr ZELOraMemberLayout kComplete[] = {ZEL_LAYOUT_TEST_MEMBER(count), ZEL_LAYOUT_TEST_MEMBER(weight),
                                            ZEL_LAYOUT_TEST_MEMBER(code), ZEL_LAYOUT_TEST_MEMBER(handle)};
// Without weight, the list has a hole from byte 4 to byte 16, more than code's alignment of 1 can
// explain.
constexpr ZELOraMemberLayout kMiddleMissing[] = {ZEL_LAYOUT_TEST_MEMBER(count), ZEL_LAYOUT_TEST_MEMBER(code),
                                                 ZEL_LAYOUT_TEST_MEMBER(handle)};
// The list ends at byte 19, which rounds up to 24 and not to the struct's 32.
constexpr ZELOraMemberLayout kLastMissing[] = {ZEL_LAYOUT_TEST_MEMBER(count), ZEL_LAYOUT_TEST_MEMBER(weight),
                                               ZEL_LAYOUT_TEST_MEMBER(code)};
constexpr ZELOraMemberLayout kOutOfOrder[] = {ZEL_LAYOUT_TEST_MEMBER(weight), ZEL_LAYOUT_TEST_MEMBER(count),
                                              ZEL_LAYOUT_TEST_MEMBER(code), ZEL_LAYOUT_TEST_MEMBER(handle)};
#undef ZEL_LAYOUT_TEST_MEMBER

// The fingerprint of a struct of the same four members as Sample.
#define ZEL_LAYOUT_TEST_FINGERPRINT(Type, first)                                                              \
    [] {                                                                                                       \
        constexpr ZELOraMemberLayout members[] = {ZEL_ORA_MEMBER_LAYOUT(Type, first),                          \
                                                  ZEL_ORA_MEMBER_LAYOUT(Type, weight),                         \
                                                  ZEL_ORA_MEMBER_LAYOUT(Type, code),                           \
                                                  ZEL_ORA_MEMBER_LAYOUT(Type, handle)};                        \
        return zelOraLayoutFingerprint(members, sizeof(Type), alignof(Type));                                 \
    }()

// The last row uses the complete list with a size 8 bytes too large, as if a member had been added
// to the struct but not to the list.
TEST(SharedLayout, TheMemberListCoversTheStructOnlyWhenWholeAndInOrder) {
    struct Case {
        const char* what;
        bool covers;
        bool expected;
    } cases[] = {
        {"every member", zelOraMembersCover(kComplete, sizeof(Sample), alignof(Sample)), true},
        {"a member in the middle left out", zelOraMembersCover(kMiddleMissing, sizeof(Sample), alignof(Sample)),
         false},
        {"the last member left out", zelOraMembersCover(kLastMissing, sizeof(Sample), alignof(Sample)), false},
        {"two members swapped", zelOraMembersCover(kOutOfOrder, sizeof(Sample), alignof(Sample)), false},
        {"a larger struct", zelOraMembersCover(kComplete, sizeof(Sample) + 8, alignof(Sample)), false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, c.covers) << c.what;
}

TEST(SharedLayout, EveryChangeOfLayoutChangesTheFingerprint) {
    const uint32_t fingerprints[] = {
        ZEL_LAYOUT_TEST_FINGERPRINT(Sample, count),    ZEL_LAYOUT_TEST_FINGERPRINT(Reordered, count),
        ZEL_LAYOUT_TEST_FINGERPRINT(Retyped, count),   ZEL_LAYOUT_TEST_FINGERPRINT(Widened, count),
        ZEL_LAYOUT_TEST_FINGERPRINT(Renamed, total),
        zelOraLayoutFingerprint(kComplete, sizeof(Sample) + 8, alignof(Sample)),
    };
    // A set drops duplicates, so equal counts mean that no two of the fingerprints are the same.
    EXPECT_EQ(std::size(fingerprints), std::set<uint32_t>(std::begin(fingerprints), std::end(fingerprints)).size());
    // Derived from the layout alone: the same list gives the same value.
    EXPECT_EQ(fingerprints[0], zelOraLayoutFingerprint(kComplete, sizeof(Sample), alignof(Sample)));
}

#undef ZEL_LAYOUT_TEST_FINGERPRINT

}  // namespace zel_ora_layout_test
