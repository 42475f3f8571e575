// The line editor fed arbitrary key sequences on a text screen, from a cell
// anywhere in the TextView, on the screen sizes a display can have, with the
// KeyLine on or off and with either stream redirected.
//
// Every cell starts with a tag nothing else writes: a background colour (the
// program never sets one) naming its row, its column as the character. Tags
// show which cells the editor touched and, as they move up, how often the
// view scrolled, which tells where the line's first byte is now.
//
// Checked whenever the editor looks for a key and at the end:
// - the cursor is inside the screen, never in the full-row column;
// - the cursor's cell is within 0..255 cells of the line's first byte (the
//   edit position lies in a line of at most 255 bytes);
// - every cell outside the line's 256 cells holds its tag, moved up by the
//   scrolls, or a blank row scrolled in;
// - the bottom row keeps its tags unless the KeyLine was on at some point;
//   then it shows the KeyLine or, switched off, blanks;
// - with both streams redirected, nothing in the TextView changes (the
//   KeyLine still comes and goes: it belongs to the screen, not the echo).
// At Enter: the line has at most 255 bytes and its cells show exactly it,
// followed only by blanks or untouched cells. Break, the end of the keys and
// the end of redirected input (error 62) end a run; no other error may.
// Writing outside the screen trips the screen's own bounds assertion.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "console/errors/run_error.hpp"
#include "console/input/line_editor.hpp"
#include "console/screen/console.hpp"
#include "fuzz_check.hpp"
#include "support/console_fakes.hpp"

namespace {

using vardolin::screen::Cell;
using vardolin::screen::KeyReport;
using vardolin::screen::TextScreen;

constexpr std::size_t kMaxLine = 255;

struct Size {
  int width, height;
};
// 80 x 25, a 40-column mode, and the EGA and VGA line counts.
constexpr Size kSizes[] = {{80, 25}, {40, 25}, {80, 43}, {80, 50}};

std::uint8_t TagAttribute(int row) { return static_cast<std::uint8_t>(0x10 + row); }
bool IsTag(const Cell& cell) { return (cell.attribute & 0x70) != 0; }

class Check;

// Keys as a typist gives them: a pause makes the editor find no key waiting
// once. Each look for a key first checks the screen.
class Keys : public vardolin::screen::KeySource {
 public:
  struct Exhausted {};
  explicit Keys(Check& check) : check_(check) {}
  void Add(std::optional<KeyReport> report) { queue_.push_back(report); }
  std::optional<KeyReport> TryRead() override;
  KeyReport Read() override;

 private:
  Check& check_;
  std::deque<std::optional<KeyReport>> queue_;
};

class Check {
 public:
  Check(const TextScreen& screen, int start_row, int start_column, bool drawn)
      : screen_(screen), start_row_(start_row), start_column_(start_column), drawn_(drawn) {
    for (int row = 1; row <= screen.Height(); ++row) {
      for (int column = 1; column <= screen.Width(); ++column) {
        before_.push_back(screen.At(row, column));
      }
    }
  }

  // Between two keys. Break and the end of redirected input leave the cursor
  // behind the line's last byte, which may be the full-row column.
  FUZZ_UNTRACED void Waiting(bool full_row_allowed = false) {
    if (screen_.KeyLineOn()) key_line_seen_ = true;
    const TextScreen::Position cursor = screen_.CursorPosition();
    VARDOLIN_CHECK(cursor.row >= 1 && cursor.row <= screen_.Height());
    VARDOLIN_CHECK(cursor.column >= 1 &&
                   cursor.column <= screen_.Width() + (full_row_allowed ? 1 : 0));
    // The whole screen now and then (and at the end): it costs more than a key.
    if (waits_++ % 64 == 0 || full_row_allowed) {
      Screen();
    } else if (drawn_) {
      scrolls_ = FirstTagScrolls();
    }
    if (drawn_) {
      const int index = IndexOf(cursor.row, cursor.column);
      VARDOLIN_CHECK(index >= 0 && index <= static_cast<int>(kMaxLine));
    }
  }

  // The editor shows the cursor only while it waits for a key.
  void Reading() { VARDOLIN_CHECK(screen_.CursorVisible()); }

