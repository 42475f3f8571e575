// The arithmetic model: every operation of an expression is carried out in the
// x87 extended format (64-bit significand, round to nearest, ties to even) and
// rounded to binary32 only when stored.
//
// Two interchangeable implementations compute it: the platform's 80-bit long
// double where the compiler has one, and a software one with identical
// results. The software one runs when "NO87" is set or no 80-bit type exists,
// so every platform prints the same bytes.
#pragma once

#include <compare>
#include <cstdint>

#include "console/errors/run_error.hpp"

namespace vardolin {

using Single = float;

enum class ArithmeticUnit { kNative, kSoftware };

// True when long double is the 80-bit extended format.
bool NativeExtendedAvailable();
// kNative falls back to kSoftware where NativeExtendedAvailable() is false.
void SelectArithmetic(ArithmeticUnit unit);
ArithmeticUnit CurrentArithmetic();

// The native unit's control settings of the model (64-bit significand, round
// to nearest, ties to even, faults masked: results are checked instead),
// whatever the process inherited (a thread may start at 53-bit precision):
// in force while the object lives, the inherited settings back when it goes.
// Nothing to do without the native unit.
class ArithmeticControl {
 public:
  ArithmeticControl();
  ~ArithmeticControl();
  ArithmeticControl(const ArithmeticControl&) = delete;
  ArithmeticControl& operator=(const ArithmeticControl&) = delete;

 private:
  [[maybe_unused]] std::uint16_t inherited_ = 0;  // unused without the native unit
};

// A value in the extended format: (-1)^negative * significand * 2^exponent,
// with the leading bit of a nonzero significand set (bit 63). Zero has
// significand 0. The exponent range is wider than any value this program
// forms, so neither overflow nor subnormals arise inside it.
class Extended {
 public:
  constexpr Extended() = default;
  static constexpr Extended FromParts(bool negative, std::uint64_t significand,
                                      std::int32_t exponent) {
    Extended x;
    x.negative_ = negative;
    x.significand_ = significand;
    x.exponent_ = significand == 0 ? 0 : exponent;
    return x;
  }
  // Exact loads.
  static Extended FromSingle(Single value);
  static Extended FromDouble(double value);
  static Extended FromUnsigned(std::uint64_t value);

  bool negative() const { return negative_; }
  std::uint64_t significand() const { return significand_; }
  std::int32_t exponent() const { return exponent_; }
  bool IsZero() const { return significand_ == 0; }

  // Each result is rounded to the 64-bit significand, nearest, ties to even.
  friend Extended operator*(const Extended& a, const Extended& b);
  friend Extended operator+(const Extended& a, const Extended& b);
  friend Extended operator-(const Extended& a);

  // The store into a Single variable: nearest, ties to even; a magnitude of
  // 2^128 - 2^103 or more raises 6 "Overflow".
  Single Store(SourcePoint where = SourcePoint::current()) const;
  // Round to binary64 (nearest, ties to even, subnormals kept); no trap.
  double ToDouble() const;

  // Exact comparison, -0 equal to +0.
  friend std::strong_ordering operator<=>(const Extended& a, const Extended& b);
  friend bool operator==(const Extended& a, const Extended& b) {
    return (a <=> b) == std::strong_ordering::equal;
  }
  // Same bits (tells -0 from +0); for tests.
  bool Identical(const Extended& other) const {
    return negative_ == other.negative_ && significand_ == other.significand_ &&
           exponent_ == other.exponent_;
  }

 private:
  // Ordered to fit in 16 bytes, so values travel in registers.
  std::uint64_t significand_ = 0;
  std::int32_t exponent_ = 0;
  bool negative_ = false;
};

// value * factors[0] * factors[1] * ..., left to right, each product rounded
// like operator*; the native unit keeps the value in its register between
// the products.
Extended MultiplyInTurn(Extended value, const Extended* const* factors, int count);

// a / b, rounded like the other operations; a zero divisor raises 11
// "Division by zero", or 6 "Overflow" for 0 / 0 (an invalid operation).
Extended Divide(const Extended& a, const Extended& b, SourcePoint where = SourcePoint::current());

}  // namespace vardolin
