/*
 * Builds the picture as one string, in layers that SVG paints in the order written: a black base,
 * the cell backgrounds, the glyphs grouped by style, and the cursor on top. The screen counts rows
 * and columns from 1 while the picture starts at 0, so each position subtracts one before scaling
 * by the cell size. The border is added once, by a translated group around the layers, and the
 * helpers work without it.
 */
#include "tools/svg_screen.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "console/screen/pc_palette.hpp"
#include "console/terminal/cp437.hpp"

namespace vardolin::tools {
namespace {

// "#RRGGBB" of each PC colour.
const std::array<std::string, 16> kPalette = [] {
  std::array<std::string, 16> names;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const screen::Rgb& rgb = screen::kPcPalette[i];
    // Exactly enough for the hash sign, six digits and the terminator, so each colour component
    // must stay within 0 to 255.
    char name[8];
    std::snprintf(name, sizeof name, "#%02X%02X%02X", rgb.red, rgb.green, rgb.blue);
    names[i] = name;
  }
  return names;
}();

// Scan lines 7 (normal) and 4 to 7 (insert) of an 8-line cell.
constexpr int kScanLine = kCellHeight / 8;

// The names are in single quotes because the list is placed inside a double-quoted attribute.
constexpr std::string_view kFontFamily =
    "'DejaVu Sans Mono', 'Liberation Mono', Menlo, Consolas, monospace";

// Near the PC's character blink: 32 frames of a 70 Hz display, half on, half off.
constexpr std::string_view kBlink =
    "<animate attributeName=\"opacity\" values=\"1;0\" keyTimes=\"0;0.5\" calcMode=\"discrete\" "
    "dur=\"0.46s\" repeatCount=\"indefinite\"/>\n";

// The attribute byte holds the foreground in its low four bits, the background in the next three
// and blink in the top one: 0x9E is foreground 14 on background 1, blinking, which makes style 30.
int Foreground(std::uint8_t attribute) { return attribute & 0x0F; }
int Background(std::uint8_t attribute) { return (attribute >> 4) & 0x07; }
bool Blinks(std::uint8_t attribute) { return (attribute & 0x80) != 0; }

// Blank glyphs need no text: 0, 32 and 255 (a no-break space).
bool Inked(std::uint8_t character) {
  const char32_t glyph = terminal::Cp437ToUnicode(character);
  return glyph != U' ' && glyph != U'\u00A0';
}

// Cells sharing a foreground and blink are drawn by one group of <text>
// runs; style = foreground + 16 when blinking, as the ColourNumber counts.
int Style(std::uint8_t attribute) { return Foreground(attribute) + (Blinks(attribute) ? 16 : 0); }

void AppendRect(std::string& out, int x, int y, int width, int height, std::string_view fill) {
  out += "<rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\" width=\"" +
         std::to_string(width) + "\" height=\"" + std::to_string(height) + "\" fill=\"";
  out += fill;
  out += "\"/>\n";
}

// Joins neighbouring cells of one background into a single rectangle. Colour 1 in columns 3 to 5
// leaves end at 6, giving x 24 and width 36. Colour 0 is skipped because the base rectangle
// already shows it.
void AppendBackgrounds(std::string& out, const screen::TextScreen& screen) {
  for (int row = 1; row <= screen.Height(); ++row) {
    int column = 1;
    while (column <= screen.Width()) {
      const int colour = Background(screen.At(row, column).attribute);
      int end = column + 1;
      while (end <= screen.Width() && Background(screen.At(row, end).attribute) == colour) ++end;
      if (colour != 0) {
        AppendRect(out, (column - 1) * kCellWidth, (row - 1) * kCellHeight,
                   (end - column) * kCellWidth, kCellHeight, kPalette[colour]);
      }
      column = end;
    }
  }
}

// One <text> per run of inked cells of this style; every glyph gets its own
// x so that the grid holds whatever the font's advance.
void AppendRuns(std::string& out, const screen::TextScreen& screen, int style) {
  for (int row = 1; row <= screen.Height(); ++row) {
    int column = 1;
    while (column <= screen.Width()) {
      auto in_run = [&](int c) {
        const screen::Cell& cell = screen.At(row, c);
        return Inked(cell.character) && Style(cell.attribute) == style;
      };
      // A blank or a cell of another style ends a run, so "A B" becomes two text elements.
      if (!in_run(column)) {
        ++column;
        continue;
      }
      std::string xs;
      std::string glyphs;
      for (; column <= screen.Width() && in_run(column); ++column) {
        if (!xs.empty()) xs += ' ';
        // "Hi" at the top left gets the x list "0 12" and, with the baseline added, y 18.
        xs += std::to_string((column - 1) * kCellWidth);
        std::string utf8;
        terminal::AppendUtf8(utf8, terminal::Cp437ToUnicode(screen.At(row, column).character));
        // An escaped character is read back as a single one, so the x list still has one entry per
        // glyph.
        glyphs += XmlEscaped(utf8);
      }
      out += "<text x=\"" + xs + "\" y=\"" + std::to_string((row - 1) * kCellHeight + kBaseline) +
             "\">" + glyphs + "</text>\n";
    }
  }
}

// Keeps empty groups out of the picture. The test has to stay the same as the one in AppendRuns,
// or a style could be skipped although it has cells to draw.
bool StyleUsed(const screen::TextScreen& screen, int style) {
  for (int row = 1; row <= screen.Height(); ++row) {
    for (int column = 1; column <= screen.Width(); ++column) {
      const screen::Cell& cell = screen.At(row, column);
      if (Inked(cell.character) && Style(cell.attribute) == style) return true;
    }
  }
  return false;
}

void AppendCursor(std::string& out, const screen::TextScreen& screen) {
  if (!screen.CursorVisible()) return;
  const auto [row, column_or_full] = screen.CursorPosition();
  // The cursor column can lie beyond the last one when a row is full; it is then drawn on the last
  // cell, which also keeps the lookup below inside the screen.
  const int column = std::min(column_or_full, screen.Width());
  // The hardware cursor takes the colour of the character under it.
  const std::string_view colour = kPalette[Foreground(screen.At(row, column).attribute)];
  const int lines = screen.Shape() == screen::CursorShape::kInsert ? 4 : 1;
  // Measured up from the bottom edge of the cell: in row 2 the normal cursor starts at 48 - 3 = 45
  // and is 3 high, the insert cursor starts at 36 and is 12 high.
  AppendRect(out, (column - 1) * kCellWidth, row * kCellHeight - lines * kScanLine, kCellWidth,
             lines * kScanLine, colour);
}

}  // namespace

