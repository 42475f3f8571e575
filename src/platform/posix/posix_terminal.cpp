#include "platform/posix/posix_terminal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "console/errors/run_error.hpp"
#include "platform/posix/open_pipe.hpp"
#include "platform/posix/terminfo.hpp"

namespace vardolin::terminal {
namespace {

constexpr std::uint16_t kScreenSetUpFailure = 0x9801;
constexpr std::size_t kOutputBufferLimit = 64 * 1024;
constexpr std::size_t kInputChunk = 64 * 1024;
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

// How long the end waits for the terminal's answers to the start's queries
// when they have not come yet: a local terminal answers within a millisecond.
constexpr std::chrono::milliseconds kReplyWait{100};

// ---- state shared with the signal handlers ----

std::atomic<bool> g_signals_owned{false};
std::atomic<int> g_wake_fd{-1};
std::atomic<int> g_wake_read_fd{-1};
std::atomic<int> g_end_signal{0};
std::atomic<bool> g_resized{false};
std::atomic<bool> g_continued{false};
std::atomic<bool> g_stop{false};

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
  PosixTerminal::EmergencyRestore();
  sigaction(signal_number, &g_previous[signal_number], nullptr);
  // A fault happens again on return; a sent signal (abort, kill) is sent again.
  if (info == nullptr || info->si_code <= 0) raise(signal_number);
}

void AtExit() { PosixTerminal::EmergencyRestore(); }

KeyDecoder::Time DecoderNow() {
  return std::chrono::duration_cast<KeyDecoder::Time>(
      std::chrono::steady_clock::now().time_since_epoch());
}

void DrainWakePipe() {
  char drain[64];
  const int fd = g_wake_read_fd.load();
  while (fd >= 0 && read(fd, drain, sizeof drain) > 0) {
  }
}

// Once a signal ends the run, each write gets this long: a reader that
// never reads must not hold the end up (the run writes at most three times
// more: a frame, the hand-back, standard output).
constexpr std::chrono::milliseconds kEndingWrite{150};
constexpr std::size_t kEndingChunk = 256;  // a blocking write this small cannot stall

enum class Written { kAll, kEnding, kFailed };

// Writes everything, waiting without a timeout (and without spinning) while
// the descriptor cannot take more; gives up only on an error (errno tells
// which) or, after an ending signal, at kEndingWrite.
Written WriteAll(int fd, std::string_view bytes) {
  std::optional<std::chrono::steady_clock::time_point> deadline;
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
      continue;
    }
    if (n < 0 && errno == EINTR) continue;  // the ending signals do not restart writes
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (ending) continue;
      pollfd fds[2] = {{fd, POLLOUT, 0}, {g_wake_read_fd.load(), POLLIN, 0}};
      if (poll(fds, 2, -1) > 0 && (fds[1].revents & POLLIN) != 0) DrainWakePipe();
      continue;
    }
    return Written::kFailed;
  }
  return Written::kAll;
}

std::string ErrorText(const char* what, int error) {
  return std::string("cannot ") + what + ": " + std::strerror(error);
}

}  // namespace

void PosixTerminal::EmergencyRestore() {
  if (!g_raw.exchange(false)) return;
  const std::size_t length = g_style_used.load() ? g_reset_style_length : g_reset_length;
  if (g_reset_fd >= 0 && length > 0) {
    [[maybe_unused]] const ssize_t n = write(g_reset_fd, g_reset.get(), length);
  }
  tcsetattr(g_modes_fd, TCSANOW, &g_saved_modes);
}

PosixTerminal::PosixTerminal(const screen::TextScreen& screen) : PosixTerminal(screen, Options{}) {}

PosixTerminal::PosixTerminal(const screen::TextScreen& screen, Options options)
    : screen_(screen),
      options_(std::move(options)),
      initial_generation_(screen.Generation()),
      initial_beeps_(screen.BeepCount()) {
  routing_.output_is_console = isatty(options_.output_fd) == 1;
  routing_.input_is_console = isatty(options_.input_fd) == 1;
  if (!routing_.output_is_console) WidenPipe(options_.output_fd);
  if (!routing_.input_is_console) WidenPipe(options_.input_fd);
}

