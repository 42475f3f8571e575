#include "e2e/scenario.hpp"

#include <algorithm>
#include <chrono>
#include <map>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "e2e/cp437.hpp"

namespace vardolin::e2e {
namespace {

std::string Quoted(std::string_view text) {
  std::string quoted(1, '"');  // built up in place: GCC 12 misreads "\"" + s (-Wrestrict)
  quoted += Escaped(text);
  quoted += '"';
  return quoted;
}

std::size_t Width(std::string_view utf8) { return DecodeUtf8(utf8).size(); }

bool DigitsMatch(std::string_view expected, std::string_view actual) {
  if (expected.size() != actual.size()) return false;
  for (std::size_t i = 0; i < expected.size(); ++i)
    if (expected[i] != '.' && expected[i] != actual[i]) return false;
  return true;
}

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
    const int n = std::stoi(name.substr(1));
    if (n < 1 || n > 12) return std::nullopt;
    key = static_cast<VTermKey>(VTERM_KEY_FUNCTION(n));
  } else {
    return std::nullopt;
  }
  return std::pair{key, static_cast<VTermModifier>(modifiers)};
}

Step Make(StepKind kind) {
  Step step;
  step.kind = kind;
  return step;
}

Step WithText(StepKind kind, std::string text) {
  Step step = Make(kind);
  step.text = std::move(text);
  return step;
}

Step WithNumber(StepKind kind, int number) {
  Step step = Make(kind);
  step.number = number;
  return step;
}

std::string ExpectedScreenRow(const std::vector<ScreenRow>& rows, int row, int columns) {
  std::u32string line(static_cast<std::size_t>(columns), U' ');
  for (const ScreenRow& r : rows) {
    if (r.row != row) continue;
    const std::u32string text = DecodeUtf8(r.text);
    for (std::size_t i = 0; i < text.size(); ++i) {
      const std::size_t at = static_cast<std::size_t>(r.column - 1) + i;
      if (at < line.size()) line[at] = text[i];
    }
  }
  return EncodeUtf8(line);
}

}  // namespace

// --- step factories ---

