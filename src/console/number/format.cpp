#include "console/number/format.hpp"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "console/lifecycle/run_error.hpp"
#include "console/screen/text_screen.hpp"

namespace vardolin::number {
namespace {

// The digits come straight from the exact value of the Single: |v| = m * 2^q
// with m < 2^24 and -149 <= q <= 104, so |v| < 2^128 and every scaled value a
// field can show (at most 29 digits) fits in 128 bits.
__extension__ typedef unsigned __int128 Wide;

constexpr std::size_t kMaxFieldWidth = 24;
// The longest field text: width 24 plus "%", an exponent and a sign.
constexpr std::size_t kTextCapacity = 40;

constexpr std::array<Wide, 39> kPowersOfTen = [] {
  std::array<Wide, 39> powers{};
  Wide p = 1;
  for (auto& power : powers) {
    power = p;
    p *= 10;
  }
  return powers;
}();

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
  if (a.q >= 0) return static_cast<Wide>(a.m) << a.q;
  return -a.q >= 32 ? 0 : a.m >> -a.q;
}

// |v| * 10^k rounded half up, for results below 10^29.
Wide RoundScaled(const Magnitude& a, int k) {
  if (k >= 0) {
    const Wide t = static_cast<Wide>(a.m) * kPowersOfTen[static_cast<std::size_t>(k)];
    if (a.q >= 0) return t << a.q;
    const int s = -a.q;
    if (s >= 128) return 0;  // t < 2^122: below one half
    return (t >> s) + ((t >> (s - 1)) & 1);
  }
  const int j = -k;
  if (a.q >= 0) {
    const Wide t = static_cast<Wide>(a.m) << a.q;
    if (j > 38) return 0;  // t < 2^128 < 10^39 / 2
    const Wide d = kPowersOfTen[static_cast<std::size_t>(j)];
    if (t <= ~std::uint64_t{0} && d <= ~std::uint64_t{0}) {
      const auto t64 = static_cast<std::uint64_t>(t), d64 = static_cast<std::uint64_t>(d);
      const std::uint64_t quotient = t64 / d64, rest = t64 % d64;
      return quotient + (rest >= d64 - rest ? 1 : 0);
    }
    const Wide quotient = t / d, rest = t - quotient * d;
    return quotient + (rest >= d - rest ? 1 : 0);
  }
  // |v| < 2^24 < 10^8 / 2, and below 1 when s >= 24.
  const int s = -a.q;
  if (j >= 8 || s >= 24) return 0;
  const std::uint64_t d = static_cast<std::uint64_t>(kPowersOfTen[static_cast<std::size_t>(j)])
                          << s;
  const std::uint64_t quotient = a.m / d, rest = a.m % d;
  return quotient + (rest >= d - rest ? 1 : 0);
}

// The number of decimal digits of v >= 1: log10(2) ~ 1233 / 4096 gives the
// count or one less.
int DigitCount(std::uint64_t v) {
  const int bits = 64 - std::countl_zero(v);
  const int guess = (bits * 1233) >> 12;
  return guess + (v >= static_cast<std::uint64_t>(kPowersOfTen[static_cast<std::size_t>(guess)]));
}

int DigitCount(Wide v) {
  if (v <= ~std::uint64_t{0}) return DigitCount(static_cast<std::uint64_t>(v));
  int n = 20;
  while (n < 39 && v >= kPowersOfTen[static_cast<std::size_t>(n)]) ++n;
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
    constexpr Wide kChunk = 10'000'000'000'000'000'000u;  // 10^19
    out = PutDigits(out, static_cast<std::uint64_t>(v / kChunk), count - 19);
    v %= kChunk;
    count = 19;
  }
  return PutDigits(out, static_cast<std::uint64_t>(v), count);
}

