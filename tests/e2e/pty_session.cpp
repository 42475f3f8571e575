/*
 * Runs a program under test as a child process, either on a pseudo-terminal whose output feeds a
 * libvterm screen, or with its three standard streams on pipes. Both ways build a ChildPlan, start
 * it with Spawn and watch the end through a process descriptor where the system has one. For a
 * terminal session, Pump is the one step that moves bytes: it hands over pending input, reaps the
 * child, then reads the terminal and the pipes, and the waiting methods call it until their
 * condition or deadline is met. Screen, colour and cursor queries read what earlier pumps
 * delivered; they fetch nothing themselves.
 */
#include "e2e/pty_session.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <stdexcept>

#include "e2e/cp437.hpp"
#include "platform/posix/open_pipe.hpp"
#include "support/openpty.hpp"
#include "support/peak_memory.hpp"

#if defined(__APPLE__)
#include <libproc.h>
#include <mach/mach_time.h>
#endif

namespace vardolin::e2e {
namespace {

using Clock = std::chrono::steady_clock;

// Reads errno, so it must follow the failed call before anything else can change it.
[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

// Setting the variable to -1 makes a second close do nothing, so it can't hit a descriptor number
// that has been handed out again since.
void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Adds the flag to those already set. ReadAvailable relies on it: on a blocking descriptor its
// loop would hang once the data ran out.
void SetNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Writing into a pipe whose reader has gone must fail with EPIPE, not kill
// the test.
void IgnoreSigpipe() {
  // The static's initialiser runs once per process, however many sessions are opened. The setting
  // holds for the whole test runner, and an ignored signal stays ignored across exec, so Spawn
  // puts the default back in the child.
  static const bool kOnce = [] {
    std::signal(SIGPIPE, SIG_IGN);
    return true;
  }();
  (void)kOnce;
}

// A descriptor that polls readable when the process ends, so a wait wakes at once instead of at
// its next look. -1 when the system has no such call or refuses it.
int PidFd(pid_t pid) {
#ifdef SYS_pidfd_open
  const long fd = ::syscall(SYS_pidfd_open, pid, 0);
  if (fd >= 0) {
    ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
    return static_cast<int>(fd);
  }
#else
  (void)pid;
#endif
  return -1;  // fall back to looking every few milliseconds
}

// Sets just the field that applies: after exit status 3, code is 3 and signal keeps its default;
// after a kill by signal 9 it is the other way round.
ExitStatus FromWaitStatus(int status) {
  ExitStatus result;
  if (WIFEXITED(status)) result.code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

// Rounds up, so 0 means the deadline has really passed: with 0.4 ms to go it gives 1 ms, where
// rounding down would end a wait early. Never negative, which poll would take as no limit at all.
milliseconds Left(Clock::time_point deadline) {
  return std::max(milliseconds(0), std::chrono::ceil<milliseconds>(deadline - Clock::now()));
}

// poll takes an int of milliseconds. A longer wait is cut to 2^30, about twelve days, instead of
// overflowing.
int PollTimeout(milliseconds timeout) {
  return static_cast<int>(std::min<long long>(timeout.count(), 1 << 30));
}

// The parts of a child's start that must be ready before fork: after it the
// child may only make async-signal-safe calls.
struct ChildPlan {
  // argv and envp point into the strings held here. The storage must not grow or change once they
  // are filled, and a copy of a plan would still point into the one it was copied from.
  std::vector<std::string> argument_storage;
  std::vector<std::string> environment_storage;
  std::vector<char*> argv;
  std::vector<char*> envp;
  int controlling_terminal = -1;  // made the controlling terminal when >= 0
  std::array<int, 3> standard_fds{-1, -1, -1};
  int fd3 = -1;  // passed on as file descriptor 3 when >= 0

  ChildPlan(const std::string& program, const std::vector<std::string>& arguments,
            std::vector<std::string> environment)
      : environment_storage(std::move(environment)) {
    argument_storage.push_back(program);
    argument_storage.insert(argument_storage.end(), arguments.begin(), arguments.end());
    // Pointers are taken only after the last string is in: a later push_back could move the
    // strings and leave them dangling.
    for (std::string& a : argument_storage) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : environment_storage) envp.push_back(e.data());
    envp.push_back(nullptr);
  }
};

// Forks and executes; throws when the program cannot be executed.
pid_t Spawn(ChildPlan& plan) {
  // Tells the parent how exec went. Both ends close on exec, so a successful start closes the
  // child's end and the parent reads end of file; a failed one sends its errno through first.
  int report[2];
  if (terminal::OpenPipe(report, O_CLOEXEC) != 0) Fail("pipe");
  const pid_t pid = ::fork();
  if (pid < 0) Fail("fork");
  if (pid == 0) {
    ::setsid();  // a session of its own, with no controlling terminal yet
    // Works because of the setsid just before: only a session leader without a terminal can take
    // one this way.
    if (plan.controlling_terminal >= 0) ::ioctl(plan.controlling_terminal, TIOCSCTTY, 0);
    // The descriptors in the plan are close-on-exec. The copies dup2 makes are not, so these three
    // survive exec while the originals go.
    for (int fd = 0; fd < 3; ++fd) {
      const int from = plan.standard_fds[static_cast<std::size_t>(fd)];
      if (from == fd) {
        ::fcntl(fd, F_SETFD, 0);  // dup2 onto itself would keep close-on-exec
      } else {
        ::dup2(from, fd);
      }
    }
    if (plan.fd3 == 3) {
      ::fcntl(3, F_SETFD, 0);
    } else if (plan.fd3 >= 0) {
      ::dup2(plan.fd3, 3);
    }
    // Nothing else of the test runner's (but the pipe that reports a failed
    // start): stray descriptors would count against the program's limits.
    const int first_stray = plan.fd3 >= 0 ? 4 : 3;
    // The report pipe is spared because execve may still fail and need it; on success its own
    // close-on-exec flag closes it.
    for (int fd = first_stray; fd < 1024; ++fd)
      if (fd != report[1]) ::close(fd);
    const rlimit no_core{0, 0};  // signals that dump core leave no file behind
    ::setrlimit(RLIMIT_CORE, &no_core);
    // Handlers fall back to the default at exec by themselves, but ignored signals and the signal
    // mask are inherited. Without the reset the program would start with SIGPIPE ignored. Signals
    // whose action can't be changed just make the call fail, which does no harm.
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &default_action, nullptr);
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(plan.argv[0], plan.argv.data(), plan.envp.data());
    // Saved first, since the write may change errno.
    const int error = errno;
    [[maybe_unused]] const ssize_t ignored = ::write(report[1], &error, sizeof error);
    ::_exit(127);
  }
  ::close(report[1]);
  int error = 0;
  ssize_t got;
  // Blocks until the child has executed the program or given up, so Spawn returns only once the
  // outcome is known.
  do {
    got = ::read(report[0], &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);
  // A whole int arrived, so exec failed. The child is reaped here because the caller gets no pid
  // to wait for, and errno is set to the child's value, after waitpid, for Fail to describe.
  if (got == static_cast<ssize_t>(sizeof error)) {
    int status;
    ::waitpid(pid, &status, 0);
    errno = error;
    Fail("cannot run " + plan.argument_storage[0]);
  }
  return pid;
}

// Reads what is there without waiting; false at end of file.
// Reads until `sink` holds `limit` bytes at most (what is past it stays in
// the pipe, as for a reader that stops there).
bool ReadAvailable(int fd, std::string& sink,
                   std::size_t limit = std::numeric_limits<std::size_t>::max()) {
  char buffer[65536];
  for (;;) {
    // Reaching the limit counts as still open: true means only that no end of file was seen. A
    // caller that wants to stop there has to close the descriptor itself.
    if (sink.size() >= limit) return true;
    const ssize_t got = ::read(fd, buffer, std::min(sizeof buffer, limit - sink.size()));
    if (got > 0) {
      sink.append(buffer, static_cast<std::size_t>(got));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    // Nothing more for now, but the other end is still open.
    if (got < 0 && errno == EAGAIN) return true;
    return false;  // end of file, or EIO once the terminal is hung up
  }
}

void PipeCloexec(int fds[2]) {
  if (terminal::OpenPipe(fds, O_CLOEXEC) != 0) Fail("pipe");
}

struct FlagName {
  tcflag_t bit;
  const char* name;
};
constexpr FlagName kIflags[] = {
    {IGNBRK, "IGNBRK"},   {BRKINT, "BRKINT"}, {IGNPAR, "IGNPAR"}, {PARMRK, "PARMRK"},
    {INPCK, "INPCK"},     {ISTRIP, "ISTRIP"}, {INLCR, "INLCR"},   {IGNCR, "IGNCR"},
    {ICRNL, "ICRNL"},     {IXON, "IXON"},     {IXANY, "IXANY"},   {IXOFF, "IXOFF"},
    {IMAXBEL, "IMAXBEL"},
#ifdef IUTF8  // not on every system
    {IUTF8, "IUTF8"},
#endif
};
constexpr FlagName kOflags[] = {
    {OPOST, "OPOST"}, {ONLCR, "ONLCR"}, {OCRNL, "OCRNL"}, {ONOCR, "ONOCR"}, {ONLRET, "ONLRET"}};
constexpr FlagName kCflags[] = {{CSIZE, "CSIZE"},   {CSTOPB, "CSTOPB"}, {CREAD, "CREAD"},
                                {PARENB, "PARENB"}, {PARODD, "PARODD"}, {HUPCL, "HUPCL"},
                                {CLOCAL, "CLOCAL"}};
constexpr FlagName kLflags[] = {{ISIG, "ISIG"},     {ICANON, "ICANON"}, {ECHO, "ECHO"},
                                {ECHOE, "ECHOE"},   {ECHOK, "ECHOK"},   {ECHONL, "ECHONL"},
                                {NOFLSH, "NOFLSH"}, {TOSTOP, "TOSTOP"}, {ECHOCTL, "ECHOCTL"},
                                {ECHOKE, "ECHOKE"}, {IEXTEN, "IEXTEN"}};

// Writes one line for a flag word that changed and nothing for an equal one. The hexadecimal
// values show every difference, also in bits that have no entry in the table.
template <std::size_t N>
void DescribeFlags(std::ostringstream& out, const char* field, tcflag_t before, tcflag_t after,
                   const FlagName (&names)[N]) {
  if (before == after) return;
  out << field << ": 0x" << std::hex << before << " -> 0x" << after << std::dec;
  const tcflag_t changed = before ^ after;
  for (const FlagName& f : names) {
    if ((changed & f.bit) == 0) continue;
    // f.bit & (f.bit - 1) is nonzero when the mask has more than one bit, as CSIZE does. Such a
    // field holds a number, so "set" or "cleared" would say nothing about it.
    if ((f.bit & (f.bit - 1)) != 0) {
      out << " " << f.name << " changed";
    } else {
      out << " " << f.name << ((after & f.bit) != 0 ? " set" : " cleared");
    }
  }
  out << "\n";
}

}  // namespace

// The signal goes first: a killed program has no exit code of its own.
std::string ExitStatus::Describe() const {
  if (signal != 0)
    return "killed by signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
  return "exit status " + std::to_string(code);
}

// The child's environment is built from scratch instead of inherited, so variables in the tester's
// shell can't change the result. PATH and HOME are passed on, with fallbacks when they are unset.
std::vector<std::string> BaseEnvironment() {
  std::vector<std::string> environment = {"TERM=xterm-256color", "LANG=C.UTF-8"};
  const char* path = std::getenv("PATH");
  environment.push_back(std::string("PATH=") + (path != nullptr ? path : "/usr/bin:/bin"));
  const char* home = std::getenv("HOME");
  environment.push_back(std::string("HOME=") + (home != nullptr ? home : "/"));
  // A sanitizer build of the program takes its settings from the test run.
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
    if (const char* value = std::getenv(name))
      environment.push_back(std::string(name) + "=" + value);
  return environment;
}

// "NAME=value" replaces a variable or adds it, a bare "NAME" removes it. Changes apply in order,
// so the last one for a name wins.
std::vector<std::string> ApplyEnvironment(std::vector<std::string> environment,
                                          const std::vector<std::string>& changes) {
  for (const std::string& change : changes) {
    const std::size_t equals = change.find('=');
    const std::string name = change.substr(0, equals);
    // The character after the name must be '=': a change to NO87 leaves an entry such as NO87X=1
    // alone.
    std::erase_if(environment, [&](const std::string& entry) {
      return entry.compare(0, name.size(), name) == 0 && entry.size() > name.size() &&
             entry[name.size()] == '=';
    });
    if (equals != std::string::npos) environment.push_back(change);
  }
  return environment;
}

// ANSI and PC numbering swap red with blue and yellow with cyan: bit 0 and bit 2 change places,
// and bit 3, the bright bit, stays. So 1 becomes 4, 3 becomes 6 and 9 becomes 12. Outside 0 to 15
// the answer is kNotPcColour.
int PcColourOfAnsiIndex(int index) {
  if (index < 0 || index > 15) return kNotPcColour;
  static constexpr int kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kAnsiToPc[index & 7] | (index & 8);
}

int AnsiIndexOfPcColour(int colour) {
  // The swap is its own inverse.
  return PcColourOfAnsiIndex(colour);
}

// One character per cell: 0 to 9, then letters, with 16 added for blinking. Colour 14 is 'E';
// colour 7 blinking is 23, so 'N'. A colour outside the PC's 16 gives '?'.
char ColourDigit(int colour, bool blink) {
  if (colour < 0 || colour > 15) return '?';
  const int digit = colour + (blink ? 16 : 0);
  return static_cast<char>(digit < 10 ? '0' + digit : 'A' + digit - 10);
}

// --- PtySession ---

PtySession::PtySession(const LaunchOptions& options)
    : rows_(options.rows), columns_(options.columns), replies_(options.replies) {
  IgnoreSigpipe();
  vterm_ = vterm_new(rows_, columns_);
  vterm_set_utf8(vterm_, 1);
  // libvterm keeps this pointer and hands it back to the callbacks, so the session must stay at
  // the same address while vterm_ lives.
  vterm_output_set_callback(vterm_, &PtySession::OnOutput, this);
  screen_ = vterm_obtain_screen(vterm_);
  // With the alternate screen emulated, a program that leaves its last
  // screen only there is caught: the normal screen comes back at its end.
  vterm_screen_enable_altscreen(screen_, 1);
  // Installed before the reset, so that the properties the reset announces reach the members.
  callbacks_.settermprop = &PtySession::OnTermProp;
  callbacks_.bell = &PtySession::OnBell;
  vterm_screen_set_callbacks(screen_, &callbacks_, this);
  vterm_screen_reset(screen_, 1);
  // The bytes these keys send in a fresh terminal, taken before the preamble and the program can
  // switch key modes. KeyModeDifference compares against them.
  up_at_start_ = KeyBytes(VTERM_KEY_UP);
  keypad_enter_at_start_ = KeyBytes(VTERM_KEY_KP_ENTER);
  // Goes straight to the emulator, so it is on the screen before the program starts and is not
  // part of the transcript.
  if (!options.preamble.empty())
    vterm_input_write(vterm_, options.preamble.data(), options.preamble.size());

  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows_);
  size.ws_col = static_cast<unsigned short>(columns_);
  if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) Fail("openpty");
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
  // The settings before the child has run, as the baseline for what it leaves behind.
  if (::tcgetattr(slave_, &termios_at_start_) != 0) Fail("tcgetattr");

