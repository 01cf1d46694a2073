/*
 * Reads past the end of a list that makes missing items with a factory, and checks that set, const
 * reads and too-negative positions throw instead of growing it.
 */
#include "tarvik/default_list.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "tarvik/errors.h"

TEST(DefaultList, ReadingPastTheEndGrows) {
    tarvik::defaultlist<std::vector<int>> l([] { return std::vector<int>{}; });
    l[3].push_back(7);
    ASSERT_EQ(l.size(), 4u);
    EXPECT_EQ(l[3], std::vector<int>{7});
    EXPECT_TRUE(l[0].empty());

    tarvik::defaultlist<int> counted({1, 2}, [] { return 0; });
    EXPECT_EQ(counted[-1], 2);
    EXPECT_EQ(counted[-2], 1);
    EXPECT_THROW(counted[-3], tarvik::IndexError);  // negative positions never grow
    EXPECT_EQ(counted.size(), 2u);
    // The size is still 2 here, so the read makes zeros for positions 2, 3 and 4.
    EXPECT_EQ(counted[4], 0);
    EXPECT_EQ(counted.size(), 5u);
}

TEST(DefaultList, FailuresLeaveTheListAsItWas) {
    tarvik::defaultlist<int> none({1});
    // With no factory there is nothing to fill positions 1 to 3 with.
    EXPECT_THROW(none[3], tarvik::TypeError);
    EXPECT_EQ(none.size(), 1u);

    int made = 0;
    tarvik::defaultlist<int> flaky([&] {
        // Positions 0 and 1 are filled before the third call throws, hence size 2.
        if (++made == 3) throw std::runtime_error("factory broke");
        return made;
    });
    EXPECT_THROW(flaky[5], std::runtime_error);
    EXPECT_EQ(flaky.size(), 2u);  // the items made before the failure stay

    tarvik::defaultlist<int> plain({1, 2}, [] { return 0; });
    plain.set(1, 5);
    plain.set(-2, 4);
    EXPECT_EQ(plain[0], 4);
    EXPECT_EQ(plain[1], 5);
    EXPECT_THROW(plain.set(2, 9), tarvik::IndexError);  // writing past the end fails
    const auto& frozen = plain;
    EXPECT_THROW(frozen[2], tarvik::IndexError);
}
