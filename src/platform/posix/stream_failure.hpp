// The first read or write of the run that failed other than by a hang-up or
// a closed reader: the run ends (StreamFailure), and the frame reports the
// cause with the status.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "console/frame/frame.hpp"

namespace vardolin::terminal {

class FailureRecord {
 public:
  void Fail(int status, std::string cause) {
    if (!failure_) failure_ = frame::StreamFault{status, std::move(cause)};
  }
  // A second failure the same line names too (the hand-back's after the run's).
  void Also(int status, const std::string& cause) {
    if (!failure_) {
      Fail(status, cause);
    } else if (failure_->cause.find(cause) == std::string::npos) {
      failure_->cause += "; " + cause;
    }
  }
  const std::optional<frame::StreamFault>& failure() const { return failure_; }
  explicit operator bool() const { return failure_.has_value(); }

 private:
  std::optional<frame::StreamFault> failure_;
};

}  // namespace vardolin::terminal
