/* start_floor: the floor under the program's start-up. Linked statically, it
 * turns the terminal's echo off (the terminal's answers to the queries among
 * the bytes would show), writes the bytes it is given (the program's first
 * screen, as ptybench captured it) in one write, then waits to be ended:
 * what no program drawing that screen can beat. */
#include <string.h>
#include <termios.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  struct termios modes;
  if (tcgetattr(STDIN_FILENO, &modes) == 0) {
    modes.c_lflag &= ~(tcflag_t)(ECHO | ICANON);
    tcsetattr(STDIN_FILENO, TCSANOW, &modes);
  }
  const size_t length = strlen(argv[1]);
  size_t done = 0;
  while (done < length) {
    const ssize_t n = write(STDOUT_FILENO, argv[1] + done, length - done);
    if (n <= 0) return 1;
    done += (size_t)n;
  }
  for (;;) pause();
}
