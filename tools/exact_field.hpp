// The field text of a Single worked out the slow, obvious way: the value's
// whole decimal expansion as a digit string, rounded half up at the field's
// last place and laid out by the field rules on strings. It shares no code
// with FieldText, so the two can check each other.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <string>

#include "console/arith/extended.hpp"
#include "console/number/format.hpp"

namespace vardolin::exact {

// |v| = digits[0 .. count) * 10^(point - count) = 0.d1 d2 ... * 10^point, with
// d1 != '0'. Zero has no digits.
struct Expansion {
  bool negative = false;  // v < 0; negative zero is not
  int count = 0;
  int point = 0;
  std::array<char, 128> digits{};  // m * 5^149 has at most 112 digits
};

// The exact decimal expansion of a finite Single. A finite Single is
// m * 2^q (m < 2^24): for q >= 0 the digits are those of the integer m * 2^q,
// for q < 0 those of m * 5^-q with the point -q places from the right.
inline Expansion Expand(Single value) {
  const auto bits = std::bit_cast<std::uint32_t>(value);
  const std::uint32_t fraction = bits & 0x7FFFFFu;
  const int biased = static_cast<int>((bits >> 23) & 0xFFu);
  const std::uint32_t m = biased == 0 ? fraction : (fraction | 0x800000u);
  const int q = biased == 0 ? -149 : biased - 150;

  Expansion x;
  x.negative = (bits >> 31) != 0 && m != 0;
  if (m == 0) return x;

  // A big integer is limb[n - 1] ... limb[0] in base 10^9.
  constexpr std::uint64_t kBase = 1'000'000'000;
  std::array<std::uint32_t, 16> limb{};
  int n = 1;
  limb[0] = m;  // m < 10^9
  const auto multiply = [&](std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (int i = 0; i < n; ++i) {
      const std::uint64_t t = std::uint64_t{limb[i]} * factor + carry;
      limb[i] = static_cast<std::uint32_t>(t % kBase);
      carry = t / kBase;
    }
    while (carry != 0) {
      limb[n++] = static_cast<std::uint32_t>(carry % kBase);
      carry /= kBase;
    }
  };
  if (q >= 0) {
    for (int left = q; left > 0; left -= 30) multiply(1u << (left < 30 ? left : 30));
  } else {
    int left = -q;
    for (; left >= 13; left -= 13) multiply(1220703125u);  // 5^13
    std::uint32_t rest = 1;
    for (; left > 0; --left) rest *= 5;
    multiply(rest);
  }

  char top[10];
  int top_count = 0;
  for (std::uint32_t t = limb[n - 1]; t != 0; t /= 10)
    top[top_count++] = static_cast<char>('0' + t % 10);
  while (top_count > 0) x.digits[x.count++] = top[--top_count];
  for (int i = n - 2; i >= 0; --i) {
    std::uint32_t t = limb[i];
    for (int k = 8; k >= 0; --k) {
      x.digits[x.count + k] = static_cast<char>('0' + t % 10);
      t /= 10;
    }
    x.count += 9;
  }
  x.point = q >= 0 ? x.count : x.count + q;
  return x;
}

// The digits of |v| * 10^place rounded half up to an integer, without leading
// zeros; empty for 0.
inline std::string RoundedDigits(const Expansion& x, int place) {
  const int kept = x.point + place;  // digits at or above the last place kept
  if (kept <= 0) return kept == 0 && x.count > 0 && x.digits[0] >= '5' ? "1" : "";
  if (kept >= x.count) {
    return std::string(x.digits.data(), static_cast<std::size_t>(x.count)) +
           std::string(static_cast<std::size_t>(kept - x.count), '0');
  }
  std::string r(x.digits.data(), static_cast<std::size_t>(kept));
  if (x.digits[static_cast<std::size_t>(kept)] >= '5') {
    int i = kept - 1;
    while (i >= 0 && r[static_cast<std::size_t>(i)] == '9') r[static_cast<std::size_t>(i--)] = '0';
    if (i < 0) {
      r.insert(r.begin(), '1');
    } else {
      ++r[static_cast<std::size_t>(i)];
    }
  }
  return r;
}

inline std::string Layout(const Expansion& x, const number::Field& field) {
  const std::string s = x.negative ? "-" : (field.plus ? "+" : "");
  const int p = field.integers;
  const int d = field.point ? field.decimals : 0;
  const int sl = static_cast<int>(s.size());

  // Fixed layout.
  const std::string r = RoundedDigits(x, d);
  const int rl = static_cast<int>(r.size());
  std::string integers = rl > d ? r.substr(0, static_cast<std::size_t>(rl - d)) : "";
  if (integers.empty() && d == 0) integers = "0";  // a field never shows no digit at all
  const std::string decimals = rl > d ? r.substr(static_cast<std::size_t>(rl - d))
                                      : std::string(static_cast<std::size_t>(d - rl), '0') + r;
  const int need = static_cast<int>(integers.size()) + sl;
  std::string tail;
  if (field.point) {
    tail += '.';
    tail += decimals;
  }
  if (need <= p) {
    int spaces = p - need;
    if (integers.empty() && spaces > 0) {
      return std::string(static_cast<std::size_t>(spaces - 1), ' ') + s + "0" + tail;
    }
    return std::string(static_cast<std::size_t>(spaces), ' ') + s + integers + tail;
  }
  if (need - p <= 4) return "%" + s + integers + tail;

  // Exponent form.
  int mantissa = p - 1 > 0 ? p - 1 : 0;
  if (mantissa + d == 0) mantissa = 1;
  const int significant = mantissa + d;
  std::string g = RoundedDigits(x, significant - x.point);
  int exponent = x.point;
  if (static_cast<int>(g.size()) > significant) {
    g.pop_back();
    ++exponent;
  }
  const int written = exponent - mantissa;
  const int magnitude = written < 0 ? -written : written;
  std::string text = "%";
  if (p - mantissa - sl > 0) text += std::string(static_cast<std::size_t>(p - mantissa - sl), ' ');
  text += s + g.substr(0, static_cast<std::size_t>(mantissa));
  if (field.point) {
    text += '.';
    text.append(g, static_cast<std::size_t>(mantissa));
  }
  text += written < 0 ? "E-" : "E+";
  if (magnitude < 10) text += '0';
  text += std::to_string(magnitude);
  return text;
}

// The field text of a finite Single.
inline std::string ExactFieldText(Single value, const number::Field& field) {
  return Layout(Expand(value), field);
}

}  // namespace vardolin::exact
