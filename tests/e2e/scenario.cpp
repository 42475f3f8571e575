/*
 * Runs a table of steps against a program on a pseudo-terminal and turns the first step that does
 * not hold into a GoogleTest failure. The step factories wrap plain structs in a Step, whose
 * variant is visited twice: Describe spells the step for messages, and Run carries it out. Run
 * returns nothing when the step held, else a text saying what went wrong. Input steps act at once,
 * while most checks poll through PtySession::WaitFor until the step's timeout. Steps share one
 * session, so their order matters: a memory mark must come before the check that uses it.
 * CheckPipedRun is the counterpart without a terminal and compares the finished result of
 * RunPiped.
 */
#include "e2e/scenario.hpp"

#include <algorithm>
#include <chrono>
#include <map>
#include <sstream>
#include <stdexcept>
#include <utility>
#include <variant>

#include "e2e/cp437.hpp"

namespace vardolin::e2e {
namespace {

// Used in messages for raw byte strings; text read from the screen is printed between plain quotes
// instead.
std::string Quoted(std::string_view text) {
  std::string quoted(1, '"');  // built up in place: GCC 12 misreads "\"" + s (-Wrestrict)
  quoted += Escaped(text);
  quoted += '"';
  return quoted;
}

// Counts code points, not bytes, and takes each as one screen column: "é" is two bytes in UTF-8
// but has width 1.
std::size_t Width(std::string_view utf8) { return DecodeUtf8(utf8).size(); }

// A '.' in `expected` accepts whatever the cell holds, but the lengths must still agree: "F.F"
// matches "F7F" and not "F7".
bool DigitsMatch(std::string_view expected, std::string_view actual) {
  if (expected.size() != actual.size()) return false;
  for (std::size_t i = 0; i < expected.size(); ++i)
    if (expected[i] != '.' && expected[i] != actual[i]) return false;
  return true;
}

// Strips modifier prefixes from the front, then looks up what is left. The prefixes may come in
// either order and add up: "S-C-F5" gives shift and control with F5. Returns nullopt for a name it
// does not know.
std::optional<std::pair<VTermKey, VTermModifier>> ParseKey(std::string name) {
  int modifiers = VTERM_MOD_NONE;
  for (;;) {
    if (name.starts_with("S-")) {
      modifiers |= VTERM_MOD_SHIFT;
    } else if (name.starts_with("C-")) {
      modifiers |= VTERM_MOD_CTRL;
    } else if (name.starts_with("A-")) {
      modifiers |= VTERM_MOD_ALT;
    } else {
      break;
    }
    // Each prefix is two characters, so the next one, or the key name itself, now stands at the
    // front.
    name.erase(0, 2);
  }
  static const std::map<std::string, VTermKey> kKeys = {{"Up", VTERM_KEY_UP},
                                                        {"Down", VTERM_KEY_DOWN},
                                                        {"Left", VTERM_KEY_LEFT},
                                                        {"Right", VTERM_KEY_RIGHT},
                                                        {"Home", VTERM_KEY_HOME},
                                                        {"End", VTERM_KEY_END},
                                                        {"PgUp", VTERM_KEY_PAGEUP},
                                                        {"PgDn", VTERM_KEY_PAGEDOWN},
                                                        {"Ins", VTERM_KEY_INS},
                                                        {"Del", VTERM_KEY_DEL},
                                                        {"Enter", VTERM_KEY_ENTER},
                                                        {"Tab", VTERM_KEY_TAB},
                                                        {"Backspace", VTERM_KEY_BACKSPACE},
                                                        {"Esc", VTERM_KEY_ESCAPE}};
  // The minus in "KP-" is not taken for a modifier, because prefixes are tested at the start of
  // the name and none of them is "KP".
  static const std::map<std::string, VTermKey> kKeypad = {
      {"KP0", VTERM_KEY_KP_0},        {"KP1", VTERM_KEY_KP_1},      {"KP2", VTERM_KEY_KP_2},
      {"KP3", VTERM_KEY_KP_3},        {"KP4", VTERM_KEY_KP_4},      {"KP5", VTERM_KEY_KP_5},
      {"KP6", VTERM_KEY_KP_6},        {"KP7", VTERM_KEY_KP_7},      {"KP8", VTERM_KEY_KP_8},
      {"KP9", VTERM_KEY_KP_9},        {"KP.", VTERM_KEY_KP_PERIOD}, {"KP+", VTERM_KEY_KP_PLUS},
      {"KP-", VTERM_KEY_KP_MINUS},    {"KP*", VTERM_KEY_KP_MULT},   {"KP/", VTERM_KEY_KP_DIVIDE},
      {"KPEnter", VTERM_KEY_KP_ENTER}};
  VTermKey key;
  if (const auto found = kKeys.find(name); found != kKeys.end()) {
    key = found->second;
  } else if (const auto keypad = kKeypad.find(name); keypad != kKeypad.end()) {
    key = keypad->second;
  } else if (name.size() >= 2 && name[0] == 'F' &&
             name.find_first_not_of("0123456789", 1) == std::string::npos) {
    // The name holds nothing but digits after the 'F', so no sign can get here. A number too large
    // for int makes stoi throw, which RunScenario reports as a harness error.
    const int n = std::stoi(name.substr(1));
    // "F0" and "F13" are unknown keys, just like a misspelt name.
    if (n < 1 || n > 12) return std::nullopt;
    key = static_cast<VTermKey>(VTERM_KEY_FUNCTION(n));
  } else {
    return std::nullopt;
  }
  return std::pair{key, static_cast<VTermModifier>(modifiers)};
}

// Builds what one screen row should show: blanks, with the text of each entry for that row laid
// over them. Entries are applied in table order, so where two overlap the later one wins. A row
// without an entry is expected to be blank.
std::string ExpectedScreenRow(const std::vector<ScreenRow>& rows, int row, int columns) {
  // Works in code points so that an index is a column; UTF-8 bytes would shift everything after
  // the first non-ASCII character.
  std::u32string line(static_cast<std::size_t>(columns), U' ');
  for (const ScreenRow& r : rows) {
    if (r.row != row) continue;
    const std::u32string text = DecodeUtf8(r.text);
    for (std::size_t i = 0; i < text.size(); ++i) {
      // Columns count from 1, indices from 0. On an 80-column row, "abc" at column 79 fills
      // indices 78 and 79, and the 'c' is dropped by the check below.
      const std::size_t at = static_cast<std::size_t>(r.column - 1) + i;
      if (at < line.size()) line[at] = text[i];
    }
  }
  return EncodeUtf8(line);
}

}  // namespace

// --- step factories ---

Step Send(std::string bytes) { return {kinds::Send{std::move(bytes)}}; }
// The name is not checked here; an unknown one fails the step when it runs.
Step Key(std::string name) { return {kinds::Key{std::move(name)}}; }
Step Signal(int signal_number) { return {kinds::Signal{signal_number}}; }
Step CloseTerminal() { return {kinds::CloseTerminal{}}; }
Step Scribble(std::string bytes) { return {kinds::Scribble{std::move(bytes)}}; }
Step HoldStandardOutput() { return {kinds::HoldStandardOutput{}}; }
Step Stopped() { return {kinds::Stopped{}}; }
Step SignalJob(int signal_number) { return {kinds::SignalJob{signal_number}}; }
Step MarkPeakMemory() { return {kinds::MarkPeakMemory{}}; }
// Needs a MarkPeakMemory step earlier in the same scenario, otherwise the step fails.
Step PeakMemoryGrewAtMost(int kb) { return {kinds::PeakMemoryGrewAtMost{kb}}; }
Step Resize(int rows, int columns) { return {kinds::Resize{rows, columns}}; }
Step Row(int row, int column, std::string text) {
  return {kinds::Row{row, column, std::move(text)}};
}
// Checks 80 columns whatever the screen's width: on a narrower screen the step fails as not
// fitting, and on a wider one the columns past 80 are not looked at.
Step Blank(int row) { return Row(row, 1, std::string(80, ' ')); }
// One digit per cell as ColourDigit writes them, with '.' for a cell that does not matter.
Step Colours(int row, int column, std::string digits) {
  return {kinds::Colours{row, column, std::move(digits)}};
}
Step Background(int row, int column, std::string digits) {
  return {kinds::Background{row, column, std::move(digits)}};
}
// Covers the whole screen, so anything drawn outside the listed texts makes it fail.
Step ScreenIs(std::vector<ScreenRow> rows) { return {kinds::ScreenIs{std::move(rows)}}; }
Step CursorAt(int row, int column) { return {kinds::CursorAt{row, column}}; }
// Hidden and shown are one kind with a flag, so they share a single Describe and Run.
Step CursorHidden() { return {kinds::CursorVisible{false}}; }
Step CursorShown() { return {kinds::CursorVisible{true}}; }
Step Bells(int count) { return {kinds::Bells{count}}; }
// The three cursor shapes share one kind as well. A further shape would also need a case in that
// kind's Describe, which spells anything unknown as BlockCursor().
Step UnderlineCursor() { return {kinds::CursorShape{VTERM_PROP_CURSORSHAPE_UNDERLINE}}; }
Step BlockCursor() { return {kinds::CursorShape{VTERM_PROP_CURSORSHAPE_BLOCK}}; }
Step BarCursor() { return {kinds::CursorShape{VTERM_PROP_CURSORSHAPE_BAR_LEFT}}; }
Step Shows(std::string text) { return {kinds::Shows{std::move(text)}}; }
// Two letters around a slash, foreground first: a for the 16 colours, i for an index, r for RGB, d
// for the default. "a/d" is one of the 16 colours on the default background.
Step ColourForm(int row, int column, std::string foreground_slash_background) {
  return {kinds::ColourForm{row, column, std::move(foreground_slash_background)}};
}
// One character per cell: '1' for bold, '0' for not bold, '.' for either.
Step Bold(int row, int column, std::string digits) {
  return {kinds::Bold{row, column, std::move(digits)}};
}
Step CursorBlinks(bool blinking) { return {kinds::CursorBlinks{blinking}}; }
Step Sent(std::string bytes) { return {kinds::Sent{std::move(bytes)}}; }
Step NotSent(std::string bytes) { return {kinds::NotSent{std::move(bytes)}}; }
Step Settle(int ms) { return {kinds::Settle{ms}}; }
// Holds when the program writes nothing for `ms` milliseconds and uses no more than `cpu_percent`
// of one CPU's time meanwhile.
Step Idle(int ms, int cpu_percent) { return {kinds::Idle{ms, cpu_percent}}; }
Step Exits(int status) { return {kinds::Exits{status}}; }
Step KilledBy(int signal_number) { return {kinds::KilledBy{signal_number}}; }
Step TermiosUnchanged() { return {kinds::TermiosUnchanged{}}; }
Step TerminalRestored() { return {kinds::TerminalRestored{}}; }
Step StandardOutputIs(std::string text) { return {kinds::StandardOutputIs{std::move(text)}}; }
Step StandardOutputStartsWith(std::string text) {
  return {kinds::StandardOutputStartsWith{std::move(text)}};
}
Step StandardOutputContains(std::string text) {
  return {kinds::StandardOutputContains{std::move(text)}};
}
Step StandardErrorContains(std::string text) {
  return {kinds::StandardErrorContains{std::move(text)}};
}
Step StandardErrorLines(int count) { return {kinds::StandardErrorLines{count}}; }

namespace {
// The first byte at which `actual` departs from `expected` (kAnyLocation
// matching any location), npos when it does not.
std::size_t FirstDifference(std::string_view expected, std::string_view actual) {
  // Upper-case digits only: a location printed in lower case counts as a difference.
  auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); };
  std::size_t i = 0;
  while (i < expected.size()) {
    // Near the end of `expected` the substr is cut short and cannot equal the pattern, so the
    // remaining bytes are compared one by one.
    if (expected.substr(i, kAnyLocation.size()) == kAnyLocation) {
      for (std::size_t k = 0; k < kAnyLocation.size(); ++k) {
        // `actual` ended inside the location, so the difference lies at its end.
        if (i + k >= actual.size()) return i + k;
        const char c = actual[i + k];
        // The fifth character of a location has to be a colon and the others hex digits.
        if (k == 4 ? c != ':' : !hex(c)) return i + k;
      }
      // A location is as long as the pattern that stands for it, so one index serves both strings
      // throughout.
      i += kAnyLocation.size();
      continue;
    }
    // Also catches an `actual` that is too short: "abc" against "ab" differs at 2.
    if (i >= actual.size() || expected[i] != actual[i]) return i;
    ++i;
  }
  // All of `expected` has matched, so what can still differ is extra bytes at the end of `actual`:
  // "ab" against "abc" differs at 2.
  return actual.size() == expected.size() ? std::string_view::npos : i;
}
}  // namespace

