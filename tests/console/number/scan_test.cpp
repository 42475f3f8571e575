#include "console/number/scan.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <string_view>

#include "console/errors/run_error.hpp"
#include "exact_model.hpp"
#include "support/run_error_of.hpp"

namespace vardolin::number {
namespace {

using namespace std::string_view_literals;

constexpr std::size_t kWhole = std::numeric_limits<std::size_t>::max();

std::string Printable(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    if (c >= 32 && c < 127) {
      out += static_cast<char>(c);
    } else {
      char code[8];
      std::snprintf(code, sizeof code, "\\x%02X", c);
      out += code;
    }
  }
  return "\"" + out + "\"";
}

// What NumberInput makes of a typed line, its errors as outcomes.
enum class Outcome { kAccepted, kRefused, kOverflow, kTypeMismatch };

struct Typed {
  Outcome outcome = Outcome::kAccepted;
  Single value = 0;
  std::size_t end = 0;
};

Typed ReadTyped(std::string_view line) {
  try {
    const TypedLine typed = ScanTypedLine(line);
    return {typed.one_number ? Outcome::kAccepted : Outcome::kRefused, typed.value, typed.end};
  } catch (const RunError& error) {
    if (error.number() == kOverflow) return {Outcome::kOverflow};
    if (error.number() == kTypeMismatch) return {Outcome::kTypeMismatch};
    throw;
  }
}

struct TypedCase {
  std::string_view line;
  Outcome outcome;
  Single value = 0;          // for kAccepted, compared bit for bit
  std::size_t end = kWhole;  // for kAccepted and kRefused
};

constexpr Outcome kOk = Outcome::kAccepted;
constexpr Outcome kRefused = Outcome::kRefused;
constexpr Outcome kOverflowError = Outcome::kOverflow;
constexpr Outcome kMismatch = Outcome::kTypeMismatch;

void CheckTyped(const TypedCase& c) {
  SCOPED_TRACE(Printable(c.line));
  Typed typed = ReadTyped(c.line);
  ASSERT_EQ(static_cast<int>(typed.outcome), static_cast<int>(c.outcome));
  if (c.outcome == kOk) {
    EXPECT_EQ(std::bit_cast<std::uint32_t>(typed.value), std::bit_cast<std::uint32_t>(c.value))
        << typed.value << " vs " << c.value;
  }
  if (c.outcome == kOk || c.outcome == kRefused) {
    EXPECT_EQ(typed.end, c.end == kWhole ? c.line.size() : c.end);
  }
}

TEST(NumberScanTest, TypedLines) {
  const TypedCase cases[] = {
      {"25", kOk, 25},
      {"  -40  ", kOk, -40},
      {"\t-40\n", kOk, -40},
      {"98.6", kOk, 98.6f},
      {"1e2", kOk, 100},
      {"1 E 2", kOk, 100},
      {"1D-1", kOk, 0.1f},
      {"1d-1", kOk, 0.1f},
      {"2.5!", kOk, 2.5f},
      {"2.5#", kOk, 2.5f},
      {"-.5", kOk, -0.5f},
      {"+7.", kOk, 7},
      {"0.000125", kOk, 0.000125f},
      // Nothing numeric at all is 0.
      {"", kOk, 0},
      {"    ", kOk, 0},
      {"+", kOk, 0},
      {"-", kOk, 0},
      {".", kOk, 0},
      {"E", kOk, 0},
      {"E5", kOk, 0},
      {"-E5", kOk, 0},
      // Blanks inside a decimal number, carriage return included.
      {"1 000", kOk, 1000},
      {"1 5", kOk, 15},
      {"- 5", kOk, -5},
      {"1\t2\n3\r4", kOk, 1234},
      {"\r5", kOk, 5},
      {"5\r", kOk, 5},
      {"1 . 2 5 e - 1", kOk, 0.125f},
      // The exponent: letter alone is exponent 0; a bare sign is no exponent.
      {"5E", kOk, 5},
      {"5E+", kOk, 5},
      {"5d-", kOk, 5},
      {"5+3", kRefused, 0, 1},
      {"5-3", kRefused, 0, 1},
      {"1,5", kRefused, 0, 1},
      {"1.2.3", kRefused, 0, 3},
      {"1E2E3", kRefused, 0, 3},
      {"1E2.5", kRefused, 0, 3},
      {"12abc", kRefused, 0, 2},
      {"1 5 ,", kRefused, 0, 4},
      {"++5", kRefused, 0, 1},
      // Signs and zero: a zero mantissa is +0, a tiny value keeps its sign.
      {"-0", kOk, 0.0f},
      {"-0.000E-5", kOk, 0.0f},
      {"-0E99999", kOk, 0.0f},
      {"1E-50", kOk, 0.0f},
      {"-1E-50", kOk, -0.0f},
      {"-1E-99999", kOk, -0.0f},
      {"1.4E-45", kOk, 0x1p-149f},
      {"-1.4E-45", kOk, -0x1p-149f},
      {"1E-46", kOk, 0.0f},
      // The edge of Single.
      {"3.4028235E38", kOk, std::numeric_limits<Single>::max()},
      {"-3.4028235E38", kOk, -std::numeric_limits<Single>::max()},
      // The binary64 value decides: this one is the double just below
      // 2^128 - 2^103, the next one rounds to it exactly (a tie, so up).
      {"3.4028235677973362E38", kOk, std::numeric_limits<Single>::max()},
      {"3.40282356779733661E38", kOverflowError},
      {"3.4028236E38", kOverflowError},
      {"-3.4028236E38", kOverflowError},
      {"1E39", kOverflowError},
      // The edge of binary64, and an exponent that stops growing at 32767.
      {"1E308", kOverflowError},
      {"1E400", kOverflowError},
      {"1E99999999999", kOverflowError},
      // 21 digits: the 19th and later are dropped but still move the point.
      {"123456789012345678901", kOk, 1.2345679E+20f},
      {"0.00000000000000000000123456789012345678901E21", kOk, 1.2345679f},
      {"00000000000000000000001234567890123456789.01", kOk, 1.2345679E+18f},
      // Suffixes.
      {"5%", kOk, 5},
      {"5 %", kOk, 5},
      {"5&", kOk, 5},
      {"0%", kOk, 0},
      {"-0%", kOk, 0},
      {"32767%", kOk, 32767},
      {"-32768%", kOk, -32768},
      {"00000000000000000000032767%", kOk, 32767},
      {"32768%", kMismatch},
      {"-32769%", kMismatch},
      {"40000%", kMismatch},
      {"40000&", kOk, 40000},
      {"2147483647&", kOk, 2147483647.0f},
      {"-2147483648&", kOk, -2147483648.0f},
      {"2147483648&", kMismatch},
      {"1.5%", kMismatch},
      {"1.%", kMismatch},
      {"1E2%", kMismatch},
      {"1E2&", kMismatch},
      {"%", kMismatch},
      {".&", kMismatch},
      {"- %", kMismatch},
      {"5%%", kRefused, 0, 2},
      {"5 % 1", kRefused, 0, 3},
      {"5!%", kRefused, 0, 2},
      // A wrong suffix is reported before an overflow.
      {"1E400%", kMismatch},
  };
  for (const TypedCase& c : cases) CheckTyped(c);
}

TEST(NumberScanTest, PrefixedLines) {
  const TypedCase cases[] = {
      {"&H1F", kOk, 31},
      {"&h1f", kOk, 31},
      {"&17", kOk, 15},
      {"&O17", kOk, 15},
      {"&o777", kOk, 511},
      {"&", kOk, 0},
      {"&H", kOk, 0},
      {"&O", kOk, 0},
      {"  &H10", kOk, 16},
      {"&H-10", kOk, -16},
      {"&-17", kOk, -15},
      {"&H+7", kOk, 7},
      // Fits in 16 bits: read as a signed 16-bit integer, unless "&" follows.
      {"&HFFFF", kOk, -1},
      {"&H8000", kOk, -32768},
      {"&H7FFF", kOk, 32767},
      {"&HFFFF&", kOk, 65535},
      {"&H10000", kOk, 65536},
      {"&HFFFFFFFF", kOk, -1},
      {"&H80000000", kOk, -2147483648.0f},
      {"&H-1", kOk, -1},
      {"&H-FFFF", kOk, -65535},
      {"&O177777", kOk, -1},
      // "%" takes -32768..65535 for a prefixed number, "&" the 32-bit range,
      // both judged on the signed value of the digits.
      {"&HFFFF%", kOk, -1},
      {"&H8000%", kOk, -32768},
      {"&H-8000%", kOk, -32768},
      {"&H10000%", kMismatch},
      {"&H-8001%", kMismatch},
      {"&H7FFFFFFF&", kOk, 2147483647.0f},
      {"&H-80000000&", kOk, -2147483648.0f},
      {"&H80000000&", kMismatch},
      {"&HFFFFFFFF&", kMismatch},
      {"&H%", kMismatch},
      {"&&", kMismatch},
      {"&H1F!", kOk, 31},
      {"&H1F#", kOk, 31},
      // More digits than 32 bits hold: the low 32 bits are kept, no error.
      {"&H123456789", kOk, 591751049.0f},
      {"&H100000000", kOk, 0},
      {"&H1000000010", kOk, 16},
      {"&O77777777777", kOk, -1},
      // No blanks inside, and only the radix's digits.
      {"&H 1", kRefused, 0, 2},
      {"&H1F %", kRefused, 0, 4},
      {"&8", kRefused, 0, 1},
      {"&O8", kRefused, 0, 2},
      {"&H1G", kRefused, 0, 3},
      {"&H1.5", kRefused, 0, 3},
      {"&-", kOk, 0},
      {"&H--1", kRefused, 0, 3},
  };
  for (const TypedCase& c : cases) CheckTyped(c);
}

// A 400-digit integer literal overflows binary64 and carries "%": the suffix
// is judged first, so the error is Type mismatch.
TEST(NumberScanTest, SuffixErrorComesBeforeOverflow) {
  const std::string huge = "1" + std::string(400, '0');
  EXPECT_EQ(static_cast<int>(ReadTyped(huge + "%").outcome), static_cast<int>(kMismatch));
  EXPECT_EQ(static_cast<int>(ReadTyped(huge + "&").outcome), static_cast<int>(kMismatch));
  EXPECT_EQ(static_cast<int>(ReadTyped(huge + "!").outcome), static_cast<int>(kOverflowError));
  EXPECT_EQ(static_cast<int>(ReadTyped(huge).outcome), static_cast<int>(kOverflowError));
}

// The overflow of binary64 belongs to the scan (value mode too); the one of
// Single only to RoundToSingle.
TEST(NumberScanTest, OverflowLimits) {
  auto scan_error = [](std::string_view text, ScanMode mode) {
    return fakes::ErrorNumberOf([&] { NumberScan(text, mode); });
  };
  for (ScanMode mode : {ScanMode::kInput, ScanMode::kValue}) {
    EXPECT_EQ(scan_error("1E308", mode), 0);
    EXPECT_EQ(scan_error("1.7976931348623157E308", mode), 0);
    EXPECT_EQ(scan_error("-1.7976931348623158E308", mode), kOverflow);
    EXPECT_EQ(scan_error("1E309", mode), kOverflow);
    EXPECT_EQ(scan_error("1E32767", mode), kOverflow);
    EXPECT_EQ(scan_error("1E-32768", mode), 0);
    EXPECT_EQ(scan_error("4E38", mode), 0);
  }
  EXPECT_EQ(NumberScan("1.7976931348623157E308", ScanMode::kValue).value,
            std::numeric_limits<double>::max());
  EXPECT_THROW(NumberValue("1E309"), RunError);

  EXPECT_EQ(RoundToSingle(0x1.fffffefffffffp127), std::numeric_limits<Single>::max());
  EXPECT_EQ(RoundToSingle(-0x1.fffffefffffffp127), -std::numeric_limits<Single>::max());
  for (double value :
       {0x1.ffffffp127, -0x1.ffffffp127, 0x1p128, 1e300, std::numeric_limits<double>::infinity()}) {
    SCOPED_TRACE(value);
    EXPECT_EQ(fakes::ErrorNumberOf([&] { RoundToSingle(value); }), kOverflow);
  }
  // Ties to even below the overflow, and subnormals with their sign.
  EXPECT_EQ(RoundToSingle(1 + 0x1p-24), 1.0f);
  EXPECT_EQ(RoundToSingle(1 + 0x3p-24), 1 + 0x1p-22f);
  EXPECT_EQ(RoundToSingle(0x1p-150), 0.0f);
  EXPECT_EQ(RoundToSingle(0x1.0000000000001p-150), 0x1p-149f);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(RoundToSingle(-1e-50)), 0x80000000u);
}

