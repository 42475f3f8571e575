// Scenarios as data: what to start, what to press, what the screen must show.
//
// A Scenario is a name, the tweaks to the run (environment, redirections) and
// a list of steps. Every expectation waits (up to its timeout) until it holds,
// so steps need no sleeps; the first step that fails ends the scenario with
// its description and the screen as it was.
//
//   {"WrongKeyLetter", {}, {
//       MenuShown(),
//       Send("x"),
//       Row(25, 25, "Incorrect Key Please Inkey another selection"),
//       Colours(25, 25, std::string(44, '7')),
//       Send("9"), Exits(0), TerminalRestored()}}
//
// Texts are UTF-8 with the glyphs the screen shows ("°C"); bytes to send are
// raw. Colour strings have one digit per cell: 0-9, A-F for the PC colours,
// G-V for the same colours blinking (colour + 16), "." for a cell not checked.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "e2e/pty_session.hpp"

namespace vardolin::e2e {

struct ScreenRow {
  int row;
  int column;
  std::string text;
};

// One struct per kind of step, each with its own fields; scenario.cpp runs
// and describes each kind in a function of its own.
namespace kinds {

struct Send {
  std::string bytes;
};
struct Key {
  std::string name;
};
struct Signal {
  int signal_number;
};
struct SignalJob {
  int signal_number;
};
struct CloseTerminal {};
struct Resize {
  int rows;
  int columns;
};
struct Scribble {
  std::string bytes;
};
struct HoldStandardOutput {};
struct Row {
  int row;
  int column;
  std::string text;
};
struct Colours {
  int row;
  int column;
  std::string digits;
};
struct Background {
  int row;
  int column;
  std::string digits;
};
struct ScreenIs {
  std::vector<ScreenRow> rows;
};
struct CursorAt {
  int row;
  int column;
};
struct CursorVisible {
  bool visible;
};
struct Bells {
  int count;
};
struct CursorShape {
  int shape;  // VTERM_PROP_CURSORSHAPE_*
};
struct Shows {
  std::string text;
};
struct ColourForm {
  int row;
  int column;
  std::string forms;  // "a/i" and the like
};
struct Bold {
  int row;
  int column;
  std::string digits;
};
struct CursorBlinks {
  bool blinking;
};
struct Sent {
  std::string bytes;
};
struct NotSent {
  std::string bytes;
};
struct Settle {
  int quiet_ms;
};
struct Idle {
  int ms;
  int cpu_percent;  // the most CPU the wait may take
};
struct Stopped {};
struct MarkPeakMemory {};
struct PeakMemoryGrewAtMost {
  int kb;
};
struct Exits {
  int status;
};
struct KilledBy {
  int signal_number;
};
struct TermiosUnchanged {};
struct TerminalRestored {};
struct StandardOutputIs {
  std::string text;
};
struct StandardOutputStartsWith {
  std::string text;
};
struct StandardOutputContains {
  std::string text;
};
struct StandardErrorContains {
  std::string text;
};
struct StandardErrorLines {
  int count;
};
}  // namespace kinds

using StepKind = std::variant<
    kinds::Send, kinds::Key, kinds::Signal, kinds::SignalJob, kinds::CloseTerminal, kinds::Resize,
    kinds::Scribble, kinds::HoldStandardOutput, kinds::Row, kinds::Colours, kinds::Background,
    kinds::ScreenIs, kinds::CursorAt, kinds::CursorVisible, kinds::Bells, kinds::CursorShape,
    kinds::Shows, kinds::ColourForm, kinds::Bold, kinds::CursorBlinks, kinds::Sent, kinds::NotSent,
    kinds::Settle, kinds::Idle, kinds::Stopped, kinds::MarkPeakMemory, kinds::PeakMemoryGrewAtMost,
    kinds::Exits, kinds::KilledBy, kinds::TermiosUnchanged, kinds::TerminalRestored,
    kinds::StandardOutputIs, kinds::StandardOutputStartsWith, kinds::StandardOutputContains,
    kinds::StandardErrorContains, kinds::StandardErrorLines>;

struct Step {
  StepKind kind;
  milliseconds timeout = kDefaultWait;