bool MatchesWithLocations(std::string_view expected, std::string_view actual) {
  return FirstDifference(expected, actual) == std::string_view::npos;
}

// GoogleTest prints values through operator<<, so a scenario appears in test output by its name.
std::ostream& operator<<(std::ostream& out, const Scenario& scenario) {
  return out << scenario.name;
}

std::ostream& operator<<(std::ostream& out, const PipedRun& run) { return out << run.name; }

// --- each kind of step: how a table spells it, and how it runs ---

namespace kinds {
namespace {

using Outcome = std::optional<std::string>;

// Input: done at once.
void Describe(std::ostream& out, const Send& k) { out << "Send(" << Quoted(k.bytes) << ")"; }
// Every kind has a Run with these three parameters, so that RunStep can call it for whichever kind
// the variant holds. Steps that act at once leave the wait unused.
Outcome Run(PtySession& s, const Send& k, milliseconds /*wait*/) {
  s.Send(k.bytes);
  return std::nullopt;
}

void Describe(std::ostream& out, const Key& k) { out << "Key(" << k.name << ")"; }
Outcome Run(PtySession& s, const Key& k, milliseconds /*wait*/) {
  const auto key = ParseKey(k.name);
  // A misspelt key fails the step here, before anything is sent to the program.
  if (!key) return "unknown key name " + k.name;
  s.PressKey(key->first, key->second);
  return std::nullopt;
}

void Describe(std::ostream& out, const Signal& k) { out << "Signal(" << k.signal_number << ")"; }
Outcome Run(PtySession& s, const Signal& k, milliseconds /*wait*/) {
  s.Signal(k.signal_number);
  return std::nullopt;
}

void Describe(std::ostream& out, const SignalJob& k) {
  out << "SignalJob(" << k.signal_number << ")";
}
Outcome Run(PtySession& s, const SignalJob& k, milliseconds /*wait*/) {
  s.SignalForegroundJob(k.signal_number);
  return std::nullopt;
}

void Describe(std::ostream& out, const CloseTerminal& /*k*/) { out << "CloseTerminal()"; }
Outcome Run(PtySession& s, const CloseTerminal& /*k*/, milliseconds /*wait*/) {
  s.CloseTerminal();
  return std::nullopt;
}

void Describe(std::ostream& out, const Resize& k) {
  out << "Resize(" << k.rows << ", " << k.columns << ")";
}
Outcome Run(PtySession& s, const Resize& k, milliseconds /*wait*/) {
  s.Resize(k.rows, k.columns);
  return std::nullopt;
}

void Describe(std::ostream& out, const Scribble& k) {
  out << "Scribble(" << Quoted(k.bytes) << ")";
}
Outcome Run(PtySession& s, const Scribble& k, milliseconds /*wait*/) {
  s.Scribble(k.bytes);
  return std::nullopt;
}

void Describe(std::ostream& out, const HoldStandardOutput& /*k*/) { out << "HoldStandardOutput()"; }
Outcome Run(PtySession& s, const HoldStandardOutput& /*k*/, milliseconds /*wait*/) {
  s.HoldStandardOutput();
  return std::nullopt;
}

// The screen: each waits until it holds.
void Describe(std::ostream& out, const Row& k) {
  out << "Row(" << k.row << ", " << k.column << ", \"" << k.text << "\")";
}
Outcome Run(PtySession& s, const Row& k, milliseconds wait) {
  // The last column is inclusive: "abc" at column 5 ends at 5 + 3 - 1 = 7.
  const int last = k.column + static_cast<int>(Width(k.text)) - 1;
  // RowText clips to the screen, so a text reaching past the edge could not match. Saying so now
  // gives a clear message and saves waiting out the timeout.
  if (k.column < 1 || last > s.Columns() || k.row < 1 || k.row > s.Rows())
    return "the expected text does not fit on the screen";
  // Reads the screen afresh on each call, so it serves both the polling and the message, which
  // then shows the row as it was when the wait gave up.
  auto actual = [&] { return s.RowText(k.row, k.column, last); };
  if (s.WaitFor([&] { return MatchesWithLocations(k.text, actual()); }, wait)) return std::nullopt;
  std::ostringstream why;
  why << "row " << k.row << " from column " << k.column << "\n  expected \"" << k.text
      << "\"\n  actual   \"" << actual() << "\"";
  return why.str();
}

// Colours and Background differ only in the layer they read.
Outcome CellColours(PtySession& s, int row, int column, const std::string& digits, bool foreground,
                    milliseconds wait) {
  // One digit stands for one cell, so the byte length is the number of cells.
  const int count = static_cast<int>(digits.size());
  if (column < 1 || column + count - 1 > s.Columns())
    return "the colour string does not fit on the screen";
  auto actual = [&] {
    return foreground ? s.ForegroundDigits(row, column, count)
                      : s.BackgroundDigits(row, column, count);
  };
  // Cells marked '.' are skipped, but the lengths must agree, which is why the fit was checked
  // first.
  if (s.WaitFor([&] { return DigitsMatch(digits, actual()); }, wait)) return std::nullopt;
  std::ostringstream why;
  // Prints the text of the same cells above the digits, so that a wrong digit can be matched to
  // its character.
  why << (foreground ? "foreground" : "background") << " colours of row " << row << " from column "
      << column << "\n  text     \"" << s.RowText(row, column, column + count - 1)
      << "\"\n  expected  " << digits << "\n  actual    " << actual();
  return why.str();
}

void Describe(std::ostream& out, const Colours& k) {
  out << "Colours(" << k.row << ", " << k.column << ", " << k.digits << ")";
}
Outcome Run(PtySession& s, const Colours& k, milliseconds wait) {
  return CellColours(s, k.row, k.column, k.digits, true, wait);
}

void Describe(std::ostream& out, const Background& k) {
  out << "Background(" << k.row << ", " << k.column << ", " << k.digits << ")";
}
Outcome Run(PtySession& s, const Background& k, milliseconds wait) {
  return CellColours(s, k.row, k.column, k.digits, false, wait);
}

void Describe(std::ostream& out, const ScreenIs& k) {
  out << "ScreenIs(";
  for (const ScreenRow& r : k.rows)
    out << "{" << r.row << ", " << r.column << ", \"" << r.text << "\"} ";
  out << ")";
}
// Compares every row of the screen, including those the table does not mention, which must be
// blank. Location patterns in the expected texts are honoured.
Outcome Run(PtySession& s, const ScreenIs& k, milliseconds wait) {
  // Rebuilt at each poll from the current screen; an empty list means that the step holds.
  auto differing = [&] {
    std::vector<int> rows;
    for (int row = 1; row <= s.Rows(); ++row)
      if (!MatchesWithLocations(ExpectedScreenRow(k.rows, row, s.Columns()), s.RowText(row)))
        rows.push_back(row);
    return rows;
  };
  if (s.WaitFor([&] { return differing().empty(); }, wait)) return std::nullopt;
  std::ostringstream why;
  why << "the screen differs";
  // Lists just the rows that still differ, to keep the message short on a full screen.
  for (const int row : differing())
    why << "\n  row " << row << " expected \"" << ExpectedScreenRow(k.rows, row, s.Columns())
        << "\"\n  row " << row << " actual   \"" << s.RowText(row) << "\"";
  return why.str();
}

void Describe(std::ostream& out, const CursorAt& k) {
  out << "CursorAt(" << k.row << ", " << k.column << ")";
}
Outcome Run(PtySession& s, const CursorAt& k, milliseconds wait) {
  const CursorPos want{k.row, k.column};
  if (s.WaitFor([&] { return s.Cursor() == want; }, wait)) return std::nullopt;
  std::ostringstream why;
  why << "cursor at (" << s.Cursor().row << ", " << s.Cursor().column << ")";
  return why.str();
}

void Describe(std::ostream& out, const CursorVisible& k) {
  out << (k.visible ? "CursorShown()" : "CursorHidden()");
}
Outcome Run(PtySession& s, const CursorVisible& k, milliseconds wait) {
  if (s.WaitFor([&] { return s.CursorVisible() == k.visible; }, wait)) return std::nullopt;
  // The wait failed, so the cursor is in the opposite state to the one wanted; hence a wanted
  // visible cursor is reported as hidden.
  return std::string("the cursor is ") + (k.visible ? "hidden" : "visible");
}

void Describe(std::ostream& out, const Bells& k) { out << "Bells(" << k.count << ")"; }
Outcome Run(PtySession& s, const Bells& k, milliseconds wait) {
  // Asks for the exact count, so one bell too many fails as well. Bells(0) can hold before a late
  // bell rings; a Settle step ahead of it gives the program time.
  if (s.WaitFor([&] { return s.Bells() == k.count; }, wait)) return std::nullopt;
  return "bells rung: " + std::to_string(s.Bells());
}

void Describe(std::ostream& out, const CursorShape& k) {
  out << (k.shape == VTERM_PROP_CURSORSHAPE_UNDERLINE  ? "UnderlineCursor()"
          : k.shape == VTERM_PROP_CURSORSHAPE_BAR_LEFT ? "BarCursor()"
                                                       : "BlockCursor()");
}
Outcome Run(PtySession& s, const CursorShape& k, milliseconds wait) {
  auto name = [](int shape) {
    switch (shape) {
      case VTERM_PROP_CURSORSHAPE_BLOCK:
        return "a block";
      case VTERM_PROP_CURSORSHAPE_UNDERLINE:
        return "an underline";
      case VTERM_PROP_CURSORSHAPE_BAR_LEFT:
        return "a bar";
    }
    return "unknown";
  };
  if (s.WaitFor([&] { return s.CursorShape() == k.shape; }, wait)) return std::nullopt;
  return std::string("the cursor is ") + name(s.CursorShape());
}

void Describe(std::ostream& out, const Shows& k) { out << "Shows(\"" << k.text << "\")"; }
// Searches each row on its own, so a text that wraps onto the next row is not found. This is a
// plain search: location patterns have no special meaning here.
Outcome Run(PtySession& s, const Shows& k, milliseconds wait) {
  auto found = [&] {
    for (int row = 1; row <= s.Rows(); ++row)
      if (s.RowText(row).find(k.text) != std::string::npos) return true;
    return false;
  };
  if (s.WaitFor(found, wait)) return std::nullopt;
  return "no row shows it";
}

void Describe(std::ostream& out, const ColourForm& k) {
  out << "ColourForm(" << k.row << ", " << k.column << ", \"" << k.forms << "\")";
}
Outcome Run(PtySession& s, const ColourForm& k, milliseconds wait) {
  auto letter = [](support::ColourForm form) {
    switch (form) {
      case support::ColourForm::kAnsi:
        return 'a';
      case support::ColourForm::kIndexed:
        return 'i';
      case support::ColourForm::kRgb:
        return 'r';
      // The default form leaves the switch and shares the 'd' below it.
      case support::ColourForm::kDefault:
        break;
    }
    return 'd';
  };
  auto actual = [&] {
    // The braces list single characters, which makes a string of three such as "a/d".
    return std::string{letter(s.SeenForeground(k.row, k.column).form), '/',
                       letter(s.SeenBackground(k.row, k.column).form)};
  };
  if (s.WaitFor([&] { return actual() == k.forms; }, wait)) return std::nullopt;
  return "the colours of (" + std::to_string(k.row) + ", " + std::to_string(k.column) +
         ") came as " + actual();
}

void Describe(std::ostream& out, const Bold& k) {
  out << "Bold(" << k.row << ", " << k.column << ", \"" << k.digits << "\")";
}
Outcome Run(PtySession& s, const Bold& k, milliseconds wait) {
  const int count = static_cast<int>(k.digits.size());
  auto actual = [&] {
    std::string digits;
    // Stops at the right edge. Digits reaching past it leave `actual` shorter than expected, and
    // DigitsMatch then refuses it: "111" at column 79 of 80 reads two cells.
    for (int c = k.column; c < k.column + count && c <= s.Columns(); ++c)
      digits.push_back(s.Bold(k.row, c) ? '1' : '0');
    return digits;
  };
  if (s.WaitFor([&] { return DigitsMatch(k.digits, actual()); }, wait)) return std::nullopt;
  return "bold cells of row " + std::to_string(k.row) + ": " + actual();
}

void Describe(std::ostream& out, const CursorBlinks& k) {
  out << "CursorBlinks(" << (k.blinking ? "true" : "false") << ")";
}
Outcome Run(PtySession& s, const CursorBlinks& k, milliseconds wait) {
  if (s.WaitFor([&] { return s.CursorBlink() == k.blinking; }, wait)) return std::nullopt;
  return std::string("the cursor ") + (s.CursorBlink() ? "blinks" : "does not blink");
}

void Describe(std::ostream& out, const Sent& k) { out << "Sent(" << Quoted(k.bytes) << ")"; }
// Searches everything the terminal has received since the start, so bytes that arrived before this
// step count too.
Outcome Run(PtySession& s, const Sent& k, milliseconds wait) {
  if (s.WaitFor([&] { return s.Transcript().find(k.bytes) != std::string::npos; }, wait))
    return std::nullopt;
  return "the terminal received " + Quoted(s.Transcript());
}

void Describe(std::ostream& out, const NotSent& k) { out << "NotSent(" << Quoted(k.bytes) << ")"; }
Outcome Run(PtySession& s, const NotSent& k, milliseconds wait) {
  // Absence is only known once the program has had its time.
  s.Settle(milliseconds(50), wait);
  // The result of Settle is not used: a program still writing at the deadline is judged by what it
  // has sent so far. Bytes from before this step count here as well.
  if (s.Transcript().find(k.bytes) == std::string::npos) return std::nullopt;
  return "the terminal received " + Quoted(s.Transcript());
}

// Timing.
void Describe(std::ostream& out, const Settle& k) { out << "Settle(" << k.quiet_ms << ")"; }
Outcome Run(PtySession& s, const Settle& k, milliseconds wait) {
  const milliseconds quiet(k.quiet_ms);
  // The deadline has to leave room for the quiet time itself. With a wait of 2000 ms, Settle(1500)
  // gets 3000 ms, while Settle(50) keeps the 2000.
  if (s.Settle(quiet, std::max(wait, quiet * 2))) return std::nullopt;
  return "the program kept writing";
}

void Describe(std::ostream& out, const Idle& k) {
  out << "Idle(" << k.ms << " ms, " << k.cpu_percent << "% CPU)";
}
// Takes the transcript's size and the CPU time before and after a fixed span and judges the
// differences, so work done before the step does not count.
Outcome Run(PtySession& s, const Idle& k, milliseconds /*wait*/) {
  const std::size_t bytes_before = s.Transcript().size();
  const auto cpu_before = s.CpuTime();
  const auto start = std::chrono::steady_clock::now();
  // The condition cannot hold, so this reads output for the whole span. Merely sleeping would
  // leave the program's output unread and the transcript unchanged. It returns early if the
  // program ends.
  s.WaitFor([] { return false; }, milliseconds(k.ms));
  // The span is measured rather than taken from k.ms, since the wait may last a little longer or
  // end sooner.
  const auto elapsed = std::chrono::steady_clock::now() - start;
  const auto cpu_after = s.CpuTime();
  // CpuTime has a value only while the program runs, so a missing one means that it ended.
  if (!cpu_before || !cpu_after) return "the program ended while it should idle";
  const std::size_t written = s.Transcript().size() - bytes_before;
  // Both times are in microseconds: 5000 of CPU time over 500000 elapsed is 1 percent.
  const double percent =
      100.0 * static_cast<double>((*cpu_after - *cpu_before).count()) /
      static_cast<double>(std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count());
  // A single byte written fails the step, however little CPU time was used.
  if (written == 0 && percent <= k.cpu_percent) return std::nullopt;
  std::ostringstream why;
  why << "over " << k.ms << " ms it wrote " << written << " bytes and used " << percent << "% CPU";
  return why.str();
}

// The end.
void Describe(std::ostream& out, const Stopped& /*k*/) { out << "Stopped()"; }
Outcome Run(PtySession& s, const Stopped& /*k*/, milliseconds wait) {
  if (s.WaitFor([&] { return s.Stopped(); }, wait)) return std::nullopt;
  // The wait also gives up when the program ends, so the message tells that apart from a program
  // that was simply not stopped.
  return s.Running() ? "still running" : "it ended";
}

void Describe(std::ostream& out, const MarkPeakMemory& /*k*/) { out << "MarkPeakMemory()"; }
Outcome Run(PtySession& s, const MarkPeakMemory& /*k*/, milliseconds /*wait*/) {
  if (!s.MarkPeakRss()) return "the program has ended";
  return std::nullopt;
}

void Describe(std::ostream& out, const PeakMemoryGrewAtMost& k) {
  out << "PeakMemoryGrewAtMost(" << k.kb << " kB)";
}
// Judges the peak, not the current use: memory taken and freed again since the mark still counts.
// It does not wait, so the work to be measured must be finished, for example behind a Row or
// Settle step.
Outcome Run(PtySession& s, const PeakMemoryGrewAtMost& k, milliseconds /*wait*/) {
  const std::optional<long> peak = s.PeakRssNowKb();
  if (!peak) return "the program has ended";
  // Without a mark there is nothing to compare with; this also keeps the dereference below valid.
  if (!s.PeakRssMarkKb()) return "no MarkPeakMemory step before";
  // The limit is inclusive: with a mark of 4000 kB and 500 allowed, 4500 passes and 4501 fails.
  if (*peak <= *s.PeakRssMarkKb() + k.kb) return std::nullopt;
  return "its peak resident set is " + std::to_string(*peak) + " kB, " +
         std::to_string(*s.PeakRssMarkKb()) + " kB at the mark";
}

// Compares exit code and signal together, so a program killed by a signal does not satisfy Exits,
// nor one that exited by itself KilledBy.
Outcome Ends(PtySession& s, const ExitStatus& want, milliseconds wait) {
  const std::optional<ExitStatus> status = s.WaitExit(wait);
  if (!status) return "still running after " + std::to_string(wait.count()) + " ms";
  if (*status == want) return std::nullopt;
  return "ended with " + status->Describe() + ", expected " + want.Describe();
}

void Describe(std::ostream& out, const Exits& k) { out << "Exits(" << k.status << ")"; }
Outcome Run(PtySession& s, const Exits& k, milliseconds wait) {
  return Ends(s, ExitStatus{k.status, 0}, wait);
}

void Describe(std::ostream& out, const KilledBy& k) {
  out << "KilledBy(" << k.signal_number << ")";
}
Outcome Run(PtySession& s, const KilledBy& k, milliseconds wait) {
  // A killed program has no exit code; -1 is what ExitStatus holds in that case.
  return Ends(s, ExitStatus{-1, k.signal_number}, wait);
}

// Empty when the settings are as the program found them. This also works after the program has
// ended, because the session keeps the terminal's slave side open.
std::string TermiosProblems(PtySession& s) {
  const std::optional<termios> now = s.TermiosNow();
  if (!now) return "the terminal settings cannot be read\n";
  return PtySession::TermiosDifference(s.TermiosAtStart(), *now);
}

// Turns a list of problems into an outcome: an empty list means that the step held.
Outcome NotAsBefore(const std::string& problems) {
  if (problems.empty()) return std::nullopt;
  return "the terminal is not as before:\n" + problems;
}

void Describe(std::ostream& out, const TermiosUnchanged& /*k*/) { out << "TermiosUnchanged()"; }
// Looks once, without waiting. A step that waits for the program, such as Exits, belongs before
// it, or the settings may be read too early.
Outcome Run(PtySession& s, const TermiosUnchanged& /*k*/, milliseconds /*wait*/) {
  return NotAsBefore(TermiosProblems(s));
}

void Describe(std::ostream& out, const TerminalRestored& /*k*/) { out << "TerminalRestored()"; }
// Collects every problem before reporting, so that one failure shows all that was left changed. It
// looks once, like TermiosUnchanged. The cursor's shape and blinking are not part of it; they have
// steps of their own.
Outcome Run(PtySession& s, const TerminalRestored& /*k*/, milliseconds /*wait*/) {
  std::string problems = TermiosProblems(s);
  if (!s.CursorVisible()) problems += "the cursor is hidden\n";
  if (s.AltScreen()) problems += "the alternate screen is still shown\n";
  if (!s.PenIsDefault()) problems += "colours or attributes are left set\n";
  // Adds nothing when the cursor keys and the keypad send what they sent at the start.
  problems += s.KeyModeDifference();
  return NotAsBefore(problems);
}

// The whole of standard output, or its start, as code page 437.
Outcome StandardOutputMatches(PtySession& s, const std::string& text, bool whole,
                              milliseconds wait) {
  // Tables are written in UTF-8 while the program's piped output is compared as code page 437
  // bytes, so the expected text is converted once, before polling.
  const std::string want = ToCp437(text);
  auto holds = [&] {
    const std::string& out = s.StandardOutput();
    // For a start, the output is cut to the expected length, because MatchesWithLocations refuses
    // extra bytes. The cut is right with location patterns too, as they are as long as what they
    // match.
    return whole ? MatchesWithLocations(want, out)
                 : out.size() >= want.size() &&
                       MatchesWithLocations(want, std::string_view(out).substr(0, want.size()));
  };
  if (s.WaitFor(holds, wait)) return std::nullopt;
  std::ostringstream why;
  why << "standard output\n  expected " << Quoted(want) << (whole ? "" : "...") << "\n  actual   "
      << Quoted(s.StandardOutput());
  return why.str();
}

void Describe(std::ostream& out, const StandardOutputIs& k) {
  out << "StandardOutputIs(\"" << k.text << "\")";
}
Outcome Run(PtySession& s, const StandardOutputIs& k, milliseconds wait) {
  return StandardOutputMatches(s, k.text, true, wait);
}

void Describe(std::ostream& out, const StandardOutputStartsWith& k) {
  out << "StandardOutputStartsWith(\"" << k.text << "\")";
}
Outcome Run(PtySession& s, const StandardOutputStartsWith& k, milliseconds wait) {
  return StandardOutputMatches(s, k.text, false, wait);
}

void Describe(std::ostream& out, const StandardOutputContains& k) {
  out << "StandardOutputContains(\"" << k.text << "\")";
}
Outcome Run(PtySession& s, const StandardOutputContains& k, milliseconds wait) {
  const std::string want = ToCp437(k.text);
  // A plain search, so location patterns are not honoured here, unlike in the two checks above.
  if (s.WaitFor([&] { return s.StandardOutput().find(want) != std::string::npos; }, wait))
    return std::nullopt;
  return "standard output is " + Quoted(s.StandardOutput());
}

void Describe(std::ostream& out, const StandardErrorContains& k) {
  out << "StandardErrorContains(\"" << k.text << "\")";
}
Outcome Run(PtySession& s, const StandardErrorContains& k, milliseconds wait) {
  // Compared as it stands, without the conversion to code page 437 that standard output gets.
  if (s.WaitFor([&] { return s.StandardError().find(k.text) != std::string::npos; }, wait))
    return std::nullopt;
  return "standard error is " + Quoted(s.StandardError());
}

void Describe(std::ostream& out, const StandardErrorLines& k) {
  out << "StandardErrorLines(" << k.count << ")";
}
Outcome Run(PtySession& s, const StandardErrorLines& k, milliseconds wait) {
  // A reference, not a copy: the session appends to this string during the wait, and `lines` has
  // to see it grow.
  const std::string& text = s.StandardError();
  auto lines = [&] {
    std::size_t count = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    // A last line without a newline counts too: "a\nb" has 2 lines, "a\n" has 1 and an empty text
    // 0.
    if (!text.empty() && text.back() != '\n') ++count;
    return static_cast<int>(count);
  };
  // Asks for the exact number, so the step can hold while more lines are still to come; after
  // Exits the count is final.
  if (s.WaitFor([&] { return lines() == k.count; }, wait)) return std::nullopt;
  return "standard error has " + std::to_string(lines()) + " lines: " + Quoted(text);
}

}  // namespace
}  // namespace kinds