  ChildPlan plan(options.program, options.arguments,
                 ApplyEnvironment(BaseEnvironment(), options.environment_changes));
  plan.controlling_terminal = slave_;
  plan.standard_fds = {slave_, slave_, slave_};
  int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
  // No value leaves the input on the terminal; an empty string is a pipe that ends at once. The
  // two are different cases.
  if (options.standard_input) {
    PipeCloexec(in);
    plan.standard_fds[0] = in[0];
    stdin_pipe_ = in[1];
    stdin_pending_ = *options.standard_input;
    stdin_stays_open_ = options.standard_input_stays_open;
  }
  if (options.standard_output_to_pipe) {
    PipeCloexec(out);
    plan.standard_fds[1] = out[1];
    stdout_pipe_ = out[0];
  }
  if (options.standard_error_to_pipe) {
    PipeCloexec(err);
    plan.standard_fds[2] = err[1];
    stderr_pipe_ = err[0];
  }
  try {
    // The destructor doesn't run when a constructor throws, so everything opened so far is
    // released by hand before the error goes on.
    pid_ = Spawn(plan);
  } catch (...) {
    for (int fd : {in[0], out[1], err[1]}) CloseFd(fd);
    CloseFd(stdin_pipe_);
    CloseFd(stdout_pipe_);
    CloseFd(stderr_pipe_);
    CloseFd(master_);
    CloseFd(slave_);
    vterm_free(vterm_);
    throw;
  }
  // The child has its own copies. While ours stayed open, the output pipes would not come to an
  // end of file, and writing input to a program that has gone would not fail.
  for (int fd : {in[0], out[1], err[1]}) CloseFd(fd);
  pidfd_ = PidFd(pid_);
  SetNonBlocking(master_);
  for (int fd : {stdin_pipe_, stdout_pipe_, stderr_pipe_})
    if (fd >= 0) SetNonBlocking(fd);
  // With nothing to send, Pump would not touch this pipe, so it is closed here to let the program
  // see end of input.
  if (stdin_pipe_ >= 0 && stdin_pending_.empty() && !stdin_stays_open_) CloseFd(stdin_pipe_);
}

// A program still running is killed and then waited for, so that no test leaves a process or a
// zombie behind.
PtySession::~PtySession() {
  if (Running()) {
    ::kill(pid_, SIGKILL);
    int status;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  for (int* fd : {&master_, &slave_, &stdin_pipe_, &stdout_pipe_, &stderr_pipe_, &pidfd_})
    CloseFd(*fd);
  vterm_free(vterm_);
}

// Keeps the terminal's modes as the program last set them. libvterm holds no such record for the
// queries to read, so a property not handled here is lost; 1 tells it the event was dealt with.
int PtySession::OnTermProp(VTermProp prop, VTermValue* value, void* user) {
  auto* self = static_cast<PtySession*>(user);
  switch (prop) {
    case VTERM_PROP_CURSORVISIBLE:
      self->cursor_visible_ = value->boolean != 0;
      break;
    case VTERM_PROP_CURSORSHAPE:
      self->cursor_shape_ = value->number;
      break;
    case VTERM_PROP_CURSORBLINK:
      self->cursor_blink_ = value->boolean != 0;
      break;
    case VTERM_PROP_ALTSCREEN:
      self->alt_screen_ = value->boolean != 0;
      break;
    default:
      break;
  }
  return 1;
}

int PtySession::OnBell(void* user) {
  ++static_cast<PtySession*>(user)->bells_;
  return 1;
}

// libvterm uses this one callback for encoded keys and for answers to queries. While key_capture_
// is set the bytes are a key and go to the buffer; otherwise they are an answer, which is dropped
// or sent to the program as replies_ says. kNoStatusStrings drops just the answers that begin with
// ESC P.
void PtySession::OnOutput(const char* bytes, std::size_t length, void* user) {
  auto* self = static_cast<PtySession*>(user);
  const std::string_view reply(bytes, length);
  if (self->key_capture_ != nullptr) {
    self->key_capture_->append(bytes, length);
  } else if (self->replies_ == LaunchOptions::Replies::kNone ||
             (self->replies_ == LaunchOptions::Replies::kNoStatusStrings &&
              reply.starts_with("\x1bP"))) {
    // This terminal keeps quiet.
  } else {
    self->WriteToMaster({bytes, length});  // the terminal's answers to queries
  }
}

// Writes everything or throws, giving up when the terminal still takes nothing after kDefaultWait.
// On a full terminal it pumps, and pumping can end up here again when the program's output
// contains a query. Once the master is closed the bytes are dropped without an error.
void PtySession::WriteToMaster(std::string_view bytes) {
  const Clock::time_point deadline = Clock::now() + kDefaultWait;
  while (!bytes.empty() && master_ >= 0) {
    const ssize_t put = ::write(master_, bytes.data(), bytes.size());
    if (put > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(put));
    } else if (put < 0 && errno == EINTR) {
      continue;
    } else if (put < 0 && errno == EAGAIN && Clock::now() < deadline) {
      Pump(milliseconds(5));  // the program may be blocked writing to us
    } else {
      throw std::runtime_error("cannot write to the terminal: " +
                               std::string(std::strerror(errno)));
    }
  }
}

void PtySession::Send(std::string_view bytes) { WriteToMaster(bytes); }

// Has the emulator encode the key under the modes the program has set, as a real terminal would.
// The result comes through OnOutput during the call.
std::string PtySession::KeyBytes(VTermKey key, VTermModifier modifiers) {
  std::string bytes;
  key_capture_ = &bytes;
  vterm_keyboard_key(vterm_, key, modifiers);
  // Must be cleared before anything else feeds the emulator: answers to queries would go into a
  // string that no longer exists.
  key_capture_ = nullptr;
  return bytes;
}

// Shows key modes the program left switched on: Up sends ESC [ A normally and ESC O A in
// application mode. Empty when both keys send what they did at the start.
std::string PtySession::KeyModeDifference() {
  std::string difference;
  const std::string up = KeyBytes(VTERM_KEY_UP);
  if (up != up_at_start_) difference += "cursor keys send " + Escaped(up) + "\n";
  const std::string enter = KeyBytes(VTERM_KEY_KP_ENTER);
  if (enter != keypad_enter_at_start_) difference += "keypad Enter sends " + Escaped(enter) + "\n";
  return difference;
}

void PtySession::PressKey(VTermKey key, VTermModifier modifiers) { Send(KeyBytes(key, modifiers)); }

// Collects the exit status and memory peak once the program has ended; with wait false it only
// looks. The pid is free for reuse afterwards, so signals are sent only while Running().
void PtySession::Reap(bool wait) {
  if (!Running()) return;
  int status;
  rusage usage{};
  pid_t got;
  do {
    got = ::wait4(pid_, &status, wait ? 0 : WNOHANG, &usage);
  } while (got < 0 && errno == EINTR);
  if (got == pid_) {
    // Output held back until now may be read: a program that has ended can't be blocked by it any
    // more.
    holding_stdout_ = false;
    status_ = FromWaitStatus(status);
    peak_rss_kb_ = support::PeakResidentKb(usage);
    // An ended process's descriptor stays readable and would make each later poll return at once.
    CloseFd(pidfd_);
  }
}

// Returns whether bytes came, not whether the descriptor is still open. Terminal bytes go to the
// transcript and the emulator, and `sink` is then not used.
bool PtySession::ReadInto(int& fd, std::string& sink, bool to_terminal) {
  if (fd < 0) return false;
  std::string got;
  const bool open = ReadAvailable(fd, got);
  if (to_terminal && !got.empty()) {
    transcript_ += got;
    vterm_input_write(vterm_, got.data(), got.size());
  } else {
    sink += got;
  }
  // The master stays open after a hang-up: the screen is still to be read.
  if (!open && !to_terminal) CloseFd(fd);
  return !got.empty();
}

// One round of input and output, waiting at most `timeout` for something to happen. True when the
// program wrote something, which is what Settle and the loops that drain the last output go by.
bool PtySession::Pump(milliseconds timeout) {
  pollfd fds[5];
  nfds_t count = 0;
  auto add = [&](int fd, short events) {
    if (fd >= 0) fds[count++] = pollfd{fd, events, 0};
  };
  add(master_, POLLIN);
  // While output is held the pipe is left unread, so it can fill up and block the program.
  if (!holding_stdout_) add(stdout_pipe_, POLLIN);
  add(stderr_pipe_, POLLIN);
  // Asked for only with input left to give: an idle pipe is nearly always writable and would turn
  // each wait into a busy loop.
  if (!stdin_pending_.empty()) add(stdin_pipe_, POLLOUT);
  add(pidfd_, POLLIN);
  // Without a process descriptor nothing wakes poll when the program ends, so it looks again every
  // 10 ms.
  if (Running() && pidfd_ < 0) timeout = std::min(timeout, milliseconds(10));
  if (!Running()) timeout = milliseconds(0);
  if (::poll(fds, count, PollTimeout(timeout)) < 0 && errno != EINTR) Fail("poll");

  if (stdin_pipe_ >= 0 && !stdin_pending_.empty()) {
    // May take just part of the input; the rest waits for the next round. EAGAIN means the pipe is
    // full, so the text is kept.
    const ssize_t put = ::write(stdin_pipe_, stdin_pending_.data(), stdin_pending_.size());
    if (put > 0) stdin_pending_.erase(0, static_cast<std::size_t>(put));
    if ((put < 0 && errno != EAGAIN && errno != EINTR) ||
        (stdin_pending_.empty() && !stdin_stays_open_))
      CloseFd(stdin_pipe_);  // all given, or the program closed its end
  }
  // Reaped before the reads, not after: a program seen to have ended has
  // written all it will, so the reads below take the last of it (reaped
  // after them, an end between the read and the reap left its last bytes,
  // the hand-back, unread by callers that stop at the end).
  if (Running()) Reap(false);
  // Reading the master even when poll did not report it: a read waits for
  // output the kernel has taken but not yet passed on, a poll does not.
  bool got = ReadInto(master_, transcript_, true);
  // The read stands before `|| got`; the other way round, output on the terminal would skip it.
  if (!holding_stdout_) got = ReadInto(stdout_pipe_, stdout_, false) || got;
  got = ReadInto(stderr_pipe_, stderr_, false) || got;
  return got;
}

// The condition is tested before the clock, so a timeout of 0 still looks once and output from the
// last round counts.
bool PtySession::WaitFor(const std::function<bool()>& condition, milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    if (condition()) return true;
    if (!Running()) {
      // The program has ended, so this takes what it left unread and then gives the condition its
      // final try, without sitting out the timeout.
      while (Pump(milliseconds(0))) {
      }
      return condition();
    }
    const milliseconds left = Left(deadline);
    if (left.count() == 0) return false;
    Pump(left);
  }
}

