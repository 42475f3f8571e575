// Exact non-negative integers for the developer tools and the tests that check
// floating-point code against exact values. Slow and simple on purpose: the
// code under test is fast, this is the yardstick.
#pragma once

#include <algorithm>
#include <compare>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "tools/check.hpp"

namespace vardolin::tools {

// A BigInt is the number bigits_[n - 1] ... bigits_[0] in base 2^32, with no
// leading zero bigit (zero has none).
class BigInt {
 public:
  using Bigit = std::uint32_t;
  using DoubleBigit = std::uint64_t;
  // Must equal the width of Bigit, since shifts, carries and bit positions below all count in this
  // unit.
  static constexpr int kBigitBits = 32;

  BigInt() = default;
  // Stores the low bigit first. The value 0 runs no step and leaves bigits_ empty, which is the
  // form IsZero expects.
  explicit BigInt(std::uint64_t value) {
    while (value != 0) {
      bigits_.push_back(static_cast<Bigit>(value));
      value >>= kBigitBits;
    }
  }

  // base^exponent.
  static BigInt Power(std::uint32_t base, unsigned exponent) {
    // Square and multiply: square runs through base^1, base^2, base^4 and so on, and a set bit of
    // exponent multiplies the matching power in. Exponent 5, binary 101, takes base^1 and base^4.
    // Exponent 0 gives 1, for base 0 as well.
    BigInt result(1);
    BigInt square(base);
    while (exponent != 0) {
      if (exponent & 1) result *= square;
      exponent >>= 1;
      // No squaring after the last bit: it would be the largest product and nothing would read it.
      if (exponent != 0) square *= square;
    }
    return result;
  }

  bool IsZero() const { return bigits_.empty(); }

  // Position of the highest set bit plus one, 0 for zero. 2^32 is stored as {0, 1}, which gives 1
  // * 32 + 1 = 33.
  int BitLength() const {
    if (bigits_.empty()) return 0;
    Bigit top = bigits_.back();
    int bits = 0;
    while (top != 0) {
      ++bits;
      top >>= 1;
    }
    return static_cast<int>(bigits_.size() - 1) * kBigitBits + bits;
  }

  // Bits past the top read as 0, so callers need not bound index from above; a negative index
  // aborts.
  bool Bit(int index) const {
    VARDOLIN_CHECK(index >= 0);
    auto word = static_cast<std::size_t>(index / kBigitBits);
    if (word >= bigits_.size()) return false;
    return (bigits_[word] >> (index % kBigitBits)) & 1;
  }

  // Whether any bit below index is set.
  bool AnyBitBelow(int index) const {
    // Stops at the stored bits, since those above them are 0. An index of 0 or less gives false.
    for (int i = 0; i < index && i < static_cast<int>(bigits_.size()) * kBigitBits; ++i) {
      if (Bit(i)) return true;
    }
    return false;
  }

  // The low 64 bits.
  std::uint64_t Low64() const {
    std::uint64_t value = 0;
    if (bigits_.size() > 0) value |= bigits_[0];
    if (bigits_.size() > 1) value |= static_cast<std::uint64_t>(bigits_[1]) << kBigitBits;
    return value;
  }

  BigInt& operator+=(const BigInt& other) {
    if (bigits_.size() < other.bigits_.size()) bigits_.resize(other.bigits_.size(), 0);
    DoubleBigit carry = 0;
    for (std::size_t i = 0; i < bigits_.size(); ++i) {
      // Two bigits and a carry of at most 1 stay below 2^33, so the 64-bit sum keeps the carry.
      DoubleBigit sum = carry + bigits_[i] + (i < other.bigits_.size() ? other.bigits_[i] : 0);
      bigits_[i] = static_cast<Bigit>(sum);
      carry = sum >> kBigitBits;
    }
    if (carry != 0) bigits_.push_back(static_cast<Bigit>(carry));
    return *this;
  }

  // Requires *this >= other.
  BigInt& operator-=(const BigInt& other) {
    // A larger other would leave a borrow beyond the top bigit and so a wrong number.
    VARDOLIN_CHECK(*this >= other);
    std::int64_t borrow = 0;
    for (std::size_t i = 0; i < bigits_.size(); ++i) {
      // Signed, so a negative difference shows that 2^32 must be borrowed from the next bigit. For
      // 2^32 - 1 the low bigit gives 0 - 0 - 1 = -1, stored as 0xFFFFFFFF with borrow 1; the top
      // gives 1 - 1 - 0 = 0, which Trim drops.
      std::int64_t difference = static_cast<std::int64_t>(bigits_[i]) - borrow -
                                (i < other.bigits_.size() ? other.bigits_[i] : 0);
      borrow = difference < 0 ? 1 : 0;
      bigits_[i] = static_cast<Bigit>(difference + (borrow << kBigitBits));
    }
    Trim();
    return *this;
  }

