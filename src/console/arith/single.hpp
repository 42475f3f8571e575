// Integer conversion and comparison of the program's values.
#pragma once

#include <cstdint>

#include "console/arith/extended.hpp"
#include "console/errors/run_error.hpp"

namespace vardolin {

// Rounds to nearest, ties to even, into a 16-bit integer; a result outside
// -32768..32767 raises 6 "Overflow" (2.5 -> 2, 3.5 -> 4, -0.5 -> 0,
// 32767.5 raises, -32768.5 -> -32768).
std::int16_t SingleToInt(const Extended& value, SourcePoint where = SourcePoint::current());
std::int16_t SingleToInt(Single value, SourcePoint where = SourcePoint::current());

inline Single IntToSingle(std::int16_t value) { return static_cast<Single>(value); }

}  // namespace vardolin
