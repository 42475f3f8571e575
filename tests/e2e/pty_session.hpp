// Runs a program on a pseudo-terminal and watches what it draws through a
// terminal emulator (libvterm), the way a user would see it in an xterm.
//
// Every wait polls the pseudo-terminal with a deadline, so a broken program
// fails a test quickly instead of hanging it.
#pragma once

#include <sys/types.h>
#include <termios.h>
#include <vterm.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/seen_colour.hpp"

namespace vardolin::e2e {

using std::chrono::milliseconds;

inline constexpr milliseconds kDefaultWait{2000};

struct ExitStatus {
  int code = -1;   // exit status when the process exited
  int signal = 0;  // the signal that killed it, 0 when it exited
  bool operator==(const ExitStatus&) const = default;
  std::string Describe() const;
};

// The environment every run starts from: TERM=xterm-256color, a UTF-8
// locale, PATH and HOME, nothing else of the test runner's.
std::vector<std::string> BaseEnvironment();
// "NAME=value" sets an entry (an empty value included), "NAME" removes it.
std::vector<std::string> ApplyEnvironment(std::vector<std::string> environment,
                                          const std::vector<std::string>& changes);

struct LaunchOptions {
  std::string program;
  std::vector<std::string> arguments;
  std::vector<std::string> environment_changes;  // applied to BaseEnvironment()
  int rows = 25;
  int columns = 80;
  // When set, standard input is a pipe holding these bytes, then closed
  // unless it stays open (a reader that has nothing more yet).
  std::optional<std::string> standard_input;
  bool standard_input_stays_open = false;
  bool standard_output_to_pipe = false;
  bool standard_error_to_pipe = false;
  // Shown on the terminal before the program starts, as an earlier program
  // would have left it.
  std::string preamble;
  // What the emulated terminal answers to the program's queries: everything
  // (libvterm answers the cursor style and the device attributes), all but
  // status strings (DCS, as a terminal that does not know DECRQSS), or nothing.
  enum class Replies { kAll, kNoStatusStrings, kNone };
  Replies replies = Replies::kAll;
};

struct CursorPos {
  int row = 0;  // 1-based
  int column = 0;
  bool operator==(const CursorPos&) const = default;
};

// Colours as the PC numbers them. On the terminal's 16 indexed colours the
// ANSI order swaps blue/red and cyan/brown, bright is index 8-15; higher
// indices and RGB colours are told by their value (support/seen_colour.hpp).
// The default colour, or one that is no PC colour, is kNotPcColour.
inline constexpr int kNotPcColour = -1;
int PcColourOfAnsiIndex(int index);
int AnsiIndexOfPcColour(int colour);

// One cell: "fg" digits use base 32 (0-9, A-V), a PC colour plus 16 when the
// cell blinks, so "F" is white and "V" blinking white; "?" is not a PC colour.
char ColourDigit(int colour, bool blink);

class PtySession {
 public:
  // Starts the program; throws std::runtime_error when it cannot be started.
  explicit PtySession(const LaunchOptions& options);
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // --- input ---
  void Send(std::string_view bytes);
  // What the emulated xterm sends for a key in its current modes (cursor keys
  // in normal or application form), sent to the program.
  void PressKey(VTermKey key, VTermModifier modifiers = VTERM_MOD_NONE);
  // The bytes PressKey would send now, without sending them.
  std::string KeyBytes(VTermKey key, VTermModifier modifiers = VTERM_MOD_NONE);
  // Empty when the cursor keys and the keypad send what they sent at the
  // start (normal forms), else what changed.
  std::string KeyModeDifference();

  // --- waiting ---
  // Reads output until condition() holds; false at the deadline, or as soon
  // as the program has ended with all its output read and it still fails.
  bool WaitFor(const std::function<bool()>& condition, milliseconds timeout = kDefaultWait);
  // Until the program has written nothing for `quiet`; false at the deadline.
  bool Settle(milliseconds quiet, milliseconds timeout = kDefaultWait);
  std::optional<ExitStatus> WaitExit(milliseconds timeout = kDefaultWait);
  bool Running() const { return !status_.has_value(); }
  const std::optional<ExitStatus>& Status() const { return status_; }
  // The largest resident set the program had, once it has ended.
  long PeakRssKb() const { return peak_rss_kb_; }

  // --- the emulated screen (1-based rows and columns) ---
  int Rows() const { return rows_; }
  int Columns() const { return columns_; }
  // UTF-8 text of columns first..last (clipped to the screen), blanks as spaces.
  std::string RowText(int row, int first = 1, int last = 0) const;
  // The same as code page 437 bytes; '?' where a glyph has no byte.
  std::string RowBytes(int row, int first = 1, int last = 0) const;
  std::string ScreenText() const;  // every row, numbered, for failure messages
  int Foreground(int row, int column) const;
  int Background(int row, int column) const;
  // The same, with the form the colour came in (16 colours, an index, RGB).
  support::SeenColour SeenForeground(int row, int column) const;
  support::SeenColour SeenBackground(int row, int column) const;
  bool Blink(int row, int column) const;
  bool Bold(int row, int column) const;
  // ColourDigit of each cell's foreground (with blink), or background.
  std::string ForegroundDigits(int row, int column, int count) const;
  std::string BackgroundDigits(int row, int column, int count) const;
  CursorPos Cursor() const;
  bool CursorVisible() const { return cursor_visible_; }
  int CursorShape() const { return cursor_shape_; }  // VTERM_PROP_CURSORSHAPE_*
  bool CursorBlink() const { return cursor_blink_; }
  bool AltScreen() const { return alt_screen_; }
  int Bells() const { return bells_; }
  // The pen the terminal would draw new text with has default colours and
  // no attributes.
  bool PenIsDefault() const;