  BigInt& operator*=(const BigInt& other) {
    if (IsZero() || other.IsZero()) {
      bigits_.clear();
      return *this;
    }
    // Built apart from bigits_, so that x *= x, as in Power, reads unchanged factors to the end.
    std::vector<Bigit> product(bigits_.size() + other.bigits_.size(), 0);
    for (std::size_t i = 0; i < bigits_.size(); ++i) {
      DoubleBigit carry = 0;
      for (std::size_t j = 0; j < other.bigits_.size(); ++j) {
        // Cannot overflow: (2^32 - 1)^2 + 2 * (2^32 - 1) is exactly 2^64 - 1.
        DoubleBigit term =
            static_cast<DoubleBigit>(bigits_[i]) * other.bigits_[j] + product[i + j] + carry;
        product[i + j] = static_cast<Bigit>(term);
        carry = term >> kBigitBits;
      }
      // Plain assignment is enough, because earlier rows reached no further than the index before
      // this one.
      product[i + other.bigits_.size()] = static_cast<Bigit>(carry);
    }
    bigits_ = std::move(product);
    Trim();
    return *this;
  }

  BigInt& operator<<=(int shift) {
    VARDOLIN_CHECK(shift >= 0);
    if (IsZero()) return *this;
    int words = shift / kBigitBits;
    int bits = shift % kBigitBits;
    // With bits 0 the right shift by kBigitBits - bits would be a shift by 32, which is undefined
    // for a 32-bit type.
    if (bits != 0) {
      Bigit carry = 0;
      for (Bigit& bigit : bigits_) {
        Bigit next = bigit >> (kBigitBits - bits);
        bigit = (bigit << bits) | carry;
        carry = next;
      }
      if (carry != 0) bigits_.push_back(carry);
    }
    bigits_.insert(bigits_.begin(), static_cast<std::size_t>(words), 0);
    return *this;
  }

  BigInt& operator>>=(int shift) {
    VARDOLIN_CHECK(shift >= 0);
    auto words = static_cast<std::size_t>(shift / kBigitBits);
    int bits = shift % kBigitBits;
    // Everything is shifted out. This also takes care of zero, and keeps the erase below within
    // the vector.
    if (words >= bigits_.size()) {
      bigits_.clear();
      return *this;
    }
    bigits_.erase(bigits_.begin(), bigits_.begin() + static_cast<std::ptrdiff_t>(words));
    if (bits != 0) {
      for (std::size_t i = 0; i < bigits_.size(); ++i) {
        Bigit high = i + 1 < bigits_.size() ? bigits_[i + 1] : 0;
        bigits_[i] = (bigits_[i] >> bits) | (high << (kBigitBits - bits));
      }
    }
    // The top bigit can become 0, as in 2^32 >> 1.
    Trim();
    return *this;
  }

  // The left operand is a copy that the compound operator changes in place, so the checks of that
  // operator hold here too.
  friend BigInt operator+(BigInt a, const BigInt& b) { return a += b; }
  friend BigInt operator-(BigInt a, const BigInt& b) { return a -= b; }
  friend BigInt operator*(BigInt a, const BigInt& b) { return a *= b; }
  friend BigInt operator<<(BigInt a, int shift) { return a <<= shift; }
  friend BigInt operator>>(BigInt a, int shift) { return a >>= shift; }

  // Comparing sizes first is right only because neither side has leading zero bigits; for equal
  // sizes the highest differing bigit decides. The defaulted == relies on the same rule.
  friend std::strong_ordering operator<=>(const BigInt& a, const BigInt& b) {
    if (a.bigits_.size() != b.bigits_.size()) return a.bigits_.size() <=> b.bigits_.size();
    for (std::size_t i = a.bigits_.size(); i-- > 0;) {
      if (a.bigits_[i] != b.bigits_[i]) return a.bigits_[i] <=> b.bigits_[i];
    }
    return std::strong_ordering::equal;
  }
  friend bool operator==(const BigInt& a, const BigInt& b) = default;

  // quotient, remainder; binary long division.
  static std::pair<BigInt, BigInt> DivMod(const BigInt& dividend, const BigInt& divisor) {
    VARDOLIN_CHECK(!divisor.IsZero());
    BigInt quotient;
    BigInt remainder;
    // Before each step remainder < divisor, so after doubling and adding a bit it is below 2 *
    // divisor and one subtraction is enough. 13 / 3 sets only quotient bit 2 and ends with
    // quotient 4, remainder 1.
    for (int i = dividend.BitLength(); i-- > 0;) {
      remainder <<= 1;
      if (dividend.Bit(i)) remainder += BigInt(1);
      if (remainder >= divisor) {
        remainder -= divisor;
        quotient += BigInt(1) << i;
      }
    }
    return {std::move(quotient), std::move(remainder)};
  }

