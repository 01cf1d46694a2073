#pragma once
// Message digests for file hashing: md5, sha1, sha224, sha256, sha384, sha512.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik {

class Digest {
public:
    virtual ~Digest() = default;
    virtual void update(const void* data, std::size_t size) = 0;
    // Raw digest bytes; the object is spent afterwards.
    virtual std::string finish() = 0;

    void update(std::string_view s) { update(s.data(), s.size()); }

    // A fresh digest of the named algorithm (names compared case-insensitively);
    // an unknown name fails with ValueError "unsupported hash type {name}".
    static std::unique_ptr<Digest> create(std::string_view name);
    static bool available(std::string_view name);
    static const std::vector<std::string>& algorithms();
};

// Lower-case hexadecimal text of raw bytes.
std::string to_hex(std::string_view bytes);

// Digest of a whole text, hexadecimal.
std::string hex_digest(std::string_view algorithm, std::string_view data);

}  // namespace tarvik
