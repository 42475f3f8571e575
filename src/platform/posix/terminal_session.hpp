// The terminal a run on a POSIX system takes: which of standard input and
// output are terminals, and the set-up in steps that each register their
// undo: the screen's terminal, the signal handlers and their wake-up pipe,
// the terminal description (the renderer and the key decoder), raw mode.
#pragma once

#include <termios.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "console/loop/console_loop.hpp"
#include "console/screen/routing.hpp"
#include "console/screen/text_screen.hpp"
#include "console/terminal/decoder_keys.hpp"
#include "console/terminal/key_decoder.hpp"
#include "console/terminal/renderer.hpp"
#include "platform/posix/signals.hpp"

namespace vardolin::terminal {

struct PosixOptions {
  int input_fd = 0;
  int output_fd = 1;
  // The terminal type; read from TERM unless term_from_environment is off,
  // in which case an empty term means "unset".
  bool term_from_environment = true;
  std::string term;
  KeyDecoder::Time escape_delay = KeyDecoder::kEscapeDelay;
  // Frames while standard input is not the terminal come at most this often.
  std::chrono::milliseconds frame_interval = loop::kFrameInterval;
};

class TerminalSession {
 public:
  // Finds the routing (isatty); the model as it is now stands for what the
  // terminal shows.
  TerminalSession(const screen::TextScreen& screen, const PosixOptions& options);
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  const screen::Routing& routing() const { return routing_; }
  // Takes the terminal, step by step; throws StartUpFailure{0x9801, cause}
  // when a screen is needed and the terminal cannot carry it.
  void Open();
  // Undoes each step of Open, the last first.
  void Close();
  // Open failed part of the way: no screen, the steps taken undone at Close.
  void Abandon() { screen_fd_ = -1; }

  bool HasScreen() const { return screen_fd_ >= 0; }
  int screen_fd() const { return screen_fd_; }  // where the screen is drawn
  int key_fd() const { return key_fd_; }        // the terminal keys come from; -1 for none
  int wake_fd() const { return signals_.wake_fd(); }
  bool has_modes() const { return modes_fd_ >= 0; }
  bool status_requests() const { return status_requests_; }  // may ask for the cursor style
  // Once the description is loaded (a screen), and with keys from the terminal.
  Renderer* renderer() { return renderer_ ? &*renderer_ : nullptr; }
  DecoderKeys* keys() { return keys_ ? &*keys_ : nullptr; }
  KeyDecoder* decoder() { return keys_ ? &keys_->decoder() : nullptr; }

  // Each false on failure, errno telling why.
  bool ApplyRawMode();
  bool RestoreModes();
  // What the hand-back could not restore ("cannot restore the terminal's
  // modes: ..."), empty when everything went back.
  const std::string& restore_error() const { return restore_error_; }
  void UpdateSize();
  // The terminal told its cursor style: the end puts it back.
  void AdoptCursorStyle(int style);

 private:
  void OpenScreen();
  void WaitForForeground();
  void LoadDescription();
  void ArmReset();
  void EnterRawMode();

  const PosixOptions& options_;
  screen::Routing routing_;
  UndoSteps undo_;
  SignalHandlers signals_;
  int screen_fd_ = -1;
  int key_fd_ = -1;
  int modes_fd_ = -1;  // the terminal whose modes were changed
  termios saved_modes_{};
  termios raw_modes_{};
  std::optional<Renderer> renderer_;
  std::optional<DecoderKeys> keys_;
  std::string reset_;        // attributes and cursor back to normal
  std::string reset_style_;  // the cursor style back to normal
  bool status_requests_ = false;
  std::string restore_error_;
  std::uint64_t initial_generation_ = 0;
  std::uint64_t initial_beeps_ = 0;
};

}  // namespace vardolin::terminal
