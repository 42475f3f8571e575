// The line editor of the number prompt. The line is shown in place from the
// cell where the cursor stood when editing began, byte i in the i-th cell
// after it, row by row; the screen cursor stays on the cell of the edit
// position. Every byte reaches the screen in echo mode, so the cells hold
// exactly the bytes of the line.
#include "console/input/line_editor.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/errors/run_error.hpp"
#include "console/screen/scan_codes.hpp"

namespace vardolin::input {
namespace {

using screen::CursorShape;
using screen::Key;
using screen::TextScreen;
namespace scan = screen::scan;

constexpr std::size_t kMaxLine = 255;
constexpr std::size_t kPendingMax = 16;

// Everything one editing session knows.
struct EditState {
  TextScreen& screen;
  screen::Keyboard& keyboard;
  std::string line{};         // the EditLine's bytes, never more than kMaxLine
  std::size_t position = 0;   // edit position, 0..line.size(); size() is behind the last byte
  bool insert = false;        // insert mode; off means overwrite
  std::string pending{};      // typed bytes not yet entered, at most kPendingMax
  bool done = false;          // Enter has been handled
  bool drawn = true;          // the echo reaches the cells (not with both streams redirected)
  bool console_input = true;  // keys come from the keyboard, not standard input
  int start_row = 1;          // cell of byte 0; moves up one row per scroll of the view
  int start_column = 1;       // always 1..W
  SourcePoint where = SourcePoint::current();  // the input statement, blamed for error 62
};

// Echo mode for the whole session, whichever way it ends.
class EchoScope {
 public:
  explicit EchoScope(TextScreen& screen) : screen_(screen) { screen_.SetEchoMode(true); }
  ~EchoScope() { screen_.SetEchoMode(false); }
  EchoScope(const EchoScope&) = delete;
  EchoScope& operator=(const EchoScope&) = delete;

