/*
 * Forces the version and variant bits into 128 given bits and writes them as hyphenated hex
 * digits, high half first.
 */
#include "korvane/models/uuid.h"

#include "korvane/models/random_source.h"

namespace korvane {

std::string uuid4(std::uint64_t high, std::uint64_t low) {
    high = (high & 0xFFFFFFFFFFFF0FFFULL) | 0x0000000000004000ULL;
    low = (low & 0x3FFFFFFFFFFFFFFFULL) | 0x8000000000000000ULL;
    static constexpr char hex[] = "0123456789abcdef";
    std::string out(36, '-');
    std::size_t pos = 0;
    auto put = [&](std::uint64_t bits, int nibbles) {
        for (int i = nibbles - 1; i >= 0; --i) {
            // The text starts as 36 hyphens, so stepping over these four positions leaves the
            // separators in place.
            if (pos == 8 || pos == 13 || pos == 18 || pos == 23) ++pos;
            out[pos++] = hex[(bits >> (i * 4)) & 0xF];
        }
    };
    put(high, 16);
    put(low, 16);
    return out;
}

std::string uuid4() { return uuid4(system_random()); }

}  // namespace korvane
