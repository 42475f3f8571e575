#include "console/arith/extended.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <tuple>

#include "console/arith/arithmetic_units.hpp"
#include "console/arith/native_extended.hpp"
#include "console/arith/single.hpp"
#include "console/errors/run_error.hpp"
#include "support/run_error_of.hpp"

namespace vardolin {
namespace {

using fakes::ErrorNumberOf;

constexpr std::uint64_t kTop = std::uint64_t{1} << 63;

Extended X(Single value) { return Extended::FromSingle(value); }

// Every known-answer test runs under each unit the platform has.
class ExtendedTest : public EachArithmeticUnit {};

Single Fahrenheit(Single celsius) { return (Divide(X(celsius) * X(9), X(5)) + X(32)).Store(); }

TEST_P(ExtendedTest, CelsiusToFahrenheitOverflowsExactlyPastTheLargestSingle) {
  EXPECT_EQ(Fahrenheit(100.0f), 212.0f);
  EXPECT_EQ(Fahrenheit(-40.0f), -40.0f);
  EXPECT_EQ(Fahrenheit(1.8904575E+38f), std::numeric_limits<Single>::max());
  EXPECT_EQ(ErrorNumberOf([] { Fahrenheit(1.8904577E+38f); }), kOverflow);
  EXPECT_EQ(ErrorNumberOf([] { Fahrenheit(-1.9E+38f); }), kOverflow);
  // The same input overflows binary32 arithmetic at the first step.
  volatile Single celsius = 1.8904575E+38f;
  EXPECT_TRUE(std::isinf(celsius * 9.0f));
}

TEST_P(ExtendedTest, StoreOverflowsFromTwoToThe128MinusTwoToThe103) {
  const Extended limit = Extended::FromParts(false, 0xFFFFFF8000000000, 64);
  const Extended below = Extended::FromParts(false, 0xFFFFFF7FFFFFFFFF, 64);
  EXPECT_EQ(below.Store(), std::numeric_limits<Single>::max());
  EXPECT_EQ((-below).Store(), -std::numeric_limits<Single>::max());
  EXPECT_EQ(ErrorNumberOf([&] { limit.Store(); }), kOverflow);
  EXPECT_EQ(ErrorNumberOf([&] { (-limit).Store(); }), kOverflow);
  EXPECT_EQ(ErrorNumberOf([] { Extended::FromParts(false, kTop, 200).Store(); }), kOverflow);
}

TEST_P(ExtendedTest, DivisionByZeroRaises11AndZeroByZeroIsInvalid) {
  EXPECT_EQ(ErrorNumberOf([] { Divide(X(1), X(0)); }), kDivisionByZero);
  EXPECT_EQ(ErrorNumberOf([] { Divide(X(-5), X(-0.0f)); }), kDivisionByZero);
  EXPECT_EQ(ErrorNumberOf([] { Divide(X(0), X(0)); }), kOverflow);
  EXPECT_TRUE(Divide(X(-0.0f), X(3)).Identical(X(-0.0f)));
}

// x rounded to binary32. An expression of Singles may carry more precision
// (FLT_EVAL_METHOD 2 on x87); a store to memory drops it. One operation on
// Singles rounded twice this way still gives the binary32 result, as the
// extended format has more than twice their bits.
Single InSingle(long double x) {
  volatile Single stored = static_cast<Single>(x);
  return stored;
}

TEST_P(ExtendedTest, IntermediateResultsKeepSixtyFourBits) {
  // 1 + 2^-24 + 2^-24: each binary32 sum is a tie that rounds back to 1;
  // in extended the sum is exactly 1 + 2^-23.
  const Single tiny = std::ldexp(1.0f, -24);
  EXPECT_EQ((X(1) + X(tiny) + X(tiny)).Store(), 1.0f + std::ldexp(1.0f, -23));
  EXPECT_EQ(InSingle(InSingle(1.0f + tiny) + tiny), 1.0f);

  // 16777215 * 9 / 5 + 32 = 30199019, a tie that stores as 30199020; in
  // binary32 the product already loses its last bits and the result is 30199018.
  EXPECT_EQ(Fahrenheit(16777215.0f), 30199020.0f);
  EXPECT_EQ(InSingle(InSingle(InSingle(16777215.0f * 9.0f) / 5.0f) + 32.0f), 30199018.0f);

  // The extended quotient itself is rounded at bit 64: 1/3 = 0xAAAA...AAAB * 2^-65.
  EXPECT_TRUE(Divide(X(1), X(3)).Identical(Extended::FromParts(false, 0xAAAAAAAAAAAAAAAB, -65)));
  EXPECT_TRUE(Divide(X(2), X(3)).Identical(Extended::FromParts(false, 0xAAAAAAAAAAAAAAAB, -64)));
}

TEST_P(ExtendedTest, RoundsTiesToEvenAtTheSixtyFourthBit) {
  const Extended one = X(1);
  const Extended half_ulp = Extended::FromParts(false, kTop, -127);  // 2^-64, half of 1's last bit
  EXPECT_TRUE((one + half_ulp).Identical(one));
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
  EXPECT_EQ(ErrorNumberOf([] { X(std::numeric_limits<Single>::infinity()); }), kOverflow);
  EXPECT_EQ(ErrorNumberOf([] { Extended::FromDouble(std::nan("")); }), kOverflow);
}

TEST_P(ExtendedTest, StoreAndToDoubleRoundOnceWithSubnormals) {
  // 1 + 2^-24 + 2^-60 is just above the tie: up, where rounding at bit 53 first would tie to even.
  const Extended above_tie = Extended::FromParts(false, kTop + (std::uint64_t{1} << 39) + 8, -63);
  EXPECT_EQ(above_tie.Store(), 1.0f + std::ldexp(1.0f, -23));
  EXPECT_EQ(Extended::FromParts(false, kTop + (std::uint64_t{1} << 39), -63).Store(), 1.0f);
  // Half the smallest subnormal ties to 0; a hair more rounds up to it.
  EXPECT_EQ(std::bit_cast<std::uint32_t>(Extended::FromParts(false, kTop, -150 - 63).Store()), 0u);
  EXPECT_EQ(Extended::FromParts(false, kTop | 1, -150 - 63).Store(), 1e-45f);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(Extended::FromParts(true, kTop, -400).Store()),
            0x80000000u);
  // 3/2 of the smallest subnormal ties up to the even 2.
  EXPECT_EQ(Extended::FromParts(false, 0xC000000000000000, -149 - 63).Store(),
            std::ldexp(1.0f, -148));
  EXPECT_EQ(Divide(X(1), X(3)).ToDouble(), 1.0 / 3.0);
  EXPECT_EQ(Extended::FromParts(false, kTop | 1, -1075 - 63).ToDouble(), 4.9e-324);
  EXPECT_TRUE(std::isinf(Extended::FromParts(false, kTop, 1024 - 63).ToDouble()));
  EXPECT_EQ(Extended::FromParts(false, 0xFFFFFFFFFFFFFBFF, 1024 - 64).ToDouble(),
            std::numeric_limits<double>::max());
}

TEST_P(ExtendedTest, EndsOfTheRangeBehaveAsOnX87) {
  // Results below 2^-16382 keep the fixed grid of 2^-16445 (underflow is not
  // trapped); past 2^16384 they overflow.
  const Extended smallest = Extended::FromParts(false, kTop, -16445 - 63);
  EXPECT_TRUE((smallest * X(0.5f)).Identical(X(0)));
  EXPECT_TRUE((-smallest * X(0.75f)).Identical(-smallest));
  EXPECT_TRUE((smallest * X(1.5f)).Identical(Extended::FromParts(false, kTop, -16444 - 63)));
  // 2^-16300 * s * 2^-200 is s * 2^-55 units of the grid: 0x157.9B... units round to 0x158,
  // and 2^9 - 2^-55 units carry to 2^9.
  const Extended tiny = Extended::FromParts(false, kTop, -16300 - 63);
  EXPECT_TRUE((tiny * Extended::FromParts(false, 0xABCDEF0123456789, -200))
                  .Identical(Extended::FromParts(false, 0xAC00000000000000, -16500)));
  EXPECT_TRUE((tiny * Extended::FromParts(false, ~std::uint64_t{0}, -200))
                  .Identical(Extended::FromParts(false, kTop, -16436 - 63)));
  const Extended largest = Extended::FromParts(false, ~std::uint64_t{0}, 16383 - 63);
  EXPECT_TRUE((largest * X(1)).Identical(largest));
  EXPECT_EQ(ErrorNumberOf([&] { largest* X(2); }), kOverflow);
  EXPECT_EQ(ErrorNumberOf([&] { largest + largest; }), kOverflow);
  EXPECT_EQ(ErrorNumberOf([&] { Divide(largest, X(0.5f)); }), kOverflow);
}

TEST_P(ExtendedTest, MultiplyInTurnRoundsEachProductLikeOperatorTimes) {
  std::mt19937_64 random(99);
  for (int i = 0; i < 20000; ++i) {
    auto value = [&] {
      return Extended::FromParts(random() & 1, random() | (std::uint64_t{1} << 63),
                                 static_cast<std::int32_t>(random() % 2000) - 1063);
    };
    const Extended v = value(), a = value(), b = value(), c = value();
    const Extended* factors[] = {&a, &b, &c};
    for (int count = 0; count <= 3; ++count) {
      Extended chained = v;
      for (int k = 0; k < count; ++k) chained = chained * *factors[k];
      ASSERT_TRUE(MultiplyInTurn(v, factors, count).Identical(chained)) << i << " " << count;
    }
  }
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
  SelectArithmetic(ArithmeticUnit::kNative);
  EXPECT_EQ(CurrentArithmetic(),
            NativeExtendedAvailable() ? ArithmeticUnit::kNative : ArithmeticUnit::kSoftware);
}

template <class... Inputs>
std::tuple<Inputs...> Of(const Inputs&... inputs) {
  return {inputs...};
}

// Both units on the same operands must agree bit for bit, and in whether
// and what they raise.
class Differential {
 public:
  ~Differential() { SelectArithmetic(ArithmeticUnit::kNative); }