  std::string Describe() const;
  // Same step, another deadline: Exits(0).Within(1000).
  Step Within(int ms) const {
    Step s = *this;
    s.timeout = milliseconds(ms);
    return s;
  }
};

// --- input ---
Step Send(std::string bytes);
// A key as the emulated xterm encodes it in its current mode: "Up", "Down",
// "Left", "Right", "Home", "End", "PgUp", "PgDn", "Ins", "Del", "Enter", "Tab",
// "Backspace", "Esc", "F1" to "F12", each optionally prefixed by "S-", "C-",
// "A-" (Shift, Ctrl, Alt), e.g. "C-Left", "S-F3"; the keypad's "KP0" to "KP9",
// "KP.", "KP+", "KP-", "KP*", "KP/", "KPEnter".
Step Key(std::string name);
Step Signal(int signal_number);
// To the job in the terminal's foreground (the program under a shell).
Step SignalJob(int signal_number);
Step CloseTerminal();
Step Resize(int rows, int columns);
// Text written on the terminal by someone else (the shell while the run is
// stopped): only a full redraw puts the screen right again.
Step Scribble(std::string bytes);
// Standard output (a pipe) is not read from now until the program ends.
Step HoldStandardOutput();

// --- the screen (each waits until it holds) ---
Step Row(int row, int column, std::string text);
Step Blank(int row);
Step Colours(int row, int column, std::string digits);
Step Background(int row, int column, std::string digits);
// Exactly these texts on the screen, every other cell blank.
Step ScreenIs(std::vector<ScreenRow> rows);
Step CursorAt(int row, int column);
Step CursorHidden();
Step CursorShown();
Step Bells(int count);
// The cursor's shape as the terminal draws it (VTERM_PROP_CURSORSHAPE_*).
Step UnderlineCursor();
Step BlockCursor();
Step BarCursor();
// The text somewhere on the screen, within one row.
Step Shows(std::string text);
// The form a cell's foreground and background came in: "a" the terminal's 16
// colours, "i" a higher palette index, "r" RGB, "d" the default colour; e.g.
// ColourForm(1, 15, "i/i").
Step ColourForm(int row, int column, std::string foreground_slash_background);
// One digit per cell, 1 bold, 0 not, "." not checked.
Step Bold(int row, int column, std::string digits);
Step CursorBlinks(bool blinking);
// All the program wrote to the terminal so far holds (or lacks) these bytes.
Step Sent(std::string bytes);
Step NotSent(std::string bytes);

// --- timing ---
// Until the program has been quiet for `ms`.
Step Settle(int ms = 100);
// Over `ms`, the program writes nothing to the terminal and uses at most
// `cpu_percent` of one core.
Step Idle(int ms, int cpu_percent);

// --- the end ---
// Stopped by a signal (waits until it is).
Step Stopped();
// The program's own peak resident set so far (while it runs) becomes the
// floor that a later PeakMemoryGrewAtMost measures from.
Step MarkPeakMemory();
// The program's own peak resident set so far is at most `kb` above the one
// MarkPeakMemory saw: a figure from the same run, so the libraries'
// share of it does not count.
Step PeakMemoryGrewAtMost(int kb);
Step Exits(int status);
Step KilledBy(int signal_number);
Step TermiosUnchanged();
// termios as before, cursor visible, normal screen, default pen, cursor keys
// and keypad in normal form.
Step TerminalRestored();
// Redirected standard output (UTF-8, compared as code page 437 bytes).
Step StandardOutputIs(std::string text);
Step StandardOutputStartsWith(std::string text);
// Somewhere in the redirected standard output (UTF-8, as code page 437).
Step StandardOutputContains(std::string text);
Step StandardErrorContains(std::string text);
// Standard error holds exactly this many lines (after the end of the run).
Step StandardErrorLines(int count);

// In an expected row or output text: the location of an error report, any
// four upper-case hexadecimal digits, ":", and four more. The location
// depends on the source, so tables do not spell it out.
inline constexpr std::string_view kAnyLocation = "????:????";
// `actual` is `expected` with every kAnyLocation standing for a location.
bool MatchesWithLocations(std::string_view expected, std::string_view actual);

struct Scenario {
  Scenario(std::string its_name, std::vector<std::string> its_environment,
           std::vector<Step> its_steps)
      : name(std::move(its_name)),
        environment(std::move(its_environment)),
        steps(std::move(its_steps)) {}
  // Standard input a pipe holding these bytes (then closed).
  Scenario WithInput(std::string bytes) const {
    Scenario s = *this;
    s.standard_input = std::move(bytes);
    return s;
  }
  // The input pipe stays open once its bytes are read: the program waits.
  Scenario InputStaysOpen() const {
    Scenario s = *this;
    s.standard_input_stays_open = true;
    return s;
  }
  // Standard output and error to pipes (see StandardOutputIs).
  Scenario OutputToPipe() const {
    Scenario s = *this;
    s.standard_output_to_pipe = true;
    return s;
  }
  // Standard error alone to a pipe (see StandardErrorContains).
  Scenario ErrorToPipe() const {
    Scenario s = *this;
    s.standard_error_to_pipe = true;
    return s;
  }
  // Started through `/bin/sh -c shell`, with the program's path as $0; the
  // shell runs it with `exec "$0"` after its redirections or limits.
  Scenario Through(std::string command) const {
    Scenario s = *this;
    s.shell = std::move(command);
    return s;
  }
  // The emulated terminal answers only some queries, or none.
  Scenario Answering(LaunchOptions::Replies answers) const {
    Scenario s = *this;
    s.replies = answers;
    return s;
  }
  // A terminal of another size than 80 x 25 from the start.
  Scenario Sized(int terminal_rows, int terminal_columns) const {
    Scenario s = *this;
    s.rows = terminal_rows;
    s.columns = terminal_columns;
    return s;
  }
  // On the terminal before the program starts.
  Scenario WithPreamble(std::string text) const {
    Scenario s = *this;
    s.preamble = std::move(text);
    return s;
  }