struct FactsCase {
  std::string_view text;
  double value;
  bool integer_literal;
  bool fits16;
  bool fits32;
  std::size_t end;
};

// The facts the suffix rules use, and where the scan stops.
TEST(NumberScanTest, ScanFacts) {
  const FactsCase cases[] = {
      {"12", 12, true, true, true, 2},
      {"12 ", 12, true, true, true, 3},
      {"  12 ,", 12, true, true, true, 5},
      {"0", 0, true, true, true, 1},
      {"", 0, false, true, true, 0},
      {"  ", 0, false, true, true, 2},
      {"-", 0, false, true, true, 1},
      {"1.", 1, false, true, true, 2},
      {"1E0", 1, false, true, true, 3},
      {"32767", 32767, true, true, true, 5},
      {"32768", 32768, true, false, true, 5},
      {"-32768", -32768, true, true, true, 6},
      {"2147483648", 2147483648.0, true, false, false, 10},
      {"-2147483648", -2147483648.0, true, false, true, 11},
      {"&HFFFF", -1, true, true, true, 6},
      {"&H10000", 65536, true, false, true, 7},
      {"&HFFFFFFFF", -1, true, false, false, 10},
      {"&H", 0, false, true, true, 2},
      {"&", 0, false, true, true, 1},
      {"5%x", 5, true, true, true, 2},
      {"&H1F!x", 31, true, true, true, 5},
  };
  for (const FactsCase& c : cases) {
    SCOPED_TRACE(Printable(c.text));
    for (ScanMode mode : {ScanMode::kInput, ScanMode::kValue}) {
      ScanResult result = NumberScan(c.text, mode);
      EXPECT_EQ(result.value, c.value);
      EXPECT_EQ(result.integer_literal, c.integer_literal);
      EXPECT_EQ(result.fits16, c.fits16);
      EXPECT_EQ(result.fits32, c.fits32);
      EXPECT_EQ(result.end, c.end);
    }
  }
}

