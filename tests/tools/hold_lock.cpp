// hold_lock <file> <milliseconds>: holds a write lock on the file as apt and
// dpkg take theirs (fcntl, not flock, which they would not see), prints
// "held" once it has it, and lets go after the given time.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: hold_lock <file> <milliseconds>\n");
    return 2;
  }
  const int fd = open(argv[1], O_RDWR | O_CREAT, 0640);
  if (fd < 0) {
    std::perror(argv[1]);
    return 1;
  }
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  if (fcntl(fd, F_SETLKW, &lock) != 0) {
    std::perror("fcntl");
    return 1;
  }
  std::printf("held\n");
  std::fflush(stdout);
  std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(argv[2])));
  return 0;
}
