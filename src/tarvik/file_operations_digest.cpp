/*
 * Computes MD5, SHA-1 and SHA-2 digests. A caller gets an object by name from `Digest::create`,
 * passes the message to `update` in pieces of any size, then calls `finish` once for the raw
 * digest bytes; `hex_digest` does all of this for one string. `BlockDigest` gathers the input into
 * blocks and hands each full one to the subclass's `compress`, which mixes it into the running
 * state `h_`. `finish` pads the message and reads `h_` out without resetting it, so one object
 * serves one message.
 */
#include "tarvik/file_operations_digest.h"

#include <array>
#include <cstring>

#include "tarvik/errors.h"
#include "tarvik/string_manipulation_text.h"

namespace tarvik {

namespace {

// The count must lie between 1 and 31, since 0 or 32 would shift by the full width, which is
// undefined. rotl32(0x80000001, 1) gives 0x00000003.
inline std::uint32_t rotl32(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
inline std::uint32_t rotr32(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }
// The same rule for 64 bits: the count must lie between 1 and 63.
inline std::uint64_t rotr64(std::uint64_t x, int n) { return (x >> n) | (x << (64 - n)); }

// Shared block buffering for the Merkle-Damgard family: BlockSize-byte blocks,
// a length field of LengthBytes bytes, big- or little-endian length.
template <std::size_t BlockSize, std::size_t LengthBytes, bool BigEndianLength>
class BlockDigest : public Digest {
public:
    // How the message is split makes no difference to the digest. With 64-byte blocks, 100 bytes
    // compress one block and leave 36 waiting; the next 28 complete the second. A size of 0
    // changes nothing.
    void update(const void* data, std::size_t size) override {
        auto p = static_cast<const unsigned char*>(data);
        total_ += size;
        while (size > 0) {
            const std::size_t take = std::min(size, BlockSize - fill_);
            std::memcpy(buffer_.data() + fill_, p, take);
            fill_ += take;
            p += take;
            size -= take;
            if (fill_ == BlockSize) {
                compress(buffer_.data());
                // Resetting here keeps `fill_` below the block size, so `take` is at least 1 on
                // every pass and the loop ends.
                fill_ = 0;
            }
        }
    }
    using Digest::update;

protected:
    // Receives exactly one block. The pointer leads into the shared buffer, which the next input
    // overwrites, so the block must be used up before returning.
    virtual void compress(const unsigned char* block) = 0;

    // Appends a 0x80 byte, zeros up to the length field, then the length in bits. For the 3 bytes
    // "abc" in a 64-byte block that is 0x80, 52 zeros and 8 length bytes holding 24. With 60 bytes
    // waiting there is no room for the length, so the zeros run through the end of that block and
    // on to position 56 of the next.
    void pad() {
        // Taken before any padding, because the `update` calls below also add to `total_`.
        const std::uint64_t bits = total_ * 8;
        unsigned char one = 0x80;
        update(&one, 1);
        const unsigned char zero = 0;
        while (fill_ != BlockSize - LengthBytes) update(&zero, 1);
        std::array<unsigned char, LengthBytes> len{};
        // The count has 64 bits, so at most 8 bytes are filled; shifting further would be
        // undefined. In a 16-byte length field the upper 8 bytes stay zero.
        for (std::size_t i = 0; i < 8 && i < LengthBytes; ++i) {
            const auto byte = static_cast<unsigned char>(bits >> (8 * i));
            if (BigEndianLength) len[LengthBytes - 1 - i] = byte;
            else len[i] = byte;
        }
        // Fills the block to its end exactly, which makes `update` compress the last block; after
        // this `h_` is final.
        update(len.data(), len.size());
    }

private:
    std::array<unsigned char, BlockSize> buffer_{};
    // Number of bytes waiting at the front of `buffer_`, less than a full block between calls.
    std::size_t fill_ = 0;
    std::uint64_t total_ = 0;
};

// Little-endian throughout: the length field, the message words and the output. The digest has 16
// bytes.
class Md5 final : public BlockDigest<64, 8, false> {
public:
    // The lowest byte of each word goes out first, so 0x67452301 would become the bytes 01 23 45
    // 67.
    std::string finish() override {
        pad();
        std::string out;
        for (auto v : h_)
            for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
        return out;
    }

private:
    void compress(const unsigned char* b) override {
        static constexpr std::uint32_t K[64] = {
            0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
            0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
            0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
            0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
            0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
            0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
            0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
            0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
        // Left-rotation counts, one per step; each of the four rounds repeats its own group of
        // four.
        static constexpr int S[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                      5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                      4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                      6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
        // The bytes are widened to unsigned 32 bits before shifting; a plain byte would become a
        // signed int, and shifting it by 24 could reach the sign bit.
        std::uint32_t m[16];
        for (int i = 0; i < 16; ++i)
            m[i] = std::uint32_t(b[4 * i]) | std::uint32_t(b[4 * i + 1]) << 8 | std::uint32_t(b[4 * i + 2]) << 16 |
                   std::uint32_t(b[4 * i + 3]) << 24;
        std::uint32_t a = h_[0], bb = h_[1], c = h_[2], d = h_[3];
        // Four rounds of 16 steps, each with its own mixing function `f` and its own order `g` of
        // message words. The second round starts with words 1 and 6: (5 * 16 + 1) % 16 = 1 and (5
        // * 17 + 1) % 16 = 6.
        for (int i = 0; i < 64; ++i) {
            std::uint32_t f;
            int g;
            if (i < 16) {
                f = (bb & c) | (~bb & d);
                g = i;
            } else if (i < 32) {
                f = (d & bb) | (~d & c);
                g = (5 * i + 1) % 16;
            } else if (i < 48) {
                f = bb ^ c ^ d;
                g = (3 * i + 5) % 16;
            } else {
                f = c ^ (bb | ~d);
                g = (7 * i) % 16;
            }
            // The order matters: `d` is saved before it is overwritten, and `a` must keep its old
            // value until the new `bb` has been computed from it.
            const std::uint32_t t = d;
            d = c;
            c = bb;
            bb = bb + rotl32(a + f + K[i] + m[g], S[i]);
            a = t;
        }
        // The block's result is added to the state before it, modulo 2^32, so each block depends
        // on all earlier ones.
        h_[0] += a;
        h_[1] += bb;
        h_[2] += c;
        h_[3] += d;
    }
    // Starting state, changed by every compressed block.
    std::uint32_t h_[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
};

// Highest byte first, four bytes per word. `words` may be less than the state holds, which is how
// SHA-224 drops its last word.
std::string big_endian(const std::uint32_t* v, std::size_t words) {
    std::string out;
    for (std::size_t k = 0; k < words; ++k)
        for (int i = 3; i >= 0; --i) out.push_back(static_cast<char>(v[k] >> (8 * i)));
    return out;
}

std::uint32_t load_be32(const unsigned char* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// Big-endian throughout, with a state of five words and so a digest of 20 bytes.
class Sha1 final : public BlockDigest<64, 8, true> {
public:
    std::string finish() override {
        pad();
        return big_endian(h_, 5);
    }

private:
    void compress(const unsigned char* b) override {
        std::uint32_t w[80];
        for (int i = 0; i < 16; ++i) w[i] = load_be32(b + 4 * i);
        // Extends the 16 message words to 80. Each new word needs earlier ones, w[16] for instance
        // words 13, 8, 2 and 0, so the loop must run upwards.
        for (int i = 16; i < 80; ++i) w[i] = rotl32(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
        std::uint32_t a = h_[0], bb = h_[1], c = h_[2], d = h_[3], e = h_[4];
        for (int i = 0; i < 80; ++i) {
            std::uint32_t f, k;
            if (i < 20) {
                // Picks bit by bit: from `c` where `bb` has a 1, from `d` where it has a 0.
                f = (bb & c) | (~bb & d);
                k = 0x5a827999;
            } else if (i < 40) {
                f = bb ^ c ^ d;
                k = 0x6ed9eba1;
            } else if (i < 60) {
                // Majority: a bit is set where at least two of the three words have it.
                f = (bb & c) | (bb & d) | (c & d);
                k = 0x8f1bbcdc;
            } else {
                f = bb ^ c ^ d;
                k = 0xca62c1d6;
            }
            // Uses the old values of `a` to `e`, so it has to be computed before they move along.
            const std::uint32_t t = rotl32(a, 5) + f + e + k + w[i];
            e = d;
            d = c;
            c = rotl32(bb, 30);
            bb = a;
            a = t;
        }
        h_[0] += a;
        h_[1] += bb;
        h_[2] += c;
        h_[3] += d;
        h_[4] += e;
    }
    std::uint32_t h_[5] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476, 0xc3d2e1f0};
};

// Serves SHA-224 and SHA-256, which share all rounds and differ only in the starting state and in
// how many words are given out.
class Sha256 final : public BlockDigest<64, 8, true> {
public:
    explicit Sha256(bool is224) : words_(is224 ? 7 : 8) {
        static constexpr std::uint32_t h256[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                                  0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
        static constexpr std::uint32_t h224[8] = {0xc1059ed8, 0x367cd507, 0x3070dd17, 0xf70e5939,
                                                  0xffc00b31, 0x68581511, 0x64f98fa7, 0xbefa4fa4};
        std::memcpy(h_, is224 ? h224 : h256, sizeof h_);
    }
    // Gives 28 bytes for SHA-224 (7 words) and 32 for SHA-256 (8 words).
    std::string finish() override {
        pad();
        return big_endian(h_, words_);
    }

private:
    void compress(const unsigned char* b) override {
        static constexpr std::uint32_t K[64] = {
            0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
            0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
            0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
            0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
            0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
            0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
            0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
            0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};
        std::uint32_t w[64];
        for (int i = 0; i < 16; ++i) w[i] = load_be32(b + 4 * i);
        for (int i = 16; i < 64; ++i) {
            // The last term is a plain shift, not a rotation, so its low bits drop out; the same
            // holds for `s1`.
            const std::uint32_t s0 = rotr32(w[i - 15], 7) ^ rotr32(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const std::uint32_t s1 = rotr32(w[i - 2], 17) ^ rotr32(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        // Working copy of the state; `h_` has to stay untouched until the sums after the rounds.
        std::uint32_t v[8];
        std::memcpy(v, h_, sizeof v);
        for (int i = 0; i < 64; ++i) {
            const std::uint32_t S1 = rotr32(v[4], 6) ^ rotr32(v[4], 11) ^ rotr32(v[4], 25);
            // Takes bits of v[5] where v[4] has a 1 and of v[6] where it has a 0; `maj` below
            // takes the value that at least two of its three words share.
            const std::uint32_t ch = (v[4] & v[5]) ^ (~v[4] & v[6]);
            const std::uint32_t t1 = v[7] + S1 + ch + K[i] + w[i];
            const std::uint32_t S0 = rotr32(v[0], 2) ^ rotr32(v[0], 13) ^ rotr32(v[0], 22);
            const std::uint32_t maj = (v[0] & v[1]) ^ (v[0] & v[2]) ^ (v[1] & v[2]);
            const std::uint32_t t2 = S0 + maj;
            // The words move from the end downwards, so each is read before it is overwritten.
            // `t1` and `t2` already hold what the two new words, v[4] and v[0], need.
            v[7] = v[6];
            v[6] = v[5];
            v[5] = v[4];
            v[4] = v[3] + t1;
            v[3] = v[2];
            v[2] = v[1];
            v[1] = v[0];
            v[0] = t1 + t2;
        }
        for (int i = 0; i < 8; ++i) h_[i] += v[i];
    }
    // Has no initial value of its own; the constructor copies in one of the two starting states.
    std::uint32_t h_[8];
    std::size_t words_;
};

// The 64-bit counterpart of `Sha256`, with 128-byte blocks, a 16-byte length field and 80 rounds;
// it serves SHA-384 and SHA-512.
class Sha512 final : public BlockDigest<128, 16, true> {
public:
    explicit Sha512(bool is384) : bytes_(is384 ? 48 : 64) {
        static constexpr std::uint64_t h512[8] = {0x6a09e667f3bcc908, 0xbb67ae8584caa73b, 0x3c6ef372fe94f82b,
                                                  0xa54ff53a5f1d36f1, 0x510e527fade682d1, 0x9b05688c2b3e6c1f,
                                                  0x1f83d9abfb41bd6b, 0x5be0cd19137e2179};
        static constexpr std::uint64_t h384[8] = {0xcbbb9d5dc1059ed8, 0x629a292a367cd507, 0x9159015a3070dd17,
                                                  0x152fecd8f70e5939, 0x67332667ffc00b31, 0x8eb44a8768581511,
                                                  0xdb0c2e0d64f98fa7, 0x47b5481dbefa4fa4};
        std::memcpy(h_, is384 ? h384 : h512, sizeof h_);
    }
    std::string finish() override {
        pad();
        std::string out;
        for (auto v : h_)
            for (int i = 7; i >= 0; --i) out.push_back(static_cast<char>(v >> (8 * i)));
        // All 64 bytes are written out first, then cut to 48 for SHA-384; for SHA-512 the size
        // stays the same.
        out.resize(bytes_);
        return out;
    }

private:
    void compress(const unsigned char* b) override {
        static constexpr std::uint64_t K[80] = {
            0x428a2f98d728ae22, 0x7137449123ef65cd, 0xb5c0fbcfec4d3b2f, 0xe9b5dba58189dbbc, 0x3956c25bf348b538,
            0x59f111f1b605d019, 0x923f82a4af194f9b, 0xab1c5ed5da6d8118, 0xd807aa98a3030242, 0x12835b0145706fbe,
            0x243185be4ee4b28c, 0x550c7dc3d5ffb4e2, 0x72be5d74f27b896f, 0x80deb1fe3b1696b1, 0x9bdc06a725c71235,
            0xc19bf174cf692694, 0xe49b69c19ef14ad2, 0xefbe4786384f25e3, 0x0fc19dc68b8cd5b5, 0x240ca1cc77ac9c65,
            0x2de92c6f592b0275, 0x4a7484aa6ea6e483, 0x5cb0a9dcbd41fbd4, 0x76f988da831153b5, 0x983e5152ee66dfab,
            0xa831c66d2db43210, 0xb00327c898fb213f, 0xbf597fc7beef0ee4, 0xc6e00bf33da88fc2, 0xd5a79147930aa725,
            0x06ca6351e003826f, 0x142929670a0e6e70, 0x27b70a8546d22ffc, 0x2e1b21385c26c926, 0x4d2c6dfc5ac42aed,
            0x53380d139d95b3df, 0x650a73548baf63de, 0x766a0abb3c77b2a8, 0x81c2c92e47edaee6, 0x92722c851482353b,
            0xa2bfe8a14cf10364, 0xa81a664bbc423001, 0xc24b8b70d0f89791, 0xc76c51a30654be30, 0xd192e819d6ef5218,
            0xd69906245565a910, 0xf40e35855771202a, 0x106aa07032bbd1b8, 0x19a4c116b8d2d0c8, 0x1e376c085141ab53,
            0x2748774cdf8eeb99, 0x34b0bcb5e19b48a8, 0x391c0cb3c5c95a63, 0x4ed8aa4ae3418acb, 0x5b9cca4f7763e373,
            0x682e6ff3d6b2b8a3, 0x748f82ee5defb2fc, 0x78a5636f43172f60, 0x84c87814a1f0ab72, 0x8cc702081a6439ec,
            0x90befffa23631e28, 0xa4506cebde82bde9, 0xbef9a3f7b2c67915, 0xc67178f2e372532b, 0xca273eceea26619c,
            0xd186b8c721c0c207, 0xeada7dd6cde0eb1e, 0xf57d4f7fee6ed178, 0x06f067aa72176fba, 0x0a637dc5a2c898a6,
            0x113f9804bef90dae, 0x1b710b35131c471b, 0x28db77f523047d84, 0x32caab7b40c72493, 0x3c9ebe0a15c9bebc,
            0x431d67c49c100d4c, 0x4cc5d4becb3e42b6, 0x597f299cfc657e2a, 0x5fcb6fab3ad6faec, 0x6c44198c4a475817};
        std::uint64_t w[80];
        for (int i = 0; i < 16; ++i) {
            w[i] = 0;
            // Reads eight bytes with the highest first: each step moves the earlier bytes up by 8
            // bits and puts the next one below them.
            for (int k = 0; k < 8; ++k) w[i] = (w[i] << 8) | b[8 * i + k];
        }
        for (int i = 16; i < 80; ++i) {
            const std::uint64_t s0 = rotr64(w[i - 15], 1) ^ rotr64(w[i - 15], 8) ^ (w[i - 15] >> 7);
            const std::uint64_t s1 = rotr64(w[i - 2], 19) ^ rotr64(w[i - 2], 61) ^ (w[i - 2] >> 6);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        std::uint64_t v[8];
        std::memcpy(v, h_, sizeof v);
        for (int i = 0; i < 80; ++i) {
            const std::uint64_t S1 = rotr64(v[4], 14) ^ rotr64(v[4], 18) ^ rotr64(v[4], 41);
            const std::uint64_t ch = (v[4] & v[5]) ^ (~v[4] & v[6]);
            const std::uint64_t t1 = v[7] + S1 + ch + K[i] + w[i];
            const std::uint64_t S0 = rotr64(v[0], 28) ^ rotr64(v[0], 34) ^ rotr64(v[0], 39);
            const std::uint64_t maj = (v[0] & v[1]) ^ (v[0] & v[2]) ^ (v[1] & v[2]);
            const std::uint64_t t2 = S0 + maj;
            // Same downward order as in `Sha256`, for the same reason.
            v[7] = v[6];
            v[6] = v[5];
            v[5] = v[4];
            v[4] = v[3] + t1;
            v[3] = v[2];
            v[2] = v[1];
            v[1] = v[0];
            v[0] = t1 + t2;
        }
        for (int i = 0; i < 8; ++i) h_[i] += v[i];
    }
    std::uint64_t h_[8];
    std::size_t bytes_;
};

}  // namespace

// Letter case is ignored, so "SHA256" works, but "sha-256" does not. Each call returns a fresh
// object; an unknown name fails with ValueError showing it as given.
std::unique_ptr<Digest> Digest::create(std::string_view name) {
    const std::string n = text::lower_ascii(name);
    if (n == "md5") return std::make_unique<Md5>();
    if (n == "sha1") return std::make_unique<Sha1>();
    if (n == "sha224") return std::make_unique<Sha256>(true);
    if (n == "sha256") return std::make_unique<Sha256>(false);
    if (n == "sha384") return std::make_unique<Sha512>(true);
    if (n == "sha512") return std::make_unique<Sha512>(false);
    throw ValueError("unsupported hash type " + std::string(name));
}

const std::vector<std::string>& Digest::algorithms() {
    // Must list the same names as `create`, in lower case, because `available` answers from this
    // list alone. It is built on the first call and lives until the program ends, so the returned
    // reference stays valid.
    static const std::vector<std::string> names = {"md5", "sha1", "sha224", "sha256", "sha384", "sha512"};
    return names;
}

bool Digest::available(std::string_view name) {
    const std::string n = text::lower_ascii(name);
    for (const auto& a : algorithms())
        if (a == n) return true;
    return false;
}

std::string to_hex(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    // The unsigned type matters: as a signed char, a byte from 0x80 up would be negative and index
    // outside `digits`. The byte 0xAF gives "af", high half first.
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 0xF]);
    }
    return out;
}

// The result has two digits per digest byte, so 32 for MD5 and 64 for SHA-256. An unknown
// algorithm throws before any data is read.
std::string hex_digest(std::string_view algorithm, std::string_view data) {
    auto d = Digest::create(algorithm);
    d->update(data);
    return to_hex(d->finish());
}

}  // namespace tarvik
