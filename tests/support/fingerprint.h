#pragma once
// A name for what made a cached file (a recipe, a tool's reading): 64-bit
// FNV-1a, the same in every process and build.

#include <cstdint>
#include <string>
#include <string_view>

namespace kvtest {

class Fingerprint {
public:
    void add(std::string_view text) {
        for (unsigned char c : text) hash_ = (hash_ ^ c) * 0x100000001b3ULL;
        // A separator no argument holds, so ("ab", "c") differs from ("a", "bc").
        hash_ = (hash_ ^ 0xffU) * 0x100000001b3ULL;
    }
    std::string hex() const {
        static const char digits[] = "0123456789abcdef";
        std::string out(16, '0');
        for (int i = 0; i < 16; ++i) out[15 - i] = digits[(hash_ >> (4 * i)) & 0xfU];
        return out;
    }

private:
    std::uint64_t hash_ = 0xcbf29ce484222325ULL;
};

}  // namespace kvtest
