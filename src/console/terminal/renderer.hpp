// Presents the TextScreen model on a terminal: keeps the last frame and turns
// the difference into one string of terminfo sequences. No descriptor, no
// clock: the caller writes the string.
//
// Sequences emitted (all from the terminal's description):
//   clear            full redraw (start, resize, after the enlarge notice)
//   cup              cursor to a cell, before a run of changed cells
//   sgr0 bold blink  attribute changes, only when they differ from the last
//   setaf setab      colours: 16 (setf setb on terminals that only have those), or
//                    the nearest of 256 or 88 beyond the first 16
//   CSI 38;2;r;g;b m direct colour, the PC palette exactly (CSI 48;2 background)
//   civis cnorm      cursor visibility
//   Ss               cursor shape (DECSCUSR): 3 blinking underline, 1 blinking block;
//                    at the end the user's own style, or 0 (the terminal's default)
//   CSI ? n c        the Linux console's cursor size: 2 underline, 4 lower half
//   bel              once per frame with new beeps
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "console/screen/pc_palette.hpp"
#include "console/screen/text_screen.hpp"
#include "console/terminal/capabilities.hpp"

namespace vardolin::terminal {

// An entry 16 or more of a 256- or 88-colour palette (xterm's layout).
constexpr screen::Rgb IndexedColour(int index, int colours) {
  // 256 colours: a 6 x 6 x 6 cube from 16, then 24 greys from 232.
  // 88 colours: a 4 x 4 x 4 cube from 16, then 8 greys from 80.
  constexpr std::uint8_t kCube256[6] = {0, 95, 135, 175, 215, 255};
  constexpr std::uint8_t kCube88[4] = {0, 139, 205, 255};
  constexpr std::uint8_t kGrey88[8] = {46, 92, 115, 139, 162, 185, 208, 231};
  const bool big = colours >= 256;
  const int side = big ? 6 : 4;
  const int cube_end = 16 + side * side * side;
  if (index < cube_end) {
    const int n = index - 16;
    const std::uint8_t* level = big ? kCube256 : kCube88;
    return {level[n / (side * side)], level[(n / side) % side], level[n % side]};
  }
  const auto grey =
      big ? static_cast<std::uint8_t>(8 + 10 * (index - cube_end)) : kGrey88[index - cube_end];
  return {grey, grey, grey};
}

// The entry 16 or more nearest to a colour: the first 16 are left to the
// user's theme, which remaps them.
constexpr int NearestIndexed(const screen::Rgb& rgb, int colours) {
  const int last = colours >= 256 ? 255 : 87;
  int best = 16;
  int best_distance = 1 << 30;
  for (int index = 16; index <= last; ++index) {
    const screen::Rgb entry = IndexedColour(index, colours);
    const int dr = entry.red - rgb.red;
    const int dg = entry.green - rgb.green;
    const int db = entry.blue - rgb.blue;
    const int distance = dr * dr + dg * dg + db * db;
    if (distance < best_distance) {
      best = index;
      best_distance = distance;
    }
  }
  return best;
}

class Renderer {
 public:
  explicit Renderer(Capabilities capabilities);

  // The terminal's size in cells; a change (and a resize signal) redraws in full.
  void Resize(int columns, int rows);
  // The next frame redraws everything.
  void Invalidate();
  // Someone else had the terminal (the run was stopped): redraw everything,
  // the cursor's visibility and shape included.
  void Retake();
  // Someone else wrote to the terminal: its cursor and attributes are unknown.
  void ForgetCursor();
  // The model as the run found it. The terminal keeps its contents (nothing
  // is cleared at start) until the first frame, which the caller asks for
  // when the program first waits; if the run ends before that with the model
  // still like this, the hand-back leaves the terminal alone.
  void Baseline(const screen::TextScreen& screen);
  void Baseline(std::uint64_t generation, std::uint64_t beeps);

