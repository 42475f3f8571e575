/*
 * Carries out arithmetic on Extended values by turning each operand into a long double, computing
 * there, and splitting the result back into sign, 64-bit significand and power of two. Results and
 * incoming numbers pass through one packing step, which raises kOverflow for a value that is not
 * finite. Negation and comparison work on the parts directly, and Store checks the range of a
 * Single before it narrows.
 */
#include "console/lifecycle/extended.hpp"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "console/lifecycle/run_error.hpp"

// The native unit needs the x87 80-bit format behind long double.
#if !defined(VARDOLIN_NO_NATIVE_EXTENDED) && LDBL_MANT_DIG == 64 && LDBL_MAX_EXP == 16384 && \
    (defined(__x86_64__) || defined(__i386__))
#define VARDOLIN_NATIVE_EXTENDED 1
#else
#define VARDOLIN_NATIVE_EXTENDED 0
#endif

namespace vardolin {
namespace {

constexpr bool kHaveNative = VARDOLIN_NATIVE_EXTENDED != 0;

ArithmeticUnit g_unit = kHaveNative ? ArithmeticUnit::kNative : ArithmeticUnit::kSoftware;

// 2^128 - 2^103: the smallest magnitude that rounds past the largest binary32.
constexpr Extended kStoreLimit = Extended::FromParts(false, 0xFFFFFF8000000000, 128 - 64);

// Zero is settled first because its exponent says nothing about size. Comparing exponents before
// significands is right only while nonzero significands have their top bit set, as FromLong
// produces them.
std::strong_ordering CompareMagnitude(const Extended& a, const Extended& b) {
  if (a.IsZero() || b.IsZero()) return !a.IsZero() <=> !b.IsZero();
  if (a.exponent() != b.exponent()) return a.exponent() <=> b.exponent();
  return a.significand() <=> b.significand();
}

#if VARDOLIN_NATIVE_EXTENDED
namespace native {

// Both conversions are exact for every value of the format.
long double ToLong(const Extended& x) {
  const long double magnitude = std::ldexp(static_cast<long double>(x.significand()), x.exponent());
  return x.negative() ? -magnitude : magnitude;
}

// An infinite result is an overflow of the extended range, which x87 traps.
Extended FromLong(long double x) {
  if (!std::isfinite(x)) RaiseError(kOverflow);
  const bool negative = std::signbit(x);
  // frexp gives a zero fraction for zero, so no top bit could be set; the sign is kept, so
  // negative zero survives.
  if (x == 0) return Extended::FromParts(negative, 0, 0);
  int exponent = 0;
  const long double fraction = std::frexp(std::fabs(x), &exponent);  // [0.5, 1)
  // The fraction is below 1, so the scaled value fits in 64 bits. For 1.0, frexp gives 0.5 and
  // exponent 1: the significand is 2^63 and the stored exponent -63.
  const auto significand = static_cast<std::uint64_t>(std::ldexp(fraction, 64));
  return Extended::FromParts(negative, significand, exponent - 64);
}

}  // namespace native
#endif

}  // namespace

bool NativeExtendedAvailable() { return kHaveNative; }

void SelectArithmetic(ArithmeticUnit unit) {
  g_unit = kHaveNative ? unit : ArithmeticUnit::kSoftware;
}

ArithmeticUnit CurrentArithmetic() { return g_unit; }

Extended Extended::FromSingle(Single value) {
  if (!std::isfinite(value)) RaiseError(kOverflow);
  return native::FromLong(static_cast<long double>(value));
}

Extended Extended::FromDouble(double value) {
  if (!std::isfinite(value)) RaiseError(kOverflow);
  return native::FromLong(static_cast<long double>(value));
}

Extended Extended::FromUnsigned(std::uint64_t value) {
  return native::FromLong(static_cast<long double>(value));
}

Extended Extended::FromInt(std::int32_t value) {
  return native::FromLong(static_cast<long double>(value));
}

Extended operator*(const Extended& a, const Extended& b) {
  return native::FromLong(native::ToLong(a) * native::ToLong(b));
}

Extended operator+(const Extended& a, const Extended& b) {
  return native::FromLong(native::ToLong(a) + native::ToLong(b));
}

Extended operator-(const Extended& a) {
  return Extended::FromParts(!a.negative(), a.significand(), a.exponent());
}

Extended Divide(const Extended& a, const Extended& b, std::source_location where) {
  // 0/0 is an invalid operation, not a division by zero.
  if (b.IsZero()) RaiseError(a.IsZero() ? kOverflow : kDivisionByZero, where);
  return native::FromLong(native::ToLong(a) / native::ToLong(b));
}

Single Extended::Store(std::source_location where) const {
  // The limit itself must fail: it lies halfway between the largest Single and 2^128, and a tie
  // rounds to even, which is upward. The sign plays no part here.
  if (CompareMagnitude(*this, kStoreLimit) != std::strong_ordering::less) {
    RaiseError(kOverflow, where);
  }
  return static_cast<Single>(native::ToLong(*this));
}

double Extended::ToDouble() const { return static_cast<double>(native::ToLong(*this)); }

std::strong_ordering operator<=>(const Extended& a, const Extended& b) {
  const int sign_a = a.IsZero() ? 0 : (a.negative() ? -1 : 1);
  const int sign_b = b.IsZero() ? 0 : (b.negative() ? -1 : 1);
  if (sign_a != sign_b || sign_a == 0) return sign_a <=> sign_b;
  const auto magnitude = CompareMagnitude(a, b);
  // Between two negatives the larger magnitude is the smaller number, so the result is reversed:
  // -3 against -2 compares greater by magnitude and comes out less.
  return sign_a > 0 ? magnitude : 0 <=> magnitude;
}

}  // namespace vardolin