// Waits until no output has come for `quiet`. With 300 ms and a limit of 5000 ms, output at 200 ms
// moves the earliest return to about 500 ms; a program that keeps writing gives false at 5000. One
// that has ended counts as settled.
bool PtySession::Settle(milliseconds quiet, milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  Clock::time_point last_output = Clock::now();
  for (;;) {
    if (!Running()) {
      while (Pump(milliseconds(0))) {
      }
      return true;
    }
    const Clock::time_point now = Clock::now();
    if (now - last_output >= quiet) return true;
    if (now >= deadline) return false;
    const auto until_quiet = std::chrono::duration_cast<milliseconds>(last_output + quiet - now);
    // At least 1 ms: a remainder of 0.4 ms is cut to 0 by the cast and would spin until the time
    // was up.
    if (Pump(std::max(milliseconds(1), std::min(until_quiet, Left(deadline)))))
      last_output = Clock::now();
  }
}

// Empty when the program is still running at the timeout; it is not killed here.
std::optional<ExitStatus> PtySession::WaitExit(milliseconds timeout) {
  WaitFor([this] { return !Running(); }, timeout);
  if (!Running()) {
    // Standard output and error pipes until their end of file.
    const Clock::time_point deadline = Clock::now() + milliseconds(500);
    // ReadInto closes each pipe at its end of file, which ends the loop. The 500 ms limit is for a
    // descendant that still holds a pipe open.
    while ((stdout_pipe_ >= 0 || stderr_pipe_ >= 0) && Clock::now() < deadline) {
      pollfd fds[2];
      nfds_t count = 0;
      for (int fd : {stdout_pipe_, stderr_pipe_})
        if (fd >= 0) fds[count++] = pollfd{fd, POLLIN, 0};
      ::poll(fds, count, 50);
      ReadInto(stdout_pipe_, stdout_, false);
      ReadInto(stderr_pipe_, stderr_, false);
    }
  }
  return status_;
}