Step Send(std::string bytes) { return WithText(StepKind::kSend, std::move(bytes)); }
Step Key(std::string name) { return WithText(StepKind::kKey, std::move(name)); }
Step Signal(int signal_number) { return WithNumber(StepKind::kSignal, signal_number); }
Step CloseTerminal() { return Make(StepKind::kCloseTerminal); }
Step Scribble(std::string bytes) { return WithText(StepKind::kScribble, std::move(bytes)); }
Step HoldStandardOutput() { return Make(StepKind::kHoldOutput); }
Step Stopped() { return Make(StepKind::kStopped); }
Step SignalJob(int signal_number) { return WithNumber(StepKind::kSignalJob, signal_number); }
Step MarkPeakMemory() { return Make(StepKind::kMarkPeakMemory); }
Step PeakMemoryGrewAtMost(int kb) { return WithNumber(StepKind::kPeakMemory, kb); }
Step Resize(int rows, int columns) {
  Step s = Make(StepKind::kResize);
  s.row = rows;
  s.column = columns;
  return s;
}
Step Row(int row, int column, std::string text) {
  Step s = Make(StepKind::kRow);
  s.row = row;
  s.column = column;
  s.text = std::move(text);
  return s;
}
Step Blank(int row) { return Row(row, 1, std::string(80, ' ')); }
Step Colours(int row, int column, std::string digits) {
  Step s = Make(StepKind::kColours);
  s.row = row;
  s.column = column;
  s.text = std::move(digits);
  return s;
}
Step Background(int row, int column, std::string digits) {
  Step s = Colours(row, column, std::move(digits));
  s.kind = StepKind::kBackground;
  return s;
}
Step ScreenIs(std::vector<ScreenRow> rows) {
  Step s = Make(StepKind::kScreen);
  s.rows = std::move(rows);
  return s;
}
Step CursorAt(int row, int column) {
  Step s = Make(StepKind::kCursorAt);
  s.row = row;
  s.column = column;
  return s;
}
Step CursorHidden() { return Make(StepKind::kCursorVisible); }
Step CursorShown() { return WithNumber(StepKind::kCursorVisible, 1); }
Step Bells(int count) { return WithNumber(StepKind::kBells, count); }
Step UnderlineCursor() {
  return WithNumber(StepKind::kCursorShape, VTERM_PROP_CURSORSHAPE_UNDERLINE);
}
Step BlockCursor() { return WithNumber(StepKind::kCursorShape, VTERM_PROP_CURSORSHAPE_BLOCK); }
Step BarCursor() { return WithNumber(StepKind::kCursorShape, VTERM_PROP_CURSORSHAPE_BAR_LEFT); }
Step Shows(std::string text) { return WithText(StepKind::kShows, std::move(text)); }
Step ColourForm(int row, int column, std::string foreground_slash_background) {
  Step s = Colours(row, column, std::move(foreground_slash_background));
  s.kind = StepKind::kColourForm;
  return s;
}
Step Bold(int row, int column, std::string digits) {
  Step s = Colours(row, column, std::move(digits));
  s.kind = StepKind::kBold;
  return s;
}
Step CursorBlinks(bool blinking) { return WithNumber(StepKind::kCursorBlink, blinking ? 1 : 0); }
Step Sent(std::string bytes) { return WithText(StepKind::kSent, std::move(bytes)); }
Step NotSent(std::string bytes) { return WithText(StepKind::kNotSent, std::move(bytes)); }
Step Settle(int ms) { return WithNumber(StepKind::kSettle, ms); }
Step Idle(int ms, int cpu_percent) {
  Step s = Make(StepKind::kIdle);
  s.number = ms;
  s.cpu_percent = cpu_percent;
  return s;
}
Step Exits(int status) { return WithNumber(StepKind::kExit, status); }
Step KilledBy(int signal_number) {
  Step s = Make(StepKind::kExit);
  s.number = -1;
  s.signal_number = signal_number;
  return s;
}
Step TermiosUnchanged() { return Make(StepKind::kTermiosUnchanged); }
Step TerminalRestored() { return Make(StepKind::kTerminalRestored); }
Step StandardOutputIs(std::string text) {
  return WithText(StepKind::kStandardOutput, std::move(text));
}
Step StandardOutputStartsWith(std::string text) {
  return WithText(StepKind::kStandardOutputStarts, std::move(text));
}
Step StandardOutputContains(std::string text) {
  return WithText(StepKind::kStandardOutputContains, std::move(text));
}
Step StandardErrorContains(std::string text) {
  return WithText(StepKind::kStandardErrorContains, std::move(text));
}

Step StandardErrorLines(int count) { return WithNumber(StepKind::kStandardErrorLines, count); }

namespace {
// The first byte at which `actual` departs from `expected` (kAnyLocation
// matching any location), npos when it does not.
std::size_t FirstDifference(std::string_view expected, std::string_view actual) {
  auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); };
  std::size_t i = 0;
  while (i < expected.size()) {
    if (expected.substr(i, kAnyLocation.size()) == kAnyLocation) {
      for (std::size_t k = 0; k < kAnyLocation.size(); ++k) {
        if (i + k >= actual.size()) return i + k;
        const char c = actual[i + k];
        if (k == 4 ? c != ':' : !hex(c)) return i + k;
      }
      i += kAnyLocation.size();
      continue;
    }
    if (i >= actual.size() || expected[i] != actual[i]) return i;
    ++i;
  }
  return actual.size() == expected.size() ? std::string_view::npos : i;
}
}  // namespace

bool MatchesWithLocations(std::string_view expected, std::string_view actual) {
  return FirstDifference(expected, actual) == std::string_view::npos;
}