PosixTerminal::~PosixTerminal() { HandBack(); }

void PosixTerminal::SetUp() {
  if (set_up_ || handed_back_) return;
  set_up_ = true;
  if (routing_.output_is_console || routing_.input_is_console) {
    OpenScreen();
    WaitForForeground();
  }
  // Handlers first, so that no signal finds the terminal raw without them;
  // without the wake-up pipe the start fails before the terminal is touched.
  InstallSignals();
  if (HasScreen()) {
    LoadDescription();
    ArmEmergencyReset();
    EnterRawMode();
    AskCursorStyle();
  }
}

void PosixTerminal::AskCursorStyle() {
  // The answer must come back raw (no echo) on the keys' terminal, from a
  // terminal known to answer or ignore the question.
  if (!decoder_ || modes_fd_ < 0 || !status_requests_ || screen_gone_) return;
  // A keyboard that cannot be read fails at the first key read, not here.
  const int flags = fcntl(key_fd_, F_GETFL);
  if (flags < 0 || (flags & O_ACCMODE) == O_WRONLY) return;
  // DECRQSS for DECSCUSR, then the primary device attributes, which every
  // terminal answers after whatever it answers to the first. The start does
  // not wait: the answers arrive among the keys, and the decoder takes them.
  WriteScreen("\x1bP$q q\x1b\\\x1b[c");
  asked_cursor_style_ = true;
}

void PosixTerminal::TakeCursorStyle() {
  const auto style = decoder_->Replies().cursor_style;
  if (!style || user_style_known_) return;
  user_style_known_ = true;
  renderer_->SetUserCursorStyle(*style);
  reset_style_ = renderer_->CursorStyleRestore(true);
  ArmEmergencyReset();
  g_style_used = true;  // the user's style goes back even if the run never changed it
}

void PosixTerminal::AwaitReplies() {
  const auto until = Clock::now() + kReplyWait;
  while (!decoder_->Replies().device_attributes && !screen_gone_) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
    if (left.count() <= 0) break;
    pollfd in{key_fd_, POLLIN, 0};
    const int ready = poll(&in, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    if ((in.revents & POLLIN) == 0) {
      screen_gone_ = true;
      break;
    }
    ReadKeyBytes();
  }
}

void PosixTerminal::OpenScreen() {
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

void PosixTerminal::WaitForForeground() {
  // A job in the background must not take the terminal from the one in front.
  for (;;) {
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
    // Stopped as the terminal would stop the job; the loop looks again once continued.
    kill(0, SIGTTOU);
  }
}

void PosixTerminal::LoadDescription() {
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
    decoder_.emplace(KeyTable::ForTerminal(entry->keys), options_.escape_delay, caps.unicode);
  }
  reset_ = caps.exit_attributes + caps.cursor_normal;
  reset_style_ = renderer_->CursorStyleRestore(true);
  status_requests_ = caps.status_requests;
}

void PosixTerminal::ArmEmergencyReset() {
  // Attributes, cursor visible, and its style if we set one; the terminal is
  // not raw yet, so no handler reads the buffer meanwhile.
  const std::string with_style = reset_ + reset_style_;
  g_reset = std::make_unique<char[]>(with_style.size() + 1);
  std::memcpy(g_reset.get(), with_style.data(), with_style.size());
  g_reset_length = reset_.size();
  g_reset_style_length = with_style.size();
  g_reset_fd = screen_fd_;
  g_style_used = false;
}

void PosixTerminal::EnterRawMode() {
  const int fd = routing_.input_is_console ? key_fd_ : screen_fd_;
  if (tcgetattr(fd, &saved_modes_) != 0) return;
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
  g_modes_fd = modes_fd_;
  g_saved_modes = saved_modes_;
  g_raw = true;
  static bool at_exit_registered = false;
  if (!at_exit_registered) {
    at_exit_registered = true;
    std::atexit(AtExit);
  }
  undo_.push_back([this] { RestoreModes(); });
  ApplyRawMode();
}

void PosixTerminal::RestoreModes() {
  g_raw = false;
  // Only input modes differ, so nothing needs to drain first; and after an
  // ending signal the output may never drain.
  const int when = g_end_signal.load() != 0 ? TCSANOW : TCSADRAIN;
  while (tcsetattr(modes_fd_, when, &saved_modes_) != 0 && errno == EINTR) {
  }
}