  // inputs: a tuple of the operands, made with Of(), for the count and the report.
  template <class Inputs, class Operation>
  void Check(const char* what, const Inputs& inputs, Operation&& operation) {
    operands_ += std::tuple_size_v<Inputs>;
    const auto native = Run(ArithmeticUnit::kNative, operation);
    const auto soft = Run(ArithmeticUnit::kSoftware, operation);
    if (native.error == soft.error && (native.error != 0 || Same(native.value, soft.value))) return;
    if (++mismatches_ <= 10) {
      std::string operands;
      std::apply(
          [&](const auto&... input) { ((operands.append(" ").append(Describe(input))), ...); },
          inputs);
      ADD_FAILURE() << what << operands << ": native " << Describe(native.value) << " error "
                    << native.error << ", software " << Describe(soft.value) << " error "
                    << soft.error;
    }
  }

  long operands() const { return operands_; }
  long mismatches() const { return mismatches_; }

 private:
  template <class T>
  struct Outcome {
    T value{};
    int error = 0;
  };

  // Not inlined: a throw then searches this small frame's handler table, not
  // the test body's, which made the whole check several times slower.
  template <class Operation>
  [[gnu::noinline]] static auto Run(ArithmeticUnit unit, Operation& operation) {
    SelectArithmetic(unit);
    Outcome<decltype(operation())> outcome;
    try {
      outcome.value = operation();
    } catch (const RunError& error) {
      outcome.error = error.number();
    }
    return outcome;
  }

