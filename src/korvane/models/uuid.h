#pragma once
// Random identifiers of videos and commands.

#include <cstdint>
#include <string>

namespace korvane {

// A new random version-4 UUID in its canonical 36-character lower-case form.
std::string uuid4();
// The version-4 UUID made of these 128 bits (version and variant bits are
// forced), so callers with their own random source get exact identifiers.
std::string uuid4(std::uint64_t high, std::uint64_t low);

}  // namespace korvane
