// Standard input and standard output when they are not the terminal: bytes
// read ahead in large chunks, and bytes buffered until the program waits or
// the buffer is full. The terminal, if any, keeps showing the screen meanwhile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/screen/keyboard.hpp"
#include "console/screen/text_screen.hpp"
#include "platform/posix/stream_failure.hpp"

namespace vardolin::terminal {

class PosixHost;

class RedirectedOutput final : public screen::ByteSink {
 public:
  RedirectedOutput(int fd, FailureRecord& failures) : fd_(fd), failures_(failures) {}

  // Sends what was written so far. A closed reader or a failed write ends
  // the run here when may_end; either way the output stays closed.
  void Flush(bool may_end);
  // Sends what was written so far, then bytes; a failure is only recorded.
  void WriteThrough(std::string_view bytes);

 protected:
  void Write(std::string_view bytes) override;

 private:
  // The reader went away (EPIPE): the run ends quietly, once. Any other error
  // is a failed run.
  void Close(int error);

  int fd_;
  FailureRecord& failures_;
  std::string output_;  // not yet written
  bool closed_ = false;
};

// Reads wait on the host, which presents the screen and flushes the output
// first, and ends the run on a signal.
class RedirectedInput final : public screen::ByteSource {
 public:
  RedirectedInput(int fd, PosixHost& host, FailureRecord& failures)
      : fd_(fd), host_(host), failures_(failures) {}

  std::optional<std::uint8_t> ReadByte() override;
  std::string_view ReadAhead() override;
  void Skip(std::size_t n) override;

 private:
  int fd_;
  PosixHost& host_;
  FailureRecord& failures_;
  std::string input_;  // read ahead
  std::size_t next_ = 0;
  bool ended_ = false;
};

}  // namespace vardolin::terminal