  FUZZ_UNTRACED void Entered(const std::string& line) {
    Ended();
    VARDOLIN_CHECK(line.size() <= kMaxLine);
    if (!drawn_) return;
    for (int index = 0; index <= static_cast<int>(kMaxLine); ++index) {
      const auto [row, column] = CellOf(index);
      const bool shown = row >= 1 && row < screen_.Height();
      if (index < static_cast<int>(line.size())) {
        VARDOLIN_CHECK(shown);
        const Cell& cell = screen_.At(row, column);
        VARDOLIN_CHECK(cell == (Cell{static_cast<std::uint8_t>(line[index]), screen_.Attribute()}));
      } else if (shown) {
        const Cell& cell = screen_.At(row, column);
        VARDOLIN_CHECK(IsTag(cell) || cell == (Cell{' ', screen_.Attribute()}));
      }
    }
  }

  void Ended(bool full_row_allowed = false) {
    waits_ = 0;
    Waiting(full_row_allowed);
    VARDOLIN_CHECK(!screen_.CursorVisible());
  }

 private:
  // How many rows the view scrolled: every tag left in it moved up alike.
  FUZZ_UNTRACED int Scrolls() const {
    std::optional<int> scrolls;
    for (int row = 1; row < screen_.Height(); ++row) {
      for (int column = 1; column <= screen_.Width(); ++column) {
        const Cell& cell = screen_.At(row, column);
        if (!IsTag(cell)) continue;
        const int moved = cell.attribute - TagAttribute(row);
        VARDOLIN_CHECK(cell.character == column && moved >= 0);
        if (scrolls) VARDOLIN_CHECK(*scrolls == moved);
        scrolls = moved;
      }
    }
    return scrolls.value_or(0);
  }

  // The same from the first tag found (the line covers few of them).
  FUZZ_UNTRACED int FirstTagScrolls() const {
    for (int row = 1; row < screen_.Height(); ++row) {
      for (int column = 1; column <= screen_.Width(); ++column) {
        const Cell& cell = screen_.At(row, column);
        if (IsTag(cell)) return cell.attribute - TagAttribute(row);
      }
    }
    return 0;
  }

  TextScreen::Position CellOf(int index) const {
    const int linear = start_column_ - 1 + index;
    return {start_row_ - scrolls_ + linear / screen_.Width(), linear % screen_.Width() + 1};
  }
  int IndexOf(int row, int column) const {
    return (row - (start_row_ - scrolls_)) * screen_.Width() + column - start_column_;
  }

  FUZZ_UNTRACED void Screen() {
    const int width = screen_.Width();
    const int height = screen_.Height();
    scrolls_ = drawn_ ? Scrolls() : 0;
    for (int row = 1; row < height; ++row) {
      for (int column = 1; column <= width; ++column) {
        const int index = IndexOf(row, column);
        if (drawn_ && index >= 0 && index <= static_cast<int>(kMaxLine)) continue;
        const Cell& cell = screen_.At(row, column);
        if (row + scrolls_ < height) {
          VARDOLIN_CHECK(cell == Before(row + scrolls_, column));
        } else {
          VARDOLIN_CHECK(cell == (Cell{' ', screen_.Attribute()}));
        }
      }
    }
    for (int column = 1; column <= width; ++column) {
      const Cell& cell = screen_.At(height, column);
      if (!key_line_seen_) {
        VARDOLIN_CHECK(cell == Before(height, column));
      } else if (!screen_.KeyLineOn()) {
        VARDOLIN_CHECK(cell.character == ' ' && !IsTag(cell));
      } else {
        // "1", seven blanks, "2", ... "10", six blanks: a key every 8 columns.
        const int key = (column - 1) / 8 + 1;
        const std::string number = std::to_string(key);
        const int at = (column - 1) % 8;
        const char expected =
            key <= width / 8 && at < static_cast<int>(number.size()) ? number[at] : ' ';
        VARDOLIN_CHECK(cell.character == expected && !IsTag(cell));
      }
    }
  }

  const Cell& Before(int row, int column) const {
    return before_[static_cast<std::size_t>((row - 1) * screen_.Width() + column - 1)];
  }