std::string Step::Describe() const {
  std::ostringstream out;
  switch (kind) {
    case StepKind::kSend:
      out << "Send(" << Quoted(text) << ")";
      break;
    case StepKind::kKey:
      out << "Key(" << text << ")";
      break;
    case StepKind::kRow:
      out << "Row(" << row << ", " << column << ", \"" << text << "\")";
      break;
    case StepKind::kColours:
      out << "Colours(" << row << ", " << column << ", " << text << ")";
      break;
    case StepKind::kBackground:
      out << "Background(" << row << ", " << column << ", " << text << ")";
      break;
    case StepKind::kScreen:
      out << "ScreenIs(";
      for (const ScreenRow& r : rows)
        out << "{" << r.row << ", " << r.column << ", \"" << r.text << "\"} ";
      out << ")";
      break;
    case StepKind::kCursorAt:
      out << "CursorAt(" << row << ", " << column << ")";
      break;
    case StepKind::kCursorVisible:
      out << (number != 0 ? "CursorShown()" : "CursorHidden()");
      break;
    case StepKind::kExit:
      if (number >= 0) {
        out << "Exits(" << number << ")";
      } else {
        out << "KilledBy(" << signal_number << ")";
      }
      break;
    case StepKind::kTermiosUnchanged:
      out << "TermiosUnchanged()";
      break;
    case StepKind::kTerminalRestored:
      out << "TerminalRestored()";
      break;
    case StepKind::kSettle:
      out << "Settle(" << number << ")";
      break;
    case StepKind::kIdle:
      out << "Idle(" << number << " ms, " << cpu_percent << "% CPU)";
      break;
    case StepKind::kSignal:
      out << "Signal(" << number << ")";
      break;
    case StepKind::kCloseTerminal:
      out << "CloseTerminal()";
      break;
    case StepKind::kScribble:
      out << "Scribble(" << Quoted(text) << ")";
      break;
    case StepKind::kHoldOutput:
      out << "HoldStandardOutput()";
      break;
    case StepKind::kStopped:
      out << "Stopped()";
      break;
    case StepKind::kSignalJob:
      out << "SignalJob(" << number << ")";
      break;
    case StepKind::kMarkPeakMemory:
      out << "MarkPeakMemory()";
      break;
    case StepKind::kPeakMemory:
      out << "PeakMemoryGrewAtMost(" << number << " kB)";
      break;
    case StepKind::kResize:
      out << "Resize(" << row << ", " << column << ")";
      break;
    case StepKind::kStandardOutput:
      out << "StandardOutputIs(\"" << text << "\")";
      break;
    case StepKind::kStandardOutputStarts:
      out << "StandardOutputStartsWith(\"" << text << "\")";
      break;
    case StepKind::kStandardOutputContains:
      out << "StandardOutputContains(\"" << text << "\")";
      break;
    case StepKind::kStandardErrorContains:
      out << "StandardErrorContains(\"" << text << "\")";
      break;
    case StepKind::kBells:
      out << "Bells(" << number << ")";
      break;
    case StepKind::kCursorShape:
      out << (number == VTERM_PROP_CURSORSHAPE_UNDERLINE  ? "UnderlineCursor()"
              : number == VTERM_PROP_CURSORSHAPE_BAR_LEFT ? "BarCursor()"
                                                          : "BlockCursor()");
      break;
    case StepKind::kShows:
      out << "Shows(\"" << text << "\")";
      break;
    case StepKind::kColourForm:
      out << "ColourForm(" << row << ", " << column << ", \"" << text << "\")";
      break;
    case StepKind::kBold:
      out << "Bold(" << row << ", " << column << ", \"" << text << "\")";
      break;
    case StepKind::kCursorBlink:
      out << "CursorBlinks(" << (number != 0 ? "true" : "false") << ")";
      break;
    case StepKind::kSent:
      out << "Sent(" << Quoted(text) << ")";
      break;
    case StepKind::kNotSent:
      out << "NotSent(" << Quoted(text) << ")";
      break;
    case StepKind::kStandardErrorLines:
      out << "StandardErrorLines(" << number << ")";
      break;
  }
  if (timeout != kDefaultWait) out << ".Within(" << timeout.count() << ")";
  return out.str();
}

std::ostream& operator<<(std::ostream& out, const Scenario& scenario) {
  return out << scenario.name;
}

std::ostream& operator<<(std::ostream& out, const PipedRun& run) { return out << run.name; }

// --- running ---

