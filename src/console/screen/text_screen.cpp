/*
 * Keeps a grid of character cells with a cursor and applies text and control bytes to it. The
 * routing sends each write to the cells, to a byte sink that has its own column count, or, for
 * some echo, nowhere. Store and Fill compare before they change a cell, so writing the same
 * content again causes no redraw. LineEnd scrolls only the rows above the bottom one, where the
 * key line can stand, while Teletype scrolls the full height.
 */
#include "console/screen/text_screen.hpp"

#include <algorithm>
#include <cassert>

#include "console/errors/run_error.hpp"
#include "console/screen/control_bytes.hpp"

namespace vardolin::screen {
namespace {

constexpr std::uint8_t kSpace = ' ';

// A byte not listed here is drawn as a glyph, even a code below 32.
bool IsControlFunction(std::uint8_t byte) {
  switch (byte) {
    case control::kBell:
    case control::kTab:
    case control::kLineFeed:
    case control::kHome:
    case control::kFormFeed:
    case control::kCarriageReturn:
    case control::kCursorRight:
    case control::kCursorLeft:
    case control::kCursorUp:
    case control::kCursorDown:
      return true;
    default:
      return false;
  }
}

}  // namespace

TextScreen::TextScreen(int width, int height)
    : width_(width), height_(height), cells_(static_cast<std::size_t>(width * height)) {
  // A key field takes 8 columns, and scrolling needs a row above the bottom one.
  assert(width >= 8 && height >= 2);
}

const Cell& TextScreen::At(int row, int column) const {
  assert(row >= 1 && row <= height_ && column >= 1 && column <= width_);
  // Row by row from 0: at width 80, row 2, column 1 is index 80.
  return cells_[static_cast<std::size_t>((row - 1) * width_ + (column - 1))];
}

Cell& TextScreen::MutableAt(int row, int column) {
  return const_cast<Cell&>(static_cast<const TextScreen&>(*this).At(row, column));
}

void TextScreen::Store(int row, int column, Cell cell) {
  Cell& target = MutableAt(row, column);
  if (target != cell) {
    target = cell;
    CellsChanged();
  }
}

void TextScreen::SetRouting(const Routing& routing, ByteSink* sink) {
  assert(routing.output_is_console || sink != nullptr);
  routing_ = &routing;
  sink_ = sink;
}

void TextScreen::Fill(int first_row, int last_row, Cell cell) {
  // Rows filled with this cell since the last change need no look: the menu
  // and every conversion clear an already clear screen when output is a pipe.
  const bool unchanged = cell_changes_ == filled_.cell_changes && cell == filled_.cell;
  if (unchanged && first_row >= filled_.first_row && last_row <= filled_.last_row) return;
  const auto begin = cells_.begin() + (first_row - 1) * width_;
  const auto end = cells_.begin() + last_row * width_;
  if (std::any_of(begin, end, [cell](const Cell& c) { return c != cell; })) {
    std::fill(begin, end, cell);
    CellsChanged();
  }
  // Adjoining rows with the same cell widen the record. On 25 rows, ClearScreen fills 1-24 and
  // then, without a key line, 25; the record becomes 1-25 and the next clear compares nothing.
  if (unchanged && first_row == filled_.last_row + 1) {
    filled_.last_row = last_row;
  } else if (unchanged && last_row + 1 == filled_.first_row) {
    filled_.first_row = first_row;
  } else {
    filled_ = {cell_changes_, cell, first_row, last_row};
  }
  // This fill's own change must not void the record: the rows known before were not touched by it.
  filled_.cell_changes = cell_changes_;
}

void TextScreen::ClearScreen() {
  Fill(1, height_ - 1, {kSpace, attribute_});
  DrawBottomRow();
  PlaceCursor(1, 1);
}

void TextScreen::MoveCursor(int row, int column, SourcePoint where) {
  if (row < 0 || row > 255 || column < 0 || column > 255) RaiseError(kIllegalFunctionCall, where);
  if (row == 0) RaiseError(kIllegalFunctionCall, where);
  // Of 25 rows, row 25 can be reached only while the key line is off.
  if (row > height_ || (row == height_ && key_line_)) RaiseError(kIllegalFunctionCall, where);
  if (column == 0 || column > width_) RaiseError(kIllegalFunctionCall, where);
  PlaceCursor(row, column);
}

void TextScreen::SetForeground(int colour, SourcePoint where) {
  if (colour < 0 || colour > 31) RaiseError(kIllegalFunctionCall, where);
  foreground_ = colour;
  // The top bit stands for colours 16-31, then three bits of background and four of colour.
  // Background 1 with colour 20 gives 0x80 | 0x10 | 4 = 0x94.
  attribute_ = static_cast<std::uint8_t>((colour >= 16 ? 0x80 : 0) | ((background_ & 7) << 4) |
                                         (colour & 15));
}

void TextScreen::WriteText(std::string_view text) {
  if (text.empty()) return;
  const bool to_sink = OutputDestination() == Destination::kSink;
  const int column = to_sink ? output_column_ : column_;
  const int length = static_cast<int>(text.size());
  // A text that would cross the edge starts on a new line, but at column 1 it stays and wraps
  // where it must. At width 80 and column 78, three bytes fit and four move down.
  if (column != 1 && column - 1 + length > width_) LineEnd();
  for (unsigned char byte : text) WriteChar(byte);
}

void TextScreen::WriteEachByte(std::string_view bytes) {
  if (OutputDestination() == Destination::kSink) {
    SinkWrite<SinkRuns::kEachByteAText>(bytes);
    return;
  }
  for (std::size_t i = 0; i < bytes.size(); ++i) WriteText(bytes.substr(i, 1));
}

// The bytes must be ones that only move the column: on the way to the sink they are not examined.
void TextScreen::WritePlainBytes(std::string_view bytes) {
  if (OutputDestination() == Destination::kSink) {
    SinkWrite<SinkRuns::kPlainBytes>(bytes);
    return;
  }
  WriteEachByte(bytes);
}

void TextScreen::WriteChar(std::uint8_t byte) {
  switch (OutputDestination()) {
    case Destination::kNowhere:
      return;
    case Destination::kSink:
      SinkWriteChar(byte);
      return;
    case Destination::kCells:
      break;
  }
  if (!echo_) {
    ScreenWriteChar(byte);
    return;
  }
  // In echo a control byte works only after the kEchoControl prefix. The prefix twice draws its
  // own glyph; another byte after it is dropped.
  if (echo_ff_pending_) {
    echo_ff_pending_ = false;
    if (byte == control::kEchoControl) {
      GlyphWrite(byte);
    } else if (IsControlFunction(byte)) {
      ControlFunction(byte);
    }
    return;
  }
  if (byte == control::kEchoControl) {
    echo_ff_pending_ = true;
  } else if (byte == control::kCarriageReturn) {
    LineEnd();
  } else {
    GlyphWrite(byte);
  }
}

void TextScreen::WriteChars(std::string_view bytes) {
  if (OutputDestination() == Destination::kSink) {
    SinkWrite<SinkRuns::kChars>(bytes);
    return;
  }
  for (const char byte : bytes) WriteChar(static_cast<std::uint8_t>(byte));
}

// Has the effect of writing byte by byte, but hands runs to the sink in one piece. Only the kinds
// that treat each byte as a text break at the screen's width.
template <TextScreen::SinkRuns kRuns>
void TextScreen::SinkWrite(std::string_view bytes) {
  constexpr bool kEachAText = kRuns != SinkRuns::kChars;
  while (!bytes.empty()) {
    // A one-byte text past the edge starts a line.
    if (kEachAText && output_column_ > width_) SinkWriteChar(control::kCarriageReturn);
    // At width 80 and column 79 there is room for 2 bytes. The line start above keeps the room at
    // 1 or more, so each round makes progress.
    const std::size_t room =
        kEachAText ? std::min(bytes.size(), static_cast<std::size_t>(width_ + 1 - output_column_))
                   : bytes.size();
    // Bytes that only move the column go out together.
    std::size_t run = room;
    if constexpr (kRuns != SinkRuns::kPlainBytes) {
      run = 0;
      while (run < room && control::MovesColumnOnly(static_cast<std::uint8_t>(bytes[run]))) ++run;
    }
    if (run == 0) {
      SinkWriteChar(static_cast<std::uint8_t>(bytes.front()));
      run = 1;
    } else {
      sink_->Put(bytes.substr(0, run));
      output_column_ += static_cast<int>(run);
    }
    bytes.remove_prefix(run);
  }
}

void TextScreen::ScreenWriteChar(std::uint8_t byte) {
  if (IsControlFunction(byte)) {
    ControlFunction(byte);
  } else {
    GlyphWrite(byte);
  }
}

void TextScreen::SinkWriteChar(std::uint8_t byte) {
  if (control::MovesColumnOnly(byte)) {  // the common case
    ++output_column_;
    sink_->Put(static_cast<char>(byte));
    return;
  }
  switch (byte) {
    case control::kNull:
      return;
    case control::kLineFeed:
    case control::kCarriageReturn:
      sink_->Put("\r\n");
      output_column_ = 1;
      return;
    case control::kTab:
      // On to the next of columns 9, 17, 25 and so on: from 8 to 9, from 9 to 17. The tab byte
      // itself is sent, not spaces.
      output_column_ = ((output_column_ - 1) / 8 + 1) * 8 + 1;
      break;
    case control::kHome:
    case control::kFormFeed:
      output_column_ = 1;
      break;
    default:
      ++output_column_;
      break;
  }
  sink_->Put(static_cast<char>(byte));
}

void TextScreen::GlyphWrite(std::uint8_t byte) {
  // After the last column the cursor waits at width + 1, and the line ends only when another glyph
  // comes. A full row followed by a carriage return therefore leaves no blank row.
  if (column_ == width_ + 1) LineEnd();
  Store(row_, column_, {byte, attribute_});
  PlaceCursor(row_, column_ + 1);
}

void TextScreen::ControlFunction(std::uint8_t byte) {
  const int top = 1;
  // The cursor steps below keep to the rows above the bottom one and never scroll. From the bottom
  // row itself they do not change rows.
  const int bottom = height_ - 1;
  switch (byte) {
    case control::kBell:
      Beep();
      break;
    case control::kTab:
      // Writes at least one space: eight from column 9, one from column 16.
      do {
        GlyphWrite(kSpace);
      } while ((column_ - 1) % 8 != 0);
      break;
    case control::kLineFeed:
    case control::kCarriageReturn:
      LineEnd();
      break;
    case control::kHome:
      PlaceCursor(top, 1);
      break;
    case control::kFormFeed:
      Fill(top, bottom, {kSpace, attribute_});
      DrawBottomRow();
      PlaceCursor(top, 1);
      break;
    case control::kCursorRight:
      if (column_ >= width_) {
        if (row_ >= top && row_ <= bottom - 1) PlaceCursor(row_ + 1, 1);
      } else {
        PlaceCursor(row_, column_ + 1);
      }
      break;
    case control::kCursorLeft:
      if (column_ == 1) {
        if (row_ >= top + 1 && row_ <= bottom) PlaceCursor(row_ - 1, width_);
      } else {
        PlaceCursor(row_, column_ - 1);
      }
      break;
    case control::kCursorUp:
      if (row_ >= top + 1 && row_ <= bottom) PlaceCursor(row_ - 1, column_);
      break;
    case control::kCursorDown:
      if (row_ >= top && row_ <= bottom - 1) PlaceCursor(row_ + 1, column_);
      break;
    default:
      assert(false && "not a control function");
  }
}

void TextScreen::LineEnd() {
  switch (OutputDestination()) {
    case Destination::kNowhere:
      return;
    case Destination::kSink:
      SinkWriteChar(control::kCarriageReturn);
      return;
    case Destination::kCells:
      break;
  }
  int row = row_;
  // A line end on the bottom row counts as one on the row above: of 25 rows, 25 becomes 24, the
  // view scrolls and the cursor ends on 24.
  if (row == height_) row = height_ - 1;
  if (row == height_ - 1) {
    ScrollView();
  } else {
    ++row;
  }
  PlaceCursor(row, 1);
}

void TextScreen::ScrollView() {
  const int last = height_ - 1;
  const auto view = cells_.begin();
  const auto next_row = view + width_;
  const auto last_row = view + (last - 1) * width_;
  // When each row equals the one below it, as on a blank screen, the copy would change nothing and
  // no change is reported.
  if (!std::equal(view, last_row, next_row)) {
    // The ranges overlap, which a forward copy allows because the target starts before the source.
    std::copy(next_row, last_row + width_, view);
    CellsChanged();
  }
  Fill(last, last, {kSpace, attribute_});
}

void TextScreen::ShowCursor(CursorShape shape) {
  if (!cursor_visible_ || shape_ != shape) Touch();
  cursor_visible_ = true;
  shape_ = shape;
}

void TextScreen::HideCursor() {
  if (cursor_visible_) Touch();
  cursor_visible_ = false;
}

void TextScreen::Beep() {
  // A count rather than a flag, so several beeps between two frames are not merged here.
  ++beeps_;
  Touch();
}

void TextScreen::PlaceCursor(int row, int column) {
  // No error for the editor's own steps, but never a cell outside the screen.
  row = std::clamp(row, 1, height_);
  column = std::clamp(column, 1, width_ + 1);
  // At width 80, columns 80 and 81 show the cursor in the same place, so a step between them is no
  // visible change, nor is a move while it is hidden.
  if (cursor_visible_ && (row != row_ || std::min(column, width_) != std::min(column_, width_))) {
    Touch();
  }
  row_ = row;
  column_ = column;
}

void TextScreen::ToggleKeyLine() {
  key_line_ = !key_line_;
  DrawBottomRow();
}

void TextScreen::DrawBottomRow() {
  if (!key_line_) {
    Fill(height_, height_, {kSpace, attribute_});
    return;
  }
  // The whole row is blanked first, so no earlier text stays between the numbers.
  for (int column = 1; column <= width_; ++column) Store(height_, column, {kSpace, attribute_});
  // Keys of 8 columns: number, label field (empty here), one space.
  for (int key = 1; key <= width_ / 8; ++key) {
    // Key 2 starts at column 9, key 10 at column 73.
    const int column = (key - 1) * 8 + 1;
    if (key < 10) {
      Store(height_, column, {static_cast<std::uint8_t>('0' + key), attribute_});
    } else {
      const std::string digits = std::to_string(key);
      for (std::size_t i = 0; i < digits.size(); ++i) {
        Store(height_, column + static_cast<int>(i),
              {static_cast<std::uint8_t>(digits[i]), attribute_});
      }
    }
  }
}

void TextScreen::SetEchoMode(bool on) {
  echo_ = on;
  // A prefix left waiting would swallow the first byte of the next echo.
  echo_ff_pending_ = false;
}

// Writes without the current attribute: each cell keeps the one it has. A line feed moves down in
// the same column, and the report may use the bottom row.
TextScreen::Position TextScreen::Teletype(std::string_view bytes, std::optional<Position> from) {
  // A report is never echo, whatever the mode.
  if (DestinationOf(*routing_, false) == Destination::kSink) {
    sink_->Put(bytes);
    return CursorPosition();
  }
  const Position start = from.value_or(CursorPosition());
  int row = std::clamp(start.row, 1, height_);
  int column = std::clamp(start.column, 1, width_ + 1);
  auto line_feed = [&] {
    if (row < height_) {
      ++row;
      return;
    }
    for (int r = 1; r < height_; ++r) {
      for (int c = 1; c <= width_; ++c) Store(r, c, At(r + 1, c));
    }
    for (int c = 1; c <= width_; ++c) Store(height_, c, {kSpace, At(height_, c).attribute});
  };
  bool after_line_feed = false;
  for (unsigned char byte : bytes) {
    switch (byte) {
      case control::kCarriageReturn:
        column = 1;
        break;
      case control::kLineFeed:
        line_feed();
        after_line_feed = true;
        // Skips the reset of after_line_feed below, so the flag is true at the end only if the
        // last byte was a line feed.
        continue;
      case control::kBell:
        Beep();
        break;
      case control::kBackspace:
        if (column > 1) --column;
        break;
      default:
        if (column > width_) {
          column = 1;
          line_feed();
        }
        Store(row, column, {byte, At(row, column).attribute});
        ++column;
        break;
    }
    after_line_feed = false;
  }
  // The screen's own cursor never goes below the last TextView row after a
  // line end of the report.
  PlaceCursor(after_line_feed && row == height_ ? height_ - 1 : row, column);
  // The true end of the report, which can be one row below the cursor just placed; given back as
  // from, it continues there.
  return {row, column};
}

std::string TextScreen::RowText(int row, int first, int last) const {
  // A negative last means up to the right edge; a last before first gives an empty text.
  if (last < 0) last = width_;
  std::string text;
  for (int column = first; column <= last; ++column) {
    text.push_back(static_cast<char>(At(row, column).character));
  }
  return text;
}

}  // namespace vardolin::screen
