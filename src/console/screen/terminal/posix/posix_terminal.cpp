/*
 * Shows a text screen on a POSIX terminal, turns its key bytes into key reports, and carries
 * standard input and output when they are not the console. SetUp does its work once, and its steps
 * push their undoing onto a list that HandBack runs backwards. OnSignal only sets atomic flags and
 * wakes a pipe; CheckSignals acts on the flags in ordinary code and throws SignalEnd when the run
 * must end. Read, ReadByte and Pause send the pending screen and output before they sleep in Wait.
 */
#include "console/screen/terminal/posix/posix_terminal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "console/lifecycle/run_error.hpp"
#include "console/screen/terminal/posix/terminfo.hpp"

namespace vardolin::terminal {
namespace {

constexpr std::uint16_t kScreenSetUpFailure = 0x9801;
constexpr std::size_t kOutputBufferLimit = 64 * 1024;
constexpr std::size_t kInputChunk = 64 * 1024;

// ---- state shared with the signal handlers ----

std::atomic<bool> g_signals_owned{false};
// The write end of the wake pipe, -1 while there is none.
std::atomic<int> g_wake_fd{-1};
// The first ending signal, 0 for none. CheckSignals does not clear it, so a later check throws
// again.
std::atomic<int> g_end_signal{0};
std::atomic<bool> g_resized{false};
std::atomic<bool> g_continued{false};

// The emergency restore: filled before g_raw is set, read only after.
std::atomic<bool> g_raw{false};
std::atomic<bool> g_style_used{false};
int g_modes_fd = -1;
termios g_saved_modes{};
int g_reset_fd = -1;
// A plain array, as a signal handler must not allocate. The style's reset follows the plain one,
// so the length alone chooses what is sent.
char g_reset[256];
std::size_t g_reset_length = 0;
std::size_t g_reset_style_length = 0;  // the reset with the cursor style's too

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr int kHandled[] = {SIGTERM, SIGHUP, SIGINT, SIGWINCH, SIGCONT, SIGPIPE,
                            SIGSEGV, SIGBUS, SIGILL, SIGFPE,   SIGABRT};
// What each signal did before, in the order of kHandled.
struct sigaction g_previous[sizeof kHandled / sizeof kHandled[0]];

// The pipe does not block: when it is full the write fails, and the bytes already in it wake the
// poll just as well.
void Wake() {
  const int fd = g_wake_fd.load();
  if (fd >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = write(fd, &byte, 1);
  }
}

void OnSignal(int signal_number) {
  // write() may change errno, which the interrupted code may be about to read.
  const int saved_errno = errno;
  if (signal_number == SIGWINCH) {
    g_resized = true;
  } else if (signal_number == SIGCONT) {
    g_continued = true;
  } else {
    // The exchange succeeds only from 0: SIGTERM followed by SIGHUP stays SIGTERM.
    int none = 0;
    g_end_signal.compare_exchange_strong(none, signal_number);
  }
  Wake();
  errno = saved_errno;
}

std::size_t HandledIndex(int signal_number) {
  for (std::size_t i = 0; i < std::size(kHandled); ++i) {
    if (kHandled[i] == signal_number) return i;
  }
  return 0;
}

// A crash: put the terminal back, then let the fault take its course with
// whatever handled it before (the default, or a sanitizer).
void OnCrash(int signal_number, siginfo_t* info, void*) {
  PosixTerminal::EmergencyRestore();
  sigaction(signal_number, &g_previous[HandledIndex(signal_number)], nullptr);
  // A fault happens again on return; a sent signal (abort, kill) is sent again.
  if (info == nullptr || info->si_code <= 0) raise(signal_number);
}

// Covers an exit() that skips the destructor. After RestoreModes g_raw is false and this does
// nothing.
void AtExit() { PosixTerminal::EmergencyRestore(); }

// Taken from the steady clock, so setting the wall clock does not disturb the decoder's deadlines.
KeyDecoder::Time DecoderNow() {
  return std::chrono::duration_cast<KeyDecoder::Time>(
      std::chrono::steady_clock::now().time_since_epoch());
}

// write() may take only part of the bytes, so this repeats until none are left. A descriptor that
// would block gets up to a second to make room before the write counts as failed.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd out{fd, POLLOUT, 0};
      if (poll(&out, 1, 1000) <= 0) return false;
      continue;
    }
    return false;
  }
  return true;
}

}  // namespace

