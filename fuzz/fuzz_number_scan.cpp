// NumberScan on arbitrary bytes, in both modes, against a slow model: the
// syntax read off a copy of the text with its blanks taken out, the decimal
// value computed on big integers (tests/console/number/exact_model.hpp).
//
// Checked, in each mode: no crash and no undefined behaviour; the error (none,
// 13, 6), the end of the scan, the integer-literal fact and the binary64 bits
// agree with the model; NumberValue gives the value mode's value; the rounding
// to Single raises exactly at 2^128 - 2^103 and otherwise gives the nearest
// binary32. The modes differ in one point: in value mode a "%" or "&" with no
// digit before it is not a suffix (the menu's keys "%" and "&" give 0).
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/errors/run_error.hpp"
#include "console/number/exact_model.hpp"
#include "console/number/scan.hpp"
#include "fuzz_check.hpp"

namespace {

using vardolin::RunError;
using vardolin::number::NumberScan;
using vardolin::number::ScanMode;
using vardolin::number::ScanResult;

enum class Error { kNone, kTypeMismatch, kOverflow };

struct Expected {
  Error error = Error::kNone;
  // Unset where the value is left open (a prefixed number wider than 32 bits);
  // then the error may be none or 13 and the end is one of two places.
  std::optional<std::uint64_t> bits;
  bool integer_literal = false;
  std::size_t end = 0;
  std::size_t digits_end = 0;  // for the open case: where the digits stop
};

bool IsSuffix(char c) { return c == '!' || c == '#' || c == '%' || c == '&'; }
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// A byte of a decimal number's text that is not a blank, and where it stood.
struct Token {
  char c;
  std::size_t at;
};

Expected Decimal(std::string_view text, std::size_t start, ScanMode mode) {
  std::vector<Token> tokens;
  for (std::size_t i = start; i < text.size(); ++i) {
    const char c = text[i];
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') tokens.push_back({c, i});
  }
  std::size_t k = 0;
  auto peek = [&]() -> char { return k < tokens.size() ? tokens[k].c : '\0'; };
  auto is_digit = [&] { return k < tokens.size() && peek() >= '0' && peek() <= '9'; };

  bool negative = false;
  if (peek() == '+' || peek() == '-') {
    negative = peek() == '-';
    ++k;
  }
  std::string digits;
  std::int64_t before_point = -1;  // digits before the point; -1 while no point
  bool point = false;
  for (;;) {
    if (is_digit()) {
      digits += peek();
    } else if (peek() == '.' && k < tokens.size() && !point) {
      point = true;
      before_point = static_cast<std::int64_t>(digits.size());
    } else {
      break;
    }
    ++k;
  }
  if (!point) before_point = static_cast<std::int64_t>(digits.size());

  bool exponent_written = false;
  std::int64_t exponent = 0;
  if (Upper(peek()) == 'E' || Upper(peek()) == 'D') {
    exponent_written = true;
    ++k;
    bool exponent_negative = false;
    if (peek() == '+' || peek() == '-') {
      exponent_negative = peek() == '-';
      ++k;
    }
    while (is_digit()) {
      exponent = std::min<std::int64_t>(exponent * 10 + (peek() - '0'), 32767);
      ++k;
    }
    if (exponent_negative) exponent = -exponent;
  }

  Expected expected;
  expected.integer_literal = !digits.empty() && !point && !exponent_written;

  const std::size_t first = digits.find_first_not_of('0');
  bool overflow = false;
  std::uint64_t bits = 0;
  double value = 0;
  if (first != std::string::npos) {
    std::string kept = digits.substr(first, 18);
    kept.resize(18, '0');
    const std::uint64_t mantissa = std::stoull(kept);
    std::int64_t scale = exponent + (before_point - static_cast<std::int64_t>(first)) - 18;
    scale = std::clamp<std::int64_t>(scale, -346, 314);
    const auto exact =
        vardolin::model::Scale(vardolin::model::FromInteger(mantissa), static_cast<int>(scale));
    if (vardolin::model::AtLeastDoubleMax(exact)) {
      overflow = true;
    } else {
      bits = vardolin::model::Binary64Bits(exact, negative);
      value = std::bit_cast<double>(bits);
    }
  }
  expected.bits = bits;

  // The suffix, then the end: behind it, or at the first byte the number
  // could not take (the blanks before that byte belong to the number).
  const char suffix = peek();
  const bool bare = mode == ScanMode::kValue && digits.empty() && (suffix == '%' || suffix == '&');
  bool wrong_suffix = false;
  if (k < tokens.size() && IsSuffix(suffix) && !bare) {
    if (suffix == '%') {
      wrong_suffix = !expected.integer_literal || overflow || value < -32768 || value > 32767;
    } else if (suffix == '&') {
      wrong_suffix =
          !expected.integer_literal || overflow || value < -2147483648.0 || value > 2147483647.0;
    }
    ++k;
    expected.end = tokens[k - 1].at + 1;
  } else {
    expected.end = k < tokens.size() ? tokens[k].at : text.size();
  }
  if (wrong_suffix) {
    expected.error = Error::kTypeMismatch;
  } else if (overflow) {
    expected.error = Error::kOverflow;
  }
  return expected;
}

Expected Prefixed(std::string_view text, std::size_t i, ScanMode mode) {
  const std::size_t n = text.size();
  int base = 8;
  if (i < n && Upper(text[i]) == 'H') {
    base = 16;
    ++i;
  } else if (i < n && Upper(text[i]) == 'O') {
    ++i;
  }
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  const std::string_view digit_set = base == 16 ? "0123456789ABCDEF" : "01234567";
  std::uint64_t magnitude = 0;
  bool wide = false;
  bool any_digit = false;
  for (; i < n; ++i) {
    const std::size_t digit = digit_set.find(Upper(text[i]));
    if (text[i] == '\0' || digit == std::string_view::npos) break;
    any_digit = true;
    magnitude = magnitude * static_cast<std::uint64_t>(base) + digit;
    if (magnitude > 0xFFFFFFFFu) {
      wide = true;
      magnitude &= 0xFFFFFFFFu;
    }
  }

  Expected expected;
  expected.integer_literal = any_digit;
  expected.digits_end = i;
  expected.end = i;
  char suffix = i < n ? text[i] : '\0';
  if (mode == ScanMode::kValue && !any_digit && (suffix == '%' || suffix == '&')) suffix = '\0';
  if (IsSuffix(suffix)) expected.end = i + 1;
  if (wide) return expected;

  const std::int64_t signed_digits =
      negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
  if ((suffix == '%' && (!any_digit || signed_digits < -32768 || signed_digits > 65535)) ||
      (suffix == '&' && (!any_digit || signed_digits < std::numeric_limits<std::int32_t>::min() ||
                         signed_digits > std::numeric_limits<std::int32_t>::max()))) {
    expected.error = Error::kTypeMismatch;
  }
  const auto word = static_cast<std::uint32_t>(negative ? 0 - magnitude : magnitude);
  double value;
  if ((word >> 16) == 0 && suffix != '&') {
    value = static_cast<std::int16_t>(static_cast<std::uint16_t>(word));
  } else {
    value = static_cast<std::int32_t>(word);
  }
  expected.bits = std::bit_cast<std::uint64_t>(value);
  return expected;
}

Expected Model(std::string_view text, ScanMode mode) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) ++i;
  if (i < text.size() && text[i] == '&') return Prefixed(text, i + 1, mode);
  return Decimal(text, i, mode);
}

