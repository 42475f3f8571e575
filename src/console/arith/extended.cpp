#include "console/arith/extended.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "console/arith/native_extended.hpp"
#include "console/errors/run_error.hpp"

namespace vardolin {
namespace {

constexpr bool kHaveNative = VARDOLIN_NATIVE_EXTENDED != 0;

ArithmeticUnit g_unit = kHaveNative ? ArithmeticUnit::kNative : ArithmeticUnit::kSoftware;

constexpr std::uint64_t kTop = std::uint64_t{1} << 63;

// 2^128 - 2^103: the smallest magnitude that rounds past the largest binary32.
constexpr Extended kStoreLimit = Extended::FromParts(false, 0xFFFFFF8000000000, 128 - 64);

std::strong_ordering CompareMagnitude(const Extended& a, const Extended& b) {
  if (a.IsZero() || b.IsZero()) return !a.IsZero() <=> !b.IsZero();
  if (a.exponent() != b.exponent()) return a.exponent() <=> b.exponent();
  return a.significand() <=> b.significand();
}

Extended SignedZero(bool negative) { return Extended::FromParts(negative, 0, 0); }

#if VARDOLIN_NATIVE_EXTENDED
bool UseNative() { return g_unit == ArithmeticUnit::kNative; }

namespace native {

// The x87 layout: a 64-bit significand with its leading bit, then the sign
// and a 15-bit exponent biased by 16383; exponent 0 holds the subnormals.
constexpr int kBias = 16383 + 63;

long double ToLong(const Extended& x) {
  std::uint64_t significand = x.significand();
  std::int64_t biased = x.IsZero() ? 0 : std::int64_t{x.exponent()} + kBias;
  if (biased <= 0 && significand != 0) {  // exact for values of the format
    const std::int64_t shift = 1 - biased;
    significand = shift < 64 ? significand >> shift : 0;
    biased = 0;
  } else if (biased >= 0x7FFF) {  // past the format: infinity, which overflows
    significand = kTop;
    biased = 0x7FFF;
  }
  const auto top = static_cast<std::uint16_t>((x.negative() ? 0x8000 : 0) | biased);
  unsigned char bytes[sizeof(long double)] = {};
  std::memcpy(bytes, &significand, 8);
  std::memcpy(bytes + 8, &top, 2);
  long double result = 0;
  std::memcpy(&result, bytes, sizeof result);
  return result;
}

// An infinite result is an overflow of the extended range, which x87 traps.
Extended FromLong(long double x) {
  unsigned char bytes[sizeof(long double)];
  std::memcpy(bytes, &x, sizeof x);
  std::uint64_t significand = 0;
  std::uint16_t top = 0;
  std::memcpy(&significand, bytes, 8);
  std::memcpy(&top, bytes + 8, 2);
  const bool negative = (top & 0x8000) != 0;
  const int biased = top & 0x7FFF;
  if (biased == 0x7FFF) RaiseError(kOverflow);
  if (significand == 0) return SignedZero(negative);
  const int shift = std::countl_zero(significand);  // nonzero for subnormals only
  return Extended::FromParts(negative, significand << shift, std::max(biased, 1) - kBias - shift);
}

}  // namespace native
#endif

// The same format in integer arithmetic: no long double, no heap.
namespace soft {

// Exponents of the last significand bit: of the smallest normal (subnormal
// results keep this grid) and of the largest finite value.
constexpr std::int64_t kMinExponent = -16382 - 63;
constexpr std::int64_t kMaxExponent = 16383 - 63;

// A 128-bit magnitude hi * 2^64 + lo.
struct Wide {
  std::uint64_t hi = 0;
  std::uint64_t lo = 0;
};

Wide Multiply(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t a_lo = a & 0xFFFFFFFF, a_hi = a >> 32;
  const std::uint64_t b_lo = b & 0xFFFFFFFF, b_hi = b >> 32;
  const std::uint64_t low = a_lo * b_lo;
  const std::uint64_t mid1 = a_hi * b_lo;
  const std::uint64_t mid2 = a_lo * b_hi;
  const std::uint64_t high = a_hi * b_hi;
  const std::uint64_t middle = (low >> 32) + (mid1 & 0xFFFFFFFF) + (mid2 & 0xFFFFFFFF);
  return {high + (mid1 >> 32) + (mid2 >> 32) + (middle >> 32), (middle << 32) | (low & 0xFFFFFFFF)};
}

// Shifts right by n, folding every bit shifted out into bit 0 (the sticky bit).
Wide ShiftRightSticky(Wide x, std::int64_t n) {
  if (n == 0) return x;
  if (n >= 128) return {0, (x.hi | x.lo) != 0 ? 1u : 0u};
  if (n >= 64) {
    const int k = static_cast<int>(n - 64);
    const bool lost = x.lo != 0 || (k != 0 && (x.hi << (64 - k)) != 0);
    return {0, (x.hi >> k) | (lost ? 1u : 0u)};
  }
  const int k = static_cast<int>(n);
  const bool lost = (x.lo << (64 - k)) != 0;
  return {x.hi >> k, (x.lo >> k) | (x.hi << (64 - k)) | (lost ? 1u : 0u)};
}

// Rounds (-1)^negative * m * 2^e to the extended format, nearest, ties to
// even, as x87 does with underflow and precision masked: subnormal results
// and signed zeros, overflow raised. Below the rounding bit the bits of m
// only count as "any set", so callers may fold a sticky bit into bit 0.
Extended Round(bool negative, Wide m, std::int64_t e) {
  if (m.hi == 0 && m.lo == 0) return SignedZero(negative);
  const int zeros = m.hi != 0 ? std::countl_zero(m.hi) : 64 + std::countl_zero(m.lo);
  if (zeros >= 64) {
    m = {m.lo, 0};
    e -= 64;
  }
  if (const int k = zeros & 63; k != 0) {
    m = {(m.hi << k) | (m.lo >> (64 - k)), m.lo << k};
    e -= k;
  }
  std::int64_t exponent = e + 64;  // of the last bit of m.hi
  if (exponent < kMinExponent) {
    // Below the normal range the result keeps the fixed grid of 2^kMinExponent.
    m = ShiftRightSticky(m, kMinExponent - exponent);
    exponent = kMinExponent;
  }
  std::uint64_t significand = m.hi;
  const bool half = (m.lo >> 63) != 0;
  const bool beyond = (m.lo << 1) != 0;
  if (half && (beyond || (significand & 1) != 0)) {
    if (++significand == 0) {
      significand = kTop;
      ++exponent;
    }
  }
  if (significand == 0) return SignedZero(negative);
  const int renormalize = std::countl_zero(significand);  // subnormal results only
  significand <<= renormalize;
  exponent -= renormalize;
  if (exponent > kMaxExponent) RaiseError(kOverflow);
  return Extended::FromParts(negative, significand, static_cast<std::int32_t>(exponent));
}

Extended Multiply(const Extended& a, const Extended& b) {
  const bool negative = a.negative() != b.negative();
  if (a.IsZero() || b.IsZero()) return SignedZero(negative);
  return Round(negative, Multiply(a.significand(), b.significand()),
               std::int64_t{a.exponent()} + b.exponent());
}

// Divisor nonzero. Restoring division to 66 quotient bits, enough for the
// 64 kept, the rounding bit and a normalising shift, plus the sticky bit.
Extended Divide(const Extended& a, const Extended& b) {
  const bool negative = a.negative() != b.negative();
  if (a.IsZero()) return SignedZero(negative);
  const std::uint64_t divisor = b.significand();
  std::uint64_t remainder = a.significand();
  bool carry = false;  // bit 64 of the remainder
  Wide quotient;
  for (int i = 0; i < 66; ++i) {
    quotient = {(quotient.hi << 1) | (quotient.lo >> 63), quotient.lo << 1};
    if (carry || remainder >= divisor) {
      remainder -= divisor;
      quotient.lo |= 1;
    }
    carry = (remainder >> 63) != 0;
    remainder <<= 1;
  }
  // The quotient is (a/b) * 2^65; one more place below takes the sticky bit,
  // so an inexact quotient is never taken for a tie.
  const std::uint64_t sticky = carry || remainder != 0 ? 1 : 0;
  quotient = {(quotient.hi << 1) | (quotient.lo >> 63), (quotient.lo << 1) | sticky};
  return Round(negative, quotient, std::int64_t{a.exponent()} - b.exponent() - 66);
}

Extended Add(const Extended& a, const Extended& b) {
  if (a.IsZero()) return b.IsZero() ? SignedZero(a.negative() && b.negative()) : b;
  if (b.IsZero()) return a;
  const bool a_larger = CompareMagnitude(a, b) != std::strong_ordering::less;
  const Extended& large = a_larger ? a : b;
  const Extended& small = a_larger ? b : a;
  // Both significands at bit 126, the smaller one aligned with sticky; the
  // bit left free on top takes the carry of the sum.
  const Wide x = {large.significand() >> 1, large.significand() << 63};
  const Wide y = ShiftRightSticky({small.significand() >> 1, small.significand() << 63},
                                  std::int64_t{large.exponent()} - small.exponent());
  const std::int64_t e = std::int64_t{large.exponent()} - 63;
  if (large.negative() == small.negative()) {
    const std::uint64_t lo = x.lo + y.lo;
    return Round(large.negative(), {x.hi + y.hi + (lo < x.lo ? 1u : 0u), lo}, e);
  }
  const Wide difference = {x.hi - y.hi - (x.lo < y.lo ? 1u : 0u), x.lo - y.lo};
  if (difference.hi == 0 && difference.lo == 0) return SignedZero(false);
  return Round(large.negative(), difference, e);
}

// From a binary32 or binary64 with `fraction_bits` stored fraction bits.
Extended FromBinary(std::uint64_t bits, int fraction_bits, int exponent_bits) {
  const bool negative = (bits >> (fraction_bits + exponent_bits)) != 0;
  const auto biased = static_cast<int>((bits >> fraction_bits) & ((1u << exponent_bits) - 1));
  std::uint64_t significand = bits & ((std::uint64_t{1} << fraction_bits) - 1);
  const int bias = (1 << (exponent_bits - 1)) - 1;
  if (biased == (1 << exponent_bits) - 1) RaiseError(kOverflow);  // not a number
  if (biased == 0 && significand == 0) return SignedZero(negative);
  int exponent = 1 - bias - fraction_bits;
  if (biased != 0) {
    significand |= std::uint64_t{1} << fraction_bits;
    exponent = biased - bias - fraction_bits;
  }
  const int shift = std::countl_zero(significand);
  return Extended::FromParts(negative, significand << shift, exponent - shift);
}

// Rounds to a binary format with `precision` significand bits whose last
// bit is 2^min_exponent at the least; returns the bits without the sign.
// An overflow comes out as the infinity pattern or above.
std::uint64_t ToBinary(const Extended& x, int precision, int min_exponent) {
  if (x.IsZero()) return 0;
  const std::int64_t exponent = x.exponent();
  const std::int64_t last = std::max<std::int64_t>(exponent + 64 - precision, min_exponent);
  if (last - min_exponent > 4096) return ~std::uint64_t{0};  // far past any binary64
  const std::int64_t shift = last - exponent;                // at least 64 - precision > 0
  const std::uint64_t s = x.significand();
  std::uint64_t kept = 0;
  bool half = false;
  bool beyond = false;
  if (shift < 64) {
    const int k = static_cast<int>(shift);
    kept = s >> k;
    half = ((s >> (k - 1)) & 1) != 0;
    beyond = (s << (65 - k)) != 0;
  } else if (shift == 64) {
    half = true;  // bit 63 is always set
    beyond = (s << 1) != 0;
  }
  if (half && (beyond || (kept & 1) != 0)) ++kept;
  // With last == min_exponent for subnormals, this one sum also carries a
  // rounded-up significand into the exponent field.
  return (static_cast<std::uint64_t>(last - min_exponent) << (precision - 1)) + kept;
}

Single Store(const Extended& x) {
  const std::uint64_t magnitude = ToBinary(x, 24, -149);
  const auto bits = static_cast<std::uint32_t>(magnitude | (x.negative() ? 1u << 31 : 0u));
  return std::bit_cast<Single>(bits);
}

double ToDouble(const Extended& x) {
  constexpr std::uint64_t kInfinity = std::uint64_t{0x7FF} << 52;
  const std::uint64_t magnitude = std::min(ToBinary(x, 53, -1074), kInfinity);
  return std::bit_cast<double>(magnitude | (x.negative() ? kTop : 0));
}

}  // namespace soft
}  // namespace

bool NativeExtendedAvailable() { return kHaveNative; }

void SelectArithmetic(ArithmeticUnit unit) {
  g_unit = kHaveNative ? unit : ArithmeticUnit::kSoftware;
}

ArithmeticUnit CurrentArithmetic() { return g_unit; }

#if VARDOLIN_NATIVE_EXTENDED
namespace {
// The x87 control word as finit leaves it: every fault masked, precision
// control 11 (64 bits), rounding control 00 (nearest).
constexpr std::uint16_t kModelControlWord = 0x037F;

std::uint16_t ControlWord() {
  std::uint16_t word = 0;
  asm volatile("fnstcw %0" : "=m"(word));
  return word;
}
void SetControlWord(std::uint16_t word) { asm volatile("fldcw %0" : : "m"(word)); }
}  // namespace

ArithmeticControl::ArithmeticControl() : inherited_(ControlWord()) {
  SetControlWord(kModelControlWord);
}
ArithmeticControl::~ArithmeticControl() { SetControlWord(inherited_); }
#else
ArithmeticControl::ArithmeticControl() = default;
ArithmeticControl::~ArithmeticControl() = default;
#endif

// Loads are exact, so both units give the same parts; reading them off the
// bits spares the native unit a trip through an x87 register and memory.
Extended Extended::FromSingle(Single value) {
  return soft::FromBinary(std::bit_cast<std::uint32_t>(value), 23, 8);
}

Extended Extended::FromDouble(double value) {
  return soft::FromBinary(std::bit_cast<std::uint64_t>(value), 52, 11);
}

Extended Extended::FromUnsigned(std::uint64_t value) {
  if (value == 0) return SignedZero(false);
  const int shift = std::countl_zero(value);
  return FromParts(false, value << shift, -shift);
}

Extended operator*(const Extended& a, const Extended& b) {
#if VARDOLIN_NATIVE_EXTENDED
  if (UseNative()) return native::FromLong(native::ToLong(a) * native::ToLong(b));
#endif
  return soft::Multiply(a, b);
}

Extended MultiplyInTurn(Extended value, const Extended* const* factors, int count) {
#if VARDOLIN_NATIVE_EXTENDED
  if (UseNative() && count > 0) {
    long double product = native::ToLong(value);
    for (int i = 0; i < count; ++i) product *= native::ToLong(*factors[i]);
    return native::FromLong(product);
  }
#endif
  for (int i = 0; i < count; ++i) value = soft::Multiply(value, *factors[i]);
  return value;
}

Extended operator+(const Extended& a, const Extended& b) {
#if VARDOLIN_NATIVE_EXTENDED
  if (UseNative()) return native::FromLong(native::ToLong(a) + native::ToLong(b));
#endif
  return soft::Add(a, b);
}

Extended operator-(const Extended& a) {
  return Extended::FromParts(!a.negative(), a.significand(), a.exponent());
}

Extended Divide(const Extended& a, const Extended& b, SourcePoint where) {
  // 0/0 is an invalid operation, not a division by zero.
  if (b.IsZero()) RaiseError(a.IsZero() ? kOverflow : kDivisionByZero, where);
#if VARDOLIN_NATIVE_EXTENDED
  if (UseNative()) return native::FromLong(native::ToLong(a) / native::ToLong(b));
#endif
  return soft::Divide(a, b);
}

Single Extended::Store(SourcePoint where) const {
  if (CompareMagnitude(*this, kStoreLimit) != std::strong_ordering::less) {
    RaiseError(kOverflow, where);
  }
#if VARDOLIN_NATIVE_EXTENDED
  if (UseNative()) return static_cast<Single>(native::ToLong(*this));
#endif
  return soft::Store(*this);
}

double Extended::ToDouble() const {
#if VARDOLIN_NATIVE_EXTENDED
  if (UseNative()) return static_cast<double>(native::ToLong(*this));
#endif
  return soft::ToDouble(*this);
}

std::strong_ordering operator<=>(const Extended& a, const Extended& b) {
  const int sign_a = a.IsZero() ? 0 : (a.negative() ? -1 : 1);
  const int sign_b = b.IsZero() ? 0 : (b.negative() ? -1 : 1);
  if (sign_a != sign_b || sign_a == 0) return sign_a <=> sign_b;
  const auto magnitude = CompareMagnitude(a, b);
  return sign_a > 0 ? magnitude : 0 <=> magnitude;
}

}  // namespace vardolin
