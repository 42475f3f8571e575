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

#include "console/loop/console_loop.hpp"
#include "console/screen/keyboard.hpp"
#include "console/screen/text_screen.hpp"
#include "platform/posix/redirected_streams.hpp"
#include "platform/posix/stream_failure.hpp"
#include "platform/posix/terminal_session.hpp"

namespace vardolin::terminal {

// The console loop's host and drawer on the session's terminal; the loop
// itself is the keyboard.
class PosixHost final : public loop::Host, public loop::Drawer {
 public:
  PosixHost(const screen::TextScreen& screen, TerminalSession& session, const PosixOptions& options,
            RedirectedOutput& output, FailureRecord& failures);

  // Sets up the terminal (TerminalSession::Open) once; the first read, wait
  // or pause does it too.
  void SetUp();
  // The final screen, the replies still due, the output, then the session's
  // steps undone. Once.
  void HandBack();

  // The keys when standard input is the terminal; presents the screen.
  loop::ConsoleLoop& loop() { return loop_; }
  // Throws the end of the run a signal, a hang-up or a failure brought;
  // handles a stop, a continue and a resize first.
  void CheckSignals();
  // Waits for input on fd (the redirected standard input) or a signal.
  void WaitForInput(int fd) { Poll(std::nullopt, false, fd); }
  // Standard output or error was written beside the screen.
  void ForgetCursor();

  // loop::Host.
  loop::Time Now() override;
  void Check() override;
  loop::KeyQueue* Keys() override { return session_.keys(); }
  loop::Drawer* Screen() override;
  bool TakeInput() override;
  void DiscardInput() override;
  void Wait(std::optional<loop::Time> until, bool watch_input) override {
    Poll(until, watch_input, -1);
  }
  void Flush() override { output_.Flush(true); }
  [[noreturn]] void NoKeyboard() override;
  // loop::Drawer.
  bool Stale() override;
  void Draw() override;

 private:
  using Clock = std::chrono::steady_clock;

  void WriteScreen(std::string_view bytes);
  // Hands the terminal back and stops (SIGTSTP); the run takes it again on SIGCONT.
  void Suspend();
  // Reads after poll reported revents on the keyboard; false when nothing was read.
  bool TakeKeyEvents(short revents);
  // Waits for a key byte (watch_keys), input on extra_fd, a signal or the
  // deadline, and takes the key bytes that came.
  void Poll(std::optional<loop::Time> until, bool watch_keys, int extra_fd);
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
  RedirectedOutput& output_;
  FailureRecord& failures_;
  loop::ConsoleLoop loop_;
  bool set_up_ = false;
  bool handed_back_ = false;
  bool screen_gone_ = false;
  bool asked_cursor_style_ = false;
  bool user_style_known_ = false;
  // Keys from a terminal open for writing only: poll never reports them.
  bool keys_write_only_ = false;
  Clock::time_point asked_at_{};
  int failed_waits_ = 0;  // polls in a row that failed other than by EINTR
};

}  // namespace vardolin::terminal
