#include "platform/posix/posix_host.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <new>
#include <string>

#include "console/errors/run_error.hpp"
#include "console/frame/frame.hpp"
#include "platform/posix/signals.hpp"

namespace vardolin::terminal {
namespace {

// The answers to the start's queries are due within this long of asking: a
// local terminal answers within a millisecond, a link across the world (or
// a bad line) in up to a second. The end waits for answers still due, up to
// this long after the question; a terminal that has not answered by then
// never will, and costs the end nothing.
constexpr std::chrono::milliseconds kReplyWindow{1500};

// Whether the terminal has hung up (its other side closed, or a hang-up):
// told apart from a read or write error, which is a failed run.
bool HungUp(int fd) {
  pollfd check{fd, POLLIN | POLLOUT, 0};
  return poll(&check, 1, 0) > 0 && (check.revents & POLLHUP) != 0;
}

bool SameTerminal(int a, int b) {
  struct stat first {};
  struct stat second {};
  return fstat(a, &first) == 0 && fstat(b, &second) == 0 && first.st_rdev == second.st_rdev;
}

// Why a terminal that has not hung up gives no keys: the run's process
// group lost it (a job put in the background whose shell then ended), or
// the read failed.
std::string ReadFailure(int fd, ssize_t n, int error) {
  const pid_t owner = tcgetpgrp(fd);
  if (owner >= 0 && owner != getpgrp()) {
    return "cannot read the terminal: another process group has it (the run was left in the "
           "background when its shell ended)";
  }
  if (n == 0)
    return "cannot read the terminal: it reported the end of its input without hanging up";
  return ErrorText("read the terminal", error);
}

}  // namespace

PosixHost::PosixHost(const screen::TextScreen& screen, TerminalSession& session,
                     const PosixOptions& options, RedirectedOutput& output, FailureRecord& failures)
    : screen_(screen),
      session_(session),
      output_(output),
      failures_(failures),
      loop_(*this, options.frame_interval) {}

void PosixHost::SetUp() {
  if (set_up_ || handed_back_) return;
  set_up_ = true;
  try {
    session_.Open();
  } catch (const std::bad_alloc&) {
    // Before the screen exists there is nowhere to show error 14.
    session_.Abandon();
    throw StartUpFailure{kScreenSetUpFailure, "out of memory while setting up the terminal"};
  }
  if (session_.key_fd() >= 0) {
    const int flags = fcntl(session_.key_fd(), F_GETFL);
    keys_write_only_ = flags >= 0 && (flags & O_ACCMODE) == O_WRONLY;
  }
  AskCursorStyle();
}

void PosixHost::AskCursorStyle() {
  // The answer must come back raw (no echo) on the keys' terminal, from a
  // terminal known to answer or ignore the question.
  if (!session_.decoder() || !session_.has_modes() || !session_.status_requests() || screen_gone_) {
    return;
  }
  // A keyboard that cannot be read fails at the first wait for a key, not here.
  if (keys_write_only_) return;
  // The answer comes back on the screen's terminal: keys from another one
  // would never read it, and it would reach whatever reads that one next.
  if (!SameTerminal(session_.key_fd(), session_.screen_fd())) return;
  // DECRQSS for DECSCUSR, then the primary device attributes, which every
  // terminal answers after whatever it answers to the first. The start does
  // not wait: the answers arrive among the keys, and the decoder takes them.
  WriteScreen("\x1bP$q q\x1b\\\x1b[c");
  asked_cursor_style_ = true;
  asked_at_ = Clock::now();
}

void PosixHost::TakeCursorStyle() {
  const auto style = session_.decoder()->Replies().cursor_style;
  if (!style || user_style_known_) return;
  user_style_known_ = true;
  session_.AdoptCursorStyle(*style);
}

void PosixHost::AwaitReplies() {
  const auto until = asked_at_ + kReplyWindow;
  // An ending signal cuts the wait short; main raises it after the hand-back.
  for (int failed_polls = 0; !session_.decoder()->Replies().device_attributes && !screen_gone_ &&
                             !failures_ && EndSignal() == 0;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
    if (left.count() <= 0) break;
    pollfd fds[2] = {{session_.key_fd(), POLLIN, 0}, {session_.wake_fd(), POLLIN, 0}};
    const int ready = poll(fds, 2, static_cast<int>(left.count()));
    if (ready < 0 && (errno == EINTR || ++failed_polls < kRetries)) continue;
    if (ready <= 0) break;
    if ((fds[1].revents & POLLIN) != 0) DrainWakePipe();
    if (fds[0].revents != 0 && !TakeKeyEvents(fds[0].revents)) break;
  }
}

void PosixHost::Suspend() {
  // As at the end of the run, then stopped the way SIGTSTP stops; the
  // terminal is taken again when the run continues.
  if (session_.renderer() && !screen_gone_) WriteScreen(session_.renderer()->HandBack(screen_));
  if (session_.has_modes()) session_.RestoreModes();
  struct sigaction stop {};
  struct sigaction ours {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGTSTP, &stop, &ours);
  raise(SIGTSTP);
  sigaction(SIGTSTP, &ours, nullptr);
  MarkContinued();
}

void PosixHost::CheckSignals() {
  if (TakeStopRequest() && EndSignal() == 0) Suspend();
  Renderer* renderer = session_.renderer();
  if (TakeContinued()) {
    // Back from a stop: the shell may have changed the modes and the screen.
    if (!session_.ApplyRawMode() && !screen_gone_) {
      failures_.Fail(frame::kExitInputFailure, ErrorText("set the terminal's modes", errno));
    }
    if (renderer) renderer->Retake();
  }
  if (TakeResized() && renderer) {
    session_.UpdateSize();
    renderer->Invalidate();
  }
  if (const int signal_number = EndSignal(); signal_number != 0) throw SignalEnd{signal_number};
  if (screen_gone_) throw SignalEnd{SIGHUP};
  if (failures_) throw StreamFailure{};
}

void PosixHost::WriteScreen(std::string_view bytes) {
  if (bytes.empty() || screen_gone_ || !session_.HasScreen()) return;
  if (WriteAll(session_.screen_fd(), bytes) != Written::kFailed) return;
  // Only a hang-up means the terminal is gone.
  const int error = errno;
  if ((error == EIO || error == ENXIO) && HungUp(session_.screen_fd())) {
    screen_gone_ = true;
  } else {
    failures_.Fail(frame::kExitOutputFailure, ErrorText("write to the terminal", error));
  }
}

loop::Time PosixHost::Now() { return Clock::now().time_since_epoch(); }

void PosixHost::Check() {
  SetUp();
  CheckSignals();
}

[[noreturn]] void PosixHost::NoKeyboard() { throw SignalEnd{SIGHUP}; }

loop::Drawer* PosixHost::Screen() {
  if (session_.renderer() == nullptr) return nullptr;
  return this;
}

bool PosixHost::Stale() { return !screen_gone_ && session_.renderer()->Stale(screen_); }

void PosixHost::Draw() {
  Renderer& renderer = *session_.renderer();
  WriteScreen(renderer.Frame(screen_));
  if (renderer.StyleUsed()) UseCursorStyle();
}

void PosixHost::ForgetCursor() {
  if (Renderer* renderer = session_.renderer()) renderer->ForgetCursor();
}

void PosixHost::ReadKeyBytes() {
  char buffer[4096];
  ssize_t n;
  int tries = 0;
  do {
    n = read(session_.key_fd(), buffer, sizeof buffer);
  } while (n < 0 && errno == EINTR && ++tries < kRetries);
  const int error = errno;
  if (n > 0) {
    session_.keys()->Feed(std::string_view(buffer, static_cast<std::size_t>(n)), Now());
    if (asked_cursor_style_) TakeCursorStyle();
  } else if ((n == 0 || error == EIO) && HungUp(session_.key_fd())) {
    screen_gone_ = true;  // a hang-up: the terminal is gone
  } else if (n == 0 || error == EIO) {
    failures_.Fail(frame::kExitInputFailure, ReadFailure(session_.key_fd(), n, error));
  } else if (error != EAGAIN && error != EWOULDBLOCK) {
    failures_.Fail(frame::kExitInputFailure, ErrorText("read standard input", error));
  }
}

bool PosixHost::TakeKeyEvents(short revents) {
  if ((revents & (POLLIN | POLLERR | POLLNVAL)) != 0) {
    ReadKeyBytes();  // the read tells what the error is
    return true;
  }
  if ((revents & POLLHUP) != 0) screen_gone_ = true;
  return false;
}

bool PosixHost::TakeInput() {
  if (session_.key_fd() < 0 || screen_gone_ || failures_) return false;
  pollfd in{session_.key_fd(), POLLIN, 0};
  return poll(&in, 1, 0) > 0 && TakeKeyEvents(in.revents);
}

void PosixHost::DiscardInput() {
  for (;;) {
    pollfd in{session_.key_fd(), POLLIN, 0};
    if (poll(&in, 1, 0) <= 0 || (in.revents & POLLIN) == 0) break;
    ReadKeyBytes();
    session_.keys()->Clear();  // each read dropped at once: a long paste takes no memory
    if (screen_gone_ || failures_) break;
  }
}

void PosixHost::Poll(std::optional<loop::Time> until, bool watch_keys, int extra_fd) {
  pollfd fds[3];
  nfds_t count = 0;
  fds[count++] = {session_.wake_fd(), POLLIN, 0};
  const bool keys = watch_keys && session_.key_fd() >= 0 && !session_.keys()->Ready();
  if (keys && keys_write_only_) {
    // No key can ever come: the run would wait for ever, and with the
    // terminal raw not even Ctrl-C could end it.
    failures_.Fail(frame::kExitInputFailure, ErrorText("read standard input", EBADF));
    return;
  }
  if (keys) fds[count++] = {session_.key_fd(), POLLIN, 0};
  if (extra_fd >= 0) fds[count++] = {extra_fd, POLLIN, 0};
  int timeout = -1;
  if (until) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*until - Now());
    timeout = static_cast<int>(std::max<std::int64_t>(left.count(), 0));
  }
  if (poll(fds, count, timeout) < 0) {
    // EINTR: the caller looks again. Any other error, again and again,
    // would make every wait return at once: the run ends instead.
    if (errno != EINTR && ++failed_waits_ >= kRetries) {
      failures_.Fail(frame::kExitInputFailure, ErrorText("wait for the terminal", errno));
    }
    return;
  }
  failed_waits_ = 0;
  if ((fds[0].revents & POLLIN) != 0) DrainWakePipe();
  if (keys) TakeKeyEvents(fds[1].revents);
}

void PosixHost::HandBack() {
  if (handed_back_) return;
  handed_back_ = true;
  try {
    // An answer still on its way would reach the shell as typed text.
    if (asked_cursor_style_ && !session_.decoder()->Replies().device_attributes && !screen_gone_) {
      AwaitReplies();
    }
    if (session_.renderer() && session_.HasScreen() && !screen_gone_) {
      const std::string reset = session_.renderer()->HandBack(screen_);
      if (WriteAll(session_.screen_fd(), reset) == Written::kFailed) {
        const int error = errno;
        if ((error == EIO || error == ENXIO) && HungUp(session_.screen_fd())) {
          screen_gone_ = true;
        } else {
          failures_.Also(frame::kExitOutputFailure,
                         ErrorText("restore the cursor and colours on the terminal", error));
        }
      }
    }
    output_.Flush(false);
  } catch (const std::bad_alloc&) {
    // No memory for the last frame: the reset alone, as after a crash.
    EmergencyRestore();
  }
  // Each step of the set-up undone, the last first.
  session_.Close();
  if (!session_.restore_error().empty()) {
    failures_.Also(frame::kExitOutputFailure, session_.restore_error());
  }
}

}  // namespace vardolin::terminal