  static bool Same(const Extended& a, const Extended& b) { return a.Identical(b); }
  static bool Same(Single a, Single b) {
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
  }
  static bool Same(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
  }
  static bool Same(std::int16_t a, std::int16_t b) { return a == b; }

  static std::string Hex(std::uint64_t bits) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(bits));
    return text;
  }
  static std::string Describe(const Extended& x) {
    char text[48];
    std::snprintf(text, sizeof text, "%c0x%llx*2^%d", x.negative() ? '-' : '+',
                  static_cast<unsigned long long>(x.significand()), x.exponent());
    return text;
  }
  static std::string Describe(Single x) { return Hex(std::bit_cast<std::uint32_t>(x)) + "f"; }
  static std::string Describe(double x) { return Hex(std::bit_cast<std::uint64_t>(x)) + "d"; }
  static std::string Describe(std::uint64_t x) { return Hex(x); }
  static std::string Describe(std::int32_t x) { return std::to_string(x); }
  static std::string Describe(std::int16_t x) { return std::to_string(x); }

  long operands_ = 0;
  long mismatches_ = 0;
};

// Exponents of the last significand bit at the ends of the extended range.
constexpr std::int32_t kExtendedMin = -16382 - 63;
constexpr std::int32_t kExtendedMax = 16383 - 63;

// A value of the format near the given one: below the normal range the
// significand keeps only the bits on the subnormal grid.
Extended InFormat(bool negative, std::uint64_t significand, std::int32_t exponent) {
  if (exponent < kExtendedMin) {
    const std::int32_t lost = kExtendedMin - exponent;
    significand = lost < 64 ? significand >> lost << lost : 0;
  }
  return Extended::FromParts(negative, significand, exponent);
}

