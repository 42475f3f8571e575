// A pipe with O_CLOEXEC and O_NONBLOCK set as asked: in the same call with
// pipe2 where the system has it (the build checks), else with fcntl after pipe.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace vardolin::terminal {

// pipe, then fcntl on both ends; -1 (both closed) when a step fails.
inline int OpenPipeWithFcntl(int fds[2], int flags) {
  if (::pipe(fds) != 0) return -1;
  for (int i = 0; i < 2; ++i) {
    const int status = ::fcntl(fds[i], F_GETFL);
    if (status < 0 || ((flags & O_CLOEXEC) != 0 && ::fcntl(fds[i], F_SETFD, FD_CLOEXEC) != 0) ||
        ((flags & O_NONBLOCK) != 0 && ::fcntl(fds[i], F_SETFL, status | O_NONBLOCK) != 0)) {
      const int error = errno;
      ::close(fds[0]);
      ::close(fds[1]);
      errno = error;
      return -1;
    }
  }
  return 0;
}

// flags: O_CLOEXEC, O_NONBLOCK or both; 0 on success, -1 with errno set.
inline int OpenPipe(int fds[2], int flags) {
#if VARDOLIN_HAVE_PIPE2
  return ::pipe2(fds, flags);
#else
  return OpenPipeWithFcntl(fds, flags);
#endif
}

}  // namespace vardolin::terminal
