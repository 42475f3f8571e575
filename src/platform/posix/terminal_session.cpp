#include "platform/posix/terminal_session.hpp"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "console/errors/run_error.hpp"
#include "platform/posix/terminfo.hpp"

namespace vardolin::terminal {
namespace {

// Standard input and output when they are pipes: a larger buffer lets the
// bytes of many conversions go in one write and one read, with fewer waits
// on either side. Where the system refuses (over the user's pipe limit, or
// no such control), the pipe stays as it is.
constexpr int kPipeSize = 1 << 20;

void WidenPipe(int fd) {
#ifdef F_SETPIPE_SZ
  struct stat status {};
  if (fstat(fd, &status) == 0 && S_ISFIFO(status.st_mode)) fcntl(fd, F_SETPIPE_SZ, kPipeSize);
#else
  static_cast<void>(fd);
#endif
}

}  // namespace

TerminalSession::TerminalSession(const screen::TextScreen& screen, const PosixOptions& options)
    : options_(options),
      initial_generation_(screen.Generation()),
      initial_beeps_(screen.BeepCount()) {
  routing_.output_is_console = isatty(options_.output_fd) == 1;
  routing_.input_is_console = isatty(options_.input_fd) == 1;
  if (!routing_.output_is_console) WidenPipe(options_.output_fd);
  if (!routing_.input_is_console) WidenPipe(options_.input_fd);
}

void TerminalSession::Open() {
  if (routing_.output_is_console || routing_.input_is_console) {
    OpenScreen();
    WaitForForeground();
  }
  // Handlers first, so that no signal finds the terminal raw without them;
  // without the wake-up pipe the start fails before the terminal is touched.
  signals_.Install(undo_);
  if (HasScreen()) {
    LoadDescription();
    ArmReset();
    EnterRawMode();
  }
}

void TerminalSession::Close() {
  while (!undo_.empty()) {
    const std::function<void()> undo = std::move(undo_.back());
    undo_.pop_back();
    undo();
  }
}

void TerminalSession::OpenScreen() {
  if (routing_.output_is_console) {
    screen_fd_ = options_.output_fd;
    return;
  }
  // Output goes elsewhere; the screen is the keyboard's terminal.
  const char* name = ttyname(options_.input_fd);
  const int fd = open(name != nullptr ? name : "/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  screen_fd_ = fd >= 0 ? fd : options_.input_fd;
  if (fd >= 0) {
    undo_.push_back([this, fd] {
      close(fd);
      screen_fd_ = -1;
    });
  }
}

void TerminalSession::WaitForForeground() {
  // A job in the background must not take the terminal from the one in front.
  for (int tries = 0;;) {
    const pid_t owner = tcgetpgrp(screen_fd_);
    if (owner < 0 || owner == getpgrp()) return;  // not our terminal, or ours
    struct sigaction stop {};
    sigaction(SIGTTOU, nullptr, &stop);
    sigset_t blocked;
    sigprocmask(SIG_BLOCK, nullptr, &blocked);
    if (stop.sa_handler != SIG_DFL || sigismember(&blocked, SIGTTOU) == 1) {
      screen_fd_ = -1;
      throw StartUpFailure{kScreenSetUpFailure,
                           "started in the background, and SIGTTOU cannot stop it until it is "
                           "brought to the foreground"};
    }
    // A call that changes nothing, as the terminal would stop the job for it
    // (and the loop looks again once continued). The kernel refuses it
    // instead when no shell can continue the group (its shell ended, or it
    // was started from a subshell that exited): then no wait can end.
    termios modes{};
    if (tcgetattr(screen_fd_, &modes) != 0) return;  // not a terminal after all
    if (tcsetattr(screen_fd_, TCSANOW, &modes) != 0 && errno == EIO) {
      screen_fd_ = -1;
      throw StartUpFailure{kScreenSetUpFailure,
                           "started in the background of a process group that no shell controls "
                           "(an orphaned group), so it can never be brought to the foreground"};
    }
    if (++tries > kRetries) {
      screen_fd_ = -1;
      throw StartUpFailure{kScreenSetUpFailure,
                           "started in the background, and the terminal never came to it"};
    }
  }
}

void TerminalSession::LoadDescription() {
  std::string term = options_.term;
  if (options_.term_from_environment) {
    const char* value = std::getenv("TERM");
    term = value != nullptr ? value : "";
  }
  std::string cause;
  auto entry = LoadTerminfo(term.c_str(), screen_fd_, &cause);
  if (!entry) {
    screen_fd_ = -1;
    throw StartUpFailure{kScreenSetUpFailure, cause};
  }
  const Capabilities& caps = entry->capabilities;
  renderer_.emplace(caps);
  UpdateSize();
  renderer_->Baseline(initial_generation_, initial_beeps_);
  if (routing_.input_is_console) {
    key_fd_ = options_.input_fd;
    keys_.emplace(
        KeyDecoder(KeyTable::ForTerminal(entry->keys), options_.escape_delay, caps.unicode));
  }
  reset_ = caps.exit_attributes + caps.cursor_normal;
  reset_style_ = renderer_->CursorStyleRestore(true);
  status_requests_ = caps.status_requests;
}

void TerminalSession::ArmReset() {
  // Attributes, cursor visible, and its style if we set one; the terminal is
  // not raw yet, so no handler reads the buffer meanwhile.
  ArmEmergencyReset(screen_fd_, reset_, reset_ + reset_style_);
}

void TerminalSession::AdoptCursorStyle(int style) {
  renderer_->SetUserCursorStyle(style);
  reset_style_ = renderer_->CursorStyleRestore(true);
  ArmReset();
  UseCursorStyle();  // the user's style goes back even if the run never changed it
}

void TerminalSession::EnterRawMode() {
  const int fd = routing_.input_is_console ? key_fd_ : screen_fd_;
  // Without its modes the terminal would echo the keys and hold them to the
  // end of a line: no run.
  if (tcgetattr(fd, &saved_modes_) != 0) {
    screen_fd_ = -1;
    throw StartUpFailure{kScreenSetUpFailure, ErrorText("read the terminal's modes", errno)};
  }
  modes_fd_ = fd;
  raw_modes_ = saved_modes_;
  if (routing_.input_is_console) {
    // Every key arrives as bytes: Ctrl-C as 3 (no ISIG), Ctrl-S and
    // Ctrl-Q (no IXON), Ctrl-V (no IEXTEN), Enter as 13 (no ICRNL).
    raw_modes_.c_iflag &=
        ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT | PARMRK);
    raw_modes_.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  } else {
    // Keys come from elsewhere: only keep typing off the screen; Ctrl-C
    // still interrupts.
    raw_modes_.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON);
  }
  raw_modes_.c_cc[VMIN] = 1;
  raw_modes_.c_cc[VTIME] = 0;
  ArmEmergencyModes(modes_fd_, saved_modes_);
  undo_.push_back([this] {
    if (!RestoreModes()) restore_error_ = ErrorText("restore the terminal's modes", errno);
  });
  if (!ApplyRawMode()) {
    const int error = errno;
    RestoreModes();  // whatever part of the change took
    undo_.pop_back();
    screen_fd_ = -1;
    throw StartUpFailure{kScreenSetUpFailure, ErrorText("set the terminal's modes", error)};
  }
}

bool TerminalSession::RestoreModes() {
  SetEmergencyRaw(false);
  // Only input modes differ, so nothing needs to drain first; and after an
  // ending signal the output may never drain.
  const int when = EndSignal() != 0 ? TCSANOW : TCSADRAIN;
  return SetModes(modes_fd_, when, saved_modes_) == 0;
}

bool TerminalSession::ApplyRawMode() {
  if (modes_fd_ < 0) return true;
  // SIGTTOU not blocked: continued in the background, the job stops again
  // as it should, instead of taking the terminal from the one in front.
  int tries = 0;
  int result;
  while ((result = tcsetattr(modes_fd_, TCSADRAIN, &raw_modes_)) != 0 && errno == EINTR &&
         ++tries < kRetries) {
  }
  if (result != 0) return false;
  SetEmergencyRaw(true);
  return true;
}

void TerminalSession::UpdateSize() {
  winsize size{};
  if (ioctl(screen_fd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    renderer_->Resize(size.ws_col, size.ws_row);
  }
}

}  // namespace vardolin::terminal