// Operands from a fixed seed, so a failure repeats (draws go one per
// statement: compilers order the arguments of a call differently).
class Source {
 public:
  std::uint64_t Bits() { return engine_(); }
  std::uint64_t Below(std::uint64_t n) { return engine_() % n; }
  std::int32_t Between(std::int32_t low, std::int32_t high) {
    return low + static_cast<std::int32_t>(Below(static_cast<std::uint64_t>(high - low) + 1));
  }
  bool Coin() { return (engine_() & 1) != 0; }

  Single FiniteSingle() {
    for (;;) {
      const auto value = std::bit_cast<Single>(static_cast<std::uint32_t>(Bits()));
      if (std::isfinite(value)) return value;
    }
  }

  // A 64-bit significand: random, or shaped like the results of loads and of
  // short sums (trailing zeros, runs of ones), which sit on rounding ties.
  std::uint64_t Significand() {
    switch (Below(6)) {
      case 0:
        return kTop | (Bits() << Below(64));
      case 1:
        return kTop | (~std::uint64_t{0} >> Below(64));
      case 2:
        return ~(Bits() >> Below(64)) | kTop;
      default:
        return kTop | Bits();
    }
  }

  // Mostly the sizes this program forms; some anywhere in the extended range.
  Extended Value() {
    std::int32_t exponent = 0;
    switch (Below(8)) {
      case 0:
        exponent = Between(kExtendedMin, kExtendedMax);
        break;
      case 1:
        exponent = Between(-1160, 1000);  // the scaled powers of ten
        break;
      default:
        exponent = Between(-150 - 63, 128 - 63);
        break;
    }
    const bool negative = Coin();
    return Extended::FromParts(negative, Significand(), exponent);
  }

 private:
  std::mt19937_64 engine_{20240531};
};

Extended PowerOfTwo(bool negative, std::int32_t exponent) {
  return Extended::FromParts(negative, kTop, exponent - 63);
}

// Loads read the parts off the bits on both units; each loaded value then
// goes through the unit (a multiplication by 1, exact) so that the native
// unit's own format meets the parts the load made.
void CheckLoads(Differential& check, Source& random) {
  const Extended one = Extended::FromUnsigned(1);
  for (int i = 0; i < 200000; ++i) {
    const auto c = std::bit_cast<Single>(static_cast<std::uint32_t>(random.Bits()));
    check.Check("FromSingle", Of(c), [&] { return X(c) * one; });
  }
  for (std::uint32_t bits : {0u, 0x80000000u, 1u, 0x807FFFFFu, 0x00800000u, 0x7F7FFFFFu,
                             0x7F800000u, 0xFF800000u, 0x7FC00000u, 0x7F800001u}) {
    const auto c = std::bit_cast<Single>(bits);
    check.Check("FromSingle", Of(c), [&] { return X(c) * one; });
  }
  for (int i = 0; i < 100000; ++i) {
    const auto d = std::bit_cast<double>(random.Bits());
    check.Check("FromDouble", Of(d), [&] { return Extended::FromDouble(d) * one; });
    const std::uint64_t n = random.Bits() >> random.Below(64);
    check.Check("FromUnsigned", Of(n), [&] { return Extended::FromUnsigned(n) * one; });
  }
  for (int shift = 0; shift < 64; ++shift) {
    for (const std::uint64_t n : {std::uint64_t{1} << shift, (std::uint64_t{1} << shift) - 1}) {
      check.Check("FromUnsigned", Of(n), [&] { return Extended::FromUnsigned(n) * one; });
    }
  }
}

