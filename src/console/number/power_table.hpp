// Powers of ten in the extended format, shared by number input and output.
//
// A scale by 10^n takes one multiplication per nonzero octal digit of |n|:
// 10^k and 10^(8k) for k = 1..7, 10^(64k) for k = 1..5, and their reciprocals,
// each the exact value rounded to the nearest 64-bit significand.
#pragma once

#include "console/arith/extended.hpp"

namespace vardolin::number {

// place 0: 10^digit, place 1: 10^(8 digit), place 2: 10^(64 digit); digit 1..7
// (1..5 at place 2). negative selects the reciprocal.
const Extended& PowerOfTen(int place, int digit, bool negative);

// value * 10^n, |n| <= 383, one rounded multiplication per nonzero octal digit
// of |n|, lowest place first.
Extended ScaleByPowerOfTen(Extended value, int n);

}  // namespace vardolin::number
