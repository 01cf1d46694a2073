/*
 * Checks at which whole seconds crop samples are taken and which sample is then chosen.
 */
#include "korvane/probe/auto_crop.h"

#include <gtest/gtest.h>

TEST(AutoCrop, SearchTimesAndTheChoice) {
    struct Case {
        double duration, start;
        int points;
        std::vector<long long> times;
    };
    // For 100 seconds and 10 points, sampling begins at a tenth of the length and steps by 9 up to
    // 91. Times stay below the duration, so 5 seconds yield only five.
    const Case cases[] = {
        {100, 0, 10, {10, 19, 28, 37, 46, 55, 64, 73, 82, 91}},
        {5, 0, 10, {0, 1, 2, 3, 4}},
        {100, 50, 4, {50, 60, 70, 80}},
        {100.5, 0, 3, {10, 33, 56}},
        {1, 0, 10, {0}},
        {0.5, 0, 10, {}},
        {100, 0, 0, {}},
        {10, 12, 10, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(korvane::auto_crop_times(c.duration, c.start, c.points), c.times)
            << c.duration << " " << c.start << " " << c.points;

    using S = korvane::CropSample;
    EXPECT_EQ(korvane::smallest_crop({}), std::nullopt);
    // The sums are 280, 264 and 264, so the second sample wins.
    EXPECT_EQ(korvane::smallest_crop({S{0, 140, 0, 140}, S{0, 132, 0, 132}, S{4, 130, 0, 130}}), (S{0, 132, 0, 132}));
    // Equal sums: the earlier sample wins.
    EXPECT_EQ(korvane::smallest_crop({S{0, 140, 0, 140}, S{0, 100, 0, 180}, S{140, 0, 140, 0}}), (S{0, 140, 0, 140}));
}