// Runs inside the crash handler, so it uses only write, tcsetattr and data prepared beforehand.
// The exchange lets one caller through, so a crash during the restore does not start it again.
void PosixTerminal::EmergencyRestore() {
  if (!g_raw.exchange(false)) return;
  const std::size_t length = g_style_used.load() ? g_reset_style_length : g_reset_length;
  if (g_reset_fd >= 0 && length > 0) {
    [[maybe_unused]] const ssize_t n = write(g_reset_fd, g_reset, length);
  }
  tcsetattr(g_modes_fd, TCSANOW, &g_saved_modes);
}

PosixTerminal::PosixTerminal(const screen::TextScreen& screen) : PosixTerminal(screen, Options{}) {}

// The generation and beep count are noted here, ahead of SetUp, and become the renderer's baseline
// in LoadDescription.
PosixTerminal::PosixTerminal(const screen::TextScreen& screen, Options options)
    : screen_(screen),
      options_(std::move(options)),
      initial_generation_(screen.Generation()),
      initial_beeps_(screen.BeepCount()) {
  routing_.output_is_console = isatty(options_.output_fd) == 1;
  routing_.input_is_console = isatty(options_.input_fd) == 1;
}

PosixTerminal::~PosixTerminal() { HandBack(); }

void PosixTerminal::SetUp() {
  if (set_up_ || handed_back_) return;
  // Set before the steps, so a set-up that threw is not tried a second time.
  set_up_ = true;
  if (routing_.output_is_console || routing_.input_is_console) {
    OpenScreen();
    LoadDescription();
    ArmEmergencyReset();
  }
  // Handlers first, so that no signal finds the terminal raw without them.
  InstallSignals();
  if (HasScreen()) EnterRawMode();
}

