/*
 * Pins down how a value becomes a 16-bit integer and how extended values compare. The SingleTest
 * cases run once per arithmetic unit through the suite instantiated at the end, so each unit has
 * to give the same answers. The int16 round trip is a plain test and runs once, under whichever
 * unit is then current.
 */
#include "console/arith/single.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "console/arith/arithmetic_units.hpp"
#include "console/errors/run_error.hpp"
#include "support/run_error_of.hpp"

namespace vardolin {
namespace {

using fakes::ErrorNumberOf;

// Runs every test under each unit the platform has.
class SingleTest : public EachArithmeticUnit {};

TEST_P(SingleTest, RoundsToNearestEvenInteger) {
  struct Case {
    Single value;
    std::int16_t expected;
  };
  // The range is judged after rounding: -32768.5 lies below the smallest int16 but ties to the
  // even -32768 and passes. 0.50000006f is the next Single above one half, so it is no tie and
  // gives 1.
  const Case cases[] = {
      {2.5f, 2},           {3.5f, 4},         {-2.5f, -2},        {-0.5f, 0},
      {0.5f, 0},           {1.5f, 2},         {0.75f, 1},         {-0.75f, -1},
      {0.25f, 0},          {-0.0f, 0},        {1e-30f, 0},        {0.50000006f, 1},
      {32767.f, 32767},    {32767.4f, 32767}, {-32768.f, -32768}, {-32768.5f, -32768},
      {-32767.5f, -32768}, {32766.5f, 32766}, {255.f, 255},       {-1.f, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SingleToInt(c.value), c.expected) << c.value;
  }
}

TEST_P(SingleTest, OutOfRangeRaisesOverflow) {
  // 32767.5 ties to the even 32768 and -32768.51 rounds to -32769, each one past the int16 range.
  for (Single value : {32767.5f, 32768.f, -32768.51f, -32769.f, 1e10f, -3.4028235e38f}) {
    EXPECT_EQ(ErrorNumberOf([&] { SingleToInt(value); }), kOverflow) << value;
  }
  EXPECT_EQ(ErrorNumberOf([] { SingleToInt(std::numeric_limits<Single>::quiet_NaN()); }),
            kOverflow);
}

TEST_P(SingleTest, ConvertsExtendedValuesWithoutRoundingToSingleFirst) {
  // 32767.5 - 2^-40 is not a Single; rounded to one it would be 32767.5 and fail.
  const Extended just_below =
      Extended::FromSingle(32767.5f) + Extended::FromParts(true, std::uint64_t{1} << 63, -103);
  EXPECT_EQ(SingleToInt(just_below), 32767);
  // 2.5 + 2^-60 rounds up, where the nearest Single (2.5) would round down.
  const Extended above_half =
      Extended::FromSingle(2.5f) + Extended::FromParts(false, std::uint64_t{1} << 63, -123);
  EXPECT_EQ(SingleToInt(above_half), 3);
}

TEST_P(SingleTest, ComparesExactlyWithSignedZerosEqual) {
  const auto x = [](Single v) { return Extended::FromSingle(v); };
  EXPECT_EQ(x(0.0f) <=> x(-0.0f), std::strong_ordering::equal);
  EXPECT_EQ(x(-1.0f) <=> x(0.0f), std::strong_ordering::less);
  EXPECT_EQ(x(-0.0f) <=> x(1e-45f), std::strong_ordering::less);
  EXPECT_EQ(x(-1.0f) <=> x(-2.0f), std::strong_ordering::greater);
  EXPECT_EQ(x(3.0f) <=> x(2.0f), std::strong_ordering::greater);
  EXPECT_EQ(x(1.0f) <=> x(1.0f), std::strong_ordering::equal);
  // One unit in the 64th bit apart: equal as Singles, not as expression values.
  const Extended one_up = Extended::FromParts(false, 0x8000000000000001, -63);
  // one_up is 1 + 2^-63; Store rounds it to a Single's 24 bits, which leaves 1.
  EXPECT_EQ(one_up <=> x(1.0f), std::strong_ordering::greater);
  EXPECT_EQ(-one_up <=> x(-1.0f), std::strong_ordering::less);
  EXPECT_EQ(x(one_up.Store()) <=> x(1.0f), std::strong_ordering::equal);
}

TEST(IntToSingleTest, IsExact) {
  // The counter is an int because an int16_t could not pass 32767 to end the loop.
  for (int i = -32768; i <= 32767; ++i) {
    const auto value = static_cast<std::int16_t>(i);
    ASSERT_EQ(SingleToInt(IntToSingle(value)), value);
  }
}

INSTANTIATE_TEST_SUITE_P(Units, SingleTest, kEachUnit, UnitName);

}  // namespace
}  // namespace vardolin