std::string Step::Describe() const {
  std::ostringstream out;
  // The qualification is needed: inside this member, plain Describe would find the member itself,
  // which takes no arguments. A new kind without its own Describe does not compile here.
  std::visit([&](const auto& k) { kinds::Describe(out, k); }, kind);
  // Spelt the way a table writes it, and left out when the step uses the default wait.
  if (timeout != kDefaultWait) out << ".Within(" << timeout.count() << ")";
  return out.str();
}

// --- running ---

namespace {
// nullopt when the step held, else what went wrong.
std::optional<std::string> RunStep(PtySession& session, const Step& step) {
  // The call is resolved for each kind at compile time, so a kind added to the variant without a
  // Run is a compile error, not a step silently skipped.
  return std::visit([&](const auto& k) { return kinds::Run(session, k, step.timeout); }, step.kind);
}
}  // namespace

// Starts the program, takes the steps in order and stops at the first that fails. Returns void
// because FAIL() leaves the function with a plain return.
void RunScenario(const std::string& program, const Scenario& scenario) {
  LaunchOptions options;
  options.program = program;
  if (!scenario.shell.empty()) {
    options.program = "/bin/sh";
    // The argument after the script becomes $0 in the shell, so the script can start the program
    // as "$0" without knowing its path.
    options.arguments = {"-c", scenario.shell, program};
  }
  options.environment_changes = scenario.environment;
  options.standard_input = scenario.standard_input;
  options.standard_input_stays_open = scenario.standard_input_stays_open;
  options.standard_output_to_pipe = scenario.standard_output_to_pipe;
  // Sending standard output to a pipe sends standard error to one too, even if the scenario does
  // not ask for it.
  options.standard_error_to_pipe =
      scenario.standard_output_to_pipe || scenario.standard_error_to_pipe;
  options.preamble = scenario.preamble;
  options.replies = scenario.replies;
  options.rows = scenario.rows;
  options.columns = scenario.columns;
  // Held in an optional so that it can be built inside the try block and still outlive it; a
  // PtySession cannot be copied, so emplace builds it in place.
  std::optional<PtySession> session;
  try {
    session.emplace(options);
  } catch (const std::exception& e) {
    FAIL() << e.what();
  }
  for (std::size_t i = 0; i < scenario.steps.size(); ++i) {
    const Step& step = scenario.steps[i];
    // Lasts for one turn of the loop and adds the step to any GoogleTest failure raised during it.
    SCOPED_TRACE(testing::Message() << "step " << i + 1 << ": " << step.Describe());
    std::optional<std::string> failure;
    try {
      failure = RunStep(*session, step);
    } catch (const std::exception& e) {
      // An exception becomes an ordinary step failure, so that it is reported with the step and
      // the screen as well.
      failure = std::string("harness error: ") + e.what();
    }
    if (failure) {
      ADD_FAILURE() << scenario.name << ", step " << i + 1 << " " << step.Describe() << ": "
                    << *failure << "\nscreen:\n"
                    << session->ScreenText() << "cursor (" << session->Cursor().row << ", "
                    << session->Cursor().column << ")"
                    << (session->CursorVisible() ? " visible" : " hidden") << "; "
                    << (session->Status() ? session->Status()->Describe() : "running");
      // ADD_FAILURE does not leave the function. Later steps build on the state this one should
      // have reached, so running them would only add misleading failures.
      return;
    }
  }
}

