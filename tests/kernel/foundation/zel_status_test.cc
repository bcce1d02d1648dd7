/*
 * Runs zelWorseStatus over a table of status pairs, with most unequal pairs given in both orders
 * so that a result depending on argument order fails.
 */
#include "kernel/foundation/zel_status.h"

#include <gtest/gtest.h>

namespace zel_status_test {

TEST(WorseStatus, ErrorBeatsWarningBeatsSuccessLowerErrorWins) {
    struct Case { short a, b, worse; } cases[] = {
        {0, 0, 0},   {0, 1, 1},   {1, 0, 1},    {1, 1, 1},
        {1, -2, -2}, {-2, 1, -2}, {0, -3, -3},  {-2, -3, -3},
        {-3, -2, -3}, {-2, -2, -2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.worse, zelWorseStatus(c.a, c.b)) << c.a << " vs " << c.b;
    }
}

}  // namespace zel_status_test
