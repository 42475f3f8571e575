// A test fixture that runs each test under every arithmetic unit the
// platform has, and puts the native unit back afterwards.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "console/arith/extended.hpp"

namespace vardolin {

class EachArithmeticUnit : public testing::TestWithParam<ArithmeticUnit> {
 protected:
  void SetUp() override {
    if (GetParam() == ArithmeticUnit::kNative && !NativeExtendedAvailable()) {
      GTEST_SKIP() << "no 80-bit long double here";
    }
    SelectArithmetic(GetParam());
  }
  void TearDown() override { SelectArithmetic(ArithmeticUnit::kNative); }
};

// For INSTANTIATE_TEST_SUITE_P(Units, <fixture>, kEachUnit, UnitName).
inline const auto kEachUnit = testing::Values(ArithmeticUnit::kNative, ArithmeticUnit::kSoftware);
inline std::string UnitName(const testing::TestParamInfo<ArithmeticUnit>& unit) {
  return unit.param == ArithmeticUnit::kNative ? "Native" : "Software";
}

}  // namespace vardolin
