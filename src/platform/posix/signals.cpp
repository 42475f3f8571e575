#include "platform/posix/signals.hpp"

#include <fcntl.h>
#include <poll.h>
#include <setjmp.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "console/errors/run_error.hpp"
#include "platform/posix/coverage_dump.hpp"
#include "platform/posix/open_pipe.hpp"

namespace vardolin::terminal {
namespace {

// ---- state shared with the signal handlers ----

std::atomic<bool> g_signals_owned{false};
std::atomic<int> g_wake_fd{-1};
std::atomic<int> g_wake_read_fd{-1};
std::atomic<int> g_end_signal{0};
std::atomic<bool> g_resized{false};
std::atomic<bool> g_continued{false};
std::atomic<bool> g_stop{false};
bool g_pipe_ignored = false;             // SIGPIPE was ignored when the run started
sigjmp_buf* volatile g_guard = nullptr;  // the innermost GuardedCall

// Takes a flag a handler set. The flags are almost never set: a plain look
// first spares the locked exchange, which every read of a key would pay.
bool TakeFlag(std::atomic<bool>& flag) {
  return flag.load(std::memory_order_relaxed) && flag.exchange(false);
}

// The emergency restore: filled before g_raw is set, read only after.
std::atomic<bool> g_raw{false};
std::atomic<bool> g_style_used{false};
int g_modes_fd = -1;
termios g_saved_modes{};
int g_reset_fd = -1;
std::unique_ptr<char[]> g_reset;  // sized for the terminal's sequences
std::size_t g_reset_length = 0;
std::size_t g_reset_style_length = 0;  // the reset with the cursor style's too

// Faults (and signals that report one): the terminal is put back inside the
// handler, then the signal takes its course.
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGSYS, SIGTRAP};
// Every other signal whose default action ends the process ends the run
// through the normal hand-back, and is raised again from main.
constexpr int kEndSignals[] = {SIGTERM,   SIGHUP,  SIGINT,  SIGQUIT, SIGUSR1,   SIGUSR2,
                               SIGALRM,   SIGXCPU, SIGXFSZ, SIGPROF, SIGVTALRM, SIGPWR,
#ifdef SIGSTKFLT
                               SIGSTKFLT,
#endif
                               SIGIO};
constexpr int kOtherSignals[] = {SIGWINCH, SIGCONT, SIGTSTP, SIGPIPE};
struct sigaction g_previous[NSIG];

template <std::size_t N>
bool Contains(const int (&signals)[N], int signal_number) {
  return std::find(std::begin(signals), std::end(signals), signal_number) != std::end(signals);
}

// Every signal the terminal handles, the real-time ones included.
std::vector<int> HandledSignals() {
  std::vector<int> all;
  all.insert(all.end(), std::begin(kCrashSignals), std::end(kCrashSignals));
  all.insert(all.end(), std::begin(kEndSignals), std::end(kEndSignals));
  all.insert(all.end(), std::begin(kOtherSignals), std::end(kOtherSignals));
  for (int n = SIGRTMIN; n <= SIGRTMAX; ++n) all.push_back(n);
  return all;
}

void Wake() {
  const int fd = g_wake_fd.load();
  if (fd >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = write(fd, &byte, 1);
  }
}

void OnSignal(int signal_number) {
  const int saved_errno = errno;
  if (signal_number == SIGWINCH) {
    g_resized = true;
  } else if (signal_number == SIGCONT) {
    g_continued = true;
  } else if (signal_number == SIGTSTP) {
    g_stop = true;
  } else {
    int none = 0;
    g_end_signal.compare_exchange_strong(none, signal_number);
  }
  Wake();
  errno = saved_errno;
}

// A crash: put the terminal back, then let the fault take its course with
// whatever handled it before (the default, or a sanitizer).
void OnCrash(int signal_number, siginfo_t* info, void*) {
  if (sigjmp_buf* guard = g_guard; guard != nullptr && info != nullptr && info->si_code > 0 &&
                                   (signal_number == SIGSEGV || signal_number == SIGBUS)) {
    siglongjmp(*guard, 1);  // a fault inside a guarded call (SA_NODEFER: not left blocked)
  }
  EmergencyRestore();
  sigaction(signal_number, &g_previous[signal_number], nullptr);
  DumpCoverage();
  // A fault happens again on return; a sent signal (abort, kill) is sent again.
  if (info == nullptr || info->si_code <= 0) raise(signal_number);
}

void AtExit() { EmergencyRestore(); }

// Once a signal ends the run, each write gets this long: a reader that
// never reads must not hold the end up (the run writes at most three times
// more: a frame, the hand-back, standard output).
constexpr std::chrono::milliseconds kEndingWrite{150};
constexpr std::size_t kEndingChunk = 256;  // a blocking write this small cannot stall

}  // namespace

