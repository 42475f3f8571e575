/*
 * Turns a text screen of PC cells into the bytes that make a terminal show it, sending only what
 * differs from the last frame. Frame checks generation, beep count and size against the recorded
 * ones, then draws the cells and cursor, or a notice when the terminal is too small. The drawing
 * steps share a model of the terminal (cells, cursor position, attributes, cursor visibility), so
 * output and model must change together, and forgetting a part of the model gets it sent again. A
 * terminal one row short omits one screen row. HandBack draws the final state and gives the cursor
 * and attributes back.
 */
#include "console/terminal/renderer.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "console/screen/pc_palette.hpp"
#include "console/terminal/cp437.hpp"

namespace vardolin::terminal {
namespace {

using screen::Cell;
using screen::CursorShape;
using screen::TextScreen;

// PC colour order (blue first) against ANSI order (red first).
constexpr int kPcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// "CSI 38;2;R;G;B m" (foreground, 38) or "CSI 48;2;R;G;B m" (background, 48).
std::string DirectColour(int which, const screen::Rgb& rgb) {
  return "\x1b[" + std::to_string(which) + ";2;" + std::to_string(rgb.red) + ";" +
         std::to_string(rgb.green) + ";" + std::to_string(rgb.blue) + "m";
}

}  // namespace

namespace {

// DECSCUSR styles: the PC cursor blinks.
constexpr int kUnderlineStyle = 3;
// Stands for the insert shape where DECSCUSR is used, since that has block, underline and bar but
// no lower half.
constexpr int kBlockStyle = 1;
// Style 0 hands the choice back to the terminal's own default.
constexpr int kDefaultStyle = 0;
// The Linux console's sizes: 2 underline, 4 lower half (the PC's insert shape).
constexpr int kUnderlineSize = 2;
constexpr int kLowerHalfSize = 4;

}  // namespace

namespace {

// The nearest entries 16 and above to the PC palette, in 256 and 88 colours:
// worked out when the program is compiled.
template <int Colours>
constexpr std::array<int, 16> NearestToPalette() {
  std::array<int, 16> nearest{};
  for (std::size_t colour = 0; colour < 16; ++colour)
    nearest[colour] = NearestIndexed(screen::kPcPalette[colour], Colours);
  return nearest;
}
// Indexed by PC colour 0-15. ColourString takes this table from 256 colours up and the 88-colour
// one below that.
constexpr std::array<int, 16> kNearest256 = NearestToPalette<256>();
constexpr std::array<int, 16> kNearest88 = NearestToPalette<88>();

// The cursor address of the VT100 family, which the renderer writes itself.
constexpr std::string_view kAnsiCursorAddress = "\x1b[%i%p1%d;%p2%dH";

// Digits come out lowest first and are then pushed in reverse: 305 is stored as 5, 0, 3. The
// do-while makes 0 print as one digit. n must not be negative; the longest int has 10 digits, so
// the buffer suffices.
void AppendNumber(std::string& out, int n) {
  char digits[12];
  int length = 0;
  do {
    digits[length++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  while (length > 0) out.push_back(digits[--length]);
}

}  // namespace

// Settles the colour mode once, lowering the one asked for until the terminal's capabilities can
// carry it. The order matters: indexed colour without set_foreground becomes sixteen, and the
// check after it turns that into none if the PC-order strings are missing too.
Renderer::Renderer(Capabilities capabilities) : caps_(std::move(capabilities)) {
  const bool ansi = !caps_.set_foreground.empty();
  const bool pc = !ansi && !caps_.set_pc_foreground.empty();
  ColourMode mode = caps_.colour_mode;
  // Direct colour is exempt because its sequences are written by DirectColour and need no
  // capability string.
  if (caps_.colours < 8 && mode != ColourMode::kDirect) mode = ColourMode::kNone;
  if (mode == ColourMode::kIndexed && !ansi) mode = ColourMode::kSixteen;
  if ((mode == ColourMode::kSixteen || mode == ColourMode::kEight) && !ansi && !pc) {
    mode = ColourMode::kNone;
  }
  mode_ = mode;
  // These modes have no codes for colours 8-15, so Want asks for bold to tell them from 0-7.
  bright_as_bold_ = mode == ColourMode::kEight || mode == ColourMode::kNone;
  // With exactly this address string MoveTo writes the bytes itself and skips expanding the
  // capability on each move.
  ansi_cursor_address_ = caps_.cursor_address == kAnsiCursorAddress;
}

// Returns the bytes that select a PC colour, cached per colour; an empty result means the terminal
// cannot set it. Foregrounds run 0-15 and backgrounds 0-7, so callers must never pass the negative
// "no colour" value. The cache stays valid because mode_ is settled in the constructor.
const std::string& Renderer::ColourString(bool foreground, int colour) const {
  // Made when first needed: a screen uses few of the 24.
  std::optional<std::string>& known = foreground ? foreground_[static_cast<std::size_t>(colour)]
                                                 : background_[static_cast<std::size_t>(colour)];
  if (known) return *known;
  const screen::Rgb& rgb = screen::kPcPalette[static_cast<std::size_t>(colour)];
  const int base = colour & 7;
  // Light blue, colour 9, has base 1. In sixteen-colour ANSI mode it becomes 4 + 8 = 12; in
  // eight-colour mode it is 4, and bold makes the difference.
  const int bright = mode_ == ColourMode::kSixteen ? (colour & 8) : 0;
  const bool ansi = !caps_.set_foreground.empty();
  std::string bytes;
  switch (mode_) {
    case ColourMode::kNone:
      break;
    case ColourMode::kDirect:
      bytes = DirectColour(foreground ? 38 : 48, rgb);
      break;
    case ColourMode::kIndexed: {
      const int index =
          (caps_.colours >= 256 ? kNearest256 : kNearest88)[static_cast<std::size_t>(colour)];
      bytes = caps_.expand(foreground ? caps_.set_foreground : caps_.set_background, index, 0);
      break;
    }
    case ColourMode::kSixteen:
    case ColourMode::kEight:
      if (ansi) {
        bytes = foreground ? caps_.expand(caps_.set_foreground, kPcToAnsi[base] + bright, 0)
                           : caps_.expand(caps_.set_background, kPcToAnsi[colour], 0);
      } else {
        bytes = foreground ? caps_.expand(caps_.set_pc_foreground, base + bright, 0)
                           : caps_.expand(caps_.set_pc_background, colour, 0);
      }
      break;
  }
  return known.emplace(std::move(bytes));
}

// An unchanged size returns early, so repeated calls cause no redraw. A new size also renews a
// notice on display, because its text states the size.
void Renderer::Resize(int columns, int rows) {
  if (columns == columns_ && rows == rows_) return;
  columns_ = columns;
  rows_ = rows;
  Invalidate();
}

void Renderer::Invalidate() {
  full_ = true;
  notice_ = false;
  ForgetCursor();
}

// For when the cursor's visibility can't be relied on either: the next frame sends its show or
// hide sequence even if the model says it is already so.
void Renderer::Retake() {
  Invalidate();
  cursor_visibility_known_ = false;
}

// Terminal rows count from 1, so row 0 matches no target and the next MoveTo must send an address.
// Unknown attributes likewise force a reset before the next cell.
void Renderer::ForgetCursor() {
  cursor_row_ = 0;
  attributes_known_ = false;
}

void Renderer::Baseline(const TextScreen& screen) { Record(screen); }

// Marks a screen state as already accounted for without drawing it. If nothing has been drawn and
// the counters still match at the end, HandBack sends only the reset sequence and leaves the
// terminal's contents alone.
void Renderer::Baseline(std::uint64_t generation, std::uint64_t beeps) {
  generation_ = generation;
  beeps_ = beeps;
}

// A size of 0 means unknown and counts as fitting. One missing row is accepted because folding
// hides it: a 25-row screen fits 24 terminal rows.
bool Renderer::Fits(const TextScreen& screen) const {
  return (columns_ == 0 || columns_ >= screen.Width()) &&
         (rows_ == 0 || rows_ >= screen.Height() - 1);
}

bool Renderer::RowInUse(const TextScreen& screen, int row, bool cursor_counts) const {
  if (cursor_counts && screen.CursorPosition().row == row) return true;
  for (int column = 1; column <= screen.Width(); ++column) {
    const Cell& cell = screen.At(row, column);
    // A blank still counts when its background is not black, as it is visible; its foreground and
    // blink bit do not matter.
    if ((cell.character != ' ' && cell.character != 0) || (cell.attribute & 0x70) != 0) {
      return true;
    }
  }
  return false;
}

// Picks the row to leave out, preferring an unused one. With 25 rows: if row 24 is unused, it goes
// and row 25 takes its place; else if row 25 is unused, it goes; else row 1 is lost and the rest
// move up.
Renderer::Fold Renderer::ChooseFold(const TextScreen& screen, bool cursor_counts) const {
  const int height = screen.Height();
  if (!RowInUse(screen, height - 1, cursor_counts)) return Fold::kBottom;
  if (!RowInUse(screen, height, cursor_counts)) return Fold::kNone;
  return Fold::kShift;
}

// Maps a terminal row to the screen row shown there. For 25 screen rows, terminal row 24 shows row
// 25 under kBottom, and terminal row 1 shows row 2 under kShift.
int Renderer::SourceRow(int terminal_row) const {
  if (!folded_) return terminal_row;
  switch (fold_) {
    case Fold::kNone:
      return terminal_row;
    case Fold::kBottom:
      return terminal_row == screen_rows_ - 1 ? screen_rows_ : terminal_row;
    case Fold::kShift:
      return terminal_row + 1;
  }
  return terminal_row;
}

// The reverse of SourceRow, for placing the cursor. A row left out has no place of its own, so it
// gets the nearest one: row 25 under kNone lands on 24, and row 1 under kShift on 1.
int Renderer::TerminalRow(int screen_row) const {
  if (!folded_) return screen_row;
  switch (fold_) {
    case Fold::kNone:
    case Fold::kBottom:
      return std::min(screen_row, screen_rows_ - 1);
    case Fold::kShift:
      return std::max(screen_row - 1, 1);
  }
  return screen_row;
}

bool Renderer::Stale(const TextScreen& screen) const {
  // Until the first frame the terminal shows what was there before the run.
  if (!drawn_) return true;
  // A changed generation or beep count is let through even while the notice stands: Frame then
  // draws nothing new but still sends the bell.
  if (screen.Generation() != generation_ || screen.BeepCount() != beeps_) return true;
  if (!Fits(screen)) return !notice_;
  return full_;
}

std::string Renderer::Frame(const TextScreen& screen) {
  std::string out;
  if (!Stale(screen)) return out;
  drawn_ = true;
  if (!Fits(screen)) {
    if (!notice_) DrawNotice(out, screen);
  } else {
    notice_ = false;
    // The fold must be settled before DrawCells and DrawCursor, which both map rows through it. It
    // may differ from frame to frame: shown_ is kept by terminal row, so a new fold simply shows
    // up as changed cells.
    folded_ = rows_ == screen.Height() - 1;
    screen_rows_ = screen.Height();
    if (folded_) fold_ = ChooseFold(screen, screen.CursorVisible());
    DrawCells(out, screen, false);
    DrawCursor(out, screen);
  }
  if (screen.BeepCount() != beeps_) out += caps_.bell;
  Record(screen);
  return out;
}

// Leaves the final screen on the terminal with the cursor at its place for whatever writes next.
// Attributes are put back before the move, and the cursor style follows cursor_normal, which may
// reset it.
std::string Renderer::HandBack(const TextScreen& screen) {
  std::string out;
  if (!drawn_ && screen.Generation() == generation_ && screen.BeepCount() == beeps_) {
    return ResetSequence();
  }
  drawn_ = true;
  if (Fits(screen)) {
    out = Frame(screen);
    if (folded_ && ChooseFold(screen, true) != fold_) {
      // The shell goes on at the cursor: its row is shown.
      fold_ = ChooseFold(screen, true);
      DrawCells(out, screen, false);
    }
  } else {
    // The final screen matters more than the notice: show what fits of it.
    full_ = true;
    // Clipping shows the top left part row for row, so an earlier fold must not shift rows here or
    // in TerminalRow below.
    folded_ = false;
    DrawCells(out, screen, true);
  }
  SetAttributes(out, Attributes{});
  const auto cursor = screen.CursorPosition();
  int row = TerminalRow(cursor.row);
  int column = std::min(cursor.column, screen.Width());
  if (rows_ > 0) row = std::min(row, rows_);
  if (columns_ > 0) column = std::min(column, columns_);
  MoveTo(out, row, column);
  out += caps_.exit_attributes;
  out += caps_.cursor_normal;
  out += CursorStyleRestore(false);
  Record(screen);
  return out;
}

std::string Renderer::ResetSequence() const {
  std::string out = caps_.exit_attributes + caps_.cursor_normal;
  out += CursorStyleRestore(false);
  return out;
}

// The user's own style, if known, is sent whether or not it was changed. Otherwise the default is
// sent only once a style was used, so an untouched cursor stays untouched.
std::string Renderer::CursorStyleRestore(bool used) const {
  if (caps_.cursor_style.empty()) return {};
  if (user_style_) return caps_.expand(caps_.cursor_style, *user_style_, 0);
  if (!style_used_ && !used) return {};
  return caps_.expand(caps_.cursor_style, kDefaultStyle, 0);
}

std::vector<std::string> Renderer::EnlargeNotice(int want_columns, int want_rows, int columns,
                                                 int rows) {
  std::string size = "Please enlarge the terminal to " + std::to_string(want_columns) + " x " +
                     std::to_string(want_rows) + " (now " + std::to_string(columns) + " x " +
                     std::to_string(rows) + "):";
  // The program runs on underneath, so its keys still work, unseen.
  return {std::move(size), "make its window larger or its font smaller,",
          "and the screen comes back. Or quit unseen:", "9 at the menu, M then 9 after a result,",
          "Ctrl-C while a number is typed, any key at the end."};
}

// Splits a PC attribute byte: 0x9E gives blink, background 1 and foreground 14. Whatever the
// terminal has no string for stays at its default, so SetAttributes never tries to send it.
Renderer::Attributes Renderer::Want(std::uint8_t attribute) const {
  const int foreground = attribute & 0x0F;
  const int background = (attribute >> 4) & 0x07;
  Attributes want;
  want.blink = (attribute & 0x80) != 0 && !caps_.blink.empty();
  want.bold = bright_as_bold_ && foreground >= 8 && !caps_.bold.empty();
  if (!ColourString(true, foreground).empty()) want.foreground = foreground;
  if (!ColourString(false, background).empty()) want.background = background;
  return want;
}

// Sends the least that leads from the current attributes to the wanted ones. Going back to no
// colour also needs the full reset, and as that clears everything, the lines after it send again
// all that is wanted.
void Renderer::SetAttributes(std::string& out, const Attributes& want) {
  if (attributes_known_ && want == attributes_) return;
  if (!attributes_known_ || (attributes_.bold && !want.bold) ||
      (attributes_.blink && !want.blink) || (attributes_.foreground >= 0 && want.foreground < 0) ||
      (attributes_.background >= 0 && want.background < 0)) {
    // Only sgr0 switches bold and blink off.
    out += caps_.exit_attributes;
    attributes_ = Attributes{};
    attributes_known_ = true;
  }
  if (want.bold && !attributes_.bold) out += caps_.bold;
  if (want.blink && !attributes_.blink) out += caps_.blink;
  if (want.foreground != attributes_.foreground) out += ColourString(true, want.foreground);
  if (want.background != attributes_.background) out += ColourString(false, want.background);
  attributes_ = want;
}

// Takes rows and columns from 1. The capability is expanded with values from 0, while the VT100
// form written directly counts from 1.
void Renderer::MoveTo(std::string& out, int row, int column) {
  if (cursor_row_ == row && cursor_column_ == column) return;
  if (ansi_cursor_address_) {
    out += "\x1b[";
    AppendNumber(out, row);
    out.push_back(';');
    AppendNumber(out, column);
    out.push_back('H');
  } else {
    out += caps_.expand(caps_.cursor_address, row - 1, column - 1);
  }
  cursor_row_ = row;
  cursor_column_ = column;
}

// Writes one cell's character, which DrawCells counts as one column. A 256-entry glyph table, used
// without Unicode, covers ASCII too. Byte 127 is a picture in code page 437, not a control, so it
// is converted like the upper half.
void Renderer::Glyph(std::string& out, std::uint8_t byte) {
  if (byte == 0) byte = ' ';
  if (byte >= 32 && byte < 127 && (caps_.unicode || caps_.glyphs.size() != 256)) {
    out.push_back(static_cast<char>(byte));  // ASCII is itself in UTF-8 and as a stand-in
  } else if (caps_.unicode) {
    AppendUtf8(out, Cp437ToUnicode(byte));
  } else if (caps_.glyphs.size() == 256) {
    out += caps_.glyphs[byte];
  } else {
    out.push_back(Cp437ToAscii(byte));
  }
}

void Renderer::ClearAll(std::string& out) {
  // Attributes are reset before clearing, since many terminals fill the cleared area with the
  // current background.
  attributes_known_ = false;
  SetAttributes(out, Attributes{});
  out += caps_.clear_screen;
  cursor_row_ = 0;
}

// Writes the cells that differ from shown_, or all after a clear. With clip set, it stops at the
// terminal's edges. Runs of changed cells need one cursor move, as each glyph advances the cursor.
void Renderer::DrawCells(std::string& out, const TextScreen& screen, bool clip) {
  const int width = screen.Width();
  const int height = screen.Height();
  const bool full = full_ || shown_.size() != static_cast<std::size_t>(width * height);
  if (full) {
    ClearAll(out);
    shown_.assign(static_cast<std::size_t>(width * height), Cell{});
    out.reserve(out.size() + static_cast<std::size_t>(width * height) * 2);
  }
  const int last_row = (clip || folded_) && rows_ > 0 ? std::min(height, rows_) : height;
  const int last_column = clip && columns_ > 0 ? std::min(width, columns_) : width;
  // Writing the bottom-right cell would scroll a terminal that wraps at once.
  const bool guard_corner = caps_.auto_margins && !caps_.eat_newline;
  int want_for = -1;  // the attribute byte `want` stands for
  Attributes want;
  for (int row = 1; row <= last_row; ++row) {
    const int source = SourceRow(row);
    for (int column = 1; column <= last_column; ++column) {
      const Cell& cell = screen.At(source, column);
      Cell& shown = shown_[static_cast<std::size_t>((row - 1) * width + (column - 1))];
      if (!full && cell == shown) continue;
      // The skipped cell is not recorded in shown_, which must hold only what the terminal really
      // displays.
      if (guard_corner && row == rows_ && column == columns_) continue;
      if (cursor_row_ != row || cursor_column_ != column) MoveTo(out, row, column);
      // Neighbouring cells mostly share their attribute.
      if (cell.attribute != want_for) {
        want = Want(cell.attribute);
        want_for = cell.attribute;
      }
      if (!attributes_known_ || !(want == attributes_)) SetAttributes(out, want);
      Glyph(out, cell.character);
      shown = cell;
      // In the last column the terminal's cursor waits at the margin.
      if (columns_ == 0 || column < columns_) {
        ++cursor_column_;
      } else {
        // Whether the cursor has wrapped is uncertain here, so the position is forgotten and the
        // next cell is addressed anew.
        cursor_row_ = 0;
      }
    }
  }
  full_ = false;
}

// Runs after DrawCells, which leaves the cursor behind the last cell written. While the cursor is
// hidden its position and shape are not sent; showing it again sends both.
void Renderer::DrawCursor(std::string& out, const TextScreen& screen) {
  if (!screen.CursorVisible()) {
    if (!cursor_visibility_known_ || cursor_visible_) out += caps_.cursor_invisible;
    cursor_visible_ = false;
    cursor_visibility_known_ = true;
    return;
  }
  const auto cursor = screen.CursorPosition();
  MoveTo(out, TerminalRow(cursor.row), std::min(cursor.column, screen.Width()));
  const bool appearing = !cursor_visibility_known_ || !cursor_visible_;
  if (appearing) out += caps_.cursor_normal;
  // cnorm may reset the blinking that the style sets, so the style follows it.
  if (appearing || screen.Shape() != shape_) {
    const bool insert = screen.Shape() == CursorShape::kInsert;
    if (!caps_.cursor_style.empty()) {
      out += caps_.expand(caps_.cursor_style, insert ? kBlockStyle : kUnderlineStyle, 0);
      style_used_ = true;
    } else if (!caps_.cursor_size.empty()) {
      // cnorm puts the console's own size back at the end.
      out += caps_.expand(caps_.cursor_size, insert ? kLowerHalfSize : kUnderlineSize, 0);
    }
  }
  shape_ = screen.Shape();
  cursor_visible_ = true;
  cursor_visibility_known_ = true;
}

// Draws the centred request for a larger window. Setting full_ at the end makes the first frame
// that fits again clear the notice and redraw every cell.
void Renderer::DrawNotice(std::string& out, const TextScreen& screen) {
  ClearAll(out);
  // Each line of the notice broken between words where the terminal is
  // narrower; the first lines matter most where rows are few.
  std::vector<std::string> lines;
  for (const std::string& text :
       EnlargeNotice(screen.Width(), screen.Height() - 1, columns_, rows_)) {
    bool first = true;
    for (std::size_t start = 0, end = 0; start < text.size(); start = end + 1) {
      end = std::min(text.find(' ', start), text.size());
      const std::string word = text.substr(start, end - start);
      if (word.empty()) continue;
      // The first word of each text starts a new line, so separate texts never join. The 1 is the
      // blank between words; a word wider than the terminal is cut to its width.
      if (!first && lines.back().size() + 1 + word.size() <= static_cast<std::size_t>(columns_)) {
        lines.back() += ' ' + word;
      } else {
        lines.push_back(word.substr(0, static_cast<std::size_t>(std::max(columns_, 1))));
      }
      first = false;
    }
  }
  if (lines.size() > static_cast<std::size_t>(rows_)) lines.resize(static_cast<std::size_t>(rows_));
  // Five lines on 10 rows start at (10 - 5) / 2 + 1 = 3 and fill rows 3 to 7. Columns are centred
  // the same way.
  const int top = std::max(1, (rows_ - static_cast<int>(lines.size())) / 2 + 1);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const int row = top + static_cast<int>(i);
    const int column = std::max(1, (columns_ - static_cast<int>(lines[i].size())) / 2 + 1);
    MoveTo(out, row, column);
    std::string line = lines[i];
    // Keep off the bottom-right cell of a terminal that would scroll.
    if (row == rows_ && column + static_cast<int>(line.size()) - 1 >= columns_ &&
        caps_.auto_margins && !caps_.eat_newline && !line.empty()) {
      line.pop_back();
    }
    out += line;
    cursor_row_ = 0;
  }
  out += caps_.cursor_invisible;
  cursor_visible_ = false;
  cursor_visibility_known_ = true;
  notice_ = true;
  full_ = true;
}

// Called after the notice too, so a screen change is not taken as new on every later call.
void Renderer::Record(const TextScreen& screen) {
  generation_ = screen.Generation();
  beeps_ = screen.BeepCount();
}

}  // namespace vardolin::terminal
