// The run frame: StartUp, the end sequence, FatalError's report, BreakEnd and
// the exit prompt. Every end of the run leaves through RunProgram, which hands
// the console back once and returns the exit status.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/errors/run_error.hpp"
#include "console/screen/console.hpp"

namespace vardolin::frame {

using screen::Console;

// A standard stream or the terminal that failed: the exit status
// (kExitInputFailure or kExitOutputFailure) and one line naming the cause.
struct StreamFault {
  int status = 0;
  std::string cause;
  friend bool operator==(const StreamFault&, const StreamFault&) = default;
};

// What the frame needs of the process's surroundings.
class Platform {
 public:
  virtual ~Platform() = default;
  // Set up the terminal for the run (raw input, the screen); throws
  // StartUpFailure when the screen cannot be set up.
  virtual void SetUpConsole() = 0;
  // Raw bytes to standard output, outside the screen model (the "NO87" text,
  // a start-up failure's message).
  virtual void WriteStandardOutput(std::string_view bytes) = 0;
  // One line of the program's own to standard error (what failed and why),
  // written as ErrorLine makes it.
  virtual void WriteStandardError(std::string_view line) = 0;
  // The exit prompt's pause; keys typed meanwhile stay queued. May throw
  // SignalEnd.
  virtual void Pause(std::chrono::milliseconds duration) = 0;
  // Present the final screen, restore the terminal and flush every output.
  // Called exactly once, at every end.
  virtual void HandBack() = 0;
  // The first stream failure of the run: the one a StreamFailure ended it
  // with, or one met on the way out (the hand-back's writes included).
  virtual std::optional<StreamFault> Failure() const = 0;
  // A signal that came during the hand-back's own waits (0 for none): it
  // ends the run as well.
  virtual int LateSignal() const = 0;
};

// A line for standard error in the program's one style: "vardolin: ", the
// text on one line (a line end inside it becomes a blank), a line end.
std::string ErrorLine(std::string_view text);

// Exit statuses of the run's ends.
inline constexpr int kExitNormal = 0;
inline constexpr int kExitStartUpFailure = 1;
inline constexpr int kExitBreak = 130;
// Standard input (or the keyboard) could not be read, standard output (or the
// screen) could not be written.
inline constexpr int kExitInputFailure = 100;
inline constexpr int kExitOutputFailure = 101;
inline constexpr int kExitLowLevelFault = 255;

inline constexpr std::chrono::milliseconds kExitPromptPause{500};

// How the run ended: its exit status; after SignalEnd, the signal that main
// raises again once the terminal is handed back (status 128 + signal); and
// what RunProgram wrote to standard error after the hand-back (a start-up
// failure's cause, a hint, a failed stream's cause: a line each, joined
// here by '\n').
// A signal, even one during the hand-back, outweighs a stream failure's status.
struct RunOutcome {
  int status = kExitNormal;
  int signal_number = 0;
  std::string standard_error;
  friend bool operator==(const RunOutcome&, const RunOutcome&) = default;
};

// Memory held back for the end of a run that runs out: the report, the exit
// prompt and the hand-back need a little, and so does the exception that
// carries the failure there. The first failed allocation frees it and fails
// (std::bad_alloc, error 14); later ones fail at once. RunProgram holds one;
// main holds one from its first line, so that even the set-up before the run
// can fail cleanly. One at a time: an inner one does nothing.
class MemoryReserve {
 public:
  static constexpr std::size_t kSize = 64 * 1024;
  static constexpr std::size_t kExceptionRoom = 1024;
  // give_up, when set, ends the process if even the exception could not be
  // allocated once the reserve is gone (it must not return).
  explicit MemoryReserve(void (*give_up)() = nullptr);
  ~MemoryReserve();
  MemoryReserve(const MemoryReserve&) = delete;
  MemoryReserve& operator=(const MemoryReserve&) = delete;
  // False when not even the reserve could be had.
  bool held() const { return held_; }

 private:
  static void OnFailure();
  static MemoryReserve* current;
  void* block_ = nullptr;
  void* fence_ = nullptr;
  bool held_ = false;
  void (*give_up_)() = nullptr;
  std::new_handler previous_ = nullptr;
};

// Runs StartUp (environment: "NAME=value" entries), then main_menu, until one
// of the ends of run_error.hpp; then finishes the run (report, exit prompt,
// hand-back) and tells how it ended.
RunOutcome RunProgram(const std::vector<std::string>& environment, Console console,
                      Platform& platform, const std::function<void(Console)>& main_menu);

// The "NO87" rule: the value of the first entry beginning with exactly
// "NO87=", from its first non-blank byte (empty for an empty or blank value);
// *found tells whether such an entry exists.
std::string No87Message(const std::vector<std::string>& environment, bool* found);

// The one-line report of a fatal error, CR LF first and last.
std::string ErrorReportText(std::uint16_t code, Location location);

}  // namespace vardolin::frame