void PosixTerminal::ApplyRawMode() {
  if (modes_fd_ < 0) return;
  while (tcsetattr(modes_fd_, TCSADRAIN, &raw_modes_) != 0 && errno == EINTR) {
  }
  g_raw = true;
}

void PosixTerminal::InstallSignals() {
  // The handlers and what they replaced are process-wide: one terminal at a time.
  if (g_signals_owned.exchange(true)) return;
  g_end_signal = 0;
  g_resized = false;
  g_continued = false;
  g_stop = false;
  handled_ = HandledSignals();
  for (const int signal_number : handled_) {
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
    sigaction(signal_number, &action, &g_previous[signal_number]);
  }
  undo_.push_back([this] { RestoreSignals(); });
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

void PosixTerminal::RestoreSignals() {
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

void PosixTerminal::UpdateSize() {
  winsize size{};
  if (ioctl(screen_fd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    renderer_->Resize(size.ws_col, size.ws_row);
  }
}

void PosixTerminal::Suspend() {
  // As at the end of the run, then stopped the way SIGTSTP stops; the
  // terminal is taken again when the run continues.
  if (renderer_ && !screen_gone_) WriteScreen(renderer_->HandBack(screen_));
  if (modes_fd_ >= 0) RestoreModes();
  struct sigaction stop {};
  struct sigaction ours {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGTSTP, &stop, &ours);
  raise(SIGTSTP);
  sigaction(SIGTSTP, &ours, nullptr);
  g_continued = true;
}

void PosixTerminal::CheckSignals() {
  if (TakeFlag(g_stop) && g_end_signal.load() == 0) Suspend();
  if (TakeFlag(g_continued)) {
    // Back from a stop: the shell may have changed the modes and the screen.
    ApplyRawMode();
    if (renderer_) renderer_->Retake();
  }
  if (TakeFlag(g_resized) && renderer_) {
    UpdateSize();
    renderer_->Invalidate();
  }
  if (const int signal_number = g_end_signal.load(); signal_number != 0) {
    throw SignalEnd{signal_number};
  }
  if (screen_gone_) throw SignalEnd{SIGHUP};
  if (failure_) throw StreamFailure{};
}

void PosixTerminal::Fail(int status, std::string cause) {
  if (!failure_) failure_ = Failure{status, std::move(cause)};
}

void PosixTerminal::WriteScreen(std::string_view bytes) {
  if (bytes.empty() || screen_gone_ || screen_fd_ < 0) return;
  if (WriteAll(screen_fd_, bytes) != Written::kFailed) return;
  // Only a hang-up means the terminal is gone.
  if (errno == EIO || errno == ENXIO) {
    screen_gone_ = true;
  } else {
    Fail(frame::kExitOutputFailure, ErrorText("write to the terminal", errno));
  }
}

void PosixTerminal::Present() {
  if (!renderer_ || screen_gone_) return;
  if (renderer_->Stale(screen_)) {
    WriteScreen(renderer_->Frame(screen_));
    frame_before_last_ = last_frame_;
    last_frame_ = Clock::now();
    if (renderer_->StyleUsed()) g_style_used = true;
  }
}

void PosixTerminal::PresentThrottled() {
  if (!renderer_ || Clock::now() - last_frame_ < options_.frame_interval) return;
  Present();
}

void PosixTerminal::FlushOutput(bool may_end) {
  Drain();
  if (output_.empty()) return;
  const Written written = output_closed_ ? Written::kAll : WriteAll(options_.output_fd, output_);
  output_.clear();  // after an ending signal, what is left goes with the run
  if (written != Written::kFailed) return;
  // The reader went away (EPIPE): the run ends quietly, once. Any other
  // error is a failed run.
  const int error = errno;
  output_closed_ = true;
  if (error != EPIPE) Fail(frame::kExitOutputFailure, ErrorText("write standard output", error));
  if (!may_end) return;
  if (error == EPIPE) throw SignalEnd{SIGPIPE};
  throw StreamFailure{};
}

std::optional<PosixTerminal::Clock::time_point> PosixTerminal::DecoderDeadline() const {
  if (!decoder_) return std::nullopt;
  const auto deadline = decoder_->Deadline();
  if (!deadline) return std::nullopt;
  const auto wait = *deadline - DecoderNow();
  return Clock::now() + std::max(wait, KeyDecoder::Time{0});
}

void PosixTerminal::ReadKeyBytes() {
  char buffer[4096];
  ssize_t n;
  do {
    n = read(key_fd_, buffer, sizeof buffer);
  } while (n < 0 && errno == EINTR);
  if (n > 0) {
    decoder_->Feed(std::string_view(buffer, static_cast<std::size_t>(n)), DecoderNow());
    if (asked_cursor_style_) TakeCursorStyle();
  } else if (n == 0 || errno == EIO) {
    screen_gone_ = true;  // a hang-up: the terminal is gone
  } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
    Fail(frame::kExitInputFailure, ErrorText("read standard input", errno));
  }
}

bool PosixTerminal::TakeKeyEvents(short revents) {
  if ((revents & (POLLIN | POLLERR | POLLNVAL)) != 0) {
    ReadKeyBytes();  // the read tells what the error is
    return true;
  }
  if ((revents & POLLHUP) != 0) screen_gone_ = true;
  return false;
}

void PosixTerminal::PumpKeys() {
  if (key_fd_ < 0) return;
  // Only an empty queue takes more: the rest of a paste waits in the
  // kernel, which then holds the writer back.
  while (!decoder_->Ready() && !screen_gone_ && !failure_) {
    pollfd in{key_fd_, POLLIN, 0};
    if (poll(&in, 1, 0) <= 0 || !TakeKeyEvents(in.revents)) break;
  }
  decoder_->Timeout(DecoderNow());
}

void PosixTerminal::Wait(std::optional<Clock::time_point> until, bool watch_keys, int extra_fd) {
  pollfd fds[3];
  nfds_t count = 0;
  fds[count++] = {wake_read_fd_, POLLIN, 0};
  const bool keys = watch_keys && key_fd_ >= 0 && !decoder_->Ready();
  if (keys) fds[count++] = {key_fd_, POLLIN, 0};
  if (extra_fd >= 0) fds[count++] = {extra_fd, POLLIN, 0};
  int timeout = -1;
  if (until) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*until - Clock::now());
    timeout = static_cast<int>(std::max<std::int64_t>(left.count(), 0));
  }
  if (poll(fds, count, timeout) < 0) return;  // EINTR: the caller looks again
  if ((fds[0].revents & POLLIN) != 0) DrainWakePipe();
  if (keys) TakeKeyEvents(fds[1].revents);
  if (decoder_) decoder_->Timeout(DecoderNow());
}

