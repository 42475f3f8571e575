// Runs a program as its child and reports the child's peak resident set on
// file descriptor 3:
//   e2e_launcher <program> [arguments...]
// A process forked from a large test process counts the pages it shares with
// that process until it executes its program; forked from this small one,
// the program's peak is its own. The exit status (or the signal) is passed on.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include "support/peak_memory.hpp"

int main(int argc, char** argv) {
  constexpr int kReport = 3;
  if (argc < 2) return 127;
  const pid_t pid = fork();
  if (pid < 0) return 127;
  if (pid == 0) {
    close(kReport);
    execv(argv[1], argv + 1);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  dprintf(kReport, "%ld\n", vardolin::support::PeakResidentKb(usage));
  close(kReport);
  if (WIFSIGNALED(status)) {
    std::signal(WTERMSIG(status), SIG_DFL);
    std::raise(WTERMSIG(status));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 127;
}
