/*
 * Passes the run frame's calls on to the host and the redirected streams, and tells the host when
 * text written beside the screen moved the cursor.
 */
#include "platform/posix/posix_terminal.hpp"

#include <unistd.h>

#include <string>
#include <utility>

#include "platform/posix/signals.hpp"

namespace vardolin::terminal {

PosixTerminal::PosixTerminal(const screen::TextScreen& screen) : PosixTerminal(screen, Options{}) {}

// The first initialiser moves from options, so the later ones must read options_.
PosixTerminal::PosixTerminal(const screen::TextScreen& screen, Options options)
    : options_(std::move(options)),
      session_(screen, options_),
      output_(options_.output_fd, failures_),
      host_(screen, session_, options_, output_, failures_),
      input_(options_.input_fd, host_, failures_) {}

PosixTerminal::~PosixTerminal() { HandBack(); }

int PosixTerminal::LateSignal() const { return EndSignal(); }

void PosixTerminal::WriteStandardOutput(std::string_view bytes) {
  // Sends the buffered output first, which keeps the bytes in order.
  output_.WriteThrough(bytes);
  // On the screen's terminal this moved the cursor.
  if (routing().output_is_console) host_.ForgetCursor();
}

void PosixTerminal::WriteStandardError(std::string_view line) {
  const std::string text = frame::ErrorLine(line);
  WriteAll(STDERR_FILENO, text);
  // Asked here because routing() covers only standard input and output.
  if (isatty(STDERR_FILENO) == 1) host_.ForgetCursor();
}

}  // namespace vardolin::terminal