std::optional<screen::KeyReport> PosixTerminal::TryRead() {
  SetUp();
  CheckSignals();
  if (!decoder_) return std::nullopt;
  if (!decoder_->Ready()) PumpKeys();
  CheckSignals();
  return decoder_->Next();
}

screen::KeyReport PosixTerminal::Read() {
  SetUp();
  for (;;) {
    CheckSignals();
    if (!decoder_) throw SignalEnd{SIGHUP};  // no keyboard to wait for
    PumpKeys();
    CheckSignals();
    if (auto report = decoder_->Next()) return *report;
    Present();
    FlushOutput(true);
    CheckSignals();
    Wait(DecoderDeadline(), true);
  }
}

void PosixTerminal::Idle() {
  SetUp();
  CheckSignals();
  if (!decoder_) return;
  PumpKeys();
  CheckSignals();
  if (decoder_->Ready()) return;
  if (renderer_ && renderer_->Stale(screen_)) {
    // Two frames in a row go out at once (a screen is often drawn on both
    // sides of a poll); only a third within one interval waits.
    const auto next_frame = frame_before_last_ + options_.frame_interval;
    if (Clock::now() >= next_frame) {
      Present();
      return;
    }
    // The model keeps changing: at most two frames per interval.
    Wait(next_frame, true);
    return;
  }
  FlushOutput(true);
  Wait(DecoderDeadline(), true);
  CheckSignals();
}

