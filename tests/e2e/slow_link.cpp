// A slow link between a terminal and a program: slow_link MS PROGRAM [ARGS]
// runs the program on a pseudo-terminal of its own and carries the bytes
// both ways, each held MS / 2 milliseconds (a round trip of MS), as a remote
// login over a bad line does. Standard input is the terminal at the far end.
//
// When the program has ended it waits one more round trip, then reports on
// standard error whatever reached the program's terminal unread: bytes a
// shell started next on that terminal would take as typed. Exits with the
// program's status (128 + the signal that ended it).
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>

#include "support/openpty.hpp"
#include "support/unread_input.hpp"

namespace {

using Clock = std::chrono::steady_clock;

struct Held {
  Clock::time_point due;
  std::string bytes;
};

// Bytes on their way one way along the link.
class Direction {
 public:
  Direction(int from, int to, Clock::duration delay) : from_(from), to_(to), delay_(delay) {}
  // Takes what `from` has; false at its end.
  bool Take() {
    char buffer[4096];
    const ssize_t n = read(from_, buffer, sizeof buffer);
    if (n <= 0) return n < 0 && (errno == EINTR || errno == EAGAIN);
    queue_.push_back({Clock::now() + delay_, std::string(buffer, static_cast<std::size_t>(n))});
    return true;
  }
  // Delivers what is due.
  void Deliver() {
    while (!queue_.empty() && queue_.front().due <= Clock::now()) {
      const std::string& bytes = queue_.front().bytes;
      for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = write(to_, bytes.data() + done, bytes.size() - done);
        if (n <= 0 && errno != EINTR) return;
        if (n > 0) done += static_cast<std::size_t>(n);
      }
      queue_.pop_front();
    }
  }
  int NextWaitMs() const {
    if (queue_.empty()) return 50;
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(queue_.front().due - Clock::now());
    return static_cast<int>(std::max<long>(0, std::min<long>(50, left.count())));
  }
  int from() const { return from_; }

 private:
  int from_;
  int to_;
  Clock::duration delay_;
  std::deque<Held> queue_;
};

std::string Escaped(const std::string& bytes) {
  std::string out;
  for (const unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7f && c != '\\') {
      out.push_back(static_cast<char>(c));
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: slow_link ROUND_TRIP_MS PROGRAM [ARGS]\n");
    return 2;
  }
  const auto delay = std::chrono::milliseconds(std::atoi(argv[1]) / 2);
  winsize size{};
  ioctl(STDIN_FILENO, TIOCGWINSZ, &size);
  termios far_modes{};
  const bool far_is_terminal = tcgetattr(STDIN_FILENO, &far_modes) == 0;
  int master = -1;
  int slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
    std::perror("slow_link: openpty");
    return 2;
  }
  const pid_t child = fork();
  if (child == 0) {
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, STDIN_FILENO);
    dup2(slave, STDOUT_FILENO);
    close(master);
    close(slave);
    execvp(argv[2], argv + 2);
    _exit(127);
  }
  // The far terminal passes every byte through: the program's own terminal
  // does the line discipline.
  if (far_is_terminal) {
    termios raw = far_modes;
    cfmakeraw(&raw);
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  }
  Direction to_program(STDIN_FILENO, master, delay);
  Direction to_terminal(master, STDOUT_FILENO, delay);
  int status = 0;
  bool ended = false;
  Clock::time_point settle{};
  for (;;) {
    if (!ended && waitpid(child, &status, WNOHANG) == child) {
      ended = true;
      settle = Clock::now() + 2 * delay + std::chrono::milliseconds(100);
    }
    if (ended && Clock::now() >= settle) break;
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {master, POLLIN, 0}};
    const int wait = std::min(to_program.NextWaitMs(), to_terminal.NextWaitMs());
    if (poll(fds, 2, wait) > 0) {
      if ((fds[0].revents & POLLIN) != 0) to_program.Take();
      if ((fds[1].revents & POLLIN) != 0) to_terminal.Take();
    }
    to_program.Deliver();
    to_terminal.Deliver();
  }
  // What reached the program's terminal and was never read.
  const std::string unread = vardolin::support::UnreadInput(slave);
  if (far_is_terminal) tcsetattr(STDIN_FILENO, TCSANOW, &far_modes);
  if (!unread.empty()) {
    std::fprintf(stderr, "slow_link: left on the terminal, unread: %s\n", Escaped(unread).c_str());
  }
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}