void PosixTerminal::OpenScreen() {
  if (routing_.output_is_console) {
    screen_fd_ = options_.output_fd;
    return;
  }
  // Output goes elsewhere; the screen is the keyboard's terminal.
  const char* name = ttyname(options_.input_fd);
  // O_NOCTTY keeps the open from giving the process a controlling terminal; O_CLOEXEC keeps the
  // descriptor out of programs it starts.
  const int fd = open(name != nullptr ? name : "/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  // The keyboard's own descriptor is the fallback. It was not opened here, so no close is pushed
  // for it.
  screen_fd_ = fd >= 0 ? fd : options_.input_fd;
  if (fd >= 0) {
    undo_.push_back([this, fd] {
      close(fd);
      screen_fd_ = -1;
    });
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
    // WriteScreen sends nothing to a negative descriptor.
    screen_fd_ = -1;
    throw StartUpFailure{kScreenSetUpFailure, cause};
  }
  const Capabilities& caps = entry->capabilities;
  renderer_.emplace(caps);
  // UpdateSize passes the size to the renderer, so the renderer must exist first.
  UpdateSize();
  renderer_->Baseline(initial_generation_, initial_beeps_);
  // Without a console keyboard there is no decoder: TryRead then finds no key, and Read throws
  // instead of waiting forever.
  if (routing_.input_is_console) {
    key_fd_ = options_.input_fd;
    decoder_.emplace(KeyTable::ForTerminal(entry->keys), options_.escape_delay, caps.unicode);
  }
  reset_ = caps.exit_attributes + caps.cursor_normal;
  reset_style_ = caps.cursor_style_reset;
}

void PosixTerminal::ArmEmergencyReset() {
  // Attributes, cursor visible, and its style if we set one.
  const std::string with_style = reset_ + reset_style_;
  // A reset that does not fit is left out whole, since a cut escape sequence could swallow what
  // follows. With 10 bytes of reset and 6 of style the lengths are 10 and 16.
  if (with_style.size() <= sizeof g_reset) {
    std::memcpy(g_reset, with_style.data(), with_style.size());
    g_reset_length = reset_.size();
    g_reset_style_length = with_style.size();
  }
  g_reset_fd = screen_fd_;
  g_style_used = false;
}

void PosixTerminal::EnterRawMode() {
  const int fd = routing_.input_is_console ? key_fd_ : screen_fd_;
  // Modes that cannot be read could not be put back, so the terminal is left as it is.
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
  // read() returns from the first byte on, without a timer; the escape delay is the decoder's
  // business.
  raw_modes_.c_cc[VMIN] = 1;
  raw_modes_.c_cc[VTIME] = 0;
  // A signal can arrive between these lines, so the copies must be complete before g_raw tells
  // EmergencyRestore to use them.
  g_modes_fd = modes_fd_;
  g_saved_modes = saved_modes_;
  g_raw = true;
  // An atexit registration cannot be withdrawn, so one serves all terminals of the process.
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
  // TCSADRAIN waits for written output to leave before the modes change. A signal can break that
  // wait, hence the retry; another error ends the loop.
  while (tcsetattr(modes_fd_, TCSADRAIN, &saved_modes_) != 0 && errno == EINTR) {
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
  int pipe_fds[2];
  // Neither end may block: a handler must not stall, and Wait reads until the pipe is empty.
  if (pipe2(pipe_fds, O_NONBLOCK | O_CLOEXEC) != 0) {
    g_signals_owned = false;
    return;
  }
  wake_read_fd_ = pipe_fds[0];
  wake_write_fd_ = pipe_fds[1];
  // Flags left by an earlier terminal must not reach this one. They are cleared before the
  // handlers go in, so a signal arriving during the loop below is kept.
  g_end_signal = 0;
  g_resized = false;
  g_continued = false;
  g_wake_fd = wake_write_fd_;
  for (std::size_t i = 0; i < std::size(kHandled); ++i) {
    const int signal_number = kHandled[i];
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    const bool crash = std::find(std::begin(kCrashSignals), std::end(kCrashSignals),
                                 signal_number) != std::end(kCrashSignals);
    if (signal_number == SIGPIPE) {
      // A closed output shows up as EPIPE from write().
      action.sa_handler = SIG_IGN;
    } else if (crash) {
      action.sa_sigaction = OnCrash;
      // SA_SIGINFO supplies the si_code by which OnCrash tells a fault from a sent signal.
      // SA_NODEFER leaves the signal unblocked, so the raise there takes effect at once.
      action.sa_flags |= SA_SIGINFO | SA_NODEFER;
    } else {
      action.sa_handler = OnSignal;
    }
    sigaction(signal_number, &action, &g_previous[i]);
  }
  undo_.push_back([this] { RestoreSignals(); });
}

// The old handlers return before the pipe closes; otherwise OnSignal could write to a closed
// descriptor or to a new file with the same number. Ownership goes last, once another terminal can
// install its own.
void PosixTerminal::RestoreSignals() {
  for (std::size_t i = 0; i < std::size(kHandled); ++i) {
    sigaction(kHandled[i], &g_previous[i], nullptr);
  }
  g_wake_fd = -1;
  close(wake_read_fd_);
  close(wake_write_fd_);
  wake_read_fd_ = wake_write_fd_ = -1;
  g_signals_owned = false;
}

void PosixTerminal::UpdateSize() {
  winsize size{};
  // A failed request or a size of 0 leaves the renderer's size alone.
  if (ioctl(screen_fd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    renderer_->Resize(size.ws_col, size.ws_row);
  }
}

// Each flag is cleared before its work is done, so a signal arriving meanwhile is seen by the next
// check.
void PosixTerminal::CheckSignals() {
  if (g_continued.exchange(false)) {
    // Back from a stop: the shell may have changed the modes meanwhile.
    ApplyRawMode();
    if (renderer_) renderer_->Invalidate();
  }
  if (g_resized.exchange(false) && renderer_) {
    UpdateSize();
    renderer_->Invalidate();
  }
  if (const int signal_number = g_end_signal.load(); signal_number != 0) {
    throw SignalEnd{signal_number};
  }
  // Losing the terminal ends the run as a hang-up would.
  if (screen_gone_) throw SignalEnd{SIGHUP};
}

void PosixTerminal::WriteScreen(std::string_view bytes) {
  if (bytes.empty() || screen_gone_ || screen_fd_ < 0) return;
  if (!WriteAll(screen_fd_, bytes)) screen_gone_ = true;
}

void PosixTerminal::Present() {
  if (!renderer_ || screen_gone_) return;
  if (renderer_->Stale(screen_)) {
    WriteScreen(renderer_->Frame(screen_));
    // Idle needs the times of the last two frames to allow two per interval.
    frame_before_last_ = last_frame_;
    last_frame_ = Clock::now();
    if (renderer_->StyleUsed()) g_style_used = true;
  }
}

// Keeps drawing from slowing a steady stream of input. A frame skipped here is made up by the
// Present before ReadByte waits.
void PosixTerminal::PresentThrottled() {
  if (!renderer_ || Clock::now() - last_frame_ < options_.frame_interval) return;
  Present();
}

// may_end is false in HandBack, which the destructor runs and which must still finish its undoing,
// and in WriteStandardOutput.
void PosixTerminal::FlushOutput(bool may_end) {
  Drain();
  if (output_.empty()) return;
  if (!output_closed_ && !WriteAll(options_.output_fd, output_)) {
    // The reader went away (EPIPE): the run ends quietly, once.
    output_closed_ = true;
    output_.clear();
    if (may_end) throw SignalEnd{SIGPIPE};
  }
  output_.clear();
}

// Turns the decoder's deadline into a time point for Wait. A deadline of 500 at time 530 gives
// -30, raised to 0, so the wait ends at once.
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
  if (n <= 0) {
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    // End of file or EIO: the terminal is gone.
    screen_gone_ = true;
    return;
  }
  decoder_->Feed(std::string_view(buffer, static_cast<std::size_t>(n)), DecoderNow());
}

void PosixTerminal::PumpKeys() {
  if (key_fd_ < 0) return;
  for (;;) {
    pollfd in{key_fd_, POLLIN, 0};
    if (poll(&in, 1, 0) <= 0) break;
    // POLLIN is tested first, so bytes sent before a hang-up are still read.
    if ((in.revents & POLLIN) == 0) {
      if ((in.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) screen_gone_ = true;
      break;
    }
    ReadKeyBytes();
    if (screen_gone_ || decoder_->Ready()) break;
  }
  // Also needed when no byte came: the decoder may hold the start of a sequence whose time has run
  // out.
  decoder_->Timeout(DecoderNow());
}

// Returns for a signal, a key, input on extra_fd or the time limit without saying which, so
// callers look again. Bytes on extra_fd are left for the caller to read.
void PosixTerminal::Wait(std::optional<Clock::time_point> until, bool watch_keys, int extra_fd) {
  pollfd fds[3];
  nfds_t count = 0;
  fds[count++] = {wake_read_fd_, POLLIN, 0};
  const bool keys = watch_keys && key_fd_ >= 0;
  if (keys) fds[count++] = {key_fd_, POLLIN, 0};
  if (extra_fd >= 0) fds[count++] = {extra_fd, POLLIN, 0};
  int timeout = -1;
  if (until) {
    // Rounded up: 0.4 ms cut to 0 would make a waiting loop spin. A time already past gives 0, and
    // no time at all leaves -1, which waits without limit.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*until - Clock::now());
    timeout = static_cast<int>(std::max<std::int64_t>(left.count(), 0));
  }
  if (poll(fds, count, timeout) < 0) return;  // EINTR: the caller looks again
  if ((fds[0].revents & POLLIN) != 0) {
    char drain[64];
    // Several signals leave several bytes, and one left behind would end the next wait for
    // nothing.
    while (read(wake_read_fd_, drain, sizeof drain) > 0) {
    }
  }
  if (keys) {
    if ((fds[1].revents & POLLIN) != 0) {
      ReadKeyBytes();
    } else if ((fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
      screen_gone_ = true;
    }
  }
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
    // Present may just have found the terminal gone; without this check the wait could last
    // forever.
    CheckSignals();
    Wait(DecoderDeadline(), true);
  }
}

// For callers that poll for keys: returns at once when a report is ready, otherwise draws or
// sleeps so that the polling loop does not spin.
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
    // With an interval of 20 ms and frames at 0 and 5 ms, the third is held until 20 ms.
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
  for (;;) {
    pollfd in{key_fd_, POLLIN, 0};
    if (poll(&in, 1, 0) <= 0 || (in.revents & POLLIN) == 0) break;
    ReadKeyBytes();
    if (screen_gone_) break;
  }
  // Earlier reads may have moved keys from the terminal into the decoder, so emptying the terminal
  // alone is not enough.
  decoder_->Reset();
}

// Gives the unread rest of the current chunk and reads nothing new. The view points into input_,
// so it is void once ReadByte refills the chunk; Skip marks what was used.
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
      // The resize above left bytes that no read delivered; cleared, they cannot be served as
      // input.
      input_.clear();
      input_next_ = 0;
      continue;
    }
    if (n <= 0) {
      input_.clear();
      input_next_ = 0;
      input_ended_ = true;
      return std::nullopt;
    }
    input_.resize(static_cast<std::size_t>(n));
    // Byte 0 is returned right here, so the next call starts at 1.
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
  // Bytes held by Write go out first, which keeps the order.
  FlushOutput(false);
  if (!output_closed_) WriteAll(options_.output_fd, bytes);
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
  // A signal cuts one Wait short but not the pause, unless CheckSignals throws.
  while (Clock::now() < until) {
    // Keys typed meanwhile stay in the terminal's queue.
    Wait(until, false);
    CheckSignals();
    Present();
  }
}

// The last frame and held output go out while the descriptors are open. The modes are then undone
// before the signals, so the handlers stay as long as the terminal is raw.
void PosixTerminal::HandBack() {
  if (handed_back_) return;
  handed_back_ = true;
  if (renderer_ && !screen_gone_) WriteScreen(renderer_->HandBack(screen_));
  FlushOutput(false);
  // Each step of the set-up undone, the last first.
  while (!undo_.empty()) {
    // Taken off the list before it runs, so no step can run twice.
    const std::function<void()> undo = std::move(undo_.back());
    undo_.pop_back();
    undo();
  }
}

}  // namespace vardolin::terminal