// Runs the program once with pipes instead of a terminal and checks its exit status, standard
// error and standard output after it has ended.
void CheckPipedRun(const std::string& program, const PipedRun& run) {
  PipedOptions options;
  options.program = program;
  // No terminal at all, so no terminal type either, unless the run sets one.
  options.environment_changes = {"TERM"};
  options.environment_changes.insert(options.environment_changes.end(), run.environment.begin(),
                                     run.environment.end());
  options.input = run.input;
  options.read_output_limit = run.read_output_limit;
  options.timeout = run.timeout;
  const PipedResult result = RunPiped(options);
  // Leaves the function when the run overran its timeout, since the lines below dereference the
  // status.
  ASSERT_TRUE(result.status.has_value()) << "still running after " << options.timeout.count()
                                         << " ms; output so far " << Quoted(result.output);
  // Compares the descriptions rather than the structs, so that a failure prints readable text. The
  // signal of 0 means that the program must have exited by itself.
  EXPECT_EQ(result.status->Describe(), (ExitStatus{run.status, 0}).Describe());
  // Both sides are quoted so that control bytes show up in the failure message. Location patterns
  // are not honoured for standard error.
  EXPECT_EQ(Quoted(result.error_output), Quoted(run.error_output)) << "standard error";
  const std::string want = ToCp437(run.output);
  // Uses FirstDifference directly, not MatchesWithLocations, because the message names the byte
  // where the two part. The offset counts code page 437 bytes, not characters of the UTF-8 table.
  if (const std::size_t at = FirstDifference(want, result.output); at != std::string::npos) {
    ADD_FAILURE() << "output differs from byte " << at << "\n  expected " << Quoted(want)
                  << "\n  actual   " << Quoted(result.output) << "\n  standard error "
                  << Quoted(result.error_output);
  }
}

}  // namespace vardolin::e2e