void PtySession::Signal(int signal_number) {
  if (Running()) ::kill(pid_, signal_number);
}

// Goes to the emulator directly, past the pseudo-terminal and the transcript, as if something else
// had written on the screen.
void PtySession::Scribble(std::string_view bytes) {
  vterm_input_write(vterm_, bytes.data(), bytes.size());
}

// A negative pid addresses a whole process group. The test for job > 0 matters: a failed lookup
// gives -1, and negating that would signal process 1.
void PtySession::SignalForegroundJob(int signal_number) {
  const pid_t job = ::tcgetpgrp(master_);
  if (Running() && job > 0) ::kill(-job, signal_number);
}

// Looks at the program and its direct children, since a wrapper script may run while its child is
// the one stopped. Relies on /proc and answers false where there is none.
bool PtySession::Stopped() const {
  if (!Running()) return false;
  const std::string self = std::to_string(pid_);
  std::vector<std::string> pids = {self};
  std::ifstream children("/proc/" + self + "/task/" + self + "/children");
  for (std::string child; children >> child;) pids.push_back(child);
  for (const std::string& pid : pids) {
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string line;
    std::getline(stat, line);
    // pid (name) state ...: the name may hold blanks and parentheses.
    const std::size_t end = line.rfind(')');
    // In "12 (a b) T 1" the last parenthesis is followed by a blank and then the state letter,
    // hence end + 2.
    if (end != std::string::npos && end + 2 < line.size() && line[end + 2] == 'T') return true;
  }
  return false;
}