// n / 10^d, d <= 19; a constant divisor for the common fields (a multiply,
// not a divide instruction).
std::uint64_t DivideByPowerOfTen(std::uint64_t n, int d) {
  switch (d) {
    case 0:
      return n;
    case 1:
      return n / 10;
    case 2:
      return n / 100;
    default:
      return n / static_cast<std::uint64_t>(kPowersOfTen[static_cast<std::size_t>(d)]);
  }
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
  const int sign_length = sign != '\0' ? 1 : 0;
  const int p_positions = field.integers;
  const int decimals = field.point ? field.decimals : 0;
  char* p = out;

  // Fixed layout, unless the integer digits overflow the field by 5 or more.
  const int most_integers = p_positions + 4 - sign_length;
  const Wide whole = IntegerPart(a);
  if (whole < kPowersOfTen[static_cast<std::size_t>(most_integers)]) {
    const Wide n = RoundScaled(a, decimals);
    const Wide scale = kPowersOfTen[static_cast<std::size_t>(decimals)];
    Wide integers, fraction;
    if (n <= ~std::uint64_t{0} && decimals <= 19) {
      const auto n64 = static_cast<std::uint64_t>(n);
      const std::uint64_t i64 = DivideByPowerOfTen(n64, decimals);
      integers = i64;
      fraction = n64 - i64 * static_cast<std::uint64_t>(scale);
    } else {
      integers = n / scale;
      fraction = n % scale;
    }
    // With no decimals an empty I would leave the field without a digit: the
    // 0 is then needed like any integer digit.
    const int integer_digits = integers != 0 ? DigitCount(integers) : decimals == 0 ? 1 : 0;
    const int need = integer_digits + sign_length;
    if (need - p_positions < 5) {
      if (need <= p_positions) {
        int spaces = p_positions - need;
        const bool leading_zero = integer_digits == 0 && spaces > 0;
        if (leading_zero) --spaces;
        p = PutRepeated(p, ' ', spaces);
        if (sign != '\0') *p++ = sign;
        if (leading_zero) *p++ = '0';
      } else {
        *p++ = '%';
        if (sign != '\0') *p++ = sign;
      }
      p = PutDigits(p, integers, integer_digits);
      if (field.point) {
        *p++ = '.';
        p = PutDigits(p, fraction, decimals);
      }
      return static_cast<std::size_t>(p - out);
    }
  }

  // Exponent form. Here |v| >= 999.5, so whole >= 1 and e is its digit count.
  // One position stays reserved for a sign; a field with no "#" before the
  // point keeps no mantissa digit before it.
  int mantissa = p_positions > 0 ? p_positions - 1 : 0;
  if (mantissa + decimals == 0) mantissa = 1;
  const int significant = mantissa + decimals;
  int e = DigitCount(whole);
  Wide n = RoundScaled(a, significant - e);
  if (n == kPowersOfTen[static_cast<std::size_t>(significant)]) {
    n = kPowersOfTen[static_cast<std::size_t>(significant - 1)];
    ++e;
  }
  const int x = e - mantissa;
  *p++ = '%';
  p = PutRepeated(p, ' ', p_positions - mantissa - sign_length);
  if (sign != '\0') *p++ = sign;
  const Wide scale = kPowersOfTen[static_cast<std::size_t>(decimals)];
  p = PutDigits(p, n / scale, mantissa);
  if (field.point) {
    *p++ = '.';
    p = PutDigits(p, n % scale, decimals);
  }
  *p++ = 'E';
  *p++ = x < 0 ? '-' : '+';
  const int magnitude = x < 0 ? -x : x;
  p = PutDigits(p, static_cast<Wide>(magnitude), magnitude >= 100 ? 3 : 2);
  return static_cast<std::size_t>(p - out);
}

// Writes the literal bytes from scan up to the next field, which it returns in
// field with scan just behind it; false at the end of the picture.
bool ScanToField(std::string_view picture, std::size_t& scan, Field& field,
                 screen::TextScreen& screen, SourcePoint where) {
  const std::size_t size = picture.size();
  const auto at = [&](std::size_t i) { return i < size ? picture[i] : '\0'; };
  while (scan < size) {
    const std::size_t start = scan;
    const char c = picture[start];
    const bool plus =
        c == '+' && (at(start + 1) == '#' || (at(start + 1) == '.' && at(start + 2) == '#'));
    if (!(c == '#' || plus || (c == '.' && at(start + 1) == '#'))) {
      screen.WriteChar(static_cast<std::uint8_t>(c));
      ++scan;
      continue;
    }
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
  return false;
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

void Picture::PutValue(Single value, screen::TextScreen& screen, SourcePoint where) {
  if (!pending_) {
    if (picture_.empty()) RaiseError(kIllegalFunctionCall, where);
    scan_ = 0;
    if (!ScanToField(picture_, scan_, field_, screen, where)) {
      RaiseError(kIllegalFunctionCall, where);
    }
    pending_ = true;
  }
  char text[kTextCapacity];
  const std::size_t length = FormatField(value, field_, text);
  for (std::size_t i = 0; i < length; ++i) screen.WriteChar(static_cast<std::uint8_t>(text[i]));
  pending_ = ScanToField(picture_, scan_, field_, screen, where);
}

}  // namespace vardolin::number