TEST(NumberValueTest, KeyTexts) {
  EXPECT_EQ(NumberValue("7"), 7);
  EXPECT_EQ(NumberValue("a"), 0);
  EXPECT_EQ(NumberValue("\0;"sv), 0);  // F1
  EXPECT_EQ(NumberValue("12abc"), 12);
  EXPECT_EQ(NumberValue(" 1 2 "), 12);
  EXPECT_EQ(NumberValue("1\0"
                        "2"sv),
            1);  // a zero byte ends the number
  EXPECT_EQ(NumberValue("3.5,7"), 3.5);
  EXPECT_EQ(NumberValue("&H1F5"), 501);
  EXPECT_EQ(NumberValue(""), 0);
  // The key "%" is a wrong key at the menu, not a fatal Type mismatch; a
  // typed "%" alone still is one (TypedLines).
  EXPECT_EQ(NumberValue("%"), 0);
  EXPECT_EQ(NumberScan("%", ScanMode::kValue).end, 0u);
  EXPECT_EQ(NumberValue("&%"), 0);
  EXPECT_THROW(NumberValue("1.5%"), RunError);
  EXPECT_THROW(NumberValue("&H10000%"), RunError);
}

// Every text the main menu can pass: one byte, or byte 0 and a scan code.
// None may raise; only the digits have a value.
TEST(NumberValueTest, EveryOneAndTwoByteKeyText) {
  for (int byte = 0; byte < 256; ++byte) {
    const char c = static_cast<char>(byte);
    const std::string one(1, c);
    const double expected = byte >= '0' && byte <= '9' ? byte - '0' : 0;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(NumberValue(one)),
              std::bit_cast<std::uint64_t>(expected))
        << "byte " << byte;
    const std::string two{'\0', c};
    EXPECT_EQ(std::bit_cast<std::uint64_t>(NumberValue(two)), 0u) << "0, " << byte;
  }
}