std::string ErrorText(const char* what, int error) {
  return std::string("cannot ") + what + ": " +
         (error == 0 ? "it took none of the bytes" : std::strerror(error));
}

int SetModes(int fd, int when, const termios& modes) {
  // Blocked, SIGTTOU cannot stop the call or make it fail from a group the
  // terminal no longer has in front (a job its shell left behind): a program
  // that changed the modes puts them back wherever it stands.
  sigset_t ttou;
  sigset_t previous;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_BLOCK, &ttou, &previous);
  int result;
  int tries = 0;
  while ((result = tcsetattr(fd, when, &modes)) != 0 && errno == EINTR && ++tries < kRetries) {
  }
  const int error = errno;
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  errno = error;
  return result;
}

void SignalHandlers::Install(UndoSteps& undo) {
  // The handlers and what they replaced are process-wide: one terminal at a time.
  if (g_signals_owned.exchange(true)) return;
  g_end_signal = 0;
  g_resized = false;
  g_continued = false;
  g_stop = false;
  g_pipe_ignored = false;
  handled_.clear();
  for (const int signal_number : HandledSignals()) {
    // What the parent ignored stays ignored: SIGHUP under nohup, SIGINT and
    // SIGQUIT in a script's background job, SIGPIPE for a caller that reads
    // write errors instead.
    if (sigaction(signal_number, nullptr, &g_previous[signal_number]) != 0 ||
        g_previous[signal_number].sa_handler == SIG_IGN) {
      if (signal_number == SIGPIPE) g_pipe_ignored = true;
      continue;
    }
    handled_.push_back(signal_number);
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: an ending signal must get a blocked write out of the kernel.
    if (signal_number == SIGPIPE) {
      // A closed output shows up as EPIPE from write().
      action.sa_handler = SIG_IGN;
    } else if (Contains(kCrashSignals, signal_number)) {
      action.sa_sigaction = OnCrash;
      action.sa_flags = SA_SIGINFO | SA_NODEFER;
    } else {
      action.sa_handler = OnSignal;
    }
    sigaction(signal_number, &action, nullptr);
  }
  undo.push_back([this] { Restore(); });
  // Every wait needs the pipe to see a signal that comes just before it.
  int pipe_fds[2];
  if (OpenPipe(pipe_fds, O_NONBLOCK | O_CLOEXEC) != 0) {
    throw StartUpFailure{kScreenSetUpFailure, ErrorText("make the wake-up pipe", errno)};
  }
  wake_read_fd_ = pipe_fds[0];
  wake_write_fd_ = pipe_fds[1];
  g_wake_read_fd = wake_read_fd_;
  g_wake_fd = wake_write_fd_;
}