  std::string ToDecimal() const {
    if (IsZero()) return "0";
    // Divides a copy by 10 until nothing is left. The digits come out last one first, hence the
    // reverse at the end.
    std::vector<Bigit> rest = bigits_;
    std::string digits;
    while (!rest.empty()) {
      DoubleBigit remainder = 0;
      for (std::size_t i = rest.size(); i-- > 0;) {
        // remainder is at most 9, so current / 10 fits in a bigit.
        DoubleBigit current = (remainder << kBigitBits) | rest[i];
        rest[i] = static_cast<Bigit>(current / 10);
        remainder = current % 10;
      }
      digits.push_back(static_cast<char>('0' + remainder));
      while (!rest.empty() && rest.back() == 0) rest.pop_back();
    }
    std::reverse(digits.begin(), digits.end());
    return digits;
  }

 private:
  void Trim() {
    while (!bigits_.empty() && bigits_.back() == 0) bigits_.pop_back();
  }

  std::vector<Bigit> bigits_;
};

// A binary floating-point value significand * 2^exponent with the top bit of
// a nonzero significand at bit 63, the layout of vardolin::Extended.
struct Rounded64 {
  // Zero has both fields 0. A nonzero value has one normalized form, so comparing the fields
  // compares the values.
  std::uint64_t significand = 0;
  std::int32_t exponent = 0;
  friend bool operator==(const Rounded64&, const Rounded64&) = default;
};

// value * 2^scale rounded to a 64-bit significand, nearest, ties to even.
inline Rounded64 RoundToSignificand64(const BigInt& value, int scale) {
  if (value.IsZero()) return {};
  int drop = value.BitLength() - 64;
  // Fits without rounding: the left shift moves the top bit to bit 63. Value 1 gives drop -63,
  // significand 2^63 and exponent scale - 63.
  if (drop <= 0) return {(value << -drop).Low64(), static_cast<std::int32_t>(scale + drop)};
  BigInt kept = value >> drop;
  // Bit drop - 1 is the half bit; a tie goes up only when kept is odd. 2^64 + 1 is a tie with kept
  // 2^63 and stays, while 2^64 + 3 has kept 2^63 + 1 and goes up to 2^63 + 2.
  if (value.Bit(drop - 1) && (value.AnyBitBelow(drop - 1) || kept.Bit(0))) kept += BigInt(1);
  if (kept.BitLength() > 64) {  // rounded up to 2^64
    kept >>= 1;
    ++drop;
  }
  return {kept.Low64(), static_cast<std::int32_t>(scale + drop)};
}

// numerator / denominator * 2^scale rounded to a 64-bit significand, nearest,
// ties to even.
inline Rounded64 RoundQuotient64(const BigInt& numerator, const BigInt& denominator,
                                 int scale = 0) {
  VARDOLIN_CHECK(!denominator.IsZero());
  if (numerator.IsZero()) return {};
  // Shift so the quotient has 65 or 66 bits: 64 kept, a half bit, maybe more.
  int shift = 66 + denominator.BitLength() - numerator.BitLength();
  // With this shift the quotient lies strictly between 2^65 and 2^67. A negative shift scales the
  // denominator instead, so no numerator bits are lost.
  BigInt scaled_numerator = numerator;
  BigInt scaled_denominator = denominator;
  if (shift > 0) {
    scaled_numerator <<= shift;
  } else {
    scaled_denominator <<= -shift;
  }
  auto [quotient, remainder] = BigInt::DivMod(scaled_numerator, scaled_denominator);
  int drop = quotient.BitLength() - 64;
  VARDOLIN_CHECK(drop >= 1);
  bool half = quotient.Bit(drop - 1);
  // A nonzero remainder means the true quotient lies above the computed one, so an apparent tie is
  // not a tie.
  bool sticky = !remainder.IsZero() || quotient.AnyBitBelow(drop - 1);
  BigInt kept = quotient >> drop;
  if (half && (sticky || kept.Bit(0))) kept += BigInt(1);
  if (kept.BitLength() > 64) {  // rounded up to 2^64
    kept >>= 1;
    ++drop;
  }
  // Undoes the scaling by 2^shift. For 1 / 10, shift is 69 and drop is 2, which gives exponent -67
  // when scale is 0.
  return {kept.Low64(), static_cast<std::int32_t>(drop - shift + scale)};
}

}  // namespace vardolin::tools
