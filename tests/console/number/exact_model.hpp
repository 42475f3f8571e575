// An exact model of the decimal value rule, on big integers only: each scale
// step is the exact product rounded to 64 bits, and the final rounding to
// binary64 is done on the bits. Nothing here touches floating point, so it
// checks the native and the software arithmetic alike.
#pragma once

#include <cstdint>
#include <map>

#include "tools/bigint.hpp"

namespace vardolin::model {

using tools::BigInt;
using tools::Rounded64;

// 10^n rounded to 64 bits, computed exactly (cached; n = ±digit * 8^place).
inline const Rounded64& RoundedPowerOfTen(int n) {
  static std::map<int, Rounded64> cache;
  auto [it, inserted] = cache.try_emplace(n);
  if (inserted) {
    BigInt exact = BigInt::Power(10, static_cast<unsigned>(n < 0 ? -n : n));
    it->second =
        n < 0 ? tools::RoundQuotient64(BigInt(1), exact) : tools::RoundQuotient64(exact, BigInt(1));
  }
  return it->second;
}

inline Rounded64 FromInteger(std::uint64_t value) {
  return tools::RoundToSignificand64(BigInt(value), 0);
}

inline Rounded64 Multiply(const Rounded64& a, const Rounded64& b) {
  if (a.significand == 0 || b.significand == 0) return {};
  return tools::RoundToSignificand64(BigInt(a.significand) * BigInt(b.significand),
                                     a.exponent + b.exponent);
}

// x * 10^n by the octal digits of |n|, lowest first, one rounding each.
inline Rounded64 Scale(Rounded64 x, int n) {
  int magnitude = n < 0 ? -n : n;
  for (int place_value = 1; magnitude != 0; place_value *= 8, magnitude /= 8) {
    if (magnitude % 8 != 0) {
      x = Multiply(x, RoundedPowerOfTen((n < 0 ? -1 : 1) * (magnitude % 8) * place_value));
    }
  }
  return x;
}

// x >= 0x1.fffffffffffffp1023.
inline bool AtLeastDoubleMax(const Rounded64& x) {
  if (x.significand == 0) return false;
  int top = x.exponent + 63;
  if (top != 1023) return top > 1023;
  return x.significand >= 0xFFFFFFFFFFFFF800u;
}

// The binary64 bit pattern of x (below the largest binary64) with the given
// sign: nearest, ties to even, subnormals kept.
inline std::uint64_t Binary64Bits(const Rounded64& x, bool negative) {
  const std::uint64_t sign = negative ? std::uint64_t{1} << 63 : 0;
  if (x.significand == 0) return sign;
  const int top = x.exponent + 63;
  const int drop = top >= -1022 ? 11 : 11 + (-1022 - top);
  const BigInt exact(x.significand);
  BigInt kept = exact >> drop;
  if (exact.Bit(drop - 1) && (exact.AnyBitBelow(drop - 1) || kept.Bit(0))) kept += BigInt(1);
  const std::uint64_t bits = kept.Low64();
  if (top < -1022) return sign | bits;  // subnormal; 2^52 is the smallest normal
  return sign | ((static_cast<std::uint64_t>(top + 1023) << 52) + bits - (std::uint64_t{1} << 52));
}

}  // namespace vardolin::model
