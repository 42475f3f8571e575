#include "console/arith/single.hpp"

#include <cmath>

#include "console/arith/native_extended.hpp"
#include "console/errors/run_error.hpp"

namespace vardolin {
namespace {

// Nearest, ties to even, of sign * significand * 2^exponent; false when the
// result leaves -32768..32767 (an invalid operation on x87).
bool RoundToInt16(const Extended& value, std::int16_t& result) {
  const std::uint64_t significand = value.significand();
  const std::int32_t exponent = value.exponent();
  if (significand == 0) {
    result = 0;
    return true;
  }
  if (exponent >= 0) return false;  // 2^63 or more
  std::uint64_t magnitude = 0;
  if (exponent > -64) {
    const int shift = -exponent;
    magnitude = significand >> shift;
    const std::uint64_t rest = significand << (64 - shift);  // the bits shifted out, at the top
    const bool half = (rest >> 63) != 0;
    const bool beyond = (rest << 1) != 0;
    if (half && (beyond || (magnitude & 1) != 0)) ++magnitude;
  } else if (exponent == -64) {
    // In [0.5, 1): exactly a half rounds to the even 0.
    magnitude = significand > (std::uint64_t{1} << 63) ? 1 : 0;
  }
  const std::uint64_t limit = value.negative() ? 32768 : 32767;
  if (magnitude > limit) return false;
  const auto signed_magnitude = static_cast<std::int32_t>(magnitude);
  result = static_cast<std::int16_t>(value.negative() ? -signed_magnitude : signed_magnitude);
  return true;
}

#if VARDOLIN_NATIVE_EXTENDED
bool RoundToInt16Native(const Extended& value, std::int16_t& result) {
  long double x = std::ldexp(static_cast<long double>(value.significand()), value.exponent());
  if (value.negative()) x = -x;
  const long double rounded = std::nearbyint(x);  // the default mode: nearest, ties to even
  if (rounded < -32768.0L || rounded > 32767.0L) return false;
  result = static_cast<std::int16_t>(rounded);
  return true;
}
#endif

}  // namespace

std::int16_t SingleToInt(const Extended& value, SourcePoint where) {
  std::int16_t result = 0;
  bool in_range = false;
#if VARDOLIN_NATIVE_EXTENDED
  if (CurrentArithmetic() == ArithmeticUnit::kNative) {
    in_range = RoundToInt16Native(value, result);
  } else {
    in_range = RoundToInt16(value, result);
  }
#else
  in_range = RoundToInt16(value, result);
#endif
  if (!in_range) RaiseError(kOverflow, where);
  return result;
}

std::int16_t SingleToInt(Single value, SourcePoint where) {
  // Whole numbers in range are their own result: the common case (rows,
  // columns, colours) needs no rounding.
  if (value >= -32768.0f && value <= 32767.0f) {
    const auto whole = static_cast<std::int16_t>(value);
    if (static_cast<Single>(whole) == value) return whole;
  }
  if (!std::isfinite(value)) RaiseError(kOverflow, where);  // reported at the caller
  return SingleToInt(Extended::FromSingle(value), where);
}

}  // namespace vardolin