void SignalHandlers::Restore() {
  for (const int signal_number : handled_) {
    sigaction(signal_number, &g_previous[signal_number], nullptr);
  }
  g_wake_fd = -1;
  g_wake_read_fd = -1;
  for (int* fd : {&wake_read_fd_, &wake_write_fd_}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
  g_signals_owned = false;
}

int EndSignal() { return g_end_signal.load(); }
bool PipeSignalIgnored() { return g_pipe_ignored; }
bool TakeStopRequest() { return TakeFlag(g_stop); }
bool TakeContinued() { return TakeFlag(g_continued); }
bool TakeResized() { return TakeFlag(g_resized); }
void MarkContinued() { g_continued = true; }

void DrainWakePipe() {
  char drain[64];
  const int fd = g_wake_read_fd.load();
  while (fd >= 0 && read(fd, drain, sizeof drain) > 0) {
  }
}

Written WriteAll(int fd, std::string_view bytes) {
  std::optional<std::chrono::steady_clock::time_point> deadline;
  int fruitless = 0;
  while (!bytes.empty()) {
    std::size_t chunk = bytes.size();
    const bool ending = g_end_signal.load() != 0;
    if (ending) {
      const auto now = std::chrono::steady_clock::now();
      if (!deadline) deadline = now + kEndingWrite;
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - now);
      pollfd out{fd, POLLOUT, 0};
      if (left.count() <= 0 || poll(&out, 1, static_cast<int>(left.count())) == 0) {
        return Written::kEnding;
      }
      chunk = std::min(chunk, kEndingChunk);
    }
    const ssize_t n = write(fd, bytes.data(), chunk);
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      fruitless = 0;
      continue;
    }
    // A write that takes nothing, or a wait that keeps failing, is retried
    // a bounded number of times: the run ends instead of spinning.
    if (++fruitless > kRetries) {
      if (n == 0) errno = 0;
      return Written::kFailed;
    }
    if (n == 0) continue;
    if (errno == EINTR) continue;  // the ending signals do not restart writes
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (ending) continue;
      pollfd fds[2] = {{fd, POLLOUT, 0}, {g_wake_read_fd.load(), POLLIN, 0}};
      const int ready = poll(fds, 2, -1);
      if (ready < 0 && errno != EINTR && fruitless == kRetries) return Written::kFailed;
      if (ready > 0 && (fds[1].revents & POLLIN) != 0) DrainWakePipe();
      continue;
    }
    return Written::kFailed;
  }
  return Written::kAll;
}

void ArmEmergencyReset(int fd, const std::string& reset, const std::string& reset_with_style) {
  g_reset = std::make_unique<char[]>(reset_with_style.size() + 1);
  std::memcpy(g_reset.get(), reset_with_style.data(), reset_with_style.size());
  g_reset_length = reset.size();
  g_reset_style_length = reset_with_style.size();
  g_reset_fd = fd;
  g_style_used = false;
}

void ArmEmergencyModes(int fd, const termios& saved) {
  g_modes_fd = fd;
  g_saved_modes = saved;
  g_raw = true;
  static bool at_exit_registered = false;
  if (!at_exit_registered) {
    at_exit_registered = true;
    std::atexit(AtExit);
  }
}

void SetEmergencyRaw(bool raw) { g_raw = raw; }

bool GuardedCall(void (*call)(void*), void* data) {
  sigjmp_buf here;
  sigjmp_buf* const outer = g_guard;
  if (sigsetjmp(here, 0) != 0) {
    g_guard = outer;
    return false;
  }
  g_guard = &here;
  call(data);
  g_guard = outer;
  return true;
}

void UseCursorStyle() { g_style_used = true; }

bool EmergencyRestore() {
  if (!g_raw.exchange(false)) return false;
  const std::size_t length = g_style_used.load() ? g_reset_style_length : g_reset_length;
  if (g_reset_fd >= 0 && length > 0) {
    [[maybe_unused]] const ssize_t n = write(g_reset_fd, g_reset.get(), length);
  }
  SetModes(g_modes_fd, TCSANOW, g_saved_modes);
  return true;
}

}  // namespace vardolin::terminal
