// The signal machinery of a run on a POSIX system, process-wide: the
// handlers and their wake-up pipe, the flags they set, the emergency restore
// of the terminal (from a crash handler or at exit), and the writes that give
// up once a signal ends the run.
//
// A signal ignored when the run starts stays ignored.
// A signal whose default ends the process (SIGTERM, SIGHUP, SIGINT, SIGQUIT,
// SIGUSR1, ...) is recorded for the next check (EndSignal); SIGTSTP, SIGCONT
// and SIGWINCH set a flag; a fault restores the terminal in the handler and
// then takes its course. Every handler writes the wake-up pipe, so that a
// poll() on it sees a signal that comes just before the wait.
#pragma once

#include <termios.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vardolin::terminal {

// The start-up failure of a screen that cannot be set up.
inline constexpr std::uint16_t kScreenSetUpFailure = 0x9801;

// "cannot <what>: <the error's text>"; error 0 for a write that took nothing.
std::string ErrorText(const char* what, int error);

// How often a call that keeps failing (or taking nothing) is tried before
// the run ends with its error.
inline constexpr int kRetries = 100;

// tcsetattr with SIGTTOU blocked, so that it neither stops the process nor
// fails from a process group the terminal no longer has in front; returns
// what tcsetattr returns (errno set). Safe in a signal handler.
int SetModes(int fd, int when, const termios& modes);

// What a hand-back undoes, in the order the set-up did it.
using UndoSteps = std::vector<std::function<void()>>;

class SignalHandlers {
 public:
  // Installs the handlers, registering their undo, then the wake-up pipe;
  // throws StartUpFailure when the pipe cannot be made. Does nothing while
  // another run owns the handlers (one terminal at a time).
  void Install(UndoSteps& undo);
  // The pipe's end to watch in a wait; -1 when the handlers are another's.
  int wake_fd() const { return wake_read_fd_; }

 private:
  void Restore();

  std::vector<int> handled_;  // the signals whose handlers were replaced
  int wake_read_fd_ = -1;     // the self-pipe the signal handlers write
  int wake_write_fd_ = -1;
};

// The signal that ended the run, 0 while none did.
int EndSignal();
// SIGPIPE was ignored at the start (and stays so): a closed reader is a
// write error like any other.
bool PipeSignalIgnored();
// Take the flags the handlers set.
bool TakeStopRequest();
bool TakeContinued();
bool TakeResized();
// The run continues after a stop of its own making.
void MarkContinued();
// Empties the wake-up pipe once a wait saw it.
void DrainWakePipe();

enum class Written { kAll, kEnding, kFailed };

// Writes everything, waiting without a timeout (and without spinning) while
// the descriptor cannot take more; gives up only on an error (errno tells
// which) or, shortly after an ending signal.
Written WriteAll(int fd, std::string_view bytes);

// The emergency restore. The reset sequences (attributes and cursor back to
// normal, and with the cursor style's reset too) go to fd.
void ArmEmergencyReset(int fd, const std::string& reset, const std::string& reset_with_style);
// The modes to put back on fd; the terminal is raw from now on.
void ArmEmergencyModes(int fd, const termios& saved);
void SetEmergencyRaw(bool raw);
// The run set a cursor style (or learnt the user's): the reset puts it back.
void UseCursorStyle();
// Runs call(data); true when it returned, false when it faulted (SIGSEGV or
// SIGBUS) while the crash handlers are installed: the fault unwinds to here
// instead of ending the process. Nothing with a destructor may live in the
// call, which must leave nothing half done that the process needs again.
bool GuardedCall(void (*call)(void*), void* data);

// Puts the terminal's modes back with nothing but write() and tcsetattr();
// safe in a signal handler and at exit, and only acts once: true when it did.
bool EmergencyRestore();

}  // namespace vardolin::terminal
