// What a terminal holds as typed and not yet read, taken without waiting: the
// bytes a program reading it next (a shell) would get.
#pragma once

#include <termios.h>
#include <unistd.h>

#include <string>

namespace vardolin::support {

inline std::string UnreadInput(int terminal) {
  termios look{};
  tcgetattr(terminal, &look);
  look.c_lflag &= ~static_cast<tcflag_t>(ICANON);  // a partial line counts too
  look.c_cc[VMIN] = 0;
  look.c_cc[VTIME] = 0;
  tcsetattr(terminal, TCSANOW, &look);
  std::string unread;
  char buffer[4096];
  for (ssize_t n; (n = read(terminal, buffer, sizeof buffer)) > 0;) {
    unread.append(buffer, static_cast<std::size_t>(n));
  }
  return unread;
}

}  // namespace vardolin::support
