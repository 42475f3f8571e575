// A small terminal program whose every output and reaction is known, so the
// harness can be checked against it without the real program.
//
// On a terminal it draws a fixed screen and answers keys (the first byte of
// each read): q quits cleanly, e exits with 3 leaving the terminal raw, k dies
// by SIGTERM, a / n switch the cursor keys and keypad to application / normal form, b
// rings the bell, c shows the cursor, u makes it an underline, x spins until
// the next key, w / W enter / leave the alternate screen, f floods the
// terminal with output. Row 6 shows the bytes of each read in hex.
//
// With standard input not a terminal it reads everything and writes
// "tty:<yes|no> got:<input>" to standard output and "stand-in stderr" to
// standard error, and exits with the number of bytes read; the input "hang"
// makes it sleep forever and "flood" makes it write until its reader goes.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

int out_fd = 1;
volatile std::sig_atomic_t resized = 0;

void Put(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) std::_Exit(2);
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
}

void Put(std::string_view bytes) { Put(out_fd, bytes); }

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string("(unset)");
}

void DrawSize() {
  winsize size{};
  ::ioctl(out_fd, TIOCGWINSZ, &size);
  Put("\x1b"
      "7\x1b[4;1H\x1b[2Ksize " +
      std::to_string(size.ws_row) + "x" + std::to_string(size.ws_col) +
      "\x1b"
      "8");
}

int Piped() {
  std::string input;
  char buffer[4096];
  for (ssize_t got; (got = ::read(0, buffer, sizeof buffer)) != 0;) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return 2;
    input.append(buffer, static_cast<std::size_t>(got));
  }
  if (input == "hang") {
    for (;;) ::pause();
  }
  if (input == "flood") {
    for (;;) Put(1, "flood flood flood flood\n");  // ends when the reader goes
  }
  const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY);
  Put(1, std::string("tty:") + (tty >= 0 ? "yes" : "no") + " got:" + input);
  Put(2, "stand-in stderr\n");
  return static_cast<int>(input.size() % 256);
}

}  // namespace

int main() {
  if (::isatty(0) == 0) return Piped();
  if (::isatty(1) == 0) {
    out_fd = ::open("/dev/tty", O_RDWR | O_NOCTTY);
    if (out_fd < 0) return 5;
    Put(1, "stdout-line\n");
  }

  termios saved{};
  ::tcgetattr(0, &saved);
  termios raw = saved;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  ::tcsetattr(0, TCSAFLUSH, &raw);

  struct sigaction on_resize {};
  on_resize.sa_handler = [](int) { resized = 1; };
  ::sigaction(SIGWINCH, &on_resize, nullptr);

  // Colours: ANSI red, bright blue, 256-colour index 14, blinking ANSI
  // yellow, reverse green on blue, then a default-coloured degree sign.
  Put("\x1b[?25l\x1b[H\x1b[2Jstand-in ready\x1b[2;5H"
      "\x1b[31mR\x1b[94mb\x1b[38;5;14mc\x1b[5;33mB\x1b[0m\x1b[7;32;44mv\x1b[0m\xC2\xB0");
  Put("\x1b[3;1HTERM=" + Env("TERM") + " NO87=" + Env("NO87"));
  DrawSize();
  Put("\x1b[5;10H");

  for (;;) {
    // A resize that lands between the check and a blocking read would wait
    // for the next key; polling in short steps closes that window.
    if (resized != 0) {
      resized = 0;
      DrawSize();
    }
    pollfd in{0, POLLIN, 0};
    if (::poll(&in, 1, 20) <= 0) continue;
    char buffer[64];
    const ssize_t got = ::read(0, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return 4;  // the terminal went away
    std::string hex = "\x1b[6;1H\x1b[2Kgot:";
    for (ssize_t i = 0; i < got; ++i) {
      char digits[4];
      std::snprintf(digits, sizeof digits, " %02X", static_cast<unsigned char>(buffer[i]));
      hex += digits;
    }
    Put(hex + "\x1b[5;10H");
    switch (buffer[0]) {
      case 'q':
        ::tcsetattr(0, TCSAFLUSH, &saved);
        Put("\x1b[?25h\x1b[0m");
        return 0;
      case 'e':
        return 3;
      case 'k':
        std::signal(SIGTERM, SIG_DFL);
        std::raise(SIGTERM);
        break;
      case 'a':
        Put("\x1b[?1h\x1b=");
        break;
      case 'n':
        Put("\x1b[?1l\x1b>");
        break;
      case 'b':
        Put("\a");
        break;
      case 'c':
        Put("\x1b[?25h");
        break;
      case 'u':
        Put("\x1b[4 q");
        break;
      case 'x':
        for (pollfd input{0, POLLIN, 0}; ::poll(&input, 1, 0) == 0;) {
        }
        break;
      case 'w':
        Put("\x1b[?1049h\x1b[H\x1b[2Jalternate");
        break;
      case 'W':
        Put("\x1b[?1049l");
        break;
      case 'f':
        for (int i = 0; i < 4000; ++i)
          Put("\x1b[7;1Hflooding the terminal with output " + std::to_string(i));
        Put("\x1b[7;1H\x1b[2Kflood done\x1b[5;10H");
        break;
      default:
        break;
    }
  }
}