// --- Differential check against the exact model -------------------------

// A generated line with what the model needs to know about it.
struct Line {
  std::string text;
  std::size_t end = 0;     // where the scan must stop
  bool negative = false;   // typed "-"
  std::string digits;      // mantissa digits in order, point removed
  std::int64_t point = 0;  // digits before the point
  std::string exponent;    // exponent digits as typed
  bool exponent_negative = false;
};

// What the value rule gives: a binary64 bit pattern or error 6.
struct Expected {
  bool overflow = false;
  std::uint64_t bits = 0;
};

// Restates the value rule from the line's parts: f is the first nonzero
// digit, M the 18 digits from it, T = exponent + (point - f) - 18.
Expected ModelValue(const Line& line) {
  const std::size_t first = line.digits.find_first_not_of('0');
  if (first == std::string::npos) return {};
  std::string eighteen = line.digits.substr(first, 18);
  eighteen.resize(18, '0');
  const std::uint64_t m = std::stoull(eighteen);
  std::int64_t exponent = 0;
  for (char c : line.exponent) exponent = std::min<std::int64_t>(exponent * 10 + (c - '0'), 32767);
  if (line.exponent_negative) exponent = -exponent;
  std::int64_t t = exponent + (line.point - static_cast<std::int64_t>(first)) - 18;
  t = std::clamp<std::int64_t>(t, -346, 314);
  const model::Rounded64 x = model::Scale(model::FromInteger(m), static_cast<int>(t));
  if (model::AtLeastDoubleMax(x)) return {true, 0};
  return {false, model::Binary64Bits(x, line.negative)};
}

