#include "platform/posix/redirected_streams.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <new>

#include "console/errors/run_error.hpp"
#include "console/frame/frame.hpp"
#include "platform/posix/posix_host.hpp"
#include "platform/posix/signals.hpp"

namespace vardolin::terminal {
namespace {

constexpr std::size_t kOutputBufferLimit = 64 * 1024;
constexpr std::size_t kInputChunk = 64 * 1024;

}  // namespace

void RedirectedOutput::Write(std::string_view bytes) {
  if (closed_) return;
  try {
    output_.append(bytes);
  } catch (const std::bad_alloc&) {
    // No memory to collect more: what was collected, then the bytes, go out
    // as they are, so that running out costs no output.
    for (const std::string_view part : {std::string_view(output_), bytes}) {
      if (!closed_ && WriteAll(fd_, part) == Written::kFailed) Close(errno);
    }
    output_.clear();
    return;
  }
  if (output_.size() >= kOutputBufferLimit) Flush(true);
}

void RedirectedOutput::Close(int error) {
  closed_ = true;
  // A reader that went away ends the run as SIGPIPE would, unless the caller
  // ignores SIGPIPE to see write errors: then it is one.
  if (error != EPIPE || PipeSignalIgnored())
    failures_.Fail(frame::kExitOutputFailure, ErrorText("write standard output", error));
}

void RedirectedOutput::Flush(bool may_end) {
  Drain();
  if (output_.empty()) return;
  const Written written = closed_ ? Written::kAll : WriteAll(fd_, output_);
  output_.clear();  // after an ending signal, what is left goes with the run
  if (written != Written::kFailed) return;
  const int error = errno;
  Close(error);
  if (!may_end) return;
  if (error == EPIPE && !PipeSignalIgnored()) throw SignalEnd{SIGPIPE};
  throw StreamFailure{};
}

void RedirectedOutput::WriteThrough(std::string_view bytes) {
  Flush(false);
  if (!closed_ && WriteAll(fd_, bytes) == Written::kFailed) Close(errno);
}

std::string_view RedirectedInput::ReadAhead() {
  host_.Check();
  if (next_ == input_.size()) return {};
  host_.loop().PresentThrottled();
  return std::string_view(input_).substr(next_);
}

void RedirectedInput::Skip(std::size_t n) { next_ = std::min(input_.size(), next_ + n); }

std::optional<std::uint8_t> RedirectedInput::ReadByte() {
  host_.Check();
  if (next_ < input_.size()) {
    host_.loop().PresentThrottled();
    return static_cast<std::uint8_t>(input_[next_++]);
  }
  if (ended_) return std::nullopt;
  for (;;) {
    pollfd in{fd_, POLLIN, 0};
    if (poll(&in, 1, 0) <= 0) {
      // Nothing typed ahead: the reader waits, so show and send everything first.
      host_.loop().Present();
      host_.Flush();
      host_.WaitForInput(fd_);
      host_.CheckSignals();
      continue;  // a signal may have woken the wait
    }
    host_.loop().PresentThrottled();
    input_.resize(kInputChunk);
    ssize_t n;
    do {
      n = read(fd_, input_.data(), input_.size());
    } while (n < 0 && errno == EINTR);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      input_.clear();
      next_ = 0;
      continue;
    }
    if (n <= 0) {
      if (n < 0) failures_.Fail(frame::kExitInputFailure, ErrorText("read standard input", errno));
      input_.clear();
      next_ = 0;
      ended_ = true;
      host_.CheckSignals();
      return std::nullopt;
    }
    input_.resize(static_cast<std::size_t>(n));
    next_ = 1;
    return static_cast<std::uint8_t>(input_[0]);
  }
}

}  // namespace vardolin::terminal
