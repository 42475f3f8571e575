#include "console/number/format.hpp"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "console/errors/run_error.hpp"
#include "console/number/wide.hpp"

namespace vardolin::number {
namespace {

// The digits come straight from the exact value of the Single: |v| = m * 2^q
// with m < 2^24 and -149 <= q <= 104, so |v| < 2^128 and every scaled value a
// field can show (at most 29 digits) fits in a Wide.

constexpr std::size_t kMaxFieldWidth = 24;
// The longest field text: width 24 plus "%", an exponent and a sign.
constexpr std::size_t kTextCapacity = 40;

constexpr std::array<Wide, 39> kPowersOfTen = [] {
  std::array<Wide, 39> powers{};
  Wide p = 1;
  for (auto& power : powers) {
    power = p;
    p = p * 10;
  }
  return powers;
}();

constexpr Wide PowerOfTen(int k) { return kPowersOfTen[static_cast<std::size_t>(k)]; }

struct Magnitude {
  std::uint32_t m = 0;  // |v| = m * 2^q
  int q = 0;
  bool negative = false;  // v < 0; negative zero is not
  bool finite = true;
  bool nan = false;
};

Magnitude Decode(Single value) {
  const auto bits = std::bit_cast<std::uint32_t>(value);
  const std::uint32_t fraction = bits & 0x7FFFFFu;
  const int biased = static_cast<int>((bits >> 23) & 0xFFu);
  Magnitude a;
  if (biased == 0xFF) {
    a.finite = false;
    a.nan = fraction != 0;
  } else if (biased == 0) {
    a.m = fraction;
    a.q = -149;
  } else {
    a.m = fraction | 0x800000u;
    a.q = biased - 150;
  }
  a.negative = (bits >> 31) != 0 && !a.nan && (a.m != 0 || !a.finite);
  return a;
}

// floor(|v|), exact.
Wide IntegerPart(const Magnitude& a) {
  if (a.q >= 0) return Wide(a.m) << a.q;
  return -a.q >= 32 ? 0 : a.m >> -a.q;
}

// n / d rounded half up.
Wide DivideHalfUp(Wide n, Wide d) {
  const auto [quotient, rest] = Divide(n, d);
  return rest >= d - rest ? quotient + 1 : quotient;
}

// |v| * 10^k rounded half up, for results below 10^29.
Wide RoundScaled(const Magnitude& a, int k) {
  if (k >= 0) {
    const Wide t = PowerOfTen(k) * a.m;
    if (a.q >= 0) return t << a.q;
    const int s = -a.q;
    if (t.FitsIn64() && s < 64) return (t.lo >> s) + ((t.lo >> (s - 1)) & 1);  // the common fields
    if (s >= 128) return 0;  // t < 2^122: below one half
    return (t >> s) + ((t >> (s - 1)).lo & 1);
  }
  const int j = -k;
  if (a.q >= 0) {
    if (j > 38) return 0;  // |v| < 2^128 < 10^39 / 2
    return DivideHalfUp(Wide(a.m) << a.q, PowerOfTen(j));
  }
  // |v| < 2^24 < 10^8 / 2, and below 1 when s >= 24.
  const int s = -a.q;
  if (j >= 8 || s >= 24) return 0;
  return DivideHalfUp(a.m, PowerOfTen(j).lo << s);
}

// The number of decimal digits of v >= 1: log10(2) ~ 1233 / 4096 gives the
// count or one less.
int DigitCount(std::uint64_t v) {
  const int bits = 64 - std::countl_zero(v);
  const int guess = (bits * 1233) >> 12;
  return guess + (v >= PowerOfTen(guess).lo ? 1 : 0);
}

int DigitCount(Wide v) {
  if (v.FitsIn64()) return DigitCount(v.lo);
  int n = 20;
  while (n < 39 && v >= PowerOfTen(n)) ++n;
  return n;
}

constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[static_cast<std::size_t>(2 * i)] = static_cast<char>('0' + i / 10);
    pairs[static_cast<std::size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// Writes the low `count` (at most 20) decimal digits of v, leading zeros
// included, at out.
char* PutDigits(char* out, std::uint64_t v, int count) {
  char* end = out + count;
  char* p = end;
  for (; count >= 2; count -= 2) {
    const auto pair = static_cast<std::size_t>(v % 100) * 2;
    v /= 100;
    *--p = kDigitPairs[pair + 1];
    *--p = kDigitPairs[pair];
  }
  if (count == 1) *--p = static_cast<char>('0' + v % 10);
  return end;
}

char* PutDigits(char* out, Wide v, int count) {
  if (count > 19) {
    const auto [high, low] = Divide(v, PowerOfTen(19));
    out = PutDigits(out, high.lo, count - 19);
    return PutDigits(out, low.lo, 19);
  }
  return PutDigits(out, v.lo, count);
}

// n / 10^d and n % 10^d, d <= 23; a constant divisor for the common fields (a
// multiply, not a divide instruction).
WideQuotient SplitDecimals(Wide n, int d) {
  if (!n.FitsIn64() || d > 19) return Divide(n, PowerOfTen(d));
  std::uint64_t integers = 0;
  switch (d) {
    case 0:
      integers = n.lo;
      break;
    case 1:
      integers = n.lo / 10;
      break;
    case 2:
      integers = n.lo / 100;
      break;
    default:
      integers = n.lo / PowerOfTen(d).lo;
      break;
  }
  return {integers, n.lo - integers * PowerOfTen(d).lo};
}

char* PutRepeated(char* out, char c, int count) {
  for (int i = 0; i < count; ++i) *out++ = c;
  return out;
}

// The field text of a non-finite value: the overflow marker, the sign, a name.
std::size_t FormatNonFinite(const Magnitude& a, const Field& field, char* out) {
  char* p = out;
  *p++ = '%';
  if (a.nan) {
    for (char c : {'N', 'A', 'N'}) *p++ = c;
  } else {
    if (a.negative) {
      *p++ = '-';
    } else if (field.plus) {
      *p++ = '+';
    }
    for (char c : {'I', 'N', 'F'}) *p++ = c;
  }
  return static_cast<std::size_t>(p - out);
}

// What both layouts need of a finite value and its field.
struct Layout {
  const Magnitude& a;
  const Field& field;
  Wide whole;       // floor(|v|)
  char sign;        // '-', '+' or '\0' for none
  int sign_length;  // 0 or 1
  int p_positions;  // P
  int decimals;     // D, 0 without a point
};

// The fixed layout "  -12.3" or "%-1234.5" into out; 0 when the integer
// digits overflow the field by 5 or more (the exponent form's values).
std::size_t FormatFixed(const Layout& l, char* out) {
  const int most_integers = l.p_positions + 4 - l.sign_length;
  if (l.whole >= PowerOfTen(most_integers)) return 0;
  const auto [integers, fraction] = SplitDecimals(RoundScaled(l.a, l.decimals), l.decimals);
  // With no decimals an empty I would leave the field without a digit: the
  // 0 is then needed like any integer digit.
  const int integer_digits = integers != 0 ? DigitCount(integers) : l.decimals == 0 ? 1 : 0;
  const int need = integer_digits + l.sign_length;
  if (need - l.p_positions >= 5) return 0;  // rounding carried into a fifth digit
  char* p = out;
  if (need <= l.p_positions) {
    int spaces = l.p_positions - need;
    const bool leading_zero = integer_digits == 0 && spaces > 0;
    if (leading_zero) --spaces;
    p = PutRepeated(p, ' ', spaces);
    if (l.sign != '\0') *p++ = l.sign;
    if (leading_zero) *p++ = '0';
  } else {
    *p++ = '%';
    if (l.sign != '\0') *p++ = l.sign;
  }
  p = PutDigits(p, integers, integer_digits);
  if (l.field.point) {
    *p++ = '.';
    p = PutDigits(p, fraction, l.decimals);
  }
  return static_cast<std::size_t>(p - out);
}

// The exponent form "%+123.4E+05" into out. Here |v| >= 999.5, so whole >= 1
// and e is its digit count. One position stays reserved for a sign; a field
// with no "#" before the point keeps no mantissa digit before it.
std::size_t FormatExponent(const Layout& l, char* out) {
  int mantissa = l.p_positions > 0 ? l.p_positions - 1 : 0;
  if (mantissa + l.decimals == 0) mantissa = 1;
  const int significant = mantissa + l.decimals;
  int e = DigitCount(l.whole);
  Wide n = RoundScaled(l.a, significant - e);
  if (n == PowerOfTen(significant)) {
    n = PowerOfTen(significant - 1);
    ++e;
  }
  const int x = e - mantissa;
  char* p = out;
  *p++ = '%';
  p = PutRepeated(p, ' ', l.p_positions - mantissa - l.sign_length);
  if (l.sign != '\0') *p++ = l.sign;
  const auto [integers, fraction] = SplitDecimals(n, l.decimals);
  p = PutDigits(p, integers, mantissa);
  if (l.field.point) {
    *p++ = '.';
    p = PutDigits(p, fraction, l.decimals);
  }
  *p++ = 'E';
  *p++ = x < 0 ? '-' : '+';
  const int magnitude = x < 0 ? -x : x;
  p = PutDigits(p, static_cast<std::uint64_t>(magnitude), magnitude >= 100 ? 3 : 2);
  return static_cast<std::size_t>(p - out);
}

// The field text into out (at least kTextCapacity bytes); returns its length.
std::size_t FormatField(Single value, const Field& field, char* out) {
  // Only a picture scan makes fields in the program; refuse what it would.
  if (field.integers < 0 || field.decimals < 0 || (!field.point && field.decimals != 0) ||
      static_cast<std::size_t>(field.integers) + (field.point ? 1u + field.decimals : 0u) >
          kMaxFieldWidth) {
    RaiseError(kIllegalFunctionCall);
  }
  const Magnitude a = Decode(value);
  if (!a.finite) return FormatNonFinite(a, field, out);
  const char sign = a.negative ? '-' : (field.plus ? '+' : '\0');
  const Layout layout{.a = a,
                      .field = field,
                      .whole = IntegerPart(a),
                      .sign = sign,
                      .sign_length = sign != '\0' ? 1 : 0,
                      .p_positions = field.integers,
                      .decimals = field.point ? field.decimals : 0};
  const std::size_t length = FormatFixed(layout, out);
  return length != 0 ? length : FormatExponent(layout, out);
}

// Writes the literal bytes from scan up to the next field, which it returns in
// field with scan just behind it; false at the end of the picture.
bool ScanToField(std::string_view picture, std::size_t& scan, Field& field, ByteOutput out,
                 SourcePoint where) {
  const std::size_t size = picture.size();
  const auto at = [&](std::size_t i) { return i < size ? picture[i] : '\0'; };
  const auto literal_end = [&](std::size_t i) {
    for (; i < size; ++i) {
      const char c = picture[i];
      const bool plus = c == '+' && (at(i + 1) == '#' || (at(i + 1) == '.' && at(i + 2) == '#'));
      if (c == '#' || plus || (c == '.' && at(i + 1) == '#')) break;
    }
    return i;
  };
  const std::size_t start = literal_end(scan);
  if (start > scan) out(picture.substr(scan, start - scan));
  scan = start;
  if (start == size) return false;
  const bool plus = picture[start] == '+';
  std::size_t i = plus ? start + 1 : start;
  std::size_t integers = plus ? 1 : 0;
  for (; at(i) == '#'; ++i) ++integers;
  const bool point = at(i) == '.';
  std::size_t decimals = 0;
  if (point) {
    for (++i; at(i) == '#'; ++i) ++decimals;
  }
  const std::size_t width = integers + (point ? 1 + decimals : 0);
  if (width > kMaxFieldWidth) RaiseError(kIllegalFunctionCall, where);
  field = {.plus = plus,
           .integers = static_cast<int>(integers),
           .point = point,
           .decimals = static_cast<int>(decimals)};
  scan = i;
  return true;
}

}  // namespace

std::string FieldText(Single value, const Field& field) {
  char text[kTextCapacity];
  return std::string(text, FormatField(value, field, text));
}

void Picture::StartPicture(std::string_view picture) {
  picture_.assign(picture);
  scan_ = 0;
  pending_ = false;
  field_ = {};
}

void Picture::EndPicture() {
  picture_.clear();
  scan_ = 0;
  pending_ = false;
  field_ = {};
}

void Picture::Put(Single value, ByteOutput out, SourcePoint where) {
  if (!pending_) {
    if (picture_.empty()) RaiseError(kIllegalFunctionCall, where);
    scan_ = 0;
    if (!ScanToField(picture_, scan_, field_, out, where)) {
      RaiseError(kIllegalFunctionCall, where);
    }
    pending_ = true;
  }
  char text[kTextCapacity];
  out(std::string_view(text, FormatField(value, field_, text)));
  pending_ = ScanToField(picture_, scan_, field_, out, where);
}

}  // namespace vardolin::number