 private:
  TextScreen& screen_;
};

// ---------------------------------------------------------------- cells

TextScreen::Position CellOf(const EditState& s, std::size_t index) {
  const int width = s.screen.Width();
  const int linear = s.start_column - 1 + static_cast<int>(index);
  return {s.start_row + linear / width, linear % width + 1};
}

void PlaceAt(EditState& s, std::size_t index) {
  if (!s.drawn) return;
  const TextScreen::Position cell = CellOf(s, index);
  s.screen.PlaceCursor(cell.row, cell.column);
}

// One byte as a glyph at the cursor. From the full-row column on the last
// TextView row the glyph's line end scrolls the view, and the line with it.
void EchoGlyph(EditState& s, std::uint8_t byte) {
  if (!s.drawn) return;
  const TextScreen::Position at = s.screen.CursorPosition();
  if (at.column > s.screen.Width() && at.row == s.screen.Height() - 1) --s.start_row;
  s.screen.WriteChar(byte);
  if (byte == 0xFF) s.screen.WriteChar(byte);  // echo mode takes 0xFF in pairs
}

// The cursor never rests in the full-row column: the byte under the edit
// position (a blank at the end) is written on the next row, which may scroll,
// and the cursor steps back onto it.
void FullRowRule(EditState& s) {
  if (!s.drawn || s.screen.CursorPosition().column <= s.screen.Width()) return;
  const std::uint8_t byte =
      s.position < s.line.size() ? static_cast<std::uint8_t>(s.line[s.position]) : ' ';
  EchoGlyph(s, byte);
  PlaceAt(s, s.position);
}

// Shows bytes from..end again after a change; `shortened` cells behind the new
// end held bytes that are gone and are blanked.
void Redraw(EditState& s, std::size_t from, std::size_t shortened) {
  PlaceAt(s, from);
  for (std::size_t i = from; i < s.line.size(); ++i) {
    EchoGlyph(s, static_cast<std::uint8_t>(s.line[i]));
  }
  for (std::size_t i = 0; i < shortened; ++i) EchoGlyph(s, ' ');
  // At the end with nothing blanked the cursor is already behind the line.
  if (s.position < s.line.size() || shortened > 0) PlaceAt(s, s.position);
  FullRowRule(s);
}

// Moves the edit position forward by writing the bytes it passes, as the
// cursor of a typed line moves.
void WriteForwardTo(EditState& s, std::size_t target) {
  for (; s.position < target; ++s.position) {
    EchoGlyph(s, static_cast<std::uint8_t>(s.line[s.position]));
  }
}

// ---------------------------------------------------------------- edits
// Each returns whether anything happened. A refused entry beeps, and so
// does a refused key; nothing else makes a sound.

// Enters bytes at the edit position as one group: all of them or, when the
// line would pass kMaxLine, none.
bool EnterBytes(EditState& s, const std::string& bytes) {
  const std::size_t p = s.position;
  const std::size_t length =
      s.insert ? s.line.size() + bytes.size() : std::max(s.line.size(), p + bytes.size());
  if (length > kMaxLine) return false;
  if (s.insert) {
    s.line.insert(p, bytes);
  } else {
    s.line.replace(p, bytes.size(), bytes);
  }
  s.position = p + bytes.size();
  Redraw(s, p, 0);
  return true;
}

bool EnterPending(EditState& s) {
  if (s.pending.empty()) return false;
  const bool entered = EnterBytes(s, s.pending);
  s.pending.clear();
  if (!entered) s.screen.Beep();
  return entered;
}

bool TypeByte(EditState& s, std::uint8_t byte) {
  if (s.pending.size() == kPendingMax) EnterPending(s);
  s.pending.push_back(static_cast<char>(byte));
  return true;
}

bool Left(EditState& s) {
  if (s.position == 0) return false;
  --s.position;
  PlaceAt(s, s.position);  // from column 1 to column W of the row above
  return true;
}

bool Right(EditState& s) {
  if (s.position == s.line.size()) return TypeByte(s, ' ');
  WriteForwardTo(s, s.position + 1);
  FullRowRule(s);
  return true;
}

bool IsWordByte(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool WordLeft(EditState& s) {
  std::size_t i = s.position;
  while (i > 0 && !IsWordByte(s.line[i - 1])) --i;
  while (i > 0 && IsWordByte(s.line[i - 1])) --i;
  if (i == s.position) return false;
  s.position = i;
  PlaceAt(s, i);
  return true;
}

bool WordRight(EditState& s) {
  std::size_t i = s.position;
  while (i < s.line.size() && IsWordByte(s.line[i])) ++i;
  while (i < s.line.size() && !IsWordByte(s.line[i])) ++i;
  if (i == s.position) return false;
  WriteForwardTo(s, i);
  FullRowRule(s);
  return true;
}

bool Home(EditState& s) {
  if (s.position == 0) return false;
  s.position = 0;
  PlaceAt(s, 0);
  return true;
}

bool End(EditState& s) {
  if (s.position == s.line.size()) return false;
  WriteForwardTo(s, s.line.size());
  FullRowRule(s);
  return true;
}

bool EraseToEnd(EditState& s) {
  const std::size_t removed = s.line.size() - s.position;
  if (removed == 0) return false;
  s.line.resize(s.position);
  Redraw(s, s.position, removed);
  return true;
}

bool EraseLine(EditState& s) {
  if (s.line.empty()) return false;
  const std::size_t removed = s.line.size();
  s.line.clear();
  s.position = 0;
  Redraw(s, 0, removed);
  return true;
}

// At position 0 it takes the byte under the cursor, as delete does.
bool Backspace(EditState& s) {
  if (s.line.empty()) return false;
  if (s.position > 0) --s.position;
  s.line.erase(s.position, 1);
  Redraw(s, s.position, 1);
  return true;
}

bool Delete(EditState& s) {
  if (s.position == s.line.size()) return false;
  s.line.erase(s.position, 1);
  Redraw(s, s.position, 1);
  return true;
}

// Stops every 8 bytes from the line's first byte, not from the screen column.
bool Tab(EditState& s) {
  const std::string blanks(8 - s.position % 8, ' ');
  if (EnterBytes(s, blanks)) return true;
  s.screen.Beep();
  return false;
}

bool ToggleInsert(EditState& s) {
  s.insert = !s.insert;
  return true;
}

bool ToggleKeyLine(EditState& s) {
  s.screen.ToggleKeyLine();
  return true;
}

// The whole line is the result; the cursor goes back where Enter found it.
bool Enter(EditState& s) {
  const TextScreen::Position at = s.screen.CursorPosition();
  WriteForwardTo(s, s.line.size());
  if (s.drawn) s.screen.PlaceCursor(at.row, at.column);
  s.done = true;
  return true;
}

[[noreturn]] void Break(EditState& s) {
  WriteForwardTo(s, s.line.size());
  throw BreakRequest{};  // the frame writes "*Break*" at the cursor
}

[[noreturn]] void EndOfInput(EditState& s) {
  // Bytes still pending were never entered: the line ends without them.
  WriteForwardTo(s, s.line.size());
  RaiseError(kInputPastEndOfFile, s.where);
}

bool Refuse(EditState& s) {
  s.screen.Beep();
  return false;
}

// ---------------------------------------------------------------- keys

enum class Action {
  kType,    // the key's character code is a typed byte
  kIgnore,  // nothing at all (F1-F12: their texts are empty)
  kEnter,
  kBreak,
  kLeft,
  kRight,
  kWordLeft,
  kWordRight,
  kHome,
  kEnd,
  kEraseToEnd,
  kEraseLine,
  kNothing,  // a command that only ends insert mode (Ctrl-J)
  kBackspace,
  kDelete,
  kTab,
  kToggleInsert,
  kToggleKeyLine,
  kRefuse,  // Beep
};

struct Binding {
  Action action;
  bool insert_off;  // insert mode ends before the command runs
};

constexpr Binding kTyped{Action::kType, false};
constexpr Binding kRefused{Action::kRefuse, false};

// Character codes 0-31; 32-255 are all typed bytes.
constexpr std::array<Binding, 32> kControlKeys = {{
    {Action::kIgnore, false},         // 0: only from redirected input, no key has it
    kTyped,                           // 1 Ctrl-A
    {Action::kWordLeft, true},        // 2 Ctrl-B
    {Action::kBreak, false},          // 3 Ctrl-C
    kTyped,                           // 4 Ctrl-D
    {Action::kEraseToEnd, true},      // 5 Ctrl-E
    {Action::kWordRight, true},       // 6 Ctrl-F
    kRefused,                         // 7 Ctrl-G
    {Action::kBackspace, false},      // 8 Backspace, Ctrl-H
    {Action::kTab, false},            // 9 Tab, Ctrl-I
    {Action::kNothing, true},         // 10 Ctrl-J, Ctrl-Enter
    {Action::kHome, true},            // 11 Ctrl-K
    kRefused,                         // 12 Ctrl-L
    {Action::kEnter, true},           // 13 Enter, Ctrl-M
    {Action::kEnd, true},             // 14 Ctrl-N
    kTyped,                           // 15 Ctrl-O
    kTyped,                           // 16 Ctrl-P
    kTyped,                           // 17 Ctrl-Q
    {Action::kToggleInsert, false},   // 18 Ctrl-R
    kTyped,                           // 19 Ctrl-S
    {Action::kToggleKeyLine, false},  // 20 Ctrl-T
    {Action::kEraseLine, true},       // 21 Ctrl-U
    kTyped,                           // 22 Ctrl-V
    kTyped,                           // 23 Ctrl-W
    kTyped,                           // 24 Ctrl-X
    kTyped,                           // 25 Ctrl-Y
    kTyped,                           // 26 Ctrl-Z
    {Action::kEraseLine, true},       // 27 Escape
    {Action::kRight, true},           // 28 Ctrl-Backslash
    {Action::kLeft, true},            // 29 Ctrl-]
    kRefused,                         // 30 Ctrl-^
    kRefused,                         // 31 Ctrl-_
}};

// The extended keys that edit; of the others, F1-F12 do nothing and the rest
// are refused.
struct ExtendedKey {
  std::uint8_t code;
  Binding binding;
};
constexpr ExtendedKey kEditingKeys[] = {
    {scan::kLeft, {Action::kLeft, true}},          {scan::kRight, {Action::kRight, true}},
    {scan::kCtrlLeft, {Action::kWordLeft, true}},  {scan::kCtrlRight, {Action::kWordRight, true}},
    {scan::kHome, {Action::kHome, true}},          {scan::kEnd, {Action::kEnd, true}},
    {scan::kCtrlEnd, {Action::kEraseToEnd, true}}, {scan::kDel, {Action::kDelete, false}},
    {scan::kIns, {Action::kToggleInsert, false}},
};

Binding ExtendedBinding(std::uint8_t code) {
  for (const ExtendedKey& key : kEditingKeys) {
    if (key.code == code) return key.binding;
  }
  if ((code >= scan::kF1 && code <= scan::kF10) || code == scan::kF11 || code == scan::kF12) {
    return {Action::kIgnore, false};
  }
  // Everything else the reader delivers is refused: Up, Down, PgUp, PgDn,
  // Ctrl-Home/PgUp/PgDn/PrtSc, Shift-Tab, Ctrl-2, the Alt keys and the
  // shifted function keys. A code the reader would drop is ignored.
  return screen::AcceptedScanCode(code) ? kRefused : Binding{Action::kIgnore, false};
}

Binding BindingOf(const Key& key) {
  switch (key.kind) {
    case Key::Kind::kBreak:
      return {Action::kBreak, false};
    case Key::Kind::kExtended:
      return ExtendedBinding(key.scan);
    case Key::Kind::kCharacter:
      break;
  }
  return key.character < kControlKeys.size() ? kControlKeys[key.character] : kTyped;
}

// With both streams redirected nothing is shown: the bytes read ahead up to
// the first control byte are typed bytes, taken as a whole. The cursor ends
// as the key-by-key loop leaves it. Returns whether it took any.
bool TypeReadAhead(EditState& s) {
  const std::string_view ahead = s.keyboard.TypedAhead();
  std::size_t n = 0;
  while (n < ahead.size() && static_cast<std::uint8_t>(ahead[n]) >= kControlKeys.size()) {
    TypeByte(s, static_cast<std::uint8_t>(ahead[n++]));
  }
  if (n == 0) return false;
  s.keyboard.TakeTyped(n);
  s.screen.ShowCursor(s.insert ? CursorShape::kInsert : CursorShape::kNormal);
  s.screen.HideCursor();
  return true;
}

// The flat dispatcher: a typed byte joins the pending group, any command
// enters the group first.
bool Dispatch(EditState& s, const Key& key) {
  const Binding binding = BindingOf(key);
  if (binding.action == Action::kType) return TypeByte(s, key.character);
  if (binding.action == Action::kIgnore) return false;
  EnterPending(s);
  if (binding.insert_off) s.insert = false;
  switch (binding.action) {
    case Action::kEnter:
      return Enter(s);
    case Action::kBreak:
      Break(s);
    case Action::kLeft:
      return Left(s);
    case Action::kRight:
      return Right(s);
    case Action::kWordLeft:
      return WordLeft(s);
    case Action::kWordRight:
      return WordRight(s);
    case Action::kHome:
      return Home(s);
    case Action::kEnd:
      return End(s);
    case Action::kEraseToEnd:
      return EraseToEnd(s);
    case Action::kEraseLine:
      return EraseLine(s);
    case Action::kNothing:
      return false;
    case Action::kBackspace:
      return Backspace(s);
    case Action::kDelete:
      return Delete(s);
    case Action::kTab:
      return Tab(s);
    case Action::kToggleInsert:
      return ToggleInsert(s);
    case Action::kToggleKeyLine:
      return ToggleKeyLine(s);
    case Action::kRefuse:
      return Refuse(s);
    case Action::kType:
    case Action::kIgnore:
      break;
  }
  return false;
}

}  // namespace

std::string LineEditor(screen::Console console, SourcePoint where) {
  EditState s{console.screen, console.keyboard};
  s.where = where;
  s.drawn = DestinationOf(console.routing(), true) == screen::Destination::kCells;
  s.console_input = console.routing().input_is_console;
  EchoScope echo(s.screen);

  s.screen.HideCursor();
  if (s.drawn) {
    // The full-row rule once: a prompt that ended in column W puts the line
    // on the next row.
    if (s.screen.CursorPosition().column > s.screen.Width()) {
      EchoGlyph(s, ' ');
      const TextScreen::Position behind = s.screen.CursorPosition();
      s.screen.PlaceCursor(behind.row, behind.column - 1);
    }
    const TextScreen::Position at = s.screen.CursorPosition();
    s.start_row = at.row;
    s.start_column = at.column;
  }

  const bool read_ahead = !s.drawn && !s.console_input;
  while (!s.done) {
    if (read_ahead && TypeReadAhead(s)) continue;
    // Bytes typed ahead are entered as a group once the typist pauses;
    // redirected input never pauses, so it goes in groups of kPendingMax.
    if (!s.pending.empty() && s.console_input && !s.keyboard.KeyWaiting()) EnterPending(s);
    s.screen.ShowCursor(s.insert ? CursorShape::kInsert : CursorShape::kNormal);
    const std::optional<Key> key = s.keyboard.ReadKey();
    s.screen.HideCursor();
    if (!key) EndOfInput(s);
    Dispatch(s, *key);
  }
  return s.line;
}

}  // namespace vardolin::input
