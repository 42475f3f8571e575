// PrintMarked and WriteText on arbitrary texts at arbitrary positions, on the
// screen sizes a display can have, with the KeyLine on or off and output to
// the screen or redirected.
//
// A run is a list of operations. Checked after each:
// - the cursor is inside the screen (column W + 1 only as the full-row mark);
// - a position outside the screen (or on the bottom row under the KeyLine)
//   raises error 5 and changes nothing; inside, no error is raised;
// - PrintMarked shows what a table-driven reading of the marks gives:
//   replayed one (colour, byte) at a time through SetForeground and WriteText
//   on a twin screen, both screens end up identical, and the foreground is
//   that of the last printed character;
// - the bottom row changes only where it was written: a position on it, a
//   form feed (byte 12 redraws it), or the KeyLine's own redraw;
// - with output redirected the cells and the cursor never change.
// Writing outside the screen trips the screen's own bounds assertion.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/errors/run_error.hpp"
#include "console/screen/text_screen.hpp"
#include "fuzz_check.hpp"
#include "markup/print_marked.hpp"
#include "support/console_fakes.hpp"

namespace {

using vardolin::screen::Cell;
using vardolin::screen::TextScreen;

struct Size {
  int width, height;
};
constexpr Size kSizes[] = {{80, 25}, {40, 25}, {80, 43}, {80, 50}};

// What the marks make of a text: the printed bytes, each with its colour.
std::vector<std::pair<int, std::uint8_t>> Marked(std::string_view text) {
  struct Mark {
    char c;
    int colour;  // -1 blink, -2 open literal, -3 close literal
  };
  static constexpr Mark kMarks[] = {{'!', 15}, {'@', 14}, {'#', 13}, {'$', 12},
                                    {'%', 11}, {'&', 10}, {'*', 9},  {'+', 7},
                                    {'=', 5},  {'-', -1}, {'[', -2}, {']', -3}};
  std::vector<std::pair<int, std::uint8_t>> printed;
  int colour = 0;
  bool blink = false;
  bool literal = false;
  for (const char c : text) {
    const Mark* mark = nullptr;
    for (const Mark& m : kMarks) {
      if (m.c == c) mark = &m;
    }
    if (mark == nullptr || (literal && mark->colour >= -1)) {
      printed.emplace_back(colour, static_cast<std::uint8_t>(c));
    } else if (mark->colour == -2) {
      literal = true;
    } else if (mark->colour == -3) {
      literal = false;
      colour = 15 + (blink ? 16 : 0);
    } else if (!literal && mark->colour == -1) {
      blink = !blink;
    } else if (!literal) {
      colour = mark->colour + (blink ? 16 : 0);
    }
  }
  return printed;
}

FUZZ_UNTRACED bool SameCells(const TextScreen& a, const TextScreen& b) {
  for (int row = 1; row <= a.Height(); ++row) {
    for (int column = 1; column <= a.Width(); ++column) {
      if (a.At(row, column) != b.At(row, column)) return false;
    }
  }
  return true;
}

FUZZ_UNTRACED bool SameScreen(const TextScreen& a, const TextScreen& b) {
  return SameCells(a, b) && a.CursorPosition() == b.CursorPosition() &&
         a.Foreground() == b.Foreground() && a.Attribute() == b.Attribute() &&
         a.KeyLineOn() == b.KeyLineOn();
}

FUZZ_UNTRACED std::vector<Cell> Row(const TextScreen& screen, int row) {
  std::vector<Cell> cells;
  for (int column = 1; column <= screen.Width(); ++column) cells.push_back(screen.At(row, column));
  return cells;
}

class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool More() const { return at_ < size_; }
  std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  // A text: its length byte, then up to that many bytes.
  std::string Text() {
    const std::size_t length = Byte();
    std::string text;
    while (text.size() < length && More()) text.push_back(static_cast<char>(Byte()));
    return text;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

}  // namespace

// Input: one byte of set-up (bits 0-1 screen size, bit 2 output redirected,
// bit 3 KeyLine on), then operations: a byte (even: PrintMarked, odd:
// WriteText after MoveCursor), the row and the column as signed bytes (a
// position outside the screen now and then), the foreground for WriteText,
// and a text (a length byte, then the bytes).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Reader input(data, size);
  const std::uint8_t setup = input.Byte();
  const Size screen_size = kSizes[setup & 3];
  const bool redirected = (setup & 4) != 0;
  TextScreen screen(screen_size.width, screen_size.height);
  TextScreen twin(screen_size.width, screen_size.height);
  vardolin::fakes::StringSink sink;
  vardolin::fakes::StringSink twin_sink;
  const vardolin::screen::Routing routing{.output_is_console = !redirected};
  screen.SetRouting(routing, &sink);
  twin.SetRouting(routing, &twin_sink);
  if ((setup & 8) != 0) {
    screen.ToggleKeyLine();
    twin.ToggleKeyLine();
  }
  const int height = screen.Height();
  const int width = screen.Width();
  const TextScreen untouched = screen;

  // The whole screen is compared every few operations and at the end: a
  // comparison costs more than an operation.
  unsigned operations = 0;
  while (input.More()) {
    const bool marked = input.Byte() % 2 == 0;
    const int row = static_cast<std::int8_t>(input.Byte());
    const int column = static_cast<std::int8_t>(input.Byte());
    const int colour = input.Byte() % 32;
    const std::string text = input.Text();
    const bool compare = operations++ % 4 == 0 || !input.More();

    const bool valid = row >= 1 && column >= 1 && column <= width &&
                       (row < height || (row == height && !screen.KeyLineOn()));
    const std::vector<Cell> bottom = Row(screen, height);
    try {
      if (marked) {
        vardolin::markup::PrintMarked(static_cast<vardolin::Single>(row),
                                      static_cast<vardolin::Single>(column), text, screen);
      } else {
        screen.MoveCursor(row, column);
        screen.SetForeground(colour);
        screen.WriteText(text);
      }
      VARDOLIN_CHECK(valid);
    } catch (const vardolin::RunError& error) {
      VARDOLIN_CHECK(error.number() == vardolin::kIllegalFunctionCall && !valid);
      VARDOLIN_CHECK(screen.CursorPosition() == twin.CursorPosition());
      if (compare) VARDOLIN_CHECK(SameScreen(screen, twin));
      continue;
    }

    // The same on the twin, from the table of marks.
    twin.MoveCursor(row, column);
    if (marked) {
      for (const auto& [c, byte] : Marked(text)) {
        twin.SetForeground(c);
        twin.WriteText(std::string_view(reinterpret_cast<const char*>(&byte), 1));
      }
    } else {
      twin.SetForeground(colour);
      twin.WriteText(text);
    }
    VARDOLIN_CHECK(screen.CursorPosition() == twin.CursorPosition());
    VARDOLIN_CHECK(screen.Foreground() == twin.Foreground());
    if (compare) VARDOLIN_CHECK(SameScreen(screen, twin));
    VARDOLIN_CHECK(sink.bytes() == twin_sink.bytes());

    const TextScreen::Position cursor = screen.CursorPosition();
    VARDOLIN_CHECK(cursor.row >= 1 && cursor.row <= height);
    VARDOLIN_CHECK(cursor.column >= 1 && cursor.column <= width + 1);
    if (redirected) {
      VARDOLIN_CHECK(cursor == (TextScreen::Position{row, column}));
      if (compare) VARDOLIN_CHECK(SameCells(screen, untouched));
    } else if (row < height && text.find('\x0c') == std::string::npos) {
      VARDOLIN_CHECK(Row(screen, height) == bottom);
    }
  }
  return 0;
}