// The peak so far of a program still running, from the VmHWM line; 6 is the length of that label.
// Empty after the end or without /proc.
std::optional<long> PtySession::PeakRssNowKb() const {
  if (!Running()) return std::nullopt;
  std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return std::nullopt;
}

// Takes in what has already been written, then hangs up. Later reads and writes find -1 and do
// nothing.
void PtySession::CloseTerminal() {
  ReadInto(master_, transcript_, true);
  CloseFd(master_);
}

void PtySession::Resize(int rows, int columns) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  // The kernel sends SIGWINCH to the terminal's foreground process group.
  if (::ioctl(slave_, TIOCSWINSZ, &size) != 0) Fail("TIOCSWINSZ");
  // A terminal that reports no size (0 x 0) still shows what it showed.
  if (rows <= 0 || columns <= 0) return;
  // Changed together with the emulator: CellAt checks its bounds against these two.
  rows_ = rows;
  columns_ = columns;
  vterm_set_size(vterm_, rows, columns);
}

// Uses our own descriptor of the terminal, so the settings can still be read after the program has
// ended.
std::optional<termios> PtySession::TermiosNow() const {
  termios now{};
  if (::tcgetattr(slave_, &now) != 0) return std::nullopt;
  return now;
}

// An empty result means nothing changed, which makes it usable both as the check and as its
// message.
std::string PtySession::TermiosDifference(const termios& before, const termios& after) {
  std::ostringstream out;
  DescribeFlags(out, "c_iflag", before.c_iflag, after.c_iflag, kIflags);
  DescribeFlags(out, "c_oflag", before.c_oflag, after.c_oflag, kOflags);
  DescribeFlags(out, "c_cflag", before.c_cflag, after.c_cflag, kCflags);
  DescribeFlags(out, "c_lflag", before.c_lflag, after.c_lflag, kLflags);
  static const char* const kCcNames[NCCS] = {
      "VINTR", "VQUIT", "VERASE", "VKILL",    "VEOF",     "VTIME",   "VMIN",   "VSWTC", "VSTART",
      "VSTOP", "VSUSP", "VEOL",   "VREPRINT", "VDISCARD", "VWERASE", "VLNEXT", "VEOL2"};
  for (std::size_t i = 0; i < NCCS; ++i) {
    if (before.c_cc[i] == after.c_cc[i]) continue;
    // Slots without a name print their index. int{} writes the character code as a number, as in
    // "3 -> 0", not a raw control character.
    out << "c_cc[" << (kCcNames[i] != nullptr ? kCcNames[i] : std::to_string(i).c_str())
        << "]: " << int{before.c_cc[i]} << " -> " << int{after.c_cc[i]} << "\n";
  }
  if (cfgetispeed(&before) != cfgetispeed(&after) || cfgetospeed(&before) != cfgetospeed(&after))
    out << "speed changed\n";
  return out.str();
}

