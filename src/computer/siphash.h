#pragma once
// SipHash with caller-chosen round counts; the snapshot fingerprint uses
// SipHash-1-3 with both keys zero. Pure.
#include <cstdint>
#include <string_view>

namespace ulmio::computer {

std::uint64_t siphash(std::string_view bytes, std::uint64_t k0, std::uint64_t k1, int c_rounds,
                      int d_rounds);

inline std::uint64_t siphash13(std::string_view bytes, std::uint64_t k0 = 0, std::uint64_t k1 = 0) {
  return siphash(bytes, k0, k1, 1, 3);
}

}  // namespace ulmio::computer
