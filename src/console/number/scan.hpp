// Number syntax and value: reading one number from the start of a text.
#pragma once

#include <cstddef>
#include <string_view>

#include "console/arith/extended.hpp"

namespace vardolin::number {

enum class ScanMode { kInput, kValue };

struct ScanResult {
  double value = 0;              // binary64, with the typed sign
  bool integer_literal = false;  // digits only (decimal: no point, no exponent)
  bool fits16 = false;
  bool fits32 = false;
  std::size_t end = 0;  // index just behind the number and its suffix
};

// Raises 13 "Type mismatch" (wrong "%" / "&" suffix) or 6 "Overflow".
ScanResult NumberScan(std::string_view text, ScanMode mode);

// binary64 -> binary32, nearest, ties to even; 2^128 - 2^103 or more raises 6.
Single RoundToSingle(double value);

// The value of the number at the start of the text, 0 when there is none.
double NumberValue(std::string_view text);

// A line typed at the number prompt: the number is rounded to Single before
// the rest of the line is looked at ("1e39x" is Overflow), and the line holds
// one number only when nothing but blanks, tabs and line feeds follow it.
// Raises what NumberScan and RoundToSingle raise.
struct TypedLine {
  Single value = 0;
  std::size_t end = 0;  // behind the number, as ScanResult::end
  bool one_number = false;
};
TypedLine ScanTypedLine(std::string_view line);

}  // namespace vardolin::number