std::optional<std::string> RunStep(PtySession& s, const Step& step) {
  std::ostringstream why;
  const milliseconds wait = step.timeout;
  switch (step.kind) {
    case StepKind::kSend:
      s.Send(step.text);
      return std::nullopt;

    case StepKind::kKey: {
      const auto key = ParseKey(step.text);
      if (!key) return "unknown key name " + step.text;
      s.PressKey(key->first, key->second);
      return std::nullopt;
    }

    case StepKind::kSignal:
      s.Signal(step.number);
      return std::nullopt;

    case StepKind::kCloseTerminal:
      s.CloseTerminal();
      return std::nullopt;

    case StepKind::kScribble:
      s.Scribble(step.text);
      return std::nullopt;

    case StepKind::kHoldOutput:
      s.HoldStandardOutput();
      return std::nullopt;

    case StepKind::kSignalJob:
      s.SignalForegroundJob(step.number);
      return std::nullopt;

    case StepKind::kStopped:
      if (s.WaitFor([&] { return s.Stopped(); }, wait)) return std::nullopt;
      return s.Running() ? "still running" : "it ended";

    case StepKind::kMarkPeakMemory:
      if (!s.MarkPeakRss()) return "the program has ended";
      return std::nullopt;

    case StepKind::kPeakMemory: {
      const std::optional<long> peak = s.PeakRssNowKb();
      if (!peak) return "the program has ended";
      if (!s.PeakRssMarkKb()) return "no MarkPeakMemory step before";
      if (*peak <= *s.PeakRssMarkKb() + step.number) return std::nullopt;
      return "its peak resident set is " + std::to_string(*peak) + " kB, " +
             std::to_string(*s.PeakRssMarkKb()) + " kB at the mark";
    }

    case StepKind::kResize:
      s.Resize(step.row, step.column);
      return std::nullopt;

    case StepKind::kRow: {
      const int last = step.column + static_cast<int>(Width(step.text)) - 1;
      if (step.column < 1 || last > s.Columns() || step.row < 1 || step.row > s.Rows())
        return "the expected text does not fit on the screen";
      auto actual = [&] { return s.RowText(step.row, step.column, last); };
      if (s.WaitFor([&] { return MatchesWithLocations(step.text, actual()); }, wait))
        return std::nullopt;
      why << "row " << step.row << " from column " << step.column << "\n  expected \"" << step.text
          << "\"\n  actual   \"" << actual() << "\"";
      return why.str();
    }

    case StepKind::kColours:
    case StepKind::kBackground: {
      const bool foreground = step.kind == StepKind::kColours;
      const int count = static_cast<int>(step.text.size());
      if (step.column < 1 || step.column + count - 1 > s.Columns())
        return "the colour string does not fit on the screen";
      auto actual = [&] {
        return foreground ? s.ForegroundDigits(step.row, step.column, count)
                          : s.BackgroundDigits(step.row, step.column, count);
      };
      if (s.WaitFor([&] { return DigitsMatch(step.text, actual()); }, wait)) return std::nullopt;
      why << (foreground ? "foreground" : "background") << " colours of row " << step.row
          << " from column " << step.column << "\n  text     \""
          << s.RowText(step.row, step.column, step.column + count - 1) << "\"\n  expected  "
          << step.text << "\n  actual    " << actual();
      return why.str();
    }

    case StepKind::kScreen: {
      auto differing = [&] {
        std::vector<int> rows;
        for (int row = 1; row <= s.Rows(); ++row)
          if (!MatchesWithLocations(ExpectedScreenRow(step.rows, row, s.Columns()), s.RowText(row)))
            rows.push_back(row);
        return rows;
      };
      if (s.WaitFor([&] { return differing().empty(); }, wait)) return std::nullopt;
      why << "the screen differs";
      for (const int row : differing())
        why << "\n  row " << row << " expected \"" << ExpectedScreenRow(step.rows, row, s.Columns())
            << "\"\n  row " << row << " actual   \"" << s.RowText(row) << "\"";
      return why.str();
    }

    case StepKind::kCursorAt: {
      const CursorPos want{step.row, step.column};
      if (s.WaitFor([&] { return s.Cursor() == want; }, wait)) return std::nullopt;
      why << "cursor at (" << s.Cursor().row << ", " << s.Cursor().column << ")";
      return why.str();
    }

    case StepKind::kCursorVisible: {
      const bool want = step.number != 0;
      if (s.WaitFor([&] { return s.CursorVisible() == want; }, wait)) return std::nullopt;
      return std::string("the cursor is ") + (want ? "hidden" : "visible");
    }

    case StepKind::kCursorShape: {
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
      if (s.WaitFor([&] { return s.CursorShape() == step.number; }, wait)) return std::nullopt;
      return std::string("the cursor is ") + name(s.CursorShape());
    }

    case StepKind::kShows: {
      auto found = [&] {
        for (int row = 1; row <= s.Rows(); ++row)
          if (s.RowText(row).find(step.text) != std::string::npos) return true;
        return false;
      };
      if (s.WaitFor(found, wait)) return std::nullopt;
      return "no row shows it";
    }

    case StepKind::kStandardErrorLines: {
      const std::string& text = s.StandardError();
      auto lines = [&] {
        std::size_t count = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
        if (!text.empty() && text.back() != '\n') ++count;
        return static_cast<int>(count);
      };
      if (s.WaitFor([&] { return lines() == step.number; }, wait)) return std::nullopt;
      return "standard error has " + std::to_string(lines()) + " lines: " + Quoted(text);
    }

    case StepKind::kColourForm: {
      auto letter = [](support::ColourForm form) {
        switch (form) {
          case support::ColourForm::kAnsi:
            return 'a';
          case support::ColourForm::kIndexed:
            return 'i';
          case support::ColourForm::kRgb:
            return 'r';
          case support::ColourForm::kDefault:
            break;
        }
        return 'd';
      };
      auto actual = [&] {
        return std::string{letter(s.SeenForeground(step.row, step.column).form), '/',
                           letter(s.SeenBackground(step.row, step.column).form)};
      };
      if (s.WaitFor([&] { return actual() == step.text; }, wait)) return std::nullopt;
      return "the colours of (" + std::to_string(step.row) + ", " + std::to_string(step.column) +
             ") came as " + actual();
    }

    case StepKind::kBold: {
      const int count = static_cast<int>(step.text.size());
      auto actual = [&] {
        std::string digits;
        for (int c = step.column; c < step.column + count && c <= s.Columns(); ++c)
          digits.push_back(s.Bold(step.row, c) ? '1' : '0');
        return digits;
      };
      if (s.WaitFor([&] { return DigitsMatch(step.text, actual()); }, wait)) return std::nullopt;
      return "bold cells of row " + std::to_string(step.row) + ": " + actual();
    }

    case StepKind::kCursorBlink:
      if (s.WaitFor([&] { return s.CursorBlink() == (step.number != 0); }, wait))
        return std::nullopt;
      return std::string("the cursor ") + (s.CursorBlink() ? "blinks" : "does not blink");

    case StepKind::kSent:
    case StepKind::kNotSent: {
      const bool want = step.kind == StepKind::kSent;
      auto holds = [&] { return (s.Transcript().find(step.text) != std::string::npos) == want; };
      // Absence is only known once the program has had its time.
      if (want ? s.WaitFor(holds, wait) : (s.Settle(milliseconds(50), wait), holds()))
        return std::nullopt;
      return "the terminal received " + Quoted(s.Transcript());
    }

    case StepKind::kBells:
      if (s.WaitFor([&] { return s.Bells() == step.number; }, wait)) return std::nullopt;
      return "bells rung: " + std::to_string(s.Bells());

    case StepKind::kExit: {
      const std::optional<ExitStatus> status = s.WaitExit(wait);
      if (!status) return "still running after " + std::to_string(wait.count()) + " ms";
      const ExitStatus want =
          step.number >= 0 ? ExitStatus{step.number, 0} : ExitStatus{-1, step.signal_number};
      if (*status == want) return std::nullopt;
      return "ended with " + status->Describe() + ", expected " + want.Describe();
    }

    case StepKind::kTermiosUnchanged:
    case StepKind::kTerminalRestored: {
      std::string problems;
      const std::optional<termios> now = s.TermiosNow();
      if (!now) {
        problems += "the terminal settings cannot be read\n";
      } else {
        problems += PtySession::TermiosDifference(s.TermiosAtStart(), *now);
      }
      if (step.kind == StepKind::kTerminalRestored) {
        if (!s.CursorVisible()) problems += "the cursor is hidden\n";
        if (s.AltScreen()) problems += "the alternate screen is still shown\n";
        if (!s.PenIsDefault()) problems += "colours or attributes are left set\n";
        problems += s.KeyModeDifference();
      }
      if (problems.empty()) return std::nullopt;
      return "the terminal is not as before:\n" + problems;
    }

    case StepKind::kSettle:
      if (s.Settle(milliseconds(step.number), std::max(wait, milliseconds(step.number) * 2)))
        return std::nullopt;
      return "the program kept writing";

    case StepKind::kIdle: {
      const std::size_t bytes_before = s.Transcript().size();
      const auto cpu_before = s.CpuTime();
      const auto start = std::chrono::steady_clock::now();
      s.WaitFor([] { return false; }, milliseconds(step.number));
      const auto elapsed = std::chrono::steady_clock::now() - start;
      const auto cpu_after = s.CpuTime();
      if (!cpu_before || !cpu_after) return "the program ended while it should idle";
      const std::size_t written = s.Transcript().size() - bytes_before;
      const double percent =
          100.0 * static_cast<double>((*cpu_after - *cpu_before).count()) /
          static_cast<double>(
              std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count());
      if (written == 0 && percent <= step.cpu_percent) return std::nullopt;
      why << "over " << step.number << " ms it wrote " << written << " bytes and used " << percent
          << "% CPU";
      return why.str();
    }

    case StepKind::kStandardOutput:
    case StepKind::kStandardOutputStarts: {
      const std::string want = ToCp437(step.text);
      const bool whole = step.kind == StepKind::kStandardOutput;
      auto holds = [&] {
        const std::string& out = s.StandardOutput();
        return whole ? MatchesWithLocations(want, out)
                     : out.size() >= want.size() &&
                           MatchesWithLocations(want, std::string_view(out).substr(0, want.size()));
      };
      if (s.WaitFor(holds, wait)) return std::nullopt;
      why << "standard output\n  expected " << Quoted(want) << (whole ? "" : "...")
          << "\n  actual   " << Quoted(s.StandardOutput());
      return why.str();
    }

    case StepKind::kStandardOutputContains: {
      const std::string want = ToCp437(step.text);
      if (s.WaitFor([&] { return s.StandardOutput().find(want) != std::string::npos; }, wait))
        return std::nullopt;
      return "standard output is " + Quoted(s.StandardOutput());
    }

    case StepKind::kStandardErrorContains:
      if (s.WaitFor([&] { return s.StandardError().find(step.text) != std::string::npos; }, wait))
        return std::nullopt;
      return "standard error is " + Quoted(s.StandardError());
  }
  return "unknown step";
}

