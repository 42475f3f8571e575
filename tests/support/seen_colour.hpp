// The PC colour that a cell colour of the emulator (libvterm) shows, and the
// form the renderer sent it in. Colours 0-15 are the terminal's own 16 (ANSI
// order: blue and red, cyan and brown swapped; bright 8-15); higher indices
// and RGB colours are told by their red, green and blue. Indices are read in
// xterm's 256-colour layout, which libvterm does not use for its own cube.
#pragma once

#include <vterm.h>

#include <cstdlib>

#include "console/screen/pc_palette.hpp"

namespace vardolin::support {

enum class ColourForm { kDefault, kAnsi, kIndexed, kRgb };

struct SeenColour {
  ColourForm form = ColourForm::kDefault;
  int pc = -1;  // the PC colour shown; -1 for none
};

// How far an entry of the terminal's 256-colour palette may lie from the PC
// colour it stands for (largest difference of one channel).
inline constexpr int kIndexedTolerance = 12;

inline int PcColourOfRgb(int red, int green, int blue, int tolerance) {
  for (int colour = 0; colour < 16; ++colour) {
    const screen::Rgb& pc = screen::kPcPalette[static_cast<std::size_t>(colour)];
    if (std::abs(red - pc.red) <= tolerance && std::abs(green - pc.green) <= tolerance &&
        std::abs(blue - pc.blue) <= tolerance) {
      return colour;
    }
  }
  return -1;
}

// xterm's 256 colours from 16: a 6 x 6 x 6 cube, then 24 greys 8, 18, ... 238.
inline screen::Rgb XtermIndexed(int index) {
  if (index >= 232) {
    const auto grey = static_cast<std::uint8_t>(8 + 10 * (index - 232));
    return {grey, grey, grey};
  }
  const auto level = [](int n) { return static_cast<std::uint8_t>(n == 0 ? 0 : 55 + 40 * n); };
  const int n = index - 16;
  return {level(n / 36), level(n / 6 % 6), level(n % 6)};
}

inline SeenColour SeenColourOf(VTermColor colour, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) {
    return {};
  }
  if (VTERM_COLOR_IS_INDEXED(&colour) && colour.indexed.idx < 16) {
    static constexpr int kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    const int index = colour.indexed.idx;
    return {ColourForm::kAnsi, kAnsiToPc[index & 7] | (index & 8)};
  }
  if (VTERM_COLOR_IS_INDEXED(&colour)) {
    const screen::Rgb rgb = XtermIndexed(colour.indexed.idx);
    return {ColourForm::kIndexed, PcColourOfRgb(rgb.red, rgb.green, rgb.blue, kIndexedTolerance)};
  }
  return {ColourForm::kRgb, PcColourOfRgb(colour.rgb.red, colour.rgb.green, colour.rgb.blue, 0)};
}

}  // namespace vardolin::support
