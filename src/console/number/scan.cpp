#include "console/number/scan.hpp"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "console/errors/run_error.hpp"
#include "console/number/power_table.hpp"

namespace vardolin::number {
namespace {

// Before a number only space, tab and line feed are skipped; inside a decimal
// number a carriage return is a blank too (so a leading one starts a decimal
// number, never a prefixed one).
bool IsLeadingBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool IsDecimalBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

constexpr int kMantissaDigits = 18;
constexpr std::int32_t kExponentLimit = 32767;
constexpr std::int64_t kScaleMin = -346;
constexpr std::int64_t kScaleMax = 314;

// 10^k, for padding the mantissa to 18 digits.
constexpr auto kPad = [] {
  std::array<std::uint64_t, kMantissaDigits + 1> table{};
  std::uint64_t power = 1;
  for (auto& entry : table) {
    entry = power;
    power *= 10;
  }
  return table;
}();

// The largest finite binary64, 0x1.fffffffffffffp1023, as an extended value.
constexpr Extended kDoubleMax = Extended::FromParts(false, 0xFFFFFFFFFFFFF800, 1023 - 63);

// M (nonzero, below 10^18) in the extended format: the same exact value
// Extended::FromUnsigned gives, built in place instead of through a call.
Extended ExactLoad(std::uint64_t m) {
  const int shift = std::countl_zero(m);
  return Extended::FromParts(false, m << shift, -shift);
}

bool InRange(double value, double low, double high) { return value >= low && value <= high; }

// "%" / "&" directly behind the number: needs an integer literal whose value
// fits. "!" and "#" are taken as they come.
//
// In value mode a "%" or "&" with no digit in front is not a suffix: the menu
// passes every key to NumberValue, and the key "%" must be a wrong key (0),
// not a fatal Type mismatch. Typed lines keep the error.
std::size_t ReadSuffix(std::string_view text, std::size_t i, const ScanResult& result,
                       bool any_digit, ScanMode mode) {
  if (i >= text.size()) return i;
  if (mode == ScanMode::kValue && !any_digit && (text[i] == '%' || text[i] == '&')) return i;
  switch (text[i]) {
    case '!':
    case '#':
      return i + 1;
    case '%':
      if (!result.integer_literal || !result.fits16) RaiseError(kTypeMismatch);
      return i + 1;
    case '&':
      if (!result.integer_literal || !result.fits32) RaiseError(kTypeMismatch);
      return i + 1;
    default:
      return i;
  }
}

// After "&": "H" hexadecimal, "O" octal, anything else octal with that byte
// as the number's first. No blanks inside.
ScanResult ScanPrefixed(std::string_view text, std::size_t i, ScanMode mode) {
  const std::size_t n = text.size();
  int shift = 3;
  if (i < n && Upper(text[i]) == 'H') {
    shift = 4;
    ++i;
  } else if (i < n && Upper(text[i]) == 'O') {
    ++i;
  }
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // Digits past 32 bits shift out at the top: the low 32 bits are kept.
  std::uint32_t digits = 0;
  bool any_digit = false;
  for (; i < n; ++i) {
    const char c = Upper(text[i]);
    std::uint32_t digit;
    if (c >= '0' && c <= (shift == 4 ? '9' : '7')) {
      digit = static_cast<std::uint32_t>(c - '0');
    } else if (shift == 4 && c >= 'A' && c <= 'F') {
      digit = static_cast<std::uint32_t>(c - 'A' + 10);
    } else {
      break;
    }
    digits = (digits << shift) | digit;
    any_digit = true;
  }
  // The suffix rule looks at the signed value of the digits; "%" also takes
  // 32768..65535, which read as 16 bits below.
  const std::int64_t signed_digits =
      negative ? -static_cast<std::int64_t>(digits) : static_cast<std::int64_t>(digits);
  ScanResult result;
  result.integer_literal = any_digit;
  result.fits16 = signed_digits >= -32768 && signed_digits <= 65535;
  result.fits32 = signed_digits >= std::numeric_limits<std::int32_t>::min() &&
                  signed_digits <= std::numeric_limits<std::int32_t>::max();
  result.end = ReadSuffix(text, i, result, any_digit, mode);
  const bool long_suffix = result.end > i && text[i] == '&';

  const std::uint32_t bits = negative ? 0u - digits : digits;
  if ((bits >> 16) == 0 && !long_suffix) {
    result.value = static_cast<std::int16_t>(static_cast<std::uint16_t>(bits));
  } else {
    result.value = static_cast<std::int32_t>(bits);
  }
  return result;
}

ScanResult ScanDecimal(std::string_view text, std::size_t i, ScanMode mode) {
  const std::size_t n = text.size();
  auto skip_blanks = [&] {
    while (i < n && IsDecimalBlank(text[i])) ++i;
  };
  skip_blanks();
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
    skip_blanks();
  }

