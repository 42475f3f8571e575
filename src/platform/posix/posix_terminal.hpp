// The program's surroundings on a POSIX system: the terminal that shows the
// screen and delivers the keys, standard input and standard output when they
// are not the terminal, signals, and the hand-back of the terminal at the end.
//
// Routing is found at construction (isatty); the terminal is set up on first
// use or by SetUp(), in steps that each register their undo for HandBack:
// the screen's terminal, the signal handlers and their wake-up pipe, the
// terminal description, raw mode. Every wait is a poll() on the input and
// that pipe, so the program never spins. A signal whose default ends the
// process (SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, ...), and a terminal
// that goes away, end the run with SignalEnd from the next read, wait or
// blocked write; SIGTSTP hands the terminal back until SIGCONT; SIGWINCH
// redraws. Other read and write errors end it with StreamFailure.
#pragma once

#include <termios.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/frame/frame.hpp"
#include "console/screen/keyboard.hpp"
#include "console/screen/text_screen.hpp"
#include "console/terminal/key_decoder.hpp"
#include "console/terminal/renderer.hpp"

namespace vardolin::terminal {

class PosixTerminal final : public screen::KeySource,
                            public screen::ByteSource,
                            public screen::ByteSink,
                            public frame::Platform {
 public:
  struct Options {
    int input_fd = 0;
    int output_fd = 1;
    // The terminal type; read from TERM unless term_from_environment is off,
    // in which case an empty term means "unset".
    bool term_from_environment = true;
    std::string term;
    KeyDecoder::Time escape_delay = KeyDecoder::kEscapeDelay;
    // Frames while standard input is not the terminal come at most this often.
    std::chrono::milliseconds frame_interval{16};
  };

  // The screen is the model presented on the terminal.
  explicit PosixTerminal(const screen::TextScreen& screen);
  PosixTerminal(const screen::TextScreen& screen, Options options);
  ~PosixTerminal() override;
  PosixTerminal(const PosixTerminal&) = delete;
  PosixTerminal& operator=(const PosixTerminal&) = delete;

  // Whether standard output and standard input are terminals.
  const screen::Routing& routing() const { return routing_; }
  // Sets up the terminal; throws StartUpFailure{0x9801, cause} when a screen
  // is needed and the terminal cannot carry it. Idempotent; the first read,
  // wait or pause does it too.
  void SetUp();

  // screen::KeySource (standard input is the terminal).
  std::optional<screen::KeyReport> TryRead() override;
  screen::KeyReport Read() override;
  void Idle() override;
  void DiscardTyped() override;
  // screen::ByteSource (standard input is not the terminal).
  std::optional<std::uint8_t> ReadByte() override;
  std::string_view ReadAhead() override;
  void Skip(std::size_t n) override;
  // screen::ByteSink (standard output is not the terminal).
  void Write(std::string_view bytes) override;
  // frame::Platform.
  void SetUpConsole() override { SetUp(); }
  void WriteStandardOutput(std::string_view bytes) override;
  void WriteStandardError(std::string_view line) override;
  void Pause(std::chrono::milliseconds duration) override;
  void HandBack() override;

  // A read or write that failed other than by a hang-up or a closed reader:
  // the run ends (StreamFailure), and main reports the cause with the status.
  struct Failure {
    int status;
    std::string cause;
  };
  const std::optional<Failure>& failure() const { return failure_; }

  // Puts the terminal's modes back with nothing but write() and tcsetattr();
  // safe in a signal handler and at exit, and only acts once.
  static void EmergencyRestore();

 private:
  using Clock = std::chrono::steady_clock;

  bool HasScreen() const { return screen_fd_ >= 0; }
  void CheckSignals();
  void ApplyRawMode();
  void Present();
  void PresentThrottled();
  void WriteScreen(std::string_view bytes);
  void FlushOutput(bool may_end);
  void Fail(int status, std::string cause);
  // Hands the terminal back and stops (SIGTSTP); the run takes it again on SIGCONT.
  void Suspend();
  // Reads after poll reported revents on the keyboard; false when nothing was read.
  bool TakeKeyEvents(short revents);
  // Reads what the terminal has sent so far, without waiting.
  void PumpKeys();
  // Waits for a key byte, a signal or the deadline, and takes what came.
  void Wait(std::optional<Clock::time_point> until, bool watch_keys, int extra_fd = -1);
  std::optional<Clock::time_point> DecoderDeadline() const;
  void ReadKeyBytes();
  void UpdateSize();
  // The steps of SetUp; each that changes something registers its undo.
  void OpenScreen();
  void WaitForForeground();
  void LoadDescription();
  void ArmEmergencyReset();
  void InstallSignals();
  void RestoreSignals();
  void EnterRawMode();
  void RestoreModes();
  // Asks the terminal for its cursor style, so that the end can put it back.
  void AskCursorStyle();
  // The style the terminal told, once it did: for the hand-back and the
  // emergency reset.
  void TakeCursorStyle();
  // Takes the terminal's bytes until it answered the device attributes, or
  // for a short while.
  void AwaitReplies();

  const screen::TextScreen& screen_;
  Options options_;
  screen::Routing routing_;
  bool set_up_ = false;
  bool handed_back_ = false;

  int screen_fd_ = -1;  // where the screen is drawn
  int key_fd_ = -1;     // the terminal keys come from
  int modes_fd_ = -1;   // the terminal whose modes were changed
  termios saved_modes_{};
  termios raw_modes_{};
  std::optional<Renderer> renderer_;
  std::optional<KeyDecoder> decoder_;
  std::string reset_;        // attributes and cursor back to normal
  std::string reset_style_;  // the cursor style back to normal
  bool screen_gone_ = false;
  bool status_requests_ = false;  // the terminal may be asked for its cursor style
  bool asked_cursor_style_ = false;
  bool user_style_known_ = false;
  // What HandBack undoes, in the order the set-up did it.
  std::vector<std::function<void()>> undo_;
  // The model as it was at construction stands for what the terminal shows.
  std::uint64_t initial_generation_ = 0;
  std::uint64_t initial_beeps_ = 0;
  Clock::time_point last_frame_{};
  Clock::time_point frame_before_last_{};

  std::string input_;  // standard input read ahead
  std::size_t input_next_ = 0;
  bool input_ended_ = false;
  std::string output_;  // standard output not yet written
  bool output_closed_ = false;
  std::optional<Failure> failure_;
  std::vector<int> handled_;  // the signals whose handlers were replaced
  int wake_read_fd_ = -1;     // the self-pipe the signal handlers write
  int wake_write_fd_ = -1;
};

}  // namespace vardolin::terminal