struct Outcome {
  Error error = Error::kNone;
  ScanResult result;
};

Outcome Scan(std::string_view text, ScanMode mode) {
  try {
    return {Error::kNone, NumberScan(text, mode)};
  } catch (const RunError& error) {
    VARDOLIN_CHECK(error.number() == vardolin::kTypeMismatch ||
                   error.number() == vardolin::kOverflow);
    return {error.number() == vardolin::kOverflow ? Error::kOverflow : Error::kTypeMismatch, {}};
  }
}

// The rounding to Single: 6 from 2^128 - 2^103 on, else the nearest binary32,
// ties to the even one, with the sign of the value.
void CheckRoundToSingle(double value) {
  const bool overflows = std::fabs(value) >= 0x1.ffffffp127;
  float rounded;
  try {
    rounded = vardolin::number::RoundToSingle(value);
  } catch (const RunError& error) {
    VARDOLIN_CHECK(error.number() == vardolin::kOverflow);
    VARDOLIN_CHECK(overflows);
    return;
  }
  VARDOLIN_CHECK(!overflows);
  VARDOLIN_CHECK(std::isfinite(rounded));
  VARDOLIN_CHECK(std::signbit(rounded) == std::signbit(value));
  const double distance = std::fabs(value - static_cast<double>(rounded));
  for (float neighbour : {std::nextafter(rounded, -INFINITY),
                          std::nextafter(rounded, static_cast<float>(INFINITY))}) {
    const double other = std::fabs(value - static_cast<double>(neighbour));
    VARDOLIN_CHECK(other >= distance);
    if (other == distance) VARDOLIN_CHECK((std::bit_cast<std::uint32_t>(rounded) & 1) == 0);
  }
}

void Check(std::string_view text, ScanMode mode) {
  const Outcome outcome = Scan(text, mode);
  if (outcome.error == Error::kNone) {
    VARDOLIN_CHECK(outcome.result.end <= text.size());
    if (mode == ScanMode::kValue) {
      VARDOLIN_CHECK(std::bit_cast<std::uint64_t>(vardolin::number::NumberValue(text)) ==
                     std::bit_cast<std::uint64_t>(outcome.result.value));
    } else {
      CheckRoundToSingle(outcome.result.value);
    }
  }

  const Expected expected = Model(text, mode);
  if (!expected.bits) {
    // Wider than 32 bits: some value, no overflow, the suffix rule as usual.
    VARDOLIN_CHECK(outcome.error != Error::kOverflow);
    if (outcome.error == Error::kTypeMismatch) {
      VARDOLIN_CHECK(expected.end > expected.digits_end &&
                     (text[expected.digits_end] == '%' || text[expected.digits_end] == '&'));
    } else {
      VARDOLIN_CHECK(outcome.result.end == expected.end);
      VARDOLIN_CHECK(outcome.result.integer_literal);
    }
    return;
  }
  VARDOLIN_CHECK(outcome.error == expected.error);
  if (outcome.error != Error::kNone) return;
  VARDOLIN_CHECK(outcome.result.end == expected.end);
  VARDOLIN_CHECK(outcome.result.integer_literal == expected.integer_literal);
  VARDOLIN_CHECK(std::bit_cast<std::uint64_t>(outcome.result.value) == *expected.bits);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Check(text, ScanMode::kInput);
  Check(text, ScanMode::kValue);
  return 0;
}
