// The program's surroundings on a POSIX system, put together: the terminal
// session, the host that reads its keys and draws on it, and standard input
// and output when they are not the terminal. It is the run frame's Platform.
//
// Routing is found at construction (isatty); the terminal is set up on first
// use or by SetUp(), and handed back once, at the end or on destruction.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

#include "console/frame/frame.hpp"
#include "console/screen/keyboard.hpp"
#include "console/screen/text_screen.hpp"
#include "platform/posix/posix_host.hpp"
#include "platform/posix/redirected_streams.hpp"
#include "platform/posix/stream_failure.hpp"
#include "platform/posix/terminal_session.hpp"

namespace vardolin::terminal {

class PosixTerminal final : public frame::Platform {
 public:
  using Options = PosixOptions;

  // The screen is the model presented on the terminal.
  explicit PosixTerminal(const screen::TextScreen& screen);
  PosixTerminal(const screen::TextScreen& screen, Options options);
  ~PosixTerminal() override;
  PosixTerminal(const PosixTerminal&) = delete;
  PosixTerminal& operator=(const PosixTerminal&) = delete;

  // Whether standard output and standard input are terminals.
  const screen::Routing& routing() const { return session_.routing(); }
  // Sets up the terminal; throws StartUpFailure{0x9801, cause} when a screen
  // is needed and the terminal cannot carry it. Idempotent; the first read,
  // wait or pause does it too.
  void SetUp() { host_.SetUp(); }

  // The keys when standard input is the terminal, the bytes when it is not;
  // standard output when it is not the terminal.
  screen::KeySource& keys() { return host_.loop(); }
  screen::ByteSource& input() { return input_; }
  screen::ByteSink& output() { return output_; }

  // frame::Platform.
  void SetUpConsole() override { SetUp(); }
  void WriteStandardOutput(std::string_view bytes) override;
  void WriteStandardError(std::string_view line) override;
  void Pause(std::chrono::milliseconds duration) override { host_.loop().Pause(duration); }
  void HandBack() override { host_.HandBack(); }
  // A read or write that failed, or what the hand-back could not restore.
  std::optional<frame::StreamFault> Failure() const override { return failures_.failure(); }
  // A signal that came during the hand-back's wait.
  int LateSignal() const override;

 private:
  Options options_;
  TerminalSession session_;
  FailureRecord failures_;
  RedirectedOutput output_;
  PosixHost host_;
  RedirectedInput input_;
};

}  // namespace vardolin::terminal
