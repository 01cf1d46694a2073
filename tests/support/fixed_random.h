#pragma once
// A random source that counts, so built identifiers and file names are exact.

#include <cstdint>

#include "korvane/models/random_source.h"

namespace kvtest {

// Draw n gives n * 0x1111111111111111.
class Sequence : public korvane::RandomSource {
public:
    std::uint64_t next() override { return ++n_ * 0x1111111111111111ULL; }

private:
    std::uint64_t n_ = 0;
};

}  // namespace kvtest