std::string_view PaletteColour(int colour) { return kPalette[static_cast<std::size_t>(colour)]; }

// Works byte by byte, which is fine for UTF-8: the bytes of a multi-byte character are all 128 or
// more and match none of the cases.
std::string XmlEscaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string ScreenToSvg(const screen::TextScreen& screen, std::string_view title) {
  // An 80 by 25 screen gives 80 * 12 + 24 = 984 wide and 25 * 24 + 24 = 624 high.
  const int width = screen.Width() * kCellWidth + 2 * kBorder;
  const int height = screen.Height() * kCellHeight + 2 * kBorder;
  const std::string w = std::to_string(width);
  const std::string h = std::to_string(height);

  std::string out;
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + w + "\" height=\"" + h +
         "\" viewBox=\"0 0 " + w + " " + h + "\">\n";
  if (!title.empty()) out += "<title>" + XmlEscaped(title) + "</title>\n";
  AppendRect(out, 0, 0, width, height, kPalette[0]);
  out += "<g transform=\"translate(" + std::to_string(kBorder) + " " + std::to_string(kBorder) +
         ")\">\n";
  AppendBackgrounds(out, screen);
  out += "<g font-family=\"";
  out += kFontFamily;
  out += "\" font-size=\"" + std::to_string(kFontSize) + "\">\n";
  // Sixteen foregrounds, steady and then blinking. The fixed order keeps the output the same from
  // run to run.
  for (int style = 0; style < 32; ++style) {
    if (!StyleUsed(screen, style)) continue;
    out += "<g fill=\"";
    out += kPalette[static_cast<std::size_t>(style & 0x0F)];
    out += style >= 16 ? "\" class=\"blink\">\n" : "\">\n";
    // The animation acts on the group that contains it, so all runs of the style blink together
    // while the backgrounds, drawn in their own layer, stay steady.
    if (style >= 16) out += kBlink;
    AppendRuns(out, screen, style);
    out += "</g>\n";
  }
  out += "</g>\n";
  // Comes after the glyph group is closed, so the cursor lies over the text and takes no part in
  // the blinking.
  AppendCursor(out, screen);
  out += "</g>\n</svg>\n";
  return out;
}

}  // namespace vardolin::tools
