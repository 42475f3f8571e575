// The control bytes of the screen's text output: what each does on the
// screen and on a redirected stream. Any other byte is a glyph on the screen
// and moves a stream's column by one.
#pragma once

#include <cstdint>

namespace vardolin::screen::control {

using Byte = std::uint8_t;

inline constexpr Byte kNull = 0;             // dropped on a stream
inline constexpr Byte kBell = 7;             // the beep
inline constexpr Byte kBackspace = 8;        // a teletype report's step back
inline constexpr Byte kTab = 9;              // spaces to the next column after a multiple of 8
inline constexpr Byte kLineFeed = 10;        // a line end, as kCarriageReturn
inline constexpr Byte kHome = 11;            // the cursor to the top left
inline constexpr Byte kFormFeed = 12;        // the view cleared, the cursor home
inline constexpr Byte kCarriageReturn = 13;  // a line end: CR LF on a stream
// The screen's cursor moves (glyphs on a stream).
inline constexpr Byte kCursorRight = 28;
inline constexpr Byte kCursorLeft = 29;
inline constexpr Byte kCursorUp = 30;
inline constexpr Byte kCursorDown = 31;
// In echoed text: the next byte is a control function (or, 0xFF again, a
// glyph), where echo otherwise draws every byte but kCarriageReturn.
inline constexpr Byte kEchoControl = 0xFF;

// A byte a stream takes as one more column: none of 0-13 is.
constexpr bool MovesColumnOnly(Byte byte) { return byte > kCarriageReturn; }

}  // namespace vardolin::screen::control
