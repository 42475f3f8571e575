// The colour text screen: W x H cells of (character, attribute), a cursor, the
// colour state and the KeyLine. It does no I/O: renderers read it, and output
// that is not the console leaves through a ByteSink.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/errors/run_error.hpp"
#include "console/screen/routing.hpp"

namespace vardolin::screen {

struct Cell {
  std::uint8_t character = ' ';
  std::uint8_t attribute = 0x07;  // bit 7 blink, bits 4-6 background, bits 0-3 foreground
  friend bool operator==(const Cell&, const Cell&) = default;
};

enum class CursorShape { kNormal, kInsert };

// Where output that is not the console goes (standard output, or a test
// buffer). Bytes are collected here and handed to Write in chunks, so the
// byte-by-byte output of the screen costs no call per byte; Drain() hands on
// what is collected (before any wait for input, and at the end). Write may
// end the run with SignalEnd (SIGPIPE: the reader went away), so any output
// routed here may.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  void Put(std::string_view bytes) {
    // The first test is implied by the second, but without it GCC 12 at -O3
    // cannot rule out the copy for a constant size past the chunk and warns
    // (-Warray-bounds).
    if (bytes.size() > kChunk || bytes.size() > kChunk - used_) {
      Drain();
      if (bytes.size() > kChunk) {
        Write(bytes);
        return;
      }
    }
    std::copy(bytes.begin(), bytes.end(), pending_.begin() + static_cast<std::ptrdiff_t>(used_));
    used_ += bytes.size();
  }
  void Put(char byte) {
    if (used_ == kChunk) Drain();
    pending_[used_++] = byte;
  }
  void Drain() {
    const std::size_t used = used_;
    used_ = 0;  // Write may throw; nothing is handed on twice
    if (used != 0) Write(std::string_view(pending_.data(), used));
  }

 protected:
  virtual void Write(std::string_view bytes) = 0;

 private:
  static constexpr std::size_t kChunk = 4096;
  std::array<char, kChunk> pending_;
  std::size_t used_ = 0;
};

class TextScreen {
 public:
  explicit TextScreen(int width = 80, int height = 25);

  int Width() const { return width_; }
  int Height() const { return height_; }
  // 1-based; row 1..H, column 1..W.
  const Cell& At(int row, int column) const;
  // Stores one cell as it stands, a change like any other (tests and tools).
  void SetCell(int row, int column, Cell cell) { Store(row, column, cell); }

  // The screen follows routing (which must outlive it); sink receives the
  // bytes when output is not the console.
  void SetRouting(const Routing& routing, ByteSink* sink);
  void SetRouting(const Routing&& routing, ByteSink* sink) = delete;
  const Routing& routing() const { return *routing_; }
  // Where output goes now, in the current echo mode.
  Destination OutputDestination() const { return DestinationOf(*routing_, echo_); }

  // --- the operations of the console layer ---
  void ClearScreen();
  // Error 5 (nothing changed) for: an argument outside 0-255, row 0, row > H,
  // row H while the KeyLine is on, column 0, column > W.
  void MoveCursor(int row, int column, SourcePoint where = SourcePoint::current());
  // Error 5 unless 0-31.
  void SetForeground(int colour, SourcePoint where = SourcePoint::current());
  void WriteText(std::string_view text);
  void WriteChar(std::uint8_t byte);
  // The same as WriteChar of each byte in turn.
  void WriteChars(std::string_view bytes);
  // The same as one WriteText of each byte on its own (the markup printer's
  // per-character output), with plain bytes to a sink sent in runs.
  void WriteEachByte(std::string_view bytes);
  // WriteEachByte for bytes that are all above 13, known beforehand: to a
  // sink they go out without a look at each.
  void WritePlainBytes(std::string_view bytes);
  void LineEnd();
  void ScrollView();
  void ShowCursor(CursorShape shape);
  void HideCursor();
  void Beep();
  struct Position {
    int row;
    int column;  // may be W + 1: the row is full
    friend bool operator==(const Position&, const Position&) = default;
    template <class Stream>
    friend Stream& operator<<(Stream& out, const Position& p) {
      out << "(" << p.row << ", " << p.column << ")";
      return out;
    }
  };
  Position CursorPosition() const { return {row_, column_}; }
  // Raises nothing and draws nothing; a place outside the screen is taken as
  // its nearest edge (row 1..H, column 1..W + 1), so no write can leave it.
  void PlaceCursor(int row, int column);
  void ToggleKeyLine();
  bool KeyLineOn() const { return key_line_; }
  // Echo mode of the line editor: every byte but 13 is a glyph; 0xFF pairs.
  void SetEchoMode(bool on);
  bool EchoMode() const { return echo_; }

