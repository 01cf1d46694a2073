#pragma once
// The one source of randomness for identifiers and the names of working
// files: the command builders, the runner's output files and the queue
// file's copies take it as a parameter, so that a test can hand in a fixed
// sequence and expect exact names.

#include <cstddef>
#include <cstdint>
#include <optional>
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
    // Starts the sequence again from `seed`, or from fresh entropy.
    void restart(std::optional<std::uint64_t> seed);

private:
    std::mt19937_64 engine_;
};

// The calling thread's own SystemRandom, for callers that bring no source.
RandomSource& system_random();

// With a seed, the calling thread's system_random() (and uuid4()) starts
// over from it, so a run that draws in the same order draws the same names:
// the screenshot run's GUI thread, whose pictures show them. Other threads
// keep fresh entropy, so no two threads ever draw the same names. Without a
// seed, the calling thread goes back to fresh entropy.
void fix_system_random(std::optional<std::uint64_t> seed);

// A version-4 UUID in its canonical text form, from two draws.
std::string uuid4(RandomSource& random);

// `digits` lower-case hexadecimal digits ("pass_log_file_" takes 20).
std::string random_hex(RandomSource& random, std::size_t digits);

}  // namespace korvane