void PosixTerminal::DiscardTyped() {
  SetUp();
  CheckSignals();
  if (!decoder_) return;
  decoder_->Reset();
  for (;;) {
    pollfd in{key_fd_, POLLIN, 0};
    if (poll(&in, 1, 0) <= 0 || (in.revents & POLLIN) == 0) break;
    ReadKeyBytes();
    decoder_->Reset();  // each read dropped at once: a long paste takes no memory
    if (screen_gone_ || failure_) break;
  }
}

std::string_view PosixTerminal::ReadAhead() {
  SetUp();
  CheckSignals();
  if (input_next_ == input_.size()) return {};
  PresentThrottled();
  return std::string_view(input_).substr(input_next_);
}

void PosixTerminal::Skip(std::size_t n) { input_next_ = std::min(input_.size(), input_next_ + n); }

std::optional<std::uint8_t> PosixTerminal::ReadByte() {
  SetUp();
  CheckSignals();
  if (input_next_ < input_.size()) {
    PresentThrottled();
    return static_cast<std::uint8_t>(input_[input_next_++]);
  }
  if (input_ended_) return std::nullopt;
  for (;;) {
    pollfd in{options_.input_fd, POLLIN, 0};
    if (poll(&in, 1, 0) <= 0) {
      // Nothing typed ahead: the reader waits, so show and send everything first.
      Present();
      FlushOutput(true);
      Wait(std::nullopt, false, options_.input_fd);
      CheckSignals();
      continue;  // a signal may have woken the wait
    }
    PresentThrottled();
    input_.resize(kInputChunk);
    ssize_t n;
    do {
      n = read(options_.input_fd, input_.data(), input_.size());
    } while (n < 0 && errno == EINTR);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      input_.clear();
      input_next_ = 0;
      continue;
    }
    if (n <= 0) {
      if (n < 0) Fail(frame::kExitInputFailure, ErrorText("read standard input", errno));
      input_.clear();
      input_next_ = 0;
      input_ended_ = true;
      CheckSignals();
      return std::nullopt;
    }
    input_.resize(static_cast<std::size_t>(n));
    input_next_ = 1;
    return static_cast<std::uint8_t>(input_[0]);
  }
}

void PosixTerminal::Write(std::string_view bytes) {
  if (output_closed_) return;
  output_.append(bytes);
  if (output_.size() >= kOutputBufferLimit) FlushOutput(true);
}

void PosixTerminal::WriteStandardOutput(std::string_view bytes) {
  FlushOutput(false);
  if (!output_closed_ && WriteAll(options_.output_fd, bytes) == Written::kFailed) {
    const int error = errno;
    output_closed_ = true;
    if (error != EPIPE) Fail(frame::kExitOutputFailure, ErrorText("write standard output", error));
  }
  // On the screen's terminal this moved the cursor.
  if (renderer_ && routing_.output_is_console) renderer_->ForgetCursor();
}

void PosixTerminal::WriteStandardError(std::string_view line) {
  std::string text(line);
  if (text.empty() || text.back() != '\n') text.push_back('\n');
  WriteAll(STDERR_FILENO, text);
  if (renderer_ && isatty(STDERR_FILENO) == 1) renderer_->ForgetCursor();
}

void PosixTerminal::Pause(std::chrono::milliseconds duration) {
  SetUp();
  CheckSignals();
  Present();
  FlushOutput(true);
  const auto until = Clock::now() + duration;
  while (Clock::now() < until) {
    // Keys typed meanwhile stay in the terminal's queue.
    Wait(until, false);
    CheckSignals();
    Present();
  }
}

void PosixTerminal::HandBack() {
  if (handed_back_) return;
  handed_back_ = true;
  // An answer still on its way would reach the shell as typed text.
  if (asked_cursor_style_ && !decoder_->Replies().device_attributes && !screen_gone_) {
    AwaitReplies();
  }
  if (renderer_ && !screen_gone_) WriteScreen(renderer_->HandBack(screen_));
  FlushOutput(false);
  // Each step of the set-up undone, the last first.
  while (!undo_.empty()) {
    const std::function<void()> undo = std::move(undo_.back());
    undo_.pop_back();
    undo();
  }
}

}  // namespace vardolin::terminal
