#include "tarvik/parallel_entries.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(ForEachEntry, RunsEveryEntryOnce) {
    for (const std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{257}}) {
        SCOPED_TRACE(n);
        std::vector<std::atomic<int>> runs(n);
        tarvik::for_each_entry(n, [&](std::size_t i) { ++runs[i]; });
        for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(runs[i].load(), 1) << i;
    }
}

// The failure passed on is the one a loop in order would have met first,
// whichever thread failed first; the entries after it have run all the same.
TEST(ForEachEntry, PassesOnTheFirstFailureInEntryOrder) {
    constexpr std::size_t n = 64;
    std::atomic<std::size_t> ran{0};
    try {
        tarvik::for_each_entry(n, [&](std::size_t i) {
            ++ran;
            if (i == 5 || i == n - 1) throw std::runtime_error("entry " + std::to_string(i));
        });
        FAIL() << "nothing was passed on";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "entry 5");
    }
    EXPECT_EQ(ran.load(), n);
}

// A call from inside an entry's work stays on that entry's thread, so nested
// lists do not multiply the threads.
TEST(ForEachEntry, RunsANestedCallOnTheCallingThread) {
    std::atomic<int> strays{0};
    tarvik::for_each_entry(8, [&](std::size_t) {
        const auto outer = std::this_thread::get_id();
        tarvik::for_each_entry(32, [&](std::size_t) {
            if (std::this_thread::get_id() != outer) ++strays;
        });
    });
    EXPECT_EQ(strays.load(), 0);
}

TEST(ForEachEntry, ReleaseEntriesEmptiesTheList) {
    std::vector<std::string> entries(100, std::string(1000, 'x'));
    tarvik::release_entries(entries);
    EXPECT_TRUE(entries.empty());
}

}  // namespace