// Tries the process's CPU clock first and the platform's own record after that. Empty once the
// program has been reaped.
std::optional<std::chrono::microseconds> PtySession::CpuTime() const {
  if (!Running()) return std::nullopt;
  // The process's CPU clock (POSIX; Linux and the BSDs give one for a child).
  clockid_t clock;
  timespec now{};
  if (::clock_getcpuclockid(pid_, &clock) == 0 && ::clock_gettime(clock, &now) == 0) {
    return std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec));
  }
#if defined(__APPLE__)
  // No such clock on macOS: the kernel's usage record, in timebase units.
  rusage_info_v2 info{};
  if (::proc_pid_rusage(pid_, RUSAGE_INFO_V2, reinterpret_cast<rusage_info_t*>(&info)) != 0)
    return std::nullopt;
  mach_timebase_info_data_t timebase{};
  ::mach_timebase_info(&timebase);
  const std::uint64_t ns =
      (info.ri_user_time + info.ri_system_time) * timebase.numer / timebase.denom;
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::nanoseconds(ns));
#else
  // The tick counts of /proc, where the clock is refused.
  std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  // The name may hold blanks, so splitting starts behind its closing parenthesis.
  std::istringstream fields(text.substr(close + 2));
  std::vector<std::string> field((std::istream_iterator<std::string>(fields)),
                                 std::istream_iterator<std::string>());
  // After the name: state is field 3, utime 14, stime 15.
  if (field.size() < 13) return std::nullopt;
  // field[0] is field 3, so field n is at n - 3: utime at 11, stime at 12. At 100 ticks a second,
  // 25 ticks make 250000 microseconds.
  const long long ticks = std::stoll(field[11]) + std::stoll(field[12]);
  return std::chrono::microseconds(ticks * 1000000 / ::sysconf(_SC_CLK_TCK));