  const TextScreen& screen_;
  int start_row_;
  int start_column_;
  bool drawn_;
  int scrolls_ = 0;
  bool key_line_seen_ = false;
  unsigned waits_ = 0;
  std::vector<Cell> before_;
};

std::optional<KeyReport> Keys::TryRead() {
  check_.Waiting();
  if (queue_.empty()) return std::nullopt;
  auto report = queue_.front();
  queue_.pop_front();
  return report;  // a pause answers "nothing yet" once
}

KeyReport Keys::Read() {
  check_.Waiting();
  check_.Reading();
  while (!queue_.empty() && !queue_.front()) queue_.pop_front();
  if (queue_.empty()) throw Exhausted{};
  auto report = *queue_.front();
  queue_.pop_front();
  return report;
}

// Redirected standard input, checking the screen before each byte.
class Bytes : public vardolin::screen::ByteSource {
 public:
  Bytes(Check& check, std::string bytes) : check_(check), bytes_(std::move(bytes)) {}
  std::optional<std::uint8_t> ReadByte() override {
    check_.Waiting();
    return bytes_.ReadByte();
  }

 private:
  Check& check_;
  vardolin::fakes::ScriptedBytes bytes_;
};

}  // namespace

// Input: four bytes of set-up, then the keys.
//   0: bits 0-1 screen size, bit 2 output redirected, bit 3 input
//      redirected, bit 4 KeyLine on at the start, bit 5 start in the
//      full-row column (behind a prompt that ended in column W)
//   1, 2: start row and column; 3: foreground colour
// Keys: a byte 1-255 is that character key; 0 and a scan code an extended
// key (0, 0 the break key; 0, 255 a pause). Redirected input takes the bytes
// as they are.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const Size screen_size = kSizes[data[0] & 3];
  const vardolin::screen::Routing routing{(data[0] & 4) == 0, (data[0] & 8) == 0};
  const bool key_line = (data[0] & 16) != 0;
  const bool full_row = (data[0] & 32) != 0;

  TextScreen screen(screen_size.width, screen_size.height);
  vardolin::fakes::StringSink sink;
  screen.SetRouting(routing, &sink);
  for (int row = 1; row <= screen.Height(); ++row) {
    for (int column = 1; column <= screen.Width(); ++column) {
      screen.SetCell(row, column, {static_cast<std::uint8_t>(column), TagAttribute(row)});
    }
  }
  screen.SetForeground(data[3] % 32);
  if (key_line) screen.ToggleKeyLine();

  int row = data[1] % (screen.Height() - 1) + 1;
  int column = data[2] % screen.Width() + 1;
  screen.MoveCursor(row, full_row ? screen.Width() : column);
  if (full_row) {
    // A glyph in column W leaves the row full (echo mode: on the screen
    // whatever the routing); the tag goes back under it.
    column = screen.Width();
    screen.SetEchoMode(true);
    screen.WriteChar('?');
    screen.SetEchoMode(false);
    screen.SetCell(row, column, {static_cast<std::uint8_t>(column), TagAttribute(row)});
  }

  // Where byte 0 goes: the full-row rule puts it on the next row.
  const bool drawn = DestinationOf(routing, true) == vardolin::screen::Destination::kCells;
  int start_row = row;
  int start_column = column;
  if (full_row && drawn) {
    start_column = 1;
    start_row = row + 1;  // on the last TextView row the scroll brings it back
  }
  Check check(screen, start_row, start_column, drawn);

  Keys keys(check);
  std::string redirected;
  for (std::size_t i = 4; i < size; ++i) {
    redirected.push_back(static_cast<char>(data[i]));
    if (data[i] != 0) {
      keys.Add(KeyReport{data[i], 0});
    } else if (i + 1 < size) {
      ++i;
      if (data[i] == 255) {
        keys.Add(std::nullopt);
      } else {
        keys.Add(KeyReport{0, data[i]});
      }
      redirected.push_back(static_cast<char>(data[i]));
    }
  }
  Bytes bytes(check, redirected);
  vardolin::screen::Keyboard keyboard(&keys, &bytes, routing);

  try {
    const std::string line = vardolin::input::LineEditor({screen, keyboard});
    check.Entered(line);
  } catch (const vardolin::BreakRequest&) {
    check.Ended(true);
  } catch (const Keys::Exhausted&) {
    check.Waiting();
  } catch (const vardolin::RunError& error) {
    VARDOLIN_CHECK(error.number() == vardolin::kInputPastEndOfFile && !routing.input_is_console);
    check.Ended(true);
  }
  VARDOLIN_CHECK(!screen.EchoMode());
  return 0;
}
