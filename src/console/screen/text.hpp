// Text operations on code page 437 byte strings; positions are 1-based.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/errors/run_error.hpp"

namespace vardolin::screen {

using Text = std::string;

inline int TextLength(std::string_view text) { return static_cast<int>(text.size()); }
// The one-byte text at position; empty when position > length; error 5 when < 1.
Text CharAt(std::string_view text, int position, SourcePoint where = SourcePoint::current());
// 1-based position of the first occurrence, 0 if absent or text empty; an
// empty pattern in a non-empty text is found at 1.
int FindChar(std::string_view text, std::string_view pattern);
// The first n bytes; error 5 when n < 0.
Text FirstChars(std::string_view text, int n, SourcePoint where = SourcePoint::current());
// The first byte; error 5 for the empty text.
int CharCode(std::string_view text, SourcePoint where = SourcePoint::current());
inline bool TextEquals(std::string_view a, std::string_view b) { return a == b; }

}  // namespace vardolin::screen
