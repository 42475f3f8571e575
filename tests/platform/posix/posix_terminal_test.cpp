// PosixTerminal on a real pseudo-terminal (and pipes for the redirected streams).
#include "platform/posix/posix_terminal.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>

#include "console/errors/run_error.hpp"
#include "console/screen/scan_codes.hpp"
#include "platform/posix/open_pipe.hpp"
#include "support/openpty.hpp"
#include "support/vterm_probe.hpp"

namespace vardolin::terminal {
namespace {

using namespace std::chrono_literals;
using screen::KeyReport;
using screen::TextScreen;
using Clock = std::chrono::steady_clock;

// A poll that fails, times out or reports only a hang-up gives false, so false doesn't tell a
// quiet descriptor from a closed one.
bool Readable(int fd, int wait_ms) {
  pollfd in{fd, POLLIN, 0};
  return poll(&in, 1, wait_ms) > 0 && (in.revents & POLLIN) != 0;
}

// Everything the fd has to give now, waiting up to wait_ms for the first byte.
std::string ReadAvailable(int fd, int wait_ms = 0) {
  std::string out;
  // The first chunk gets wait_ms, each further one 20 ms. The loop thus ends at the first 20 ms
  // gap, not at end of file, which lets it drain a descriptor whose other end stays open.
  while (Readable(fd, out.empty() ? wait_ms : 20)) {
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return out;
}

// The return type has to be void: ASSERT_EQ leaves the function with a bare return. A short write
// fails the test as well as an error does.
void WriteTo(int fd, std::string_view bytes) {
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// Compares field by field, because the bytes of a whole termios may include padding, and takes the
// speeds through their accessors.
bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

class Pty {
 public:
  // ADD_FAILURE rather than ASSERT, which can't return out of a constructor. After a failure the
  // descriptors are still -1, and the destructor leaves those alone.
  explicit Pty(unsigned short rows = 25, unsigned short columns = 80) {
    winsize size{rows, columns, 0, 0};
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) ADD_FAILURE() << "openpty";
  }
  ~Pty() {
    CloseMaster();
    if (slave_ >= 0) close(slave_);
  }
  int master() const { return master_; }
  int slave() const { return slave_; }
  // Expects the slave in raw mode: in line mode, bytes without a line end would not make it
  // readable, and the wait would last its full second.
  void Type(std::string_view bytes) {
    WriteTo(master_, bytes);
    // The pseudo-terminal hands bytes on asynchronously.
    Readable(slave_, 1000);
  }
  std::string Output(int wait_ms = 0) { return ReadAvailable(master_, wait_ms); }
  // Changes the size alone; the tests raise SIGWINCH themselves afterwards, so they decide when
  // the program hears of it.
  void Resize(unsigned short rows, unsigned short columns) {
    winsize size{rows, columns, 0, 0};
    ioctl(master_, TIOCSWINSZ, &size);
  }
  // Setting -1 makes a second call harmless: a test may close the master early and the destructor
  // still comes through here.
  void CloseMaster() {
    if (master_ >= 0) close(master_);
    master_ = -1;
  }
  termios Modes() const {
    termios modes{};
    tcgetattr(slave_, &modes);
    return modes;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
};

// The TERM of the shell that runs the tests plays no part: the type comes from the argument, and
// an empty one stands for an unset TERM.
PosixTerminal::Options OnFds(int input, int output, const char* term = "xterm-256color") {
  PosixTerminal::Options options;
  options.input_fd = input;
  options.output_fd = output;
  options.term_from_environment = false;
  options.term = term;
  return options;
}

// A terminal on both ends of a fresh pseudo-terminal, and its modes before.
struct PtyTerminal {
  explicit PtyTerminal(const char* term = "xterm-256color")
      : terminal(screen, OnFds(pty.slave(), pty.slave(), term)) {}
  Pty pty;
  // Member order matters: the modes are read once pty exists and before terminal is built, and
  // terminal, declared last, is destroyed while its screen and descriptors are still there.
  const termios before = pty.Modes();
  TextScreen screen;
  PosixTerminal terminal;
};

// The same, set up (raw) before the test types anything.
class PosixTerminalOnPty : public ::testing::Test, protected PtyTerminal {
 protected:
  void SetUp() override { terminal.SetUp(); }
};

TEST(PosixTerminal, RawModeWhileRunningAndTheModesBackExactly) {
  Pty pty;
  const termios before = pty.Modes();
  TextScreen screen;
  {
    // The inner block ends the terminal's life before the modes are compared, so the comparison
    // covers both HandBack and the destructor.
    PosixTerminal terminal(screen, OnFds(pty.slave(), pty.slave()));
    EXPECT_TRUE(terminal.routing().output_is_console);
    EXPECT_TRUE(terminal.routing().input_is_console);
    terminal.SetUp();
    const termios raw = pty.Modes();
    // With these off, Ctrl-C arrives as byte 3, Ctrl-S and Ctrl-Q as 19 and 17, and Enter stays 13
    // instead of turning into 10.
    EXPECT_EQ(raw.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
    EXPECT_EQ(raw.c_iflag & (IXON | ICRNL), 0u);
    EXPECT_EQ(raw.c_cc[VMIN], 1);
    screen.ClearScreen();
    screen.WriteText("Menu");
    // WriteText changes only the model; Idle is what sends it to the terminal as a frame.
    terminal.keys().Idle();
    EXPECT_NE(pty.Output(500).find("Menu"), std::string::npos);
    terminal.HandBack();
    // The frame was drained above, so this holds what HandBack wrote, and the checks for absent
    // sequences speak of the hand-back alone.
    const std::string last = pty.Output(500);
    EXPECT_NE(last.find("\x1b[?25h"), std::string::npos);   // cursor shown again
    EXPECT_EQ(last.find("\x1b[2J"), std::string::npos);     // screen kept
    EXPECT_EQ(last.find("\x1b[?1049"), std::string::npos);  // no alternate screen
  }
  EXPECT_TRUE(SameModes(before, pty.Modes()));
}

TEST_F(PosixTerminalOnPty, KeysArriveRaw) {
  // The literal is split after \x1a because a hex escape would swallow the letter a that follows.
  // Nine reports come out of thirteen bytes: ESC [ A becomes one key with character 0 and a scan
  // code, and the two UTF-8 bytes of the degree sign become the single character 0xF8.
  pty.Type(
      "\x03\x1b[A\x13\x11\x16\x1a"
      "a\r\xc2\xb0");
  const KeyReport expected[] = {
      {3, 0},   {0, screen::scan::kUp}, {19, 0}, {17, 0}, {22, 0}, {26, 0}, {'a', 0}, {13, 0},
      {0xF8, 0}};
  for (const KeyReport& key : expected) {
    SCOPED_TRACE(::testing::Message() << int{key.character} << "," << int{key.scan});
    EXPECT_EQ(terminal.keys().Read(), key);
  }
  EXPECT_EQ(terminal.keys().TryRead(), std::nullopt);
}

TEST_F(PosixTerminalOnPty, EscapeAloneArrivesAfterAShortDelay) {
  pty.Type("\x1b");
  const auto start = Clock::now();
  // ESC may also begin a sequence such as an arrow key, so the reader has to wait for more bytes
  // before it can report 27. The wait must stay under half a second.
  EXPECT_EQ(terminal.keys().Read(), (KeyReport{27, 0}));
  EXPECT_LT(Clock::now() - start, 500ms);
}

TEST_F(PosixTerminalOnPty, IdleWritesNothingWhileTheModelIsUnchanged) {
  screen.ClearScreen();
  screen.MoveCursor(3, 10);
  screen.WriteText("Enter choice");
  terminal.keys().Idle();
  EXPECT_FALSE(pty.Output(500).empty());

  // The menu rewrites its prompt on every poll: identical content.
  for (int poll = 0; poll < 3; ++poll) {
    screen.SetForeground(14);
    screen.MoveCursor(3, 10);
    screen.WriteText("Enter choice");
    pty.Type(std::string(1, static_cast<char>('a' + poll)));
    terminal.keys().Idle();  // sleeps until the key, then returns
    EXPECT_EQ(pty.Output(), "");
    EXPECT_EQ(terminal.keys().TryRead(), (KeyReport{static_cast<std::uint8_t>('a' + poll), 0}));
  }
}

TEST(PosixTerminal, SignalsEndTheRunAndTheirHandlersAreGivenBack) {
  for (int signal_number : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(signal_number);
    PtyTerminal rig;
    rig.terminal.SetUp();
    // raise returns after the handler has run, yet nothing is thrown there: the end surfaces as an
    // exception at the next call into the terminal.
    raise(signal_number);
    try {
      rig.terminal.keys().TryRead();
      ADD_FAILURE() << "no SignalEnd";
    } catch (const SignalEnd& end) {
      EXPECT_EQ(end.signal_number, signal_number);
    }
    rig.terminal.HandBack();
    EXPECT_TRUE(SameModes(rig.before, rig.pty.Modes()));
    struct sigaction now {};
    sigaction(signal_number, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
  }
}

TEST_F(PosixTerminalOnPty, ResizeShowsTheNoticeAndThenTheScreenAgain) {
  screen.ClearScreen();
  screen.WriteText("Menu");
  terminal.keys().Idle();
  // Drains the first frame, so the probe below sees only what the resize caused.
  pty.Output(500);

  pty.Resize(10, 40);
  raise(SIGWINCH);
  terminal.keys().Idle();
  testing::VtermProbe small(10, 40);
  small.Push(pty.Output(500));
  std::string notice;
  // The bar between rows keeps the end of one row and the start of the next from forming a match
  // together; each phrase has to stand whole in one row.
  for (int row = 1; row <= 10; ++row) notice += small.Text(row, 1, 40) + "|";
  EXPECT_NE(notice.find("Please enlarge the terminal"), std::string::npos) << notice;
  EXPECT_NE(notice.find("(now 40 x 10)"), std::string::npos) << notice;

  pty.Resize(25, 80);
  raise(SIGWINCH);
  terminal.keys().Idle();
  // A fresh probe starts out empty, so finding the text in it shows that the whole screen was sent
  // again, not just the changes since the notice.
  testing::VtermProbe vt;
  vt.Push(pty.Output(500));
  EXPECT_EQ(vt.Text(1, 1, 4), "Menu");
}

// Nothing reads the terminal while frames go out, so the program blocks
// writing: an ending signal still ends the run within a second, hand-back
// included, and the modes are put back.
TEST_F(PosixTerminalOnPty, SignalEndsTheRunWhileTheTerminalIsNotRead) {
  std::atomic<int> frames{0};
  std::atomic<bool> ended{false};
  std::atomic<Clock::rep> signalled{0};
  // Taken before the thread starts: inside the lambda pthread_self would name the sender.
  const pthread_t runner = pthread_self();
  std::thread sender([&] {
    // Once no frame has gone out for 200 ms, the write is stuck.
    int seen = -1;
    // Starting from -1 forces at least one sleep; the loop then ends when the count is the same
    // before and after 200 ms, or when the run is over.
    while (!ended && seen != frames) {
      seen = frames;
      std::this_thread::sleep_for(200ms);
    }
    signalled = Clock::now().time_since_epoch().count();
    // The signal a user sends, at the thread that runs the terminal.
    if (!ended) pthread_kill(runner, SIGTERM);  // NOLINT(bugprone-bad-signal-to-kill-thread)
  });
  const auto start = Clock::now();
  try {
    while (Clock::now() - start < 10s) {
      screen.ClearScreen();
      for (int row = 1; row <= 25; ++row) {
        screen.MoveCursor(row, 1);
        // Colour and letter move with each frame, so there is always something new to send. The
        // colour stays within 1 to 15: in frame 0, row 14 gets 15 and row 15 gets 1.
        screen.SetForeground(static_cast<std::uint8_t>(1 + (row + frames) % 15));
        screen.WriteText(std::string(79, static_cast<char>('a' + frames % 26)));
      }
      terminal.keys().Idle();
      ++frames;
    }
    ADD_FAILURE() << "no SignalEnd after " << frames << " frames";
  } catch (const SignalEnd& end) {
    EXPECT_EQ(end.signal_number, SIGTERM);
  }
  // The master is still unread here, so the hand-back itself must not block on the full terminal.
  terminal.HandBack();
  const auto done = Clock::now();
  ended = true;
  // Joined before signalled is read; setting ended first also lets the sender out if no signal was
  // ever needed.
  sender.join();
  EXPECT_LT(done.time_since_epoch().count() - signalled, Clock::duration(1s).count());
  EXPECT_TRUE(SameModes(before, pty.Modes()));
}

TEST_F(PosixTerminalOnPty, TerminalGoingAwayEndsTheRunAtOnce) {
  pty.CloseMaster();
  const auto start = Clock::now();
  try {
    // No signal is raised in this test: the loss of the terminal itself must end the blocked read,
    // under the number of SIGHUP.
    terminal.keys().Read();
    ADD_FAILURE() << "no SignalEnd";
  } catch (const SignalEnd& end) {
    EXPECT_EQ(end.signal_number, SIGHUP);
  }
  terminal.HandBack();
  EXPECT_LT(Clock::now() - start, 1s);
}

TEST_F(PosixTerminalOnPty, PauseKeepsTypedKeysAndDiscardTypedDropsThem) {
  pty.Type("x");
  const auto start = Clock::now();
  terminal.Pause(40ms);
  EXPECT_GE(Clock::now() - start, 40ms);
  EXPECT_EQ(terminal.keys().TryRead(), (KeyReport{'x', 0}));

  // The arrow key's three bytes must go as a whole; a leftover of the sequence would show up as a
  // key in the next read.
  pty.Type("yz\x1b[A");
  terminal.keys().DiscardTyped();
  EXPECT_EQ(terminal.keys().TryRead(), std::nullopt);
  pty.Type("w");
  EXPECT_EQ(terminal.keys().Read(), (KeyReport{'w', 0}));
}

TEST(PosixTerminal, RedirectedOutputIsBufferedAndTheScreenStaysOnTheTerminal) {
  Pty pty;
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  TextScreen screen;
  {
    PosixTerminal terminal(screen, OnFds(pty.slave(), out[1]));
    terminal.SetUp();
    EXPECT_FALSE(terminal.routing().output_is_console);
    EXPECT_TRUE(terminal.routing().input_is_console);
    terminal.output().Put("Enter ");
    // Nothing may be in the pipe yet: the text is still buffered and is only expected there after
    // the block has ended.
    EXPECT_FALSE(Readable(out[0], 0));
    screen.ClearScreen();
    screen.WriteText("cells");
    terminal.keys().Idle();  // frames go to the keyboard's terminal
    EXPECT_NE(pty.Output(500).find("cells"), std::string::npos);
    terminal.HandBack();
  }
  EXPECT_EQ(ReadAvailable(out[0]), "Enter ");
  close(out[0]);
  close(out[1]);
}

TEST(PosixTerminal, ClosedOutputEndsTheRunQuietlyOnce) {
  Pty pty;
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  close(out[0]);
  TextScreen screen;
  PosixTerminal terminal(screen, OnFds(pty.slave(), out[1]));
  terminal.SetUp();  // SIGPIPE is ignored from here on
  try {
    terminal.output().Put(std::string(70000, 'x'));
    ADD_FAILURE() << "no SignalEnd";
  } catch (const SignalEnd& end) {
    EXPECT_EQ(end.signal_number, SIGPIPE);
  }
  // The closed output is reported once; later output is dropped without another exception, so that
  // the ending run can still write.
  EXPECT_NO_THROW(terminal.output().Put(std::string(70000, 'y')));
  terminal.HandBack();
  close(out[1]);
}

TEST(PosixTerminal, RedirectedInputIsReadUntilItsEnd) {
  Pty pty;
  int in[2];
  ASSERT_EQ(pipe(in), 0);
  WriteTo(in[1], "12\r");
  close(in[1]);
  TextScreen screen;
  PosixTerminal terminal(screen, OnFds(in[0], pty.slave()));
  EXPECT_TRUE(terminal.routing().output_is_console);
  EXPECT_FALSE(terminal.routing().input_is_console);
  screen.ClearScreen();
  screen.WriteText("Menu");
  for (char expected : std::string_view("12\r")) {
    EXPECT_EQ(terminal.input().ReadByte(), static_cast<std::uint8_t>(expected));
  }
  EXPECT_EQ(terminal.input().ReadByte(), std::nullopt);
  // Asked twice on purpose: the end of the input is a lasting state, not a one-time answer.
  EXPECT_EQ(terminal.input().ReadByte(), std::nullopt);
  EXPECT_NE(pty.Output(500).find("Menu"), std::string::npos);
  terminal.HandBack();
  close(in[0]);
}

TEST(PosixTerminal, WaitingForRedirectedInputStillEndsOnASignal) {
  Pty pty;
  int in[2];
  ASSERT_EQ(pipe(in), 0);
  TextScreen screen;
  PosixTerminal terminal(screen, OnFds(in[0], pty.slave()));
  terminal.SetUp();
  // A resize wakes the wait first; the SIGTERM after it must still end it.
  std::atomic<bool> ended{false};
  std::thread signals([&] {
    std::this_thread::sleep_for(30ms);
    // Sent to the process, so either thread may run the handler. The wait can't count on its own
    // system call being interrupted.
    kill(getpid(), SIGWINCH);
    std::this_thread::sleep_for(30ms);
    kill(getpid(), SIGTERM);
    // Gives the read about a second after the SIGTERM. A stuck one is released only after some
    // 1060 ms, past the 900 ms limit below, so the test fails instead of hanging.
    for (int i = 0; i < 100 && !ended; ++i) std::this_thread::sleep_for(10ms);
    if (!ended) WriteTo(in[1], "x");  // lets a stuck read go
  });
  const auto start = Clock::now();
  try {
    terminal.input().ReadByte();
    ADD_FAILURE() << "no SignalEnd";
  } catch (const SignalEnd& end) {
    EXPECT_EQ(end.signal_number, SIGTERM);
  }
  ended = true;
  EXPECT_LT(Clock::now() - start, 900ms);
  signals.join();
  terminal.HandBack();
  close(in[0]);
  close(in[1]);
}

TEST(PosixTerminal, BothRedirectedNeedsNoTerminalAtAll) {
  int in[2];
  int out[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(out), 0);
  WriteTo(in[1], "9");
  close(in[1]);
  TextScreen screen;
  {
    PosixTerminal terminal(screen, OnFds(in[0], out[1], ""));  // TERM unset
    EXPECT_FALSE(terminal.routing().output_is_console);
    EXPECT_FALSE(terminal.routing().input_is_console);
    EXPECT_NO_THROW(terminal.SetUp());
    EXPECT_EQ(terminal.input().ReadByte(), std::uint8_t{'9'});
    terminal.output().Put("done\r\n");
    EXPECT_EQ(terminal.input().ReadByte(), std::nullopt);
    terminal.HandBack();
  }
  EXPECT_EQ(ReadAvailable(out[0]), "done\r\n");
  for (int fd : {in[0], out[0], out[1]}) close(fd);
}

TEST(PosixTerminal, TerminalThatCannotCarryTheScreenFailsAtStartUp) {
  for (const char* term : {"", "dumb", "no-such-terminal-type"}) {
    SCOPED_TRACE(term);
    PtyTerminal rig(term);
    try {
      rig.terminal.SetUp();
      ADD_FAILURE() << "no StartUpFailure";
    } catch (const StartUpFailure& failure) {
      EXPECT_EQ(failure.code, 0x9801);
      EXPECT_FALSE(failure.cause.empty());
      EXPECT_EQ(failure.cause.find('\n'), std::string::npos);
    }
    // HandBack must also work after a SetUp that threw, with the modes as before and not a byte
    // written to the terminal.
    rig.terminal.HandBack();
    EXPECT_TRUE(SameModes(rig.before, rig.pty.Modes()));
    EXPECT_EQ(rig.pty.Output(), "");
  }
}

// Both ways of making the signal pipe leave exactly the flags asked for.
TEST(OpenPipe, FlagsAsAskedWithPipe2OrFcntl) {
  for (auto open : {&OpenPipe, &OpenPipeWithFcntl}) {
    for (int flags : {0, O_CLOEXEC, O_NONBLOCK, O_CLOEXEC | O_NONBLOCK}) {
      SCOPED_TRACE(::testing::Message()
                   << (open == &OpenPipe ? "OpenPipe" : "fcntl") << " flags " << flags);
      int fds[2];
      ASSERT_EQ(open(fds, flags), 0) << std::strerror(errno);
      for (int fd : fds) {
        // Close-on-exec belongs to the descriptor and non-blocking to the open file, hence two
        // different queries, made for both ends of the pipe.
        EXPECT_EQ((::fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0, (flags & O_CLOEXEC) != 0);
        EXPECT_EQ((::fcntl(fd, F_GETFL) & O_NONBLOCK) != 0, (flags & O_NONBLOCK) != 0);
      }
      // Written first, so that the read finds its byte whether or not the pipe blocks; it also
      // shows that fds[0] is the reading end.
      EXPECT_EQ(::write(fds[1], "x", 1), 1);
      char byte = 0;
      EXPECT_EQ(::read(fds[0], &byte, 1), 1);
      EXPECT_EQ(byte, 'x');
      ::close(fds[0]);
      ::close(fds[1]);
    }
  }
}

}  // namespace
}  // namespace vardolin::terminal