  std::string name;                      // letters, digits and underscores
  std::vector<std::string> environment;  // "NAME=value" sets, "NAME" unsets
  std::vector<Step> steps;
  std::optional<std::string> standard_input;
  bool standard_input_stays_open = false;
  bool standard_output_to_pipe = false;
  bool standard_error_to_pipe = false;
  std::string preamble;
  std::string shell;
  LaunchOptions::Replies replies = LaunchOptions::Replies::kAll;
  int rows = 25;
  int columns = 80;
};

std::ostream& operator<<(std::ostream& out, const Scenario& scenario);

// Starts `program` and runs every step, reporting the first failure.
void RunScenario(const std::string& program, const Scenario& scenario);

// A run through pipes with no terminal, compared byte for byte.
// TERM is unset unless `environment` sets it.
struct PipedRun {
  PipedRun(std::string its_name, std::vector<std::string> its_environment, std::string its_input,
           std::string its_output, int its_status)
      : name(std::move(its_name)),
        environment(std::move(its_environment)),
        input(std::move(its_input)),
        output(std::move(its_output)),
        status(its_status) {}
  // Our end of the output pipe is closed after this many bytes, like `head -c`.
  PipedRun StopReadingAfter(std::size_t bytes) const {
    PipedRun r = *this;
    r.read_output_limit = bytes;
    return r;
  }
  // Another deadline for the whole run (a long input).
  PipedRun Within(int ms) const {
    PipedRun r = *this;
    r.timeout = milliseconds(ms);
    return r;
  }
  // What standard error must hold (nothing unless given).
  PipedRun WithStandardError(std::string text) const {
    PipedRun r = *this;
    r.error_output = std::move(text);
    return r;
  }

  std::string name;
  std::vector<std::string> environment;
  std::string input;   // raw bytes
  std::string output;  // UTF-8, compared as code page 437 bytes
  int status = 0;
  std::string error_output;  // compared byte for byte
  std::optional<std::size_t> read_output_limit;
  milliseconds timeout = kDefaultWait;
};

std::ostream& operator<<(std::ostream& out, const PipedRun& run);

void CheckPipedRun(const std::string& program, const PipedRun& run);

// For INSTANTIATE_TEST_SUITE_P(..., NameOf<Scenario>) and the like.
template <class T>
std::string NameOf(const testing::TestParamInfo<T>& info) {
  return info.param.name;
}

// The real program's scenarios: a table file instantiates these suites.
class Vardolin : public testing::TestWithParam<Scenario> {};
class VardolinPiped : public testing::TestWithParam<PipedRun> {};

// The program the tables run, fixed at build time.
const std::string& ProgramPath();

}  // namespace vardolin::e2e