  // True when a frame would write something: always before the first frame.
  bool Stale(const screen::TextScreen& screen) const;
  // The bytes that bring the terminal from the last frame to the model; empty
  // when nothing changed. The first frame draws in full. On a terminal
  // smaller than the model: a notice to enlarge it instead, and a full frame
  // once it fits again.
  std::string Frame(const screen::TextScreen& screen);
  // The last frame of the run: the model (clipped on a small terminal), the
  // cursor visible at the model's cursor in the terminal's own style, plain
  // attributes.
  std::string HandBack(const screen::TextScreen& screen);
  // Attributes, cursor visibility and style back to the terminal's defaults.
  std::string ResetSequence() const;
  // The cursor style the terminal had before the run (DECSCUSR's number, as
  // the terminal told): the end puts it back, whether the run changed it or
  // not (cnorm may change the blinking too).
  void SetUserCursorStyle(int style) { user_style_ = style; }
  // What gives the terminal its cursor style back: the user's style when
  // known, else, once a frame changed it (or when `used`), the default.
  std::string CursorStyleRestore(bool used) const;

  // The terminal is wide enough and at most one row short (80 x 24 for the
  // 80 x 25 screen): one row short, the rows are folded (see Fold).
  bool Fits(const screen::TextScreen& screen) const;
  // Whether a frame changed the cursor's style.
  bool StyleUsed() const { return style_used_; }
  // The lines of the notice: the size wanted and the size now, how to get
  // it, then how to quit without seeing the screen.
  static std::vector<std::string> EnlargeNotice(int want_columns, int want_rows, int columns,
                                                int rows);

 private:
  // A terminal one row shorter than the screen shows all rows but one:
  //   kNone    rows 1 to H - 1 (row H blank),
  //   kBottom  rows 1 to H - 2, and row H on the terminal's last row (row
  //            H - 1 blank: the menu's wrong-key message, the continue prompt
  //            and the KeyLine below a short screen),
  //   kShift   rows 2 to H (both bottom rows in use: the view moves down).
  // A row is in use when a cell holds more than a blank on black, or the
  // cursor is on it (while shown, and always at the hand-back).
  enum class Fold { kNone, kBottom, kShift };
  Fold ChooseFold(const screen::TextScreen& screen, bool cursor_counts) const;
  bool RowInUse(const screen::TextScreen& screen, int row, bool cursor_counts) const;
  // The screen's row shown on a terminal row, and the terminal row showing a
  // screen row (the nearest for a row not shown).
  int SourceRow(int terminal_row) const;
  int TerminalRow(int screen_row) const;

  struct Attributes {
    int foreground = -1;  // terminal colour number; -1 the terminal's default
    int background = -1;
    bool bold = false;
    bool blink = false;
    friend bool operator==(const Attributes&, const Attributes&) = default;
  };

  Attributes Want(std::uint8_t attribute) const;
  void SetAttributes(std::string& out, const Attributes& want);
  void MoveTo(std::string& out, int row, int column);
  void Glyph(std::string& out, std::uint8_t byte);
  void DrawCells(std::string& out, const screen::TextScreen& screen, bool clip);
  void DrawCursor(std::string& out, const screen::TextScreen& screen);
  void DrawNotice(std::string& out, const screen::TextScreen& screen);
  void ClearAll(std::string& out);
  void Record(const screen::TextScreen& screen);

  Capabilities caps_;
  // The bytes that set a PC colour, foreground (0-15) or background (0-7);
  // empty where the terminal shows no colour.
  const std::string& ColourString(bool foreground, int colour) const;

  ColourMode mode_ = ColourMode::kNone;
  mutable std::array<std::optional<std::string>, 16> foreground_;
  mutable std::array<std::optional<std::string>, 8> background_;
  bool bright_as_bold_ = false;
  bool ansi_cursor_address_ = false;  // cup is "CSI row ; column H"

  int columns_ = 0;  // 0: unknown, taken as fitting
  int rows_ = 0;

  // What the terminal shows, by terminal row.
  std::vector<screen::Cell> shown_;
  bool folded_ = false;  // one row short: rows are folded
  Fold fold_ = Fold::kNone;
  int screen_rows_ = 0;  // the screen's height, for the fold
  bool full_ = true;     // the terminal's contents are unknown
  bool drawn_ = false;
  bool notice_ = false;
  Attributes attributes_;
  bool attributes_known_ = false;
  int cursor_row_ = 0;  // 0: unknown
  int cursor_column_ = 0;
  bool cursor_visible_ = true;
  bool cursor_visibility_known_ = false;
  screen::CursorShape shape_ = screen::CursorShape::kNormal;
  bool style_used_ = false;
  std::optional<int> user_style_;
  std::uint64_t generation_ = 0;
  std::uint64_t beeps_ = 0;
};

}  // namespace vardolin::terminal