#endif
}

// Rows and columns count from 1 here and from 0 in libvterm. Outside the current size it throws,
// so a wrong position in a test can't pass for a blank cell.
VTermScreenCell PtySession::CellAt(int row, int column) const {
  VTermScreenCell cell{};
  if (row < 1 || row > rows_ || column < 1 || column > columns_)
    throw std::out_of_range("cell (" + std::to_string(row) + ", " + std::to_string(column) +
                            ") is outside the screen");
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
  return cell;
}

// Columns first to last, both included; a last of 0 or less, or past the edge, means the end of
// the row. Untouched cells become blanks, so trailing ones are kept. A wide glyph fills two cells
// but adds its character once, which shifts what follows against the columns.
std::string PtySession::RowText(int row, int first, int last) const {
  if (last <= 0 || last > columns_) last = columns_;
  first = std::max(first, 1);
  std::u32string text;
  for (int column = first; column <= last; ++column) {
    const VTermScreenCell cell = CellAt(row, column);
    if (cell.chars[0] == static_cast<uint32_t>(-1)) continue;  // right half of a wide glyph
    if (cell.chars[0] == 0) {
      text.push_back(U' ');
      continue;
    }
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i)
      text.push_back(static_cast<char32_t>(cell.chars[i]));
  }
  return EncodeUtf8(text);
}

// The row as code page 437 bytes. A character the code page lacks becomes '?', so it looks the
// same as a real question mark.
std::string PtySession::RowBytes(int row, int first, int last) const {
  std::string bytes;
  for (const char32_t c : DecodeUtf8(RowText(row, first, last)))
    bytes.push_back(static_cast<char>(Cp437Byte(c).value_or('?')));
  return bytes;
}

// Each row is framed by its number and bars, as in " 1|...|", so a search for text that runs over
// a row's end finds nothing.
std::string PtySession::ScreenText() const {
  std::string text;
  for (int row = 1; row <= rows_; ++row) {
    char number[16];
    std::snprintf(number, sizeof number, "%2d|", row);
    text += number + RowText(row) + "|\n";
  }
  return text;
}

// Reverse video swaps the colours as seen. The flag follows the attribute the colour came from,
// not the place where it shows.
support::SeenColour PtySession::SeenForeground(int row, int column) const {
  const VTermScreenCell cell = CellAt(row, column);
  return cell.attrs.reverse ? support::SeenColourOf(cell.bg, false)
                            : support::SeenColourOf(cell.fg, true);
}

support::SeenColour PtySession::SeenBackground(int row, int column) const {
  const VTermScreenCell cell = CellAt(row, column);
  return cell.attrs.reverse ? support::SeenColourOf(cell.fg, true)
                            : support::SeenColourOf(cell.bg, false);
}

int PtySession::Foreground(int row, int column) const { return SeenForeground(row, column).pc; }

int PtySession::Background(int row, int column) const { return SeenBackground(row, column).pc; }

bool PtySession::Blink(int row, int column) const { return CellAt(row, column).attrs.blink != 0; }
bool PtySession::Bold(int row, int column) const { return CellAt(row, column).attrs.bold != 0; }

// Stops at the right edge, so the string is shorter than `count` when the range runs past it.
std::string PtySession::ForegroundDigits(int row, int column, int count) const {
  std::string digits;
  for (int c = column; c < column + count && c <= columns_; ++c)
    digits.push_back(ColourDigit(Foreground(row, c), Blink(row, c)));
  return digits;
}

// Blinking is left out, as it belongs to the foreground digit.
std::string PtySession::BackgroundDigits(int row, int column, int count) const {
  std::string digits;
  for (int c = column; c < column + count && c <= columns_; ++c)
    digits.push_back(ColourDigit(Background(row, c), false));
  return digits;
}

CursorPos PtySession::Cursor() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &pos);
  return {pos.row + 1, pos.col + 1};
}

// Tells whether text written next would be plain. A colour must be the terminal's default itself:
// one set explicitly fails even if it looks the same.
bool PtySession::PenIsDefault() const {
  VTermState* state = vterm_obtain_state(vterm_);
  VTermValue value{};
  vterm_state_get_penattr(state, VTERM_ATTR_FOREGROUND, &value);
  if (!VTERM_COLOR_IS_DEFAULT_FG(&value.color)) return false;
  vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &value);
  if (!VTERM_COLOR_IS_DEFAULT_BG(&value.color)) return false;
  for (VTermAttr attr : {VTERM_ATTR_BOLD, VTERM_ATTR_ITALIC, VTERM_ATTR_BLINK, VTERM_ATTR_REVERSE,
                         VTERM_ATTR_STRIKE}) {
    vterm_state_get_penattr(state, attr, &value);
    if (value.boolean != 0) return false;
  }
  // Underline is a style number, not a flag, so it is tested apart from the others.
  vterm_state_get_penattr(state, VTERM_ATTR_UNDERLINE, &value);
  return value.number == 0;
}

// --- RunPiped ---

