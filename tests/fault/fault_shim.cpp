// Fails one kind of call at its N-th use, counted from main (LD_PRELOAD).
//
//   FAULT_CALL   malloc (malloc, calloc, realloc), write, read, poll, tcgetattr or
//                tcsetattr
//   FAULT_AT     the call that fails, 1 for the first
//   FAULT_KEEP   set: that call and every later one fails
//   FAULT_RESULT "zero": write and read return 0 instead of failing with errno
//   FAULT_ERRNO  the errno of a failure (default ENOMEM for malloc and poll,
//                EIO for the rest)
//   FAULT_BACKTRACE set: the fault's call stack goes to standard error
//   FAULT_REPORT a file that gets "calls N hit H" when main returns or
//                exit is called, and "hit" as soon as a fault is injected
//
// Calls before main (the dynamic loader, constructors) are not counted.
#include <dlfcn.h>
#include <errno.h>
#include <execinfo.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

// glibc's own allocator and start, which the shim wraps: their names are
// glibc's.
// NOLINTBEGIN(bugprone-reserved-identifier,readability-identifier-naming)
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
}
// NOLINTEND(bugprone-reserved-identifier,readability-identifier-naming)

namespace {

enum Kind { kNone, kMalloc, kWrite, kRead, kPoll, kTcgetattr, kTcsetattr };

int armed;
Kind kind = kNone;
long fail_at;
int keep_failing;
int return_zero;
int fault_errno;
long calls;
long hits;
const char* report_path;

ssize_t (*real_write)(int, const void*, size_t);
ssize_t (*real_read)(int, void*, size_t);
int (*real_poll)(struct pollfd*, nfds_t, int);
int (*real_tcsetattr)(int, int, const struct termios*);
int (*real_tcgetattr)(int, struct termios*);

void Note(const char* text) {
  if (report_path == nullptr) return;
  const int fd = static_cast<int>(
      syscall(SYS_openat, AT_FDCWD, report_path, O_WRONLY | O_CREAT | O_APPEND, 0644));
  if (fd < 0) return;
  syscall(SYS_write, fd, text, strlen(text));
  syscall(SYS_close, fd);
}

int ShouldFail(Kind call) {
  if (!armed || call != kind) return 0;
  ++calls;
  if (fail_at < 0) return 0;
  if (keep_failing ? calls < fail_at : calls != fail_at) return 0;
  if (hits++ == 0) {
    Note("hit\n");
    if (getenv("FAULT_BACKTRACE") != nullptr) {
      void* frames[32];
      backtrace_symbols_fd(frames, backtrace(frames, 32), STDERR_FILENO);
    }
  }
  return 1;
}

void Report() {
  if (!armed) return;
  armed = 0;
  char line[64];
  snprintf(line, sizeof line, "calls %ld hit %ld\n", calls, hits);
  Note(line);
}

__attribute__((constructor)) void Resolve() {
  void* frame;
  backtrace(&frame, 1);  // loads what a backtrace needs before any fault
  real_write = reinterpret_cast<ssize_t (*)(int, const void*, size_t)>(dlsym(RTLD_NEXT, "write"));
  real_read = reinterpret_cast<ssize_t (*)(int, void*, size_t)>(dlsym(RTLD_NEXT, "read"));
  real_poll = reinterpret_cast<int (*)(pollfd*, nfds_t, int)>(dlsym(RTLD_NEXT, "poll"));
  real_tcsetattr =
      reinterpret_cast<int (*)(int, int, const termios*)>(dlsym(RTLD_NEXT, "tcsetattr"));
  real_tcgetattr = reinterpret_cast<int (*)(int, termios*)>(dlsym(RTLD_NEXT, "tcgetattr"));
}

void Arm() {
  const char* call = getenv("FAULT_CALL");
  const char* at = getenv("FAULT_AT");
  report_path = getenv("FAULT_REPORT");
  if (call == nullptr) return;
  if (strcmp(call, "malloc") == 0) kind = kMalloc;
  if (strcmp(call, "write") == 0) kind = kWrite;
  if (strcmp(call, "read") == 0) kind = kRead;
  if (strcmp(call, "poll") == 0) kind = kPoll;
  if (strcmp(call, "tcgetattr") == 0) kind = kTcgetattr;
  if (strcmp(call, "tcsetattr") == 0) kind = kTcsetattr;
  fail_at = at != nullptr ? atol(at) : 0; /* 0: count only */
  keep_failing = getenv("FAULT_KEEP") != nullptr;
  const char* result = getenv("FAULT_RESULT");
  return_zero = result != nullptr && strcmp(result, "zero") == 0;
  const char* error = getenv("FAULT_ERRNO");
  fault_errno = error != nullptr ? atoi(error) : (kind == kMalloc || kind == kPoll ? ENOMEM : EIO);
  if (fail_at <= 0) fail_at = -1;
  atexit(Report);
  armed = 1;
}

using MainFunction = int (*)(int, char**, char**);
MainFunction real_main;

int CountedMain(int argc, char** argv, char** environment) {
  Arm();
  const int status = real_main(argc, argv, environment);
  Report();
  return status;
}

}  // namespace

extern "C" {

// NOLINTNEXTLINE(bugprone-reserved-identifier,readability-identifier-naming): glibc's
int __libc_start_main(MainFunction main_function, int argc, char** argv, void (*init)(),
                      void (*fini)(), void (*rtld_fini)(), void* stack_end) {
  using Start = int (*)(MainFunction, int, char**, void (*)(), void (*)(), void (*)(), void*);
  const auto start = reinterpret_cast<Start>(dlsym(RTLD_NEXT, "__libc_start_main"));
  real_main = main_function;
  return start(CountedMain, argc, argv, init, fini, rtld_fini, stack_end);
}

void* malloc(size_t size) noexcept {
  if (ShouldFail(kMalloc)) {
    errno = fault_errno;
    return nullptr;
  }
  return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) noexcept {
  if (ShouldFail(kMalloc)) {
    errno = fault_errno;
    return nullptr;
  }
  return __libc_calloc(count, size);
}

void* realloc(void* pointer, size_t size) noexcept {
  if (size > 0 && ShouldFail(kMalloc)) {
    errno = fault_errno;
    return nullptr;
  }
  return __libc_realloc(pointer, size);
}

ssize_t write(int fd, const void* bytes, size_t count) {
  if (ShouldFail(kWrite)) {
    if (return_zero) return 0;
    errno = fault_errno;
    return -1;
  }
  return real_write != nullptr ? real_write(fd, bytes, count)
                               : syscall(SYS_write, fd, bytes, count);
}

ssize_t read(int fd, void* bytes, size_t count) {
  if (ShouldFail(kRead)) {
    if (return_zero) return 0;
    errno = fault_errno;
    return -1;
  }
  return real_read != nullptr ? real_read(fd, bytes, count) : syscall(SYS_read, fd, bytes, count);
}

int poll(struct pollfd* fds, nfds_t count, int timeout) {
  if (ShouldFail(kPoll)) {
    errno = fault_errno;
    return -1;
  }
  return real_poll(fds, count, timeout);
}

int tcgetattr(int fd, struct termios* modes) noexcept {
  if (ShouldFail(kTcgetattr)) {
    errno = fault_errno;
    return -1;
  }
  return real_tcgetattr(fd, modes);
}

int tcsetattr(int fd, int when, const struct termios* modes) noexcept {
  if (ShouldFail(kTcsetattr)) {
    errno = fault_errno;
    return -1;
  }
  return real_tcsetattr(fd, when, modes);
}

}  // extern "C"