  // M: the first 18 significant digits; the rest only move the point. M stays
  // 0 exactly as long as only zeros have been read.
  std::uint64_t mantissa = 0;
  int kept = 0;
  std::int64_t point_shift = 0;  // significant digits before the point, minus
                                 // the zeros between the point and the first one
  bool any_digit = false;
  bool point = false;
  // Blanks are tested only on bytes that are not digits: the common case is a
  // plain run of digits. Each loop stops at a byte other than a digit or blank.
  auto read_digits = [&](bool after_point) {
    for (; i < n; ++i) {
      const char c = text[i];
      const auto digit = static_cast<unsigned char>(c - '0');
      if (digit > 9) {
        if (IsDecimalBlank(c)) continue;
        return;
      }
      any_digit = true;
      if ((mantissa | digit) == 0) {  // a leading zero
        if (after_point) --point_shift;
        continue;
      }
      if (kept < kMantissaDigits) {
        mantissa = mantissa * 10 + digit;
        ++kept;
      }
      if (!after_point) ++point_shift;
    }
  };
  read_digits(false);
  if (i < n && text[i] == '.') {  // one point; read_digits stops at a second
    point = true;
    ++i;
    read_digits(true);
  }

  bool exponent_written = false;
  std::int32_t exponent = 0;
  if (i < n && (Upper(text[i]) == 'E' || Upper(text[i]) == 'D')) {
    exponent_written = true;
    ++i;
    skip_blanks();
    bool exponent_negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
      exponent_negative = text[i] == '-';
      ++i;
      skip_blanks();
    }
    for (; i < n; ++i) {
      const char c = text[i];
      if (IsDigit(c)) {
        exponent = exponent * 10 + (c - '0');
        if (exponent > kExponentLimit) exponent = kExponentLimit;
      } else if (!IsDecimalBlank(c)) {
        break;
      }
    }
    if (exponent_negative) exponent = -exponent;
  }

  ScanResult result;
  result.integer_literal = any_digit && !point && !exponent_written;
  bool overflow = false;
  if (mantissa != 0) {  // a zero mantissa is +0, whatever the sign and exponent
    mantissa *= kPad[static_cast<std::size_t>(kMantissaDigits - kept)];
    std::int64_t scale = exponent + point_shift - kMantissaDigits;
    if (scale < kScaleMin) scale = kScaleMin;
    if (scale > kScaleMax) scale = kScaleMax;
    const Extended magnitude = ScaleByPowerOfTen(ExactLoad(mantissa), static_cast<int>(scale));
    // The exponent alone settles all but the top binade.
    if (magnitude.exponent() >= kDoubleMax.exponent() && magnitude >= kDoubleMax) {
      overflow = true;
    } else {
      // Underflow keeps the typed sign: -1E-400 is -0.
      const double rounded = magnitude.ToDouble();
      result.value = negative ? -rounded : rounded;
    }
  }
  result.fits16 = !overflow && InRange(result.value, -32768.0, 32767.0);
  result.fits32 = !overflow && InRange(result.value, -2147483648.0, 2147483647.0);
  // A wrong suffix is reported before an overflow.
  result.end = i < n ? ReadSuffix(text, i, result, any_digit, mode) : i;
  if (overflow) RaiseError(kOverflow);
  return result;
}

}  // namespace

ScanResult NumberScan(std::string_view text, ScanMode mode) {
  // NumberInput checks the rest of its line itself, NumberValue ignores it;
  // the modes differ only for a suffix without digits (ReadSuffix).
  std::size_t i = 0;
  while (i < text.size() && IsLeadingBlank(text[i])) ++i;
  if (i < text.size() && text[i] == '&') return ScanPrefixed(text, i + 1, mode);
  return ScanDecimal(text, i, mode);
}

Single RoundToSingle(double value) {
  // Halfway between the largest binary32 and 2^128; ties to even go up there.
  constexpr double kSingleOverflow = 0x1.ffffffp127;
  if (std::fabs(value) >= kSingleOverflow) RaiseError(kOverflow);
  return static_cast<Single>(value);
}

double NumberValue(std::string_view text) { return NumberScan(text, ScanMode::kValue).value; }

TypedLine ScanTypedLine(std::string_view line) {
  const ScanResult scan = NumberScan(line, ScanMode::kInput);
  TypedLine typed{RoundToSingle(scan.value), scan.end};
  std::size_t i = scan.end;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\n')) ++i;
  typed.one_number = i == line.size();
  return typed;
}

}  // namespace vardolin::number
