/*
 * Hashes a byte string in one pass: whole eight-byte words are absorbed first, then a last word
 * made of the leftover bytes and the length, and finishing rounds mix the state before it is
 * folded to 64 bits.
 */
#include "computer/siphash.h"

#include <bit>

namespace ulmio::computer {
namespace {

struct State {
  std::uint64_t v0, v1, v2, v3;

  void round() {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
  }

  void absorb(std::uint64_t m, int rounds) {
    v3 ^= m;
    for (int i = 0; i < rounds; ++i) round();
    v0 ^= m;
  }
};

// Little-endian word from up to eight bytes.
std::uint64_t word(const char* p, std::size_t n) {
  std::uint64_t m = 0;
  for (std::size_t i = 0; i < n; ++i)
    m |= std::uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
  return m;
}

}  // namespace

std::uint64_t siphash(std::string_view bytes, std::uint64_t k0, std::uint64_t k1, int c_rounds,
                      int d_rounds) {
  State s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
          k1 ^ 0x7465646279746573ULL};
  // 20 bytes give full = 16: two whole words, with 4 bytes left for the last one.
  const std::size_t full = bytes.size() / 8 * 8;
  for (std::size_t i = 0; i < full; i += 8) s.absorb(word(bytes.data() + i, 8), c_rounds);
  std::uint64_t last = word(bytes.data() + full, bytes.size() - full);
  // At most seven bytes are left over, so the top byte is free for the length modulo 256. It keeps
  // "a" apart from "a" followed by a zero byte.
  last |= std::uint64_t{bytes.size() & 0xFF} << 56;
  s.absorb(last, c_rounds);
  s.v2 ^= 0xFF;
  for (int i = 0; i < d_rounds; ++i) s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

}  // namespace ulmio::computer
