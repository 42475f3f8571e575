// The run-time error a call raises, for tests that expect one.
#pragma once

#include <optional>

#include "console/errors/run_error.hpp"

namespace vardolin::fakes {

// The RunError that call() raised; nullopt when it returned.
template <class Call>
std::optional<RunError> RunErrorOf(Call&& call) {
  try {
    call();
  } catch (const RunError& error) {
    return error;
  }
  return std::nullopt;
}

// The number of the error call() raised, or 0 when it returned.
template <class Call>
int ErrorNumberOf(Call&& call) {
  const std::optional<RunError> error = RunErrorOf(call);
  return error ? error->number() : 0;
}

}  // namespace vardolin::fakes
