/*
 * Turns bytes into code points and back. The readers walk a string by adding the length that
 * decode returns. That length is at least 1 even for a bad byte, so each loop moves on and ends.
 * Writing goes through append, which checks its input again, so code points from any source come
 * out as valid UTF-8. No state is kept between calls.
 */
#include "tarvik/utf8.h"

#include <cstdint>
#include <cstring>

namespace tarvik::utf8 {

Decoded decode(std::string_view s, std::size_t i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) return {b0, 1};
    std::size_t len;
    char32_t cp;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        cp = b0 & 0x07;
    } else {
        return {};
    }
    // Since i is inside s, the subtraction cannot wrap. E2 82 at the end of s announces 3 bytes
    // with 2 left, so E2 counts as one invalid unit.
    if (len > s.size() - i) return {};
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return {};
        cp = (cp << 6) | (b & 0x3F);
    }
    // Indexed by length, with the first two entries as fillers. C0 80 decodes to 0, below the 0x80
    // that two bytes must reach, and is refused as overlong.
    static constexpr char32_t min_for_len[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < min_for_len[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {};
    return {cp, len};
}

void append(std::string& out, char32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        out += replacement;
    } else if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string encode(char32_t cp) {
    std::string out;
    append(out, cp);
    return out;
}

std::size_t count(std::string_view s) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size(); i += decode(s, i).length) ++n;
    return n;
}

std::string_view cut(std::string_view s, std::size_t n) {
    std::size_t i = 0;
    // Stops at the end of s when n is larger than the number of units, so the whole text comes
    // back.
    for (std::size_t seen = 0; seen < n && i < s.size(); ++seen) i += decode(s, i).length;
    return s.substr(0, i);
}

bool is_valid(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        // Runs of ASCII, eight bytes at a time.
        if (std::uint64_t word; i + sizeof word <= s.size()) {
            // memcpy because the data may not be aligned for a 64-bit read.
            std::memcpy(&word, s.data() + i, sizeof word);
            // The mask picks the top bit of each byte, so byte order does not matter. One
            // non-ASCII byte sends the loop to decode for a single unit, after which the fast path
            // is tried again.
            if (!(word & 0x8080808080808080u)) {
                i += sizeof word;
                continue;
            }
        }
        const Decoded d = decode(s, i);
        if (!d.valid()) return false;
        i += d.length;
    }
    return true;
}

std::string make_valid(std::string_view s, Invalid mode) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const Decoded d = decode(s, i);
        if (d.valid()) out.append(s.substr(i, d.length));
        else if (mode == Invalid::replace) out += replacement;
        i += d.length;
    }
    return out;
}

std::u32string to_u32(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const Decoded d = decode(s, i);
        // A lone byte E9 becomes U+00E9, just as the valid pair C3 A9 does, so from_u32 cannot
        // tell them apart and writes C3 A9 for both.
        out.push_back(d.valid() ? d.code_point : static_cast<unsigned char>(s[i]));
        i += d.length;
    }
    return out;
}

std::string from_u32(std::u32string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char32_t c : s) append(out, c);
    return out;
}

char32_t lower(char32_t c) {
    if (c >= 'A' && c <= 'Z') return c + 32;
    if (c < 0x80) return c;
    // U+00D7 is the multiplication sign, which has no case.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
    // Latin Extended-A pairs; U+0130 has no one-code-point lower case and stays.
    if (c >= 0x100 && c <= 0x137 && c != 0x130 && c % 2 == 0) return c + 1;
    // Capitals are odd in this stretch: U+0139 goes to U+013A.
    if (c >= 0x139 && c <= 0x148 && c % 2 == 1) return c + 1;
    if (c >= 0x14A && c <= 0x177 && c % 2 == 0) return c + 1;
    if (c == 0x178) return 0xFF;
    if (c >= 0x179 && c <= 0x17E && c % 2 == 1) return c + 1;
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;
    if (c >= 0x410 && c <= 0x42F) return c + 32;
    // U+0401 plus 80 gives U+0451.
    if (c >= 0x400 && c <= 0x40F) return c + 80;
    return c;
}

std::string lower(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const Decoded d = decode(s, i);
        if (d.valid()) append(out, lower(d.code_point));
        else out += s[i];
        i += d.length;
    }
    return out;
}

}  // namespace tarvik::utf8
