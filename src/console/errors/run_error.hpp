// The ways a run can end, as exceptions that unwind to the run frame.
//
// Every "never returns" routine of the program throws one of these; the frame
// (RunProgram) catches them, prints what the end needs and hands the terminal
// back on the one exit path. The whole set: NormalEnd, RunError, BreakRequest,
// SignalEnd, StreamFailure, StartUpFailure, LowLevelFault; the frame also takes
// std::bad_alloc, as error 14 "Out of string space". None derives from
// std::exception, so no handler meant for library errors can take an end for
// one, and throwing one allocates nothing.
#pragma once

#include <cstdint>
#include <string>

namespace vardolin {

// The call site of an operation that can fail, taken as a default argument
// (`SourcePoint where = SourcePoint::current()`). Not std::source_location:
// clang 14 with libstdc++ 12 lacks it, while both compilers have the builtins.
class SourcePoint {
 public:
  static constexpr SourcePoint current(const char* file = __builtin_FILE(),
                                       unsigned line = __builtin_LINE()) {
    return SourcePoint(file, line);
  }
  constexpr const char* file_name() const { return file_; }
  constexpr unsigned line() const { return line_; }

 private:
  constexpr SourcePoint(const char* file, unsigned line) : file_(file), line_(line) {}
  const char* file_;
  unsigned line_;
};

// Error numbers raised by the program (the low byte of an error code).
inline constexpr int kIllegalFunctionCall = 5;
inline constexpr int kOverflow = 6;
inline constexpr int kOutOfMemory = 7;
inline constexpr int kDivisionByZero = 11;
inline constexpr int kTypeMismatch = 13;
inline constexpr int kOutOfStringSpace = 14;
inline constexpr int kInputPastEndOfFile = 62;

// Where a failing operation was called from, printed as "SSSS:OOOO".
// segment: a hash of the calling source file's base name; offset: its line.
// Both depend only on the source text, never on the build or the run.
struct Location {
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;
  static Location From(const SourcePoint& where);
  friend bool operator==(const Location&, const Location&) = default;
};

// A numbered run-time error (1 to 255), fatal unless the number input catches
// it (once per refused line, so it carries no text).
class RunError {
 public:
  RunError(int number, SourcePoint where) : number_(number), location_(Location::From(where)) {}
  int number() const { return number_; }
  Location location() const { return location_; }

 private:
  int number_;
  Location location_;
};

[[noreturn]] void RaiseError(int number, SourcePoint where = SourcePoint::current());

// The normal end: menu key 9, or redirected input ended at a key poll.
struct NormalEnd {};

// Ctrl-C or the break key in the line editor; "*Break*" is written by the frame.
struct BreakRequest {};

// A signal (SIGTERM, SIGHUP, SIGINT), the terminal going away, or a closed
// standard output (SIGPIPE). The platform throws it from the calls that read,
// wait or write: KeySource::TryRead, Read, Idle and DiscardTyped,
// ByteSource::ReadByte, ByteSink::Write, Platform::Pause; so from every
// Keyboard call and every screen output routed to standard output.
struct SignalEnd {
  int signal_number;
};

// Standard input, standard output or the terminal failed (not a hang-up, not
// a closed reader). The platform that threw it keeps the status and the cause
// (Platform::Failure), which the frame takes once the console is handed back.
struct StreamFailure {};

// The screen or the terminal cannot be set up (code 0x9801); cause is one
// line for standard error.
struct StartUpFailure {
  std::uint16_t code;
  std::string cause;
};

// A fault beneath the error reporter (a code of the 0x9A class).
struct LowLevelFault {
  std::uint16_t code;
};

}  // namespace vardolin
