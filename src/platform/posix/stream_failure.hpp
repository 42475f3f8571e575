// The first read or write of the run that failed other than by a hang-up or
// a closed reader: the run ends (StreamFailure), and main reports the cause
// with the status.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace vardolin::terminal {

struct Failure {
  int status;
  std::string cause;
};

class FailureRecord {
 public:
  void Fail(int status, std::string cause) {
    if (!failure_) failure_ = Failure{status, std::move(cause)};
  }
  // A second failure the same line names too (the hand-back's after the run's).
  void Also(int status, const std::string& cause) {
    if (!failure_) {
      Fail(status, cause);
    } else if (failure_->cause.find(cause) == std::string::npos) {
      failure_->cause += "; " + cause;
    }
  }
  const std::optional<Failure>& failure() const { return failure_; }
  explicit operator bool() const { return failure_.has_value(); }

 private:
  std::optional<Failure> failure_;
};

}  // namespace vardolin::terminal
