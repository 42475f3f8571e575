// The terminal's side of a run on a POSIX system: key reads, waits and the
// screen's writes, on the session's terminal. Every wait is a poll() on the
// keys (or the redirected input) and the wake-up pipe, so the program never
// spins. A signal that ends the run, and a terminal that goes away, end it
// with SignalEnd from the next read, wait or blocked write; SIGTSTP hands the
// terminal back until SIGCONT; SIGWINCH redraws. Other read and write errors
// end it with StreamFailure.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

#include "console/screen/keyboard.hpp"
#include "console/screen/text_screen.hpp"
#include "platform/posix/redirected_streams.hpp"
#include "platform/posix/stream_failure.hpp"
#include "platform/posix/terminal_session.hpp"

namespace vardolin::terminal {

class PosixHost final : public screen::KeySource {
 public:
  using Clock = std::chrono::steady_clock;

  PosixHost(const screen::TextScreen& screen, TerminalSession& session, const PosixOptions& options,
            RedirectedOutput& output, FailureRecord& failures);

  // Sets up the terminal (TerminalSession::Open) once; the first read, wait
  // or pause does it too.
  void SetUp();
  // The final screen, the replies still due, the output, then the session's
  // steps undone. Once.
  void HandBack();

  // screen::KeySource (standard input is the terminal).
  std::optional<screen::KeyReport> TryRead() override;
  screen::KeyReport Read() override;
  void Idle() override;
  void DiscardTyped() override;
  // Keys typed meanwhile stay queued.
  void Pause(std::chrono::milliseconds duration);

  // Throws the end of the run a signal, a hang-up or a failure brought;
  // handles a stop, a continue and a resize first.
  void CheckSignals();
  // Draws the model if it changed; the throttled one at most every frame interval.
  void Present();
  void PresentThrottled();
  void Flush(bool may_end) { output_.Flush(may_end); }
  // Waits for a key byte, a signal or the deadline, and takes what came.
  void Wait(std::optional<Clock::time_point> until, bool watch_keys, int extra_fd = -1);
  // Standard output or error was written beside the screen.
  void ForgetCursor();

 private:
  void WriteScreen(std::string_view bytes);
  // Hands the terminal back and stops (SIGTSTP); the run takes it again on SIGCONT.
  void Suspend();
  // Reads after poll reported revents on the keyboard; false when nothing was read.
  bool TakeKeyEvents(short revents);
  // Reads what the terminal has sent so far, without waiting.
  void PumpKeys();
  std::optional<Clock::time_point> DecoderDeadline();
  void ReadKeyBytes();
  // Asks the terminal for its cursor style, so that the end can put it back.
  void AskCursorStyle();
  // The style the terminal told, once it did: for the hand-back and the
  // emergency reset.
  void TakeCursorStyle();
  // Takes the terminal's bytes until it answered the device attributes, or
  // for a short while.
  void AwaitReplies();

  const screen::TextScreen& screen_;
  TerminalSession& session_;
  const PosixOptions& options_;
  RedirectedOutput& output_;
  FailureRecord& failures_;
  bool set_up_ = false;
  bool handed_back_ = false;
  bool screen_gone_ = false;
  bool asked_cursor_style_ = false;
  bool user_style_known_ = false;
  Clock::time_point asked_at_{};
  int failed_waits_ = 0;  // polls in a row that failed other than by EINTR
  Clock::time_point last_frame_{};
  Clock::time_point frame_before_last_{};
};

}  // namespace vardolin::terminal
