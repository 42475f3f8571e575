// keydump: shows, for every key pressed, the bytes the terminal sent, the PC
// key report (character code, scan code) they decode to, and what the
// program's key reader makes of it. Press q twice or Ctrl-C twice to quit.
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/screen/keyboard.hpp"
#include "console/terminal/key_decoder.hpp"
#include "platform/posix/terminfo.hpp"

namespace {

using vardolin::screen::Classify;
using vardolin::screen::Key;
using vardolin::terminal::KeyDecoder;
using vardolin::terminal::KeyReport;

// Holds the terminal's settings from before raw mode. Restore writes them back, so tcgetattr has
// to fill this before anything that can call Restore is registered; otherwise zeroed settings
// would be applied.
termios g_saved;

// Can run more than once in a run, at the end of main and again through atexit. That does no harm,
// since the same settings are written each time.
void Restore() { tcsetattr(STDIN_FILENO, TCSANOW, &g_saved); }

// Puts the terminal right first, then hands the signal back to its default action and raises it
// again, so the process still dies of that signal and its parent sees the true cause.
void OnSignal(int signal_number) {
  Restore();
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

void Print(const std::string& line) {
  const std::string text = line + "\r\n";
  [[maybe_unused]] const ssize_t n = write(STDOUT_FILENO, text.data(), text.size());
}

// Builds the hex and the readable form side by side: the bytes 1b 5b 41 come out as "1b 5b 41",
// two spaces, then "\E[A".
std::string Shown(const std::string& bytes) {
  std::string hex;
  std::string readable;
  // The loop variable is unsigned so that bytes from 128 up don't turn negative and land in the
  // control character branch.
  for (unsigned char byte : bytes) {
    char code[8];
    std::snprintf(code, sizeof code, "%02x ", byte);
    hex += code;
    if (byte == 0x1b) {
      readable += "\\E";
    } else if (byte < 32) {
      readable += '^';
      // Adding 64 gives the letter held down with Ctrl: byte 3 becomes 67, shown as ^C.
      readable += static_cast<char>(byte + 64);
    } else if (byte == 127) {
      readable += "^?";
    } else {
      // Bytes of 128 and up go out unchanged, so the parts of a UTF-8 character stay next to each
      // other and the terminal can draw it.
      readable += static_cast<char>(byte);
    }
  }
  return hex + " " + readable;
}

std::string Meaning(const KeyReport& report) {
  const auto key = Classify(report);
  if (!key) return "dropped by the key reader";
  switch (key->kind) {
    case Key::Kind::kCharacter:
      return "character key " + std::to_string(key->character);
    case Key::Kind::kExtended:
      return "extended key, scan code " + std::to_string(key->scan);
    case Key::Kind::kBreak:
      return "the break key";
  }
  return {};
}

// The monotonic clock keeps deadlines right when the system time is changed. Feed, Timeout and the
// poll timeout all have to use this one time base.
KeyDecoder::Time Now() {
  return std::chrono::duration_cast<KeyDecoder::Time>(
      std::chrono::steady_clock::now().time_since_epoch());
}

}  // namespace

int main() {
  if (isatty(STDIN_FILENO) != 1) {
    std::fprintf(stderr, "keydump: standard input is not a terminal\n");
    return 1;
  }
  const char* term = std::getenv("TERM");
  std::string cause;
  auto entry = vardolin::terminal::LoadTerminfo(term, STDIN_FILENO, &cause);
  if (!entry) {
    std::fprintf(stderr, "keydump: %s\n", cause.c_str());
    return 1;
  }
  const auto table = vardolin::terminal::KeyTable::ForTerminal(entry->keys);
  const std::size_t sequences = table.Size();
  KeyDecoder decoder(table, KeyDecoder::kEscapeDelay, entry->capabilities.unicode);

  if (tcgetattr(STDIN_FILENO, &g_saved) != 0) {
    std::perror("keydump: tcgetattr");
    return 1;
  }
  termios raw = g_saved;
  // With these off, Ctrl-S and Ctrl-Q arrive as bytes, carriage return and line feed stay
  // distinct, and the eighth bit survives for UTF-8 and Latin-1.
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT | PARMRK);
  // Without ISIG, Ctrl-C arrives as byte 3 instead of raising SIGINT, which the quit test below
  // depends on.
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  // A read returns as soon as one byte is there; waiting with a time limit is left to poll.
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  std::atexit(Restore);
  for (int signal_number : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) std::signal(signal_number, OnSignal);
  tcsetattr(STDIN_FILENO, TCSADRAIN, &raw);

  Print("keydump: TERM=" + std::string(term) + ", " + std::to_string(sequences) +
        " escape sequences known, " +
        (entry->capabilities.unicode ? "UTF-8 input" : "Latin-1 input") + ", escape delay " +
        std::to_string(KeyDecoder::kEscapeDelay.count()) + " ms");
  Print("Press keys; q twice or Ctrl-C twice quits.");

  KeyReport previous{0xFF, 0xFF};
  for (;;) {
    int timeout = -1;
    if (auto deadline = decoder.Deadline()) {
      // An overdue deadline is raised to 0, because poll takes a negative timeout as no limit: 12
      // past the deadline would give -12 and block until the next key.
      timeout = static_cast<int>(std::max<long long>((*deadline - Now()).count(), 0));
    }
    pollfd in{STDIN_FILENO, POLLIN, 0};
    const int ready = poll(&in, 1, timeout);
    if (ready > 0) {
      char buffer[256];
      const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
      if (n <= 0) break;
      const std::string bytes(buffer, static_cast<std::size_t>(n));
      Print("bytes " + Shown(bytes));
      decoder.Feed(bytes, Now());
    } else if (ready < 0) {
      // A poll cut short by a signal starts over, with the timeout worked out afresh from the
      // deadline.
      continue;
    }
    // Reached after input and also when poll ran out of time with nothing read, which is how a
    // pending escape gets settled without another key.
    decoder.Timeout(Now());
    while (auto report = decoder.Next()) {
      Print("  (" + std::to_string(report->character) + ", " + std::to_string(report->scan) +
            ")  " + vardolin::terminal::KeyName(*report) + "  -> " + Meaning(*report));
      const bool quit_key = *report == KeyReport{'q', 0} || *report == KeyReport{3, 0};
      // Whole reports are compared and previous changes with each one, so q, x, q doesn't quit,
      // nor does q followed by Ctrl-C.
      if (quit_key && *report == previous) {
        Restore();
        return 0;
      }
      previous = *report;
    }
  }
  Restore();
  return 0;
}
