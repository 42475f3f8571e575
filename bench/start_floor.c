/* start_floor: the floor under the program's start-up. Linked statically, it
 * writes the bytes it is given (the program's first screen, as ptybench
 * captured it) to standard output in one write, then waits for a byte or
 * the end of input: what no program drawing that screen can beat. */
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const size_t length = strlen(argv[1]);
  size_t done = 0;
  while (done < length) {
    const ssize_t n = write(STDOUT_FILENO, argv[1] + done, length - done);
    if (n <= 0) return 1;
    done += (size_t)n;
  }
  char byte;
  return read(STDIN_FILENO, &byte, 1) < 0;
}