  // --- the process and its terminal ---
  pid_t Pid() const { return pid_; }
  void Signal(int signal_number);
  // The terminal goes away: the pseudo-terminal's master side is closed.
  void CloseTerminal();
  // 0 x 0 tells the program the terminal has no known size; the emulated
  // screen keeps its own.
  void Resize(int rows, int columns);
  // Bytes shown on the terminal as another program would write them.
  void Scribble(std::string_view bytes);
  // Standard output (a pipe) is not read until the program has ended.
  void HoldStandardOutput() { holding_stdout_ = true; }
  // The signal to the terminal's foreground process group (the job that has
  // the terminal), as a key would send it.
  void SignalForegroundJob(int signal_number);
  // The process, or one of its children, is stopped (SIGTSTP, SIGSTOP).
  bool Stopped() const;
  // The program's own peak resident set (VmHWM) so far, while it runs.
  std::optional<long> PeakRssNowKb() const;
  // Keeps PeakRssNowKb as a floor for later figures; false once it ended.
  bool MarkPeakRss() {
    peak_rss_mark_kb_ = PeakRssNowKb();
    return peak_rss_mark_kb_.has_value();
  }
  std::optional<long> PeakRssMarkKb() const { return peak_rss_mark_kb_; }
  // The terminal settings as the program found them, and as they are now.
  const termios& TermiosAtStart() const { return termios_at_start_; }
  std::optional<termios> TermiosNow() const;
  // Empty when equal, else one line per differing field.
  static std::string TermiosDifference(const termios& before, const termios& after);
  // CPU time the process has used (user + system), while it runs.
  std::optional<std::chrono::microseconds> CpuTime() const;

  const std::string& Transcript() const { return transcript_; }  // all terminal output
  const std::string& StandardOutput() const { return stdout_; }
  const std::string& StandardError() const { return stderr_; }

 private:
  bool Pump(milliseconds timeout);
  bool ReadInto(int& fd, std::string& sink, bool to_terminal);
  void Reap(bool wait);
  void WriteToMaster(std::string_view bytes);
  VTermScreenCell CellAt(int row, int column) const;

  static int OnTermProp(VTermProp prop, VTermValue* value, void* user);
  static int OnBell(void* user);
  static void OnOutput(const char* bytes, std::size_t length, void* user);

  int rows_;
  int columns_;
  VTerm* vterm_ = nullptr;
  VTermScreen* screen_ = nullptr;
  VTermScreenCallbacks callbacks_{};
  bool cursor_visible_ = true;
  int cursor_shape_ = VTERM_PROP_CURSORSHAPE_BLOCK;
  bool cursor_blink_ = true;
  bool alt_screen_ = false;
  int bells_ = 0;
  std::string* key_capture_ = nullptr;  // where terminal replies go instead of the master
  LaunchOptions::Replies replies_ = LaunchOptions::Replies::kAll;
  std::string up_at_start_;
  std::string keypad_enter_at_start_;

  int master_ = -1;
  int slave_ = -1;  // kept open: termios stays readable after the program ends
  int stdin_pipe_ = -1;
  bool stdin_stays_open_ = false;
  std::string stdin_pending_;
  int stdout_pipe_ = -1;
  bool holding_stdout_ = false;
  int stderr_pipe_ = -1;
  int pidfd_ = -1;
  pid_t pid_ = -1;
  termios termios_at_start_{};
  std::optional<ExitStatus> status_;
  long peak_rss_kb_ = 0;
  std::optional<long> peak_rss_mark_kb_;
  std::string transcript_;
  std::string stdout_;
  std::string stderr_;
};

// A run with standard input and output both pipes and no terminal at all
// (the process has no controlling terminal).
struct PipedOptions {
  std::string program;
  std::vector<std::string> arguments;
  std::vector<std::string> environment_changes;  // applied to BaseEnvironment()
  std::string input;
  // The input is held back this long after the start (keys that come once
  // the program waits for them, like `(sleep 1; printf 9) | vardolin`).
  milliseconds input_after{0};
  // Close our end of standard output after this many bytes (a reader that
  // stops early, like `head -c N`).
  std::optional<std::size_t> read_output_limit;
  milliseconds timeout = kDefaultWait;
  // A small program (e2e_launcher) that runs `program` as its child and
  // reports the child's peak resident set on descriptor 3. Without it the
  // peak comes from wait4 and counts the pages the child shared with this
  // process before it executed the program: a large test process inflates it.
  std::string launcher;
  // The program's standard output is non-blocking, and nothing is read from
  // it for this long at the start (a reader that stalls).
  bool nonblocking_output = false;
  milliseconds stall_reading{0};
};

struct PipedResult {
  std::string output;
  std::string error_output;
  std::optional<ExitStatus> status;       // empty when it overran the timeout (then killed)
  long peak_rss_kb = 0;                   // the largest resident set the program had
  std::chrono::microseconds cpu_time{0};  // user and system, once it has ended
  // With stall_reading: when the stall ended, the bytes waiting in the output
  // pipe, its capacity, and whether the program was still running. A full
  // pipe and a running program: its non-blocking writes were refused.
  std::size_t unread_after_stall = 0;
  std::size_t pipe_capacity = 0;
  bool running_after_stall = false;
};

PipedResult RunPiped(const PipedOptions& options);

}  // namespace vardolin::e2e
