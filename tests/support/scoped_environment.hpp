// An environment variable set or unset for the life of an object.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace vardolin::support {

// Saves the variable's old value when built and puts it back, or unsets the variable, when
// destroyed. Objects for the same name must end in reverse order of their making.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) saved_ = old;
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnvironment() {
    if (saved_) {
      setenv(name_, saved_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  // Only the pointer is kept and the destructor reads it again, so the string must outlive the
  // object.
  const char* name_;
  std::optional<std::string> saved_;
};

}  // namespace vardolin::support