class LineMaker {
 public:
  explicit LineMaker(std::uint64_t seed) : random_(seed) {}

  Line Make() {
    Line line;
    const int family = Below(10);
    std::string integer;
    std::string fraction;
    bool point = Chance(60);
    bool exponent = Chance(70);
    std::int64_t target = Between(-360, 330);  // the T to aim the exponent at
    switch (family) {
      case 0:  // near the largest binary64
        integer = "1";
        fraction = Perturb("797693134862315708145274237317043567980", Between(12, 30));
        point = exponent = true;
        target = 308 - 17;
        break;
      case 1:  // near the smallest normal binary64
        integer = "2";
        fraction = Perturb("225073858507201383090232717332404064219", Between(12, 30));
        point = exponent = true;
        target = -308 - 17;
        break;
      case 2:  // near the smallest subnormal and half of it
        integer = Chance(50) ? "4" : "2";
        fraction = Perturb(integer == "4" ? "94065645841246544176568792868221372365"
                                          : "47032822920623272088284396434110686182",
                           Between(1, 25));
        point = exponent = true;
        target = Between(-346, -337);
        break;
      case 3:  // what people type: a few digits, maybe a point
        integer = Digits(Between(0, 4), false);
        fraction = Digits(Between(0, 3), false);
        exponent = Chance(10);
        target = Between(-30, 20);
        break;
      default:  // anything, long digit strings and leading zeros included
        integer = Digits(Between(0, 25), Chance(30));
        fraction = Digits(Between(0, 25), Chance(30));
        break;
    }
    if (!point && family >= 3) {
      integer += fraction;
      fraction.clear();
    }
    line.digits = integer + fraction;
    line.point = static_cast<std::int64_t>(integer.size());
    const std::size_t first = line.digits.find_first_not_of('0');

    std::string body;
    const int sign = Below(4);
    if (sign == 1) body += '+';
    if (sign == 2) body += '-';
    line.negative = sign == 2;
    body += integer;
    if (point) body += '.';
    body += fraction;
    if (exponent) {
      body += "EeDd"[Below(4)];
      std::int64_t value = 0;
      if (first != std::string::npos) {
        value = target + 18 - (line.point - static_cast<std::int64_t>(first));
      } else {
        value = Between(-400, 400);
      }
      if (Chance(3)) value = (value < 0 ? -1 : 1) * Between(30000, 99999999);  // saturates
      line.exponent_negative = value < 0 || (value == 0 && Chance(20));
      if (line.exponent_negative || Chance(30)) body += line.exponent_negative ? '-' : '+';
      if (!Chance(3)) {  // otherwise a letter without digits
        line.exponent = std::string(static_cast<std::size_t>(Chance(10) ? Between(1, 4) : 0), '0') +
                        std::to_string(value < 0 ? -value : value);
      }
      body += line.exponent;
    }

    // Blanks anywhere inside and around the decimal number.
    static constexpr char kBlanks[] = {' ', '\t', '\n', '\r'};
    const int density = Chance(20) ? 30 : 3;
    for (int i = Below(3); i > 0; --i) line.text += " \t\n"[Below(3)];
    for (char c : body) {
      line.text += c;
      while (Chance(density)) line.text += kBlanks[Below(4)];
    }
    if (Chance(10)) line.text += "!#"[Below(2)];
    line.end = line.text.size();
    if (Chance(15)) line.text += Chance(50) ? ",5" : "x";
    return line;
  }

