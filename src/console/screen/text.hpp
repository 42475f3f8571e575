// Text operations on code page 437 byte strings; positions are 1-based.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/errors/run_error.hpp"

namespace vardolin::screen {

using Text = std::string;

inline int TextLength(std::string_view text) { return static_cast<int>(text.size()); }
// The first n bytes; error 5 when n < 0.
Text FirstChars(std::string_view text, int n, SourcePoint where = SourcePoint::current());
// The first byte; error 5 for the empty text.
int CharCode(std::string_view text, SourcePoint where = SourcePoint::current());

}  // namespace vardolin::screen
