// Unsigned 128-bit arithmetic from two 64-bit words: what the field digits
// need, on every compiler and word size.
#pragma once

#include <bit>
#include <compare>
#include <cstdint>

namespace vardolin::number {

// A Wide is the number hi * 2^64 + lo.
struct Wide {
  std::uint64_t hi = 0;
  std::uint64_t lo = 0;

  constexpr Wide() = default;
  // Implicit, so that 64-bit values mix with Wide ones as with a built-in type.
  constexpr Wide(std::uint64_t low) : lo(low) {}  // NOLINT(google-explicit-constructor)
  constexpr Wide(std::uint64_t high, std::uint64_t low) : hi(high), lo(low) {}

  constexpr bool FitsIn64() const { return hi == 0; }
  constexpr int BitWidth() const {
    return hi != 0 ? 128 - std::countl_zero(hi) : static_cast<int>(std::bit_width(lo));
  }
  friend constexpr bool operator==(Wide, Wide) = default;
  friend constexpr std::strong_ordering operator<=>(Wide a, Wide b) {
    return a.hi != b.hi ? a.hi <=> b.hi : a.lo <=> b.lo;
  }
};

constexpr Wide operator+(Wide a, Wide b) {
  const std::uint64_t lo = a.lo + b.lo;
  return {a.hi + b.hi + (lo < a.lo ? 1u : 0u), lo};
}

constexpr Wide operator-(Wide a, Wide b) {
  return {a.hi - b.hi - (a.lo < b.lo ? 1u : 0u), a.lo - b.lo};
}

// 0 <= s < 128.
constexpr Wide operator<<(Wide a, int s) {
  if (s == 0) return a;
  if (s >= 64) return {a.lo << (s - 64), 0};
  return {(a.hi << s) | (a.lo >> (64 - s)), a.lo << s};
}

// 0 <= s < 128.
constexpr Wide operator>>(Wide a, int s) {
  if (s == 0) return a;
  if (s >= 64) return {0, a.hi >> (s - 64)};
  return {a.hi >> s, (a.lo >> s) | (a.hi << (64 - s))};
}

// The full product of two 64-bit words, from four 32 x 32 -> 64 products:
// a * b = (a1 b1) 2^64 + (a1 b0 + a0 b1) 2^32 + a0 b0.
constexpr Wide Multiply64(std::uint64_t a, std::uint64_t b) {
  if (((a | b) >> 32) == 0) return a * b;
  constexpr std::uint64_t kLow = 0xFFFFFFFFu;
  const std::uint64_t a0 = a & kLow, a1 = a >> 32, b0 = b & kLow, b1 = b >> 32;
  const std::uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
  // Below 3 * 2^32: no carry is lost.
  const std::uint64_t middle = (p00 >> 32) + (p01 & kLow) + (p10 & kLow);
  return {p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32), (middle << 32) | (p00 & kLow)};
}

// a * b modulo 2^128.
constexpr Wide operator*(Wide a, std::uint64_t b) {
  Wide product = Multiply64(a.lo, b);
  product.hi += a.hi * b;
  return product;
}

struct WideQuotient {
  Wide quotient;
  Wide remainder;
};

// n / d and n % d for d != 0: in one word when both fit, else shift and
// subtract, one step per quotient bit (the field quotients are short).
constexpr WideQuotient Divide(Wide n, Wide d) {
  if (n.FitsIn64() && d.FitsIn64()) return {n.lo / d.lo, n.lo % d.lo};
  if (n < d) return {0, n};
  const int steps = n.BitWidth() - d.BitWidth();
  Wide divisor = d << steps;
  Wide quotient;
  for (int i = 0; i <= steps; ++i) {
    quotient = quotient << 1;
    if (n >= divisor) {
      n = n - divisor;
      quotient.lo |= 1;
    }
    divisor = divisor >> 1;
  }
  return {quotient, n};
}

}  // namespace vardolin::number