void CheckArithmetic(Differential& check, Source& random) {
  // Random extended values, and Singles as the program loads them.
  for (int i = 0; i < 150000; ++i) {
    const Extended a = random.Value(), b = random.Value();
    check.Check("multiply", Of(a, b), [&] { return a * b; });
    check.Check("divide", Of(a, b), [&] { return Divide(a, b); });
    check.Check("add", Of(a, b), [&] { return a + b; });
    const Single c = random.FiniteSingle(), d = random.FiniteSingle();
    check.Check("multiply", Of(c, d), [&] { return X(c) * X(d); });
    check.Check("divide", Of(c, d), [&] { return Divide(X(c), X(d)); });
    check.Check("add", Of(c, d), [&] { return X(c) + X(d); });
  }
  for (int i = 0; i < 50000; ++i) {
    // Additions at every alignment, with cancellation and with ties at the last bit.
    const Extended a = random.Value();
    const bool negative = random.Coin();
    const std::uint64_t significand = random.Significand();
    const Extended b = InFormat(negative, significand, a.exponent() - random.Between(0, 140));
    check.Check("add", Of(a, b), [&] { return a + b; });
    const Extended half = InFormat(!negative, kTop, a.exponent() - 64);
    check.Check("add", Of(a, half), [&] { return a + half; });
    const Extended near = InFormat(!a.negative(), a.significand() ^ random.Below(16), a.exponent());
    check.Check("add", Of(a, near), [&] { return a + near; });
    // Products of short significands land on exact ties; so do their quotients.
    const Extended p = Extended::FromUnsigned(random.Bits() >> 31 | 1);
    const Extended q = Extended::FromUnsigned(random.Bits() >> 32 | 1);
    check.Check("multiply", Of(p, q), [&] { return p * q; });
    const Extended pq = p * q;
    check.Check("divide", Of(pq, q), [&] { return Divide(pq, q); });
  }
  for (std::int32_t e = -16445; e <= 16383; e += 3) {
    // Powers of two down to the smallest subnormal, and results running off
    // both ends of the range.
    const Extended a = PowerOfTwo(e % 2 != 0, e), b = random.Value();
    check.Check("multiply", Of(a, b), [&] { return a * b; });
    check.Check("divide", Of(b, a), [&] { return Divide(b, a); });
    check.Check("add", Of(a, b), [&] { return a + b; });
  }
  // Sparse products rounded at every place of the subnormal grid: their low
  // bits make ties, near-ties and lone sticky bits at each shift.
  for (int i = 0; i < 8; ++i) {
    for (int j = 0; j < 8; ++j) {
      for (std::int32_t shift = -2; shift <= 70; ++shift) {
        const Extended a = Extended::FromParts(false, kTop | std::uint64_t{1} << i, -8200);
        const Extended b = Extended::FromParts(j % 2 != 0, kTop | std::uint64_t{1} << j,
                                               kExtendedMin - shift - 63 + 8200);
        check.Check("multiply", Of(a, b), [&] { return a * b; });
      }
    }
  }
  for (const Single c : {0.0f, -0.0f, 1.0f}) {
    check.Check("divide", Of(c, 0.0f), [&] { return Divide(X(c), X(0)); });
  }
}

void CheckStores(Differential& check, Source& random) {
  // Random, ties at bit 24 and 53, subnormal results.
  for (int i = 0; i < 100000; ++i) {
    const Extended a = random.Value();
    check.Check("Store", Of(a), [&] { return a.Store(); });
    check.Check("ToDouble", Of(a), [&] { return a.ToDouble(); });
    const std::uint64_t nudge = random.Below(3) - 1;
    const std::uint64_t tie24 =
        (random.Significand() & ~((std::uint64_t{1} << 40) - 1)) + (std::uint64_t{1} << 39);
    const std::uint64_t tie53 = (random.Significand() & ~std::uint64_t{0x7FF}) + 0x400;
    const bool negative = random.Coin();
    const Extended s =
        Extended::FromParts(negative, tie24 + nudge, random.Between(-149 - 63 - 30, 128 - 63));
    check.Check("Store", Of(s), [&] { return s.Store(); });
    const std::int32_t double_e = random.Between(-1074 - 63 - 60, 1024 - 63);
    const Extended d53 = Extended::FromParts(negative, tie53 + nudge, double_e);
    const Extended d24 = Extended::FromParts(negative, tie24 + nudge, double_e);
    check.Check("ToDouble", Of(d53), [&] { return d53.ToDouble(); });
    check.Check("ToDouble", Of(d24), [&] { return d24.ToDouble(); });
  }
  // Around 2^128 - 2^103, and around the binary64 overflow.
  for (std::int64_t k = -3000; k <= 3000; ++k) {
    for (const bool negative : {false, true}) {
      const Extended s =
          Extended::FromParts(negative, 0xFFFFFF8000000000 + static_cast<std::uint64_t>(k), 64);
      check.Check("Store", Of(s), [&] { return s.Store(); });
      check.Check("ToDouble", Of(s), [&] { return s.ToDouble(); });
      const Extended d = Extended::FromParts(
          negative, 0xFFFFFFFFFFFFFC00 + static_cast<std::uint64_t>(k / 4), 960);
      check.Check("ToDouble", Of(d), [&] { return d.ToDouble(); });
    }
  }
  for (std::int32_t e = -1200; e <= 1100; ++e) {
    const Extended a = PowerOfTwo(e < 0, e);
    check.Check("Store", Of(a), [&] { return a.Store(); });
    check.Check("ToDouble", Of(a), [&] { return a.ToDouble(); });
  }
}