void RunScenario(const std::string& program, const Scenario& scenario) {
  LaunchOptions options;
  options.program = program;
  if (!scenario.shell.empty()) {
    options.program = "/bin/sh";
    options.arguments = {"-c", scenario.shell, program};
  }
  options.environment_changes = scenario.environment;
  options.standard_input = scenario.standard_input;
  options.standard_input_stays_open = scenario.standard_input_stays_open;
  options.standard_output_to_pipe = scenario.standard_output_to_pipe;
  options.standard_error_to_pipe =
      scenario.standard_output_to_pipe || scenario.standard_error_to_pipe;
  options.preamble = scenario.preamble;
  options.replies = scenario.replies;
  options.rows = scenario.rows;
  options.columns = scenario.columns;
  std::optional<PtySession> session;
  try {
    session.emplace(options);
  } catch (const std::exception& e) {
    FAIL() << e.what();
  }
  for (std::size_t i = 0; i < scenario.steps.size(); ++i) {
    const Step& step = scenario.steps[i];
    SCOPED_TRACE(testing::Message() << "step " << i + 1 << ": " << step.Describe());
    std::optional<std::string> failure;
    try {
      failure = RunStep(*session, step);
    } catch (const std::exception& e) {
      failure = std::string("harness error: ") + e.what();
    }
    if (failure) {
      ADD_FAILURE() << scenario.name << ", step " << i + 1 << " " << step.Describe() << ": "
                    << *failure << "\nscreen:\n"
                    << session->ScreenText() << "cursor (" << session->Cursor().row << ", "
                    << session->Cursor().column << ")"
                    << (session->CursorVisible() ? " visible" : " hidden") << "; "
                    << (session->Status() ? session->Status()->Describe() : "running");
      return;
    }
  }
}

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
  ASSERT_TRUE(result.status.has_value()) << "still running after " << options.timeout.count()
                                         << " ms; output so far " << Quoted(result.output);
  EXPECT_EQ(result.status->Describe(), (ExitStatus{run.status, 0}).Describe());
  EXPECT_EQ(Quoted(result.error_output), Quoted(run.error_output)) << "standard error";
  const std::string want = ToCp437(run.output);
  if (const std::size_t at = FirstDifference(want, result.output); at != std::string::npos) {
    ADD_FAILURE() << "output differs from byte " << at << "\n  expected " << Quoted(want)
                  << "\n  actual   " << Quoted(result.output) << "\n  standard error "
                  << Quoted(result.error_output);
  }
}

}  // namespace vardolin::e2e
