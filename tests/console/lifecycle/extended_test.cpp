/*
 * Checks arithmetic with a 64-bit significand against known answers: loads, sums, products,
 * quotients, comparison and the final rounding to Single or double. Results are compared bit for
 * bit through Identical and FromParts, which takes a sign, a significand and a power of two. The
 * arithmetic unit is a choice shared between tests, so the fixture selects it before a test body
 * runs and puts it back afterwards. Errors arrive as RunError exceptions, which ErrorOf turns into
 * numbers.
 */
#include "console/lifecycle/extended.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "console/lifecycle/run_error.hpp"

namespace vardolin {
namespace {

// The highest significand bit, set in normalised nonzero values. With exponent e it stands for
// 2^(63 + e), so -63 gives 1 and -127 gives 2^-64.
constexpr std::uint64_t kTop = std::uint64_t{1} << 63;

Extended X(Single value) { return Extended::FromSingle(value); }

int ErrorOf(auto&& action) {
  try {
    action();
  } catch (const RunError& error) {
    return error.number();
  }
  return 0;
}

// Every known-answer test runs under each unit the platform has.
class ExtendedTest : public testing::TestWithParam<ArithmeticUnit> {
 protected:
  void SetUp() override {
    // The skip comes before the selection because kNative falls back to software where it is
    // missing, and the native run would then test the software unit a second time. GTEST_SKIP
    // returns from SetUp, so nothing is selected.
    if (GetParam() == ArithmeticUnit::kNative && !NativeExtendedAvailable()) {
      GTEST_SKIP() << "no 80-bit long double here";
    }
    SelectArithmetic(GetParam());
  }
  // Also runs after a failed or skipped test, so a software choice does not leak into the tests
  // that follow.
  void TearDown() override { SelectArithmetic(ArithmeticUnit::kNative); }
};

Single Fahrenheit(Single celsius) { return (Divide(X(celsius) * X(9), X(5)) + X(32)).Store(); }

TEST_P(ExtendedTest, CelsiusToFahrenheitOverflowsExactlyPastTheLargestSingle) {
  EXPECT_EQ(Fahrenheit(100.0f), 212.0f);
  EXPECT_EQ(Fahrenheit(-40.0f), -40.0f);
  // The product by 9 is about 1.7E+39, past a Single but well inside extended. Dividing by 5
  // brings it back to about 3.4028235E+38 before Store looks at the range.
  EXPECT_EQ(Fahrenheit(1.8904575E+38f), std::numeric_limits<Single>::max());
  EXPECT_EQ(ErrorOf([] { Fahrenheit(1.8904577E+38f); }), kOverflow);
  EXPECT_EQ(ErrorOf([] { Fahrenheit(-1.9E+38f); }), kOverflow);
  // The same input overflows binary32 arithmetic at the first step.
  volatile Single celsius = 1.8904575E+38f;
  EXPECT_TRUE(std::isinf(celsius * 9.0f));
}

TEST_P(ExtendedTest, StoreOverflowsFromTwoToThe128MinusTwoToThe103) {
  // The largest Single is 2^128 - 2^104 and the next step would be 2^128, so this value lies
  // halfway. The tie goes to the even neighbour, 2^128, which overflows; one unit less in the
  // significand rounds down to the largest Single.
  const Extended limit = Extended::FromParts(false, 0xFFFFFF8000000000, 64);
  const Extended below = Extended::FromParts(false, 0xFFFFFF7FFFFFFFFF, 64);
  EXPECT_EQ(below.Store(), std::numeric_limits<Single>::max());
  EXPECT_EQ((-below).Store(), -std::numeric_limits<Single>::max());
  EXPECT_EQ(ErrorOf([&] { limit.Store(); }), kOverflow);
  EXPECT_EQ(ErrorOf([&] { (-limit).Store(); }), kOverflow);
  EXPECT_EQ(ErrorOf([] { Extended::FromParts(false, kTop, 200).Store(); }), kOverflow);
}

TEST_P(ExtendedTest, DivisionByZeroRaises11AndZeroByZeroIsInvalid) {
  EXPECT_EQ(ErrorOf([] { Divide(X(1), X(0)); }), kDivisionByZero);
  EXPECT_EQ(ErrorOf([] { Divide(X(-5), X(-0.0f)); }), kDivisionByZero);
  // Zero by zero is its own case: it raises kOverflow, as loading an infinity or a NaN does, and
  // not kDivisionByZero.
  EXPECT_EQ(ErrorOf([] { Divide(X(0), X(0)); }), kOverflow);
  EXPECT_TRUE(Divide(X(-0.0f), X(3)).Identical(X(-0.0f)));
}

TEST_P(ExtendedTest, IntermediateResultsKeepSixtyFourBits) {
  // 1 + 2^-24 + 2^-24: each binary32 sum is a tie that rounds back to 1;
  // in extended the sum is exactly 1 + 2^-23.
  const Single tiny = std::ldexp(1.0f, -24);
  EXPECT_EQ((X(1) + X(tiny) + X(tiny)).Store(), 1.0f + std::ldexp(1.0f, -23));
  volatile Single one = 1.0f;
  EXPECT_EQ(one + tiny + tiny, 1.0f);

  // 16777215 * 9 / 5 + 32 = 30199019, a tie that stores as 30199020; in
  // binary32 the product already loses its last bits and the result is 30199018.
  EXPECT_EQ(Fahrenheit(16777215.0f), 30199020.0f);
  volatile Single big = 16777215.0f;
  // Step by step in binary32: 150994935 rounds to 150994928 (spacing 16), a fifth of that rounds
  // to 30198986 (spacing 2), and adding 32 gives 30199018.
  EXPECT_EQ(big * 9.0f / 5.0f + 32.0f, 30199018.0f);

  // The extended quotient itself is rounded at bit 64: 1/3 = 0xAAAA...AAAB * 2^-65.
  EXPECT_TRUE(Divide(X(1), X(3)).Identical(Extended::FromParts(false, 0xAAAAAAAAAAAAAAAB, -65)));
  EXPECT_TRUE(Divide(X(2), X(3)).Identical(Extended::FromParts(false, 0xAAAAAAAAAAAAAAAB, -64)));
}

TEST_P(ExtendedTest, RoundsTiesToEvenAtTheSixtyFourthBit) {
  const Extended one = X(1);
  const Extended half_ulp = Extended::FromParts(false, kTop, -127);  // 2^-64, half of 1's last bit
  EXPECT_TRUE((one + half_ulp).Identical(one));
  // This is 1 + 2^-63, whose last bit is odd: the same half unit that 1 swallowed now rounds up to
  // the even kTop | 2.
  const Extended odd = Extended::FromParts(false, kTop | 1, -63);
  EXPECT_TRUE((odd + half_ulp).Identical(Extended::FromParts(false, kTop | 2, -63)));
  // (2^32 + 1)^2 = 2^64 + 2^33 + 1 has 65 bits: the last 1 is a tie and goes to even.
  const Extended a = Extended::FromUnsigned((std::uint64_t{1} << 32) + 1);
  EXPECT_TRUE((a * a).Identical(Extended::FromParts(false, kTop + (std::uint64_t{1} << 32), 1)));
  // (2^32 + 1)(2^33 + 1) = 2^65 + 3 * 2^32 + 1: 1 is a quarter of the last bit, rounded off.
  const Extended b = Extended::FromUnsigned((std::uint64_t{1} << 33) + 1);
  EXPECT_TRUE(
      (a * b).Identical(Extended::FromParts(false, kTop + 3 * (std::uint64_t{1} << 30), 2)));
  // (2^64 - 1) * 3 = 0x2_FFFF_FFFF_FFFF_FFFD: a tie between ...FE and ...FF... rounds to even.
  const Extended all_ones = Extended::FromUnsigned(~std::uint64_t{0});
  EXPECT_TRUE((all_ones * X(3)).Identical(Extended::FromParts(false, 0xBFFFFFFFFFFFFFFF, 2)));
}

// Opposite nonzero values add up to +0 in either order, while -0 survives when both terms are -0
// or in a product with a positive number. Identical is needed because == treats the two zeros as
// equal.
TEST_P(ExtendedTest, CancellationGivesPositiveZero) {
  EXPECT_TRUE((X(5) + X(-5)).Identical(X(0)));
  EXPECT_TRUE((X(-5) + X(5)).Identical(X(0)));
  EXPECT_TRUE((X(-0.0f) + X(-0.0f)).Identical(X(-0.0f)));
  EXPECT_TRUE((X(-0.0f) + X(0.0f)).Identical(X(0.0f)));
  EXPECT_TRUE((X(-0.0f) * X(7)).Identical(X(-0.0f)));
  EXPECT_TRUE((X(-2) + X(0)).Identical(X(-2)));
}

TEST_P(ExtendedTest, LoadsAreExact) {
  EXPECT_TRUE(X(1).Identical(Extended::FromParts(false, kTop, -63)));
  EXPECT_TRUE(X(-0.0f).Identical(Extended::FromParts(true, 0, 0)));
  EXPECT_TRUE(X(0.1f).Identical(Extended::FromParts(false, 0xCCCCCD0000000000, -67)));
  EXPECT_TRUE(X(1e-45f).Identical(Extended::FromParts(false, kTop, -149 - 63)));
  EXPECT_TRUE(
      Extended::FromDouble(0.1).Identical(Extended::FromParts(false, 0xCCCCCCCCCCCCD000, -67)));
  EXPECT_TRUE(
      Extended::FromDouble(4.9e-324).Identical(Extended::FromParts(false, kTop, -1074 - 63)));
  EXPECT_TRUE(Extended::FromUnsigned(~std::uint64_t{0})
                  .Identical(Extended::FromParts(false, ~std::uint64_t{0}, 0)));
  EXPECT_TRUE(Extended::FromUnsigned(0).Identical(X(0)));
  EXPECT_TRUE(Extended::FromInt(-2147483647 - 1).Identical(Extended::FromParts(true, kTop, -32)));
  EXPECT_TRUE(Extended::FromInt(-273).Identical(X(-273)));
  EXPECT_EQ(ErrorOf([] { X(std::numeric_limits<Single>::infinity()); }), kOverflow);
  EXPECT_EQ(ErrorOf([] { Extended::FromDouble(std::nan("")); }), kOverflow);
}

TEST_P(ExtendedTest, StoreAndToDoubleRoundOnceWithSubnormals) {
  // 1 + 2^-24 + 2^-60 is just above the tie: up, where rounding at bit 53 first would tie to even.
  const Extended above_tie = Extended::FromParts(false, kTop + (std::uint64_t{1} << 39) + 8, -63);
  EXPECT_EQ(above_tie.Store(), 1.0f + std::ldexp(1.0f, -23));
  EXPECT_EQ(Extended::FromParts(false, kTop + (std::uint64_t{1} << 39), -63).Store(), 1.0f);
  // Half the smallest subnormal ties to 0; a hair more rounds up to it.
  EXPECT_EQ(std::bit_cast<std::uint32_t>(Extended::FromParts(false, kTop, -150 - 63).Store()), 0u);
  EXPECT_EQ(Extended::FromParts(false, kTop | 1, -150 - 63).Store(), 1e-45f);
  // 2^-337 is far below the smallest subnormal and becomes zero, but the sign stays, so the bits
  // are those of -0.
  EXPECT_EQ(std::bit_cast<std::uint32_t>(Extended::FromParts(true, kTop, -400).Store()),
            0x80000000u);
  // 3/2 of the smallest subnormal ties up to the even 2.
  EXPECT_EQ(Extended::FromParts(false, 0xC000000000000000, -149 - 63).Store(),
            std::ldexp(1.0f, -148));
  EXPECT_EQ(Divide(X(1), X(3)).ToDouble(), 1.0 / 3.0);
  EXPECT_EQ(Extended::FromParts(false, kTop | 1, -1075 - 63).ToDouble(), 4.9e-324);
  EXPECT_TRUE(std::isinf(Extended::FromParts(false, kTop, 1024 - 63).ToDouble()));
  // One unit below 0xFFFFFFFFFFFFFC00, the tie halfway to 2^1024, so it still rounds down to the
  // largest double.
  EXPECT_EQ(Extended::FromParts(false, 0xFFFFFFFFFFFFFBFF, 1024 - 64).ToDouble(),
            std::numeric_limits<double>::max());
}

TEST_P(ExtendedTest, ComparesExactly) {
  EXPECT_EQ(X(0), X(-0.0f));
  EXPECT_FALSE(X(0).Identical(X(-0.0f)));
  EXPECT_LT(X(-3), X(-2));
  EXPECT_LT(X(-1e-45f), X(0));
  EXPECT_GT(Extended::FromParts(false, kTop | 1, -63), X(1));
  EXPECT_LT(X(1), X(2));
}

TEST(ArithmeticUnitTest, SelectsAndFallsBack) {
  SelectArithmetic(ArithmeticUnit::kSoftware);
  EXPECT_EQ(CurrentArithmetic(), ArithmeticUnit::kSoftware);
  // Asking for native where there is none does not raise; software is selected instead.
  SelectArithmetic(ArithmeticUnit::kNative);
  EXPECT_EQ(CurrentArithmetic(),
            NativeExtendedAvailable() ? ArithmeticUnit::kNative : ArithmeticUnit::kSoftware);
}

INSTANTIATE_TEST_SUITE_P(Units, ExtendedTest,
                         testing::Values(ArithmeticUnit::kNative, ArithmeticUnit::kSoftware),
                         [](const testing::TestParamInfo<ArithmeticUnit>& unit) {
                           return unit.param == ArithmeticUnit::kNative ? "Native" : "Software";
                         });

}  // namespace
}  // namespace vardolin
