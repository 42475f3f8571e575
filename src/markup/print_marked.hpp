// The markup printer: texts whose marks switch the foreground colour.
#pragma once

#include <string_view>

#include "console/lifecycle/extended.hpp"
#include "console/screen/text_screen.hpp"

namespace vardolin::markup {

inline constexpr std::string_view kMarkSet = "!@#$%&*+=-[]";

// Mark index 1..12 -> base colour (1->15, ..., 9->5, every other index 15).
Single MarkColour(Single index);

// Moves to (row, column) and prints text, setting the foreground before every
// printed character; marks switch colour, "-" toggles blink, "[" ... "]" prints
// the colour marks literally.
void PrintMarked(Single row, Single column, std::string_view text, screen::TextScreen& screen);

}  // namespace vardolin::markup
