#include "korvane/models/random_source.h"

#include <atomic>

#include "korvane/models/uuid.h"

namespace korvane {

namespace {

// Each call of fix_system_random is a new generation, which every thread's
// source takes up at its next draw.
std::atomic<unsigned> generation{0};
std::atomic<bool> seeded{false};
std::atomic<std::uint64_t> fixed_seed{0};

}  // namespace

SystemRandom::SystemRandom() { restart(std::nullopt); }

std::uint64_t SystemRandom::next() { return engine_(); }

void SystemRandom::restart(std::optional<std::uint64_t> seed) {
    if (seed) {
        engine_.seed(*seed);
        return;
    }
    std::random_device rd;
    std::seed_seq entropy{rd(), rd(), rd(), rd(), rd(), rd(), rd(), rd()};
    engine_.seed(entropy);
}

RandomSource& system_random() {
    static thread_local SystemRandom source;
    static thread_local unsigned taken = 0;
    if (const unsigned now = generation.load(std::memory_order_acquire); now != taken) {
        taken = now;
        source.restart(seeded.load() ? std::optional(fixed_seed.load()) : std::nullopt);
    }
    return source;
}

void fix_system_random(std::optional<std::uint64_t> seed) {
    fixed_seed.store(seed.value_or(0));
    seeded.store(seed.has_value());
    generation.fetch_add(1, std::memory_order_release);
}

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
        out += hex[bits & 0xF];
        bits >>= 4;
        --left;
    }
    return out;
}

}  // namespace korvane
