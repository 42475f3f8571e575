#include "console/number/power_table.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>

#include "exact_model.hpp"
#include "tools/bigint.hpp"

namespace vardolin::number {
namespace {

using tools::BigInt;
using tools::Rounded64;

Rounded64 Parts(const Extended& x) { return {x.significand(), x.exponent()}; }

std::string Show(const Rounded64& x) {
  char text[64];
  std::snprintf(text, sizeof text, "0x%016llX * 2^%d",
                static_cast<unsigned long long>(x.significand), x.exponent);
  return text;
}

// The yardstick itself, on numbers known by heart.
TEST(BigIntTest, KnownValues) {
  EXPECT_EQ(BigInt::Power(2, 64).ToDecimal(), "18446744073709551616");
  EXPECT_EQ(BigInt::Power(10, 40).ToDecimal(), "1" + std::string(40, '0'));
  EXPECT_EQ((BigInt::Power(5, 30) * BigInt::Power(2, 30)), BigInt::Power(10, 30));
  EXPECT_EQ((BigInt::Power(10, 30) >> 30), BigInt::Power(5, 30));
  EXPECT_EQ(BigInt::Power(10, 30) - BigInt::Power(10, 30), BigInt());
  // 1/10 = 0.000110011..., rounded up in the last place.
  EXPECT_EQ(tools::RoundQuotient64(BigInt(1), BigInt(10)), (Rounded64{0xCCCCCCCCCCCCCCCD, -67}));
  // A tie: 2^64 + 1 is halfway, goes to even (down); 2^64 + 3 goes up.
  BigInt two64 = BigInt::Power(2, 64);
  EXPECT_EQ(tools::RoundToSignificand64((two64 + BigInt(1)), 0),
            (Rounded64{0x8000000000000000, 1}));
  EXPECT_EQ(tools::RoundToSignificand64((two64 + BigInt(3)), 0),
            (Rounded64{0x8000000000000002, 1}));
  // Rounding up out of the top: 2^65 - 1 becomes 2^65.
  EXPECT_EQ(tools::RoundToSignificand64(BigInt::Power(2, 65) - BigInt(1), 0),
            (Rounded64{0x8000000000000000, 2}));
}

TEST(BigIntTest, DivisionIdentity) {
  std::mt19937_64 random(7);
  for (int round = 0; round < 200; ++round) {
    BigInt a = BigInt::Power(3, static_cast<unsigned>(random() % 300)) * BigInt(random());
    BigInt b = BigInt::Power(7, static_cast<unsigned>(random() % 100)) + BigInt(random() | 1);
    auto [q, r] = BigInt::DivMod(a, b);
    EXPECT_LT(r, b);
    EXPECT_EQ(q * b + r, a);
  }
}

// Every entry, and every reciprocal, bit for bit against the exact value.
TEST(PowerTableTest, EntriesAreTheRoundedExactPowers) {
  int entries = 0;
  for (int place = 0; place < 3; ++place) {
    for (int digit = 1; digit <= (place == 2 ? 5 : 7); ++digit) {
      const int n = digit << (3 * place);
      BigInt exact = BigInt::Power(10, static_cast<unsigned>(n));
      Rounded64 power = tools::RoundQuotient64(exact, BigInt(1));
      Rounded64 reciprocal = tools::RoundQuotient64(BigInt(1), exact);
      EXPECT_EQ(Show(Parts(PowerOfTen(place, digit, false))), Show(power)) << "1e" << n;
      EXPECT_EQ(Show(Parts(PowerOfTen(place, digit, true))), Show(reciprocal)) << "1e-" << n;
      EXPECT_FALSE(PowerOfTen(place, digit, false).negative());
      EXPECT_FALSE(PowerOfTen(place, digit, true).negative());
      ++entries;
    }
  }
  EXPECT_EQ(entries, 19);
}

// A second witness that needs no big integers: where long double is the x87
// format, 10^n for n <= 27 is exact and 1/10^n is one correctly rounded division.
TEST(PowerTableTest, SmallEntriesAgreeWithHardwareDivision) {
  if (LDBL_MANT_DIG != 64) GTEST_SKIP() << "long double is not the 80-bit format";
  for (int n : {1, 2, 3, 4, 5, 6, 7, 8, 16, 24}) {
    long double power = 1;
    for (int i = 0; i < n; ++i) power *= 10;
    for (bool reciprocal : {false, true}) {
      long double value = reciprocal ? 1.0L / power : power;
      int exponent = 0;
      long double fraction = std::frexp(value, &exponent);
      Rounded64 expected{static_cast<std::uint64_t>(std::ldexp(fraction, 64)), exponent - 64};
      const int place = n < 8 ? 0 : 1;
      const int digit = n < 8 ? n : n / 8;
      EXPECT_EQ(Show(Parts(PowerOfTen(place, digit, reciprocal))), Show(expected))
          << (reciprocal ? "1e-" : "1e") << n;
    }
  }
}

// The octal-digit rule: one rounded multiplication per nonzero digit, lowest
// place first. A different order or a fused power rounds differently for
// many n, so all of -383..383 are checked from a few starting values.
TEST(PowerTableTest, ScaleUsesOneRoundedStepPerOctalDigit) {
  const std::uint64_t starts[] = {1, 3, 123456789012345678, 999999999999999999, 0xFFFFFFFFFFFFFFFF};
  for (std::uint64_t start : starts) {
    for (int n = -383; n <= 383; ++n) {
      Extended scaled = ScaleByPowerOfTen(Extended::FromUnsigned(start), n);
      Rounded64 expected = model::Scale(model::FromInteger(start), n);
      ASSERT_EQ(Show(Parts(scaled)), Show(expected)) << start << " * 1e" << n;
    }
  }
}

TEST(PowerTableTest, ScaleKeepsTheSignAndZero) {
  Extended minus_three = -Extended::FromUnsigned(3);
  Extended scaled = ScaleByPowerOfTen(minus_three, 2);
  EXPECT_TRUE(scaled.negative());
  EXPECT_TRUE(scaled.Identical(-Extended::FromUnsigned(300)));
  EXPECT_TRUE(ScaleByPowerOfTen(Extended::FromUnsigned(0), 300).IsZero());
  EXPECT_TRUE(ScaleByPowerOfTen(minus_three, 0).Identical(minus_three));
}

}  // namespace
}  // namespace vardolin::number