PipedResult RunPiped(const PipedOptions& options) {
  // The loop below serves all three pipes at once. Giving all the input first and reading
  // afterwards could deadlock, with the program blocked on a full output pipe and this side on a
  // full input pipe.
  IgnoreSigpipe();
  int in[2], out[2], err[2];
  PipeCloexec(in);
  PipeCloexec(out);
  PipeCloexec(err);
  int report[2] = {-1, -1};
  std::vector<std::string> arguments = options.arguments;
  // With a launcher, that is what gets started, with the program as its first argument. It gets
  // the write end of `report` as descriptor 3 for the memory figure read at the end.
  if (!options.launcher.empty()) {
    PipeCloexec(report);
    arguments.insert(arguments.begin(), options.program);
  }
  ChildPlan plan(options.launcher.empty() ? options.program : options.launcher, arguments,
                 ApplyEnvironment(BaseEnvironment(), options.environment_changes));
  plan.standard_fds = {in[0], out[1], err[1]};
  plan.fd3 = report[1];
  // The flag belongs to the open pipe, not to one descriptor, so the child's copy has it too.
  if (options.nonblocking_output) ::fcntl(out[1], F_SETFL, O_NONBLOCK);
  const Clock::time_point read_from = Clock::now() + options.stall_reading;
  const Clock::time_point write_from = Clock::now() + options.input_after;
  pid_t pid;
  try {
    pid = Spawn(plan);
  } catch (...) {
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1], report[0], report[1]})
      if (fd >= 0) ::close(fd);
    throw;
  }
  for (int fd : {in[0], out[1], err[1], report[1]})
    if (fd >= 0) ::close(fd);
  int to_child = in[1], from_child = out[0], errors = err[0];
  for (int fd : {to_child, from_child, errors}) SetNonBlocking(fd);
  int pidfd = PidFd(pid);

  PipedResult result;
  bool stall_seen = options.stall_reading.count() == 0;
  std::string_view pending = options.input;
  if (pending.empty()) CloseFd(to_child);
  const std::size_t output_limit =
      options.read_output_limit.value_or(std::numeric_limits<std::size_t>::max());
  const Clock::time_point deadline = Clock::now() + options.timeout;
  // Done when the exit status is known and both output pipes have ended; either can come first.
  while (!result.status || from_child >= 0 || errors >= 0) {
    if (result.status && Clock::now() > deadline) break;  // a descendant keeps a pipe open
    // The status stays empty after this, which is how a run that timed out differs from one that
    // ended.
    if (!result.status && Clock::now() > deadline) {
      ::kill(-pid, SIGKILL);  // its own process group: a launcher's child too
      int status;
      ::waitpid(pid, &status, 0);
      break;
    }
    pollfd fds[4];
    nfds_t count = 0;
    // Decided once per round, so that the poll, the measurement and the read agree even if the
    // time passes in between.
    const bool stalled = Clock::now() < read_from;
    const bool holding_input = Clock::now() < write_from;
    for (auto [fd, events] : {std::pair{to_child, POLLOUT}, std::pair{from_child, POLLIN},
                              std::pair{errors, POLLIN}, std::pair{pidfd, POLLIN}})
      if (fd >= 0 && !(stalled && fd == from_child) && !(holding_input && fd == to_child))
        fds[count++] = pollfd{fd, static_cast<short>(events), 0};
    int wait = PollTimeout(Left(deadline));
    // Wakes when the pause is over, though nothing happens on the pipes at that moment.
    if (stalled) wait = std::min(wait, PollTimeout(Left(read_from)));
    if (holding_input) wait = std::min(wait, PollTimeout(Left(write_from)));
    if (pidfd < 0 && !result.status) wait = std::min(wait, 10);
    ::poll(fds, count, wait);
    if (to_child >= 0 && !holding_input) {
      const ssize_t put = ::write(to_child, pending.data(), pending.size());
      if (put > 0) pending.remove_prefix(static_cast<std::size_t>(put));
      // Closing after the last byte gives the program its end of input. An error such as EPIPE
      // means it stopped reading, and the rest is dropped.
      if ((put < 0 && errno != EAGAIN && errno != EINTR) || pending.empty()) CloseFd(to_child);
    }
    // Measured once, before the first read empties the pipe: how much had piled up, how much fits,
    // and whether the program was still running.
    if (!stalled && !stall_seen && from_child >= 0) {
      stall_seen = true;
      int unread = 0;
      if (::ioctl(from_child, FIONREAD, &unread) == 0) result.unread_after_stall = unread;
#ifdef F_GETPIPE_SZ
      const int capacity = ::fcntl(from_child, F_GETPIPE_SZ);
      if (capacity > 0) result.pipe_capacity = static_cast<std::size_t>(capacity);
#endif
      result.running_after_stall = !result.status;
    }
    if (!stalled && from_child >= 0 && !ReadAvailable(from_child, result.output, output_limit))
      CloseFd(from_child);
    // Stops like a reader that has had enough: with the read end closed, the program's next write
    // to it fails or raises SIGPIPE.
    if (from_child >= 0 && result.output.size() >= output_limit) CloseFd(from_child);
    if (errors >= 0 && !ReadAvailable(errors, result.error_output)) CloseFd(errors);
    // Reaping after the reads loses nothing here, because the loop goes on until both pipes have
    // ended.
    if (!result.status) {
      int status;
      rusage usage{};
      if (::wait4(pid, &status, WNOHANG, &usage) == pid) {
        result.status = FromWaitStatus(status);
        result.peak_rss_kb = support::PeakResidentKb(usage);
        result.cpu_time =
            std::chrono::seconds(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
            std::chrono::microseconds(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
        CloseFd(pidfd);
      }
    }
  }
  for (int* fd : {&to_child, &from_child, &errors, &pidfd}) CloseFd(*fd);
  if (report[0] >= 0) {
    // Written before the launcher ended; empty when it was killed.
    std::string text;
    // A process that still holds the other end must not block the read.
    SetNonBlocking(report[0]);
    ReadAvailable(report[0], text);
    ::close(report[0]);
    // Replaces the figure from wait4, which was taken for the launcher's process. With no report
    // it is 0.
    result.peak_rss_kb = text.empty() ? 0 : std::atol(text.c_str());
  }
  return result;
}

}  // namespace vardolin::e2e