  // Teletype output of reports: bytes on the cells from `from` (the cursor
  // unless given), keeping the colours already there; CR to column 1, LF down
  // a row (scrolling rows 1-H at the bottom). Returns where the teletype
  // stopped, which may be row H or column W + 1: the next part of the same
  // output goes on from there. Afterwards the cursor obeys the report's rules
  // (after a line end never below row H - 1). To the sink when output is not
  // the console; the cursor is returned then.
  Position Teletype(std::string_view bytes, std::optional<Position> from = std::nullopt);

  int Foreground() const { return foreground_; }
  std::uint8_t Attribute() const { return attribute_; }
  bool CursorVisible() const { return cursor_visible_; }
  CursorShape Shape() const { return shape_; }

  // For renderers: bumped by every change that alters what the screen shows
  // (cells, cursor position while visible, visibility, shape). Writes that
  // store identical content leave it alone.
  std::uint64_t Generation() const { return generation_; }
  std::uint64_t BeepCount() const { return beeps_; }

  // Row text of the characters (for tests and tools); columns first..last.
  std::string RowText(int row, int first = 1, int last = -1) const;

 private:
  Cell& MutableAt(int row, int column);
  void Store(int row, int column, Cell cell);
  // Rows first..last (1-based, inclusive) become cell.
  void Fill(int first_row, int last_row, Cell cell);
  void GlyphWrite(std::uint8_t byte);
  void ControlFunction(std::uint8_t byte);
  void DrawBottomRow();
  void ScreenWriteChar(std::uint8_t byte);
  void SinkWriteChar(std::uint8_t byte);
  // What a run of bytes to the sink is: WriteChars' bytes, WriteEachByte's
  // one-byte texts (a line end before one past the edge), or those known to
  // be all above 13 (WritePlainBytes: no look at each).
  enum class SinkRuns { kChars, kEachByteAText, kPlainBytes };
  // The one loop of redirected output (one copy of it for each kind).
  template <SinkRuns kRuns>
  void SinkWrite(std::string_view bytes);
  void Touch() { ++generation_; }
  void CellsChanged() {
    ++cell_changes_;
    Touch();
  }

  int width_;
  int height_;
  std::vector<Cell> cells_;
  int row_ = 1;
  int column_ = 1;
  int foreground_ = 7;
  int background_ = 0;
  std::uint8_t attribute_ = 0x07;
  bool cursor_visible_ = false;
  CursorShape shape_ = CursorShape::kNormal;
  bool key_line_ = false;
  bool echo_ = false;
  bool echo_ff_pending_ = false;
  const Routing* routing_ = &kConsoleRouting;
  ByteSink* sink_ = nullptr;
  int output_column_ = 1;  // the fit rule's column when output is a sink
  std::uint64_t generation_ = 0;
  std::uint64_t beeps_ = 0;
  std::uint64_t cell_changes_ = 0;
  // The rows last filled with one cell, valid while no cell has changed since.
  struct Filled {
    std::uint64_t cell_changes = ~std::uint64_t{0};
    Cell cell;
    int first_row = 0;
    int last_row = -1;
  } filled_;
};

}  // namespace vardolin::screen
