/*
 * Checks hex names and identifiers built from 64-bit draws. A scripted source makes the exact
 * digits predictable, while the system source is checked for format, freshness and seeding per
 * thread.
 */
#include "korvane/models/random_source.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "korvane/models/uuid.h"

namespace {

// Hands out the given values in turn, so names and identifiers are exact.
class Sequence : public korvane::RandomSource {
public:
    explicit Sequence(std::vector<std::uint64_t> values) : values_(std::move(values)) {}
    // at() throws once the values run out, so a test that draws more often than planned fails
    // instead of reading past the end.
    std::uint64_t next() override { return values_.at(pos_++); }
    std::size_t used() const { return pos_; }

private:
    std::vector<std::uint64_t> values_;
    std::size_t pos_ = 0;
};

}  // namespace

TEST(RandomSource, DrawsAreExactWithAFixedSource) {
    Sequence ids({0x0123456789ABCDEFULL, 0xFEDCBA9876543210ULL});
    const std::string id = korvane::uuid4(ids);
    EXPECT_EQ(id, korvane::uuid4(0x0123456789ABCDEFULL, 0xFEDCBA9876543210ULL));
    // Two digits differ from the drawn bits: the version digit c becomes 4, and the variant digit
    // f becomes b because its top two bits are set to 10.
    EXPECT_EQ(id, "01234567-89ab-4def-bedc-ba9876543210");

    // Lowest nibble first; 20 digits take two draws.
    Sequence hex({0xFEDCBA9876543210ULL, 0x00000000000ABCDEULL});
    EXPECT_EQ(korvane::random_hex(hex, 20), "0123456789abcdefedcb");
    EXPECT_EQ(hex.used(), 2u);
    // With no values to hand out, this also proves that zero digits take no draw.
    Sequence none({});
    EXPECT_EQ(korvane::random_hex(none, 0), "");
}

TEST(RandomSource, SystemSourceGivesFreshLowerCaseNames) {
    auto& random = korvane::system_random();
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        const std::string name = korvane::random_hex(random, 20);
        ASSERT_EQ(name.size(), 20u);
        EXPECT_EQ(name.find_first_not_of("0123456789abcdef"), std::string::npos) << name;
        seen.insert(name);
    }
    EXPECT_EQ(seen.size(), 100u);
    EXPECT_NE(korvane::uuid4(random), korvane::uuid4(random));
}

TEST(RandomSource, AFixedSeedRepeatsTheDrawsOfTheCallingThreadOnly) {
    auto draws = [] {
        auto& random = korvane::system_random();
        // uuid4() without an argument must follow the seed as well, or the repeated texts would
        // differ.
        return korvane::random_hex(random, 32) + " " + korvane::uuid4();
    };
    korvane::fix_system_random(42);
    const std::string first = draws();
    korvane::fix_system_random(42);
    EXPECT_EQ(draws(), first);
    // Another thread, started before or after, draws names of its own.
    korvane::fix_system_random(42);
    std::string in_thread;
    // join() comes before in_thread is read, so the two threads never touch the text at once. The
    // draws made there must not advance this thread's sequence, which the comparison with first
    // then confirms.
    std::thread([&] { in_thread = draws(); }).join();
    EXPECT_NE(in_thread, first);
    EXPECT_EQ(draws(), first);
    korvane::fix_system_random(7);
    EXPECT_NE(draws(), first);

    korvane::fix_system_random(std::nullopt);
    const std::string free = draws();
    // Removing the seed again must not restart a sequence, unlike setting the same seed twice.
    korvane::fix_system_random(std::nullopt);
    EXPECT_NE(draws(), free);
}
