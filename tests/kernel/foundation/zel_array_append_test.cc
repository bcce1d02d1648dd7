// ZELArray::append: a null array, growth past the capacity, an array
// appended to itself.
#include <gtest/gtest.h>

#include "kernel/foundation/zel_array.h"

namespace zel_array_append_test {

TEST(ArrayAppend, AppendsInOrderAndGrowsPastTheCapacity) {
    ZELArray<long> a(-1, 2);
    a.addAsLast(1);
    a.append(nullptr);
    EXPECT_EQ(1, a.size());
    ZELArray<long> b(0, 2);
    for (long i = 2; i <= 6; ++i) b.addAsLast(i);
    a.append(&b);
    ASSERT_EQ(6, a.size());
    ASSERT_EQ(8, a.capacity);
    for (long i = 0; i < 6; ++i) EXPECT_EQ(i + 1, a.get(i));
    EXPECT_EQ(-1, a.items[7]);   // new slots hold the default
    a.append(&a);
    ASSERT_EQ(12, a.size());
    EXPECT_EQ(6, a.get(11));
    EXPECT_EQ(1, a.get(6));
}

}  // namespace zel_array_append_test
