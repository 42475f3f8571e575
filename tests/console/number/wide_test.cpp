/*
 * Checks 128-bit unsigned arithmetic on pairs of 64-bit words, high word first. Fixed tables aim
 * at carries between the words, shifts across their boundary and division remainders. Where the
 * compiler has its own 128-bit type, random operands are then run through both and must agree.
 */
#include "console/number/wide.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

namespace vardolin::number {
namespace {

constexpr std::uint64_t kMax64 = ~std::uint64_t{0};
// 10^38 and 10^19, the largest powers the fields use.
constexpr Wide kTenTo38{0x4B3B4CA85A86C47Au, 0x098A224000000000u};
constexpr std::uint64_t kTenTo19 = 10'000'000'000'000'000'000u;

TEST(Wide, ProductsCarryAcrossTheHalves) {
  struct Case {
    std::uint64_t a, b;
    Wide product;
  };
  // The square of 2^64 - 1 is 2^128 - 2^65 + 1, so its high word is 2^64 - 2 and its low word 1.
  // The last row gives exactly 2^64 - 1, which fills the low word without a carry.
  const Case cases[] = {
      {0, kMax64, 0},
      {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFE00000001u},
      {std::uint64_t{1} << 32, std::uint64_t{1} << 32, {1, 0}},
      {kMax64, kMax64, {kMax64 - 1, 1}},
      {kTenTo19, kTenTo19, kTenTo38},
      {0xFFFFFFFFu, 0x100000001u, {0, 0xFFFFFFFFFFFFFFFFu}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.a << " * " << c.b);
    EXPECT_EQ(Multiply64(c.a, c.b), c.product);
    EXPECT_EQ(Multiply64(c.b, c.a), c.product);
  }
  EXPECT_EQ(Wide(0x60EF6B1Au, 0) * 7, Wide(0x2A68BEDB6u, 0));
  EXPECT_EQ(Wide(kTenTo19) * kTenTo19, kTenTo38);
}

TEST(Wide, ShiftsAndSumsAcrossTheWordBoundary) {
  const Wide x{0x0123456789ABCDEFu, 0xFEDCBA9876543210u};
  // Shift 0 is an edge case: moving bits between words by 64 - 0 would be an undefined shift of a
  // 64-bit word.
  EXPECT_EQ(x << 0, x);
  EXPECT_EQ(x << 4, Wide(0x123456789ABCDEFFu, 0xEDCBA98765432100u));
  EXPECT_EQ(x << 64, Wide(0xFEDCBA9876543210u, 0));
  EXPECT_EQ(x << 68, Wide(0xEDCBA98765432100u, 0));
  EXPECT_EQ(Wide(1) << 127, Wide(std::uint64_t{1} << 63, 0));
  EXPECT_EQ(x >> 4, Wide(0x00123456789ABCDEu, 0xFFEDCBA987654321u));
  EXPECT_EQ(x >> 64, Wide(0x0123456789ABCDEFu));
  EXPECT_EQ(x >> 120, Wide(0x01u));
  EXPECT_EQ(Wide(kMax64) + 1, Wide(1, 0));
  EXPECT_EQ(Wide(1, 0) - 1, Wide(kMax64));
  EXPECT_LT(Wide(kMax64), Wide(1, 0));
  EXPECT_GT(Wide(1, 0), Wide(0, kMax64));
  EXPECT_EQ(Wide(1, 0).BitWidth(), 65);
  EXPECT_EQ(Wide(0).BitWidth(), 0);
  EXPECT_EQ(kTenTo38.BitWidth(), 127);
}

TEST(Wide, DivideGivesQuotientAndRemainder) {
  struct Case {
    Wide n, d, quotient, remainder;
  };
  // In the second row 10^38 - 1 is (10^19 - 1) * 10^19 + (10^19 - 1), so the remainder is the
  // largest one possible.
  const Case cases[] = {
      {kTenTo38, kTenTo19, kTenTo19, 0},
      {kTenTo38 - 1, kTenTo19, kTenTo19 - 1, kTenTo19 - 1},
      {Wide(0x60EF6B1Au, 0xBA6F072330000007u), kTenTo19, 3'000'000'000u, 7},
      // 0xFFFFFF * 2^104, the largest Single, by 10^38.
      {Wide(0xFFFFFF0000000000u, 0), kTenTo38, 3, Wide(0x1E4E1906F06BB291u, 0xE361994000000000u)},
      {5, kTenTo38, 0, 5},
      {kMax64, 7, kMax64 / 7, kMax64 % 7},
  };
  for (const Case& c : cases) {
    const WideQuotient r = Divide(c.n, c.d);
    EXPECT_EQ(r.quotient, c.quotient);
    EXPECT_EQ(r.remainder, c.remainder);
  }
}

#if defined(__SIZEOF_INT128__)
TEST(Wide, AgreesWithTheCompilersType) {
  __extension__ typedef unsigned __int128 U128;
  const auto wide = [](U128 v) {
    return Wide(static_cast<std::uint64_t>(v >> 64), static_cast<std::uint64_t>(v));
  };
  std::mt19937_64 random(15);
  for (int i = 0; i < 20000; ++i) {
    // The random right shift varies the operands' lengths, so short values are tried beside
    // full-width ones.
    const std::uint64_t a = random() >> (random() % 64), b = random() >> (random() % 64);
    const U128 n = (static_cast<U128>(random()) << 64 | random()) >> (random() % 128);
    const U128 d = (static_cast<U128>(random()) << 64 | random()) >> (random() % 128);
    // The count stays below 128 because a longer shift of the built-in type is undefined.
    const int s = static_cast<int>(random() % 128);
    SCOPED_TRACE(i);
    ASSERT_EQ(Multiply64(a, b), wide(static_cast<U128>(a) * b));
    ASSERT_EQ(wide(n) * b, wide(n * b));
    ASSERT_EQ(wide(n) << s, wide(n << s));
    ASSERT_EQ(wide(n) >> s, wide(n >> s));
    ASSERT_EQ(wide(n) + wide(d), wide(n + d));
    ASSERT_EQ(wide(n) - wide(d), wide(n - d));
    ASSERT_EQ(wide(n) < wide(d), n < d);
    // The shift can leave d at zero, and the built-in division is undefined there.
    if (d != 0) {
      const WideQuotient r = Divide(wide(n), wide(d));
      ASSERT_EQ(r.quotient, wide(n / d));
      ASSERT_EQ(r.remainder, wide(n % d));
    }
  }
}
#endif

}  // namespace
}  // namespace vardolin::number
