/*
 * Gives each thread its own lazily built generator and draws identifiers and hexadecimal names
 * from whichever RandomSource the caller passes. Restarting with a seed replays that thread's
 * sequence, so the same draws in the same order give the same text.
 */
#include "korvane/models/random_source.h"

#include "korvane/models/uuid.h"

namespace korvane {

SystemRandom::SystemRandom() { restart(std::nullopt); }

std::uint64_t SystemRandom::next() { return engine_(); }

void SystemRandom::restart(std::optional<std::uint64_t> seed) {
    if (seed) {
        engine_.seed(*seed);
        return;
    }
    std::random_device rd;
    // Eight words from the device are mixed into the engine's large state, instead of starting it
    // from one number.
    std::seed_seq entropy{rd(), rd(), rd(), rd(), rd(), rd(), rd(), rd()};
    engine_.seed(entropy);
}

namespace {

SystemRandom& thread_source() {
    static thread_local SystemRandom source;
    return source;
}

}  // namespace

RandomSource& system_random() { return thread_source(); }

void fix_system_random(std::optional<std::uint64_t> seed) { thread_source().restart(seed); }

std::string uuid4(RandomSource& random) {
    const std::uint64_t high = random.next();
    const std::uint64_t low = random.next();
    return uuid4(high, low);
}

std::string random_hex(RandomSource& random, std::size_t digits) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(digits);
    std::uint64_t bits = 0;
    int left = 0;
    while (out.size() < digits) {
        if (left == 0) {
            bits = random.next();
            left = 16;
        }
        // Digits come from the low end of a draw, so one ending in 0x1f yields "f1" first; sixteen
        // digits use it up.
        out += hex[bits & 0xF];
        bits >>= 4;
        --left;
    }
    return out;
}

}  // namespace korvane