 private:
  int Below(int n) { return static_cast<int>(random_() % static_cast<std::uint64_t>(n)); }
  bool Chance(int percent) { return Below(100) < percent; }
  std::int64_t Between(std::int64_t low, std::int64_t high) {
    return low + static_cast<std::int64_t>(random_() % static_cast<std::uint64_t>(high - low + 1));
  }
  std::string Digits(std::int64_t count, bool leading_zeros) {
    std::string digits;
    for (std::int64_t i = 0; i < count; ++i) {
      digits += leading_zeros && i < count / 2 ? '0' : static_cast<char>('0' + Below(10));
    }
    return digits;
  }
  // The first length digits of an exact expansion, the last few changed.
  std::string Perturb(std::string_view exact, std::int64_t length) {
    std::string digits(exact.substr(0, static_cast<std::size_t>(length)));
    for (int changes = Below(3); changes > 0; --changes) {
      const std::size_t back = static_cast<std::size_t>(Below(4)) % digits.size();
      digits[digits.size() - 1 - back] = static_cast<char>('0' + Below(10));
    }
    return digits;
  }

  std::mt19937_64 random_;
};

struct DifferentialCounts {
  int lines = 0;
  int overflows = 0;
  int zeros = 0;
  int subnormals = 0;
  int mismatches[2] = {0, 0};  // native, software
};

// Puts the arithmetic unit back after the test.
class UnitGuard {
 public:
  UnitGuard() : saved_(CurrentArithmetic()) {}
  ~UnitGuard() { SelectArithmetic(saved_); }
  UnitGuard(const UnitGuard&) = delete;
  UnitGuard& operator=(const UnitGuard&) = delete;

 private:
  ArithmeticUnit saved_;
};

// Each line is scanned with both arithmetic units, which must give the same
// bytes as the model.
DifferentialCounts RunDifferential(std::uint64_t seed, int lines) {
  UnitGuard guard;
  LineMaker maker(seed);
  DifferentialCounts counts;
  for (int i = 0; i < lines; ++i) {
    const Line line = maker.Make();
    const Expected expected = ModelValue(line);
    ++counts.lines;
    counts.overflows += expected.overflow;
    const std::uint64_t magnitude = expected.bits & ~(std::uint64_t{1} << 63);
    counts.zeros += !expected.overflow && magnitude == 0;
    counts.subnormals +=
        !expected.overflow && magnitude != 0 && magnitude < (std::uint64_t{1} << 52);
    for (ArithmeticUnit unit : {ArithmeticUnit::kNative, ArithmeticUnit::kSoftware}) {
      SelectArithmetic(unit);
      bool overflow = false;
      std::uint64_t bits = 0;
      std::size_t end = 0;
      try {
        const ScanResult result = NumberScan(line.text, ScanMode::kInput);
        bits = std::bit_cast<std::uint64_t>(result.value);
        end = result.end;
      } catch (const RunError& error) {
        overflow = error.number() == kOverflow;
        if (!overflow) throw;
      }
      const bool same =
          overflow == expected.overflow && (overflow || (bits == expected.bits && end == line.end));
      int& mismatches = counts.mismatches[unit == ArithmeticUnit::kNative ? 0 : 1];
      if (!same && ++mismatches <= 5) {
        ADD_FAILURE() << (unit == ArithmeticUnit::kNative ? "native " : "software ")
                      << Printable(line.text) << ": scan " << (overflow ? "overflow " : "")
                      << std::hex << bits << " end " << std::dec << end << ", model "
                      << (expected.overflow ? "overflow " : "") << std::hex << expected.bits
                      << " end " << std::dec << line.end;
      }
    }
  }
  return counts;
}

// The sanitizer build runs the model's big integers ten times slower.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kDefaultLines = 60000;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr int kDefaultLines = 60000;
#else
constexpr int kDefaultLines = 300000;
#endif
#else
constexpr int kDefaultLines = 300000;
#endif

TEST(NumberScanDifferentialTest, AgreesWithTheExactModel) {
  // VARDOLIN_SCAN_LINES=<n> runs a longer sample by hand.
  const char* lines = std::getenv("VARDOLIN_SCAN_LINES");
  const DifferentialCounts counts =
      RunDifferential(20240611, lines ? std::atoi(lines) : kDefaultLines);
  std::printf(
      "differential: %d lines (%d overflow, %d zero, %d subnormal); mismatches: %d native, "
      "%d software%s\n",
      counts.lines, counts.overflows, counts.zeros, counts.subnormals, counts.mismatches[0],
      counts.mismatches[1], NativeExtendedAvailable() ? "" : " (no native unit here)");
  EXPECT_EQ(counts.mismatches[0], 0);
  EXPECT_EQ(counts.mismatches[1], 0);
  // The sample must reach both ends of the range to mean anything.
  EXPECT_GT(counts.overflows, 1000);
  EXPECT_GT(counts.subnormals, 1000);
  EXPECT_GT(counts.zeros, 1000);
}

}  // namespace
}  // namespace vardolin::number
