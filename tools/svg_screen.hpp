// A picture of the text screen as SVG: the cells in the PC palette on black,
// code page 437 glyphs in a monospace font placed cell by cell, blinking cells
// animated, the cursor in its shape while it is visible. Pure: the same
// screen always gives the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/screen/text_screen.hpp"

namespace vardolin::tools {

// Geometry of the picture, in SVG user units (pixels).
inline constexpr int kCellWidth = 12;
inline constexpr int kCellHeight = 24;  // 8 scan lines of 3 units each
inline constexpr int kBaseline = 18;    // from the top of a cell
inline constexpr int kFontSize = 20;
inline constexpr int kBorder = 12;  // black margin around the screen

// "#RRGGBB" of a PC palette colour 0-15 (VGA values).
std::string_view PaletteColour(int colour);

// Escapes &, < and > (and quotes, for attribute values).
std::string XmlEscaped(std::string_view text);

// The whole picture; title becomes the SVG <title> (empty: none).
std::string ScreenToSvg(const screen::TextScreen& screen, std::string_view title = {});

}  // namespace vardolin::tools