void CheckIntegerConversion(Differential& check, Source& random) {
  for (int i = 0; i < 50000; ++i) {
    const bool negative = random.Coin();
    const std::uint64_t significand = random.Significand();
    const Extended a = Extended::FromParts(negative, significand, random.Between(-140, 0));
    check.Check("SingleToInt", Of(a), [&] { return SingleToInt(a); });
    const Single c = random.FiniteSingle();
    check.Check("SingleToInt", Of(c), [&] { return SingleToInt(c); });
  }
  // Halves and their neighbours across the whole range and past it.
  for (std::int32_t k = -33000; k <= 33000; k += 3) {
    const Extended half = X(static_cast<Single>(k)) + X(0.5f);
    const Extended ulp = Extended::FromParts(false, kTop, half.exponent());
    for (const Extended& a : {half, half + ulp, half + -ulp}) {
      check.Check("SingleToInt", Of(a), [&] { return SingleToInt(a); });
    }
  }
  for (const Single c : {32767.5f, -32767.5f, 32768.5f, -32768.5f, 2.5f, 3.5f, -0.5f, 0.5f, -2.5f,
                         -0.0f, 32767.499f, -32768.499f, 65535.5f, 1e-45f}) {
    check.Check("SingleToInt", Of(c), [&] { return SingleToInt(c); });
  }
}

// The program's own formulas on random Singles and around the Celsius overflow.
void CheckFormulas(Differential& check, Source& random) {
  const auto fahrenheit = [](Single c) { return (Divide(X(c) * X(9), X(5)) + X(32)).Store(); };
  const auto celsius = [](Single f) { return Divide(X(f) * X(5) + X(-160), X(9)).Store(); };
  for (int i = 0; i < 50000; ++i) {
    const Single c = random.FiniteSingle();
    check.Check("c*9/5+32", Of(c), [&] { return fahrenheit(c); });
    check.Check("(f*5-160)/9", Of(c), [&] { return celsius(c); });
    check.Check("k+273", Of(c), [&] { return (X(c) + X(273)).Store(); });
  }
  const auto boundary = std::bit_cast<std::uint32_t>(1.8904575E+38f);
  for (std::uint32_t bits = boundary - 2000; bits <= boundary + 2000; ++bits) {
    for (const Single c : {std::bit_cast<Single>(bits), -std::bit_cast<Single>(bits)}) {
      check.Check("c*9/5+32", Of(c), [&] { return fahrenheit(c); });
    }
  }
}

TEST(DifferentialTest, NativeAndSoftwareUnitsAgree) {
  if (!NativeExtendedAvailable()) GTEST_SKIP() << "only one unit on this platform";
  Differential check;
  Source random;
  CheckLoads(check, random);
  CheckArithmetic(check, random);
  CheckStores(check, random);
  CheckIntegerConversion(check, random);
  CheckFormulas(check, random);
  EXPECT_EQ(check.mismatches(), 0);
  RecordProperty("operands", std::to_string(check.operands()));
}

#if VARDOLIN_NATIVE_EXTENDED
// The x87 control word, as a thread or a system may leave it for the program.
std::uint16_t ControlWord() {
  std::uint16_t word = 0;
  asm volatile("fnstcw %0" : "=m"(word));
  return word;
}
void SetControlWord(std::uint16_t word) { asm volatile("fldcw %0" : : "m"(word)); }

TEST(ArithmeticControlTest, NativeUnitKeepsTheModelWhateverTheProcessInherits) {
  const std::uint16_t saved = ControlWord();
  struct Inherited {
    std::uint16_t word;
    const char* what;
  };
  for (const Inherited inherited :
       {Inherited{0x027F, "53-bit precision"}, Inherited{0x007F, "24-bit precision"},
        Inherited{0x0F7F, "rounding toward zero"}, Inherited{0x0B7F, "rounding up"}}) {
    SCOPED_TRACE(inherited.what);
    SetControlWord(inherited.word);
    {
      const ArithmeticControl control;
      Differential check;
      Source random;
      CheckArithmetic(check, random);
      CheckFormulas(check, random);
      EXPECT_EQ(check.mismatches(), 0);
    }
    EXPECT_EQ(ControlWord(), inherited.word) << "put back at the end";
  }
  SetControlWord(saved);
}
#endif

INSTANTIATE_TEST_SUITE_P(Units, ExtendedTest, kEachUnit, UnitName);

}  // namespace
}  // namespace vardolin
