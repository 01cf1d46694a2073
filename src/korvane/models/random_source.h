#pragma once
// The one source of randomness for identifiers and the names of working
// files: the command builders, the runner's output files and the queue
// file's copies take it as a parameter, so that a test can hand in a fixed
// sequence and expect exact names.

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>

namespace korvane {

class RandomSource {
public:
    virtual ~RandomSource() = default;
    // 64 fresh random bits.
    virtual std::uint64_t next() = 0;
};

// Seeded once from the system's entropy source.
class SystemRandom final : public RandomSource {
public:
    SystemRandom();
    std::uint64_t next() override;

private:
    std::mt19937_64 engine_;
};

// The calling thread's own SystemRandom, for callers that bring no source.
RandomSource& system_random();

// A version-4 UUID in its canonical text form, from two draws.
std::string uuid4(RandomSource& random);

// `digits` lower-case hexadecimal digits ("pass_log_file_" takes 20).
std::string random_hex(RandomSource& random, std::size_t digits);

}  // namespace korvane
