#include "platform/web/browser_host.hpp"

#include <cstddef>

// Implemented in host_library.js; the waits unwind the stack (Asyncify).
extern "C" {
void vardolin_host_write(const char* bytes, std::size_t length);
std::size_t vardolin_host_take(char* buffer, std::size_t capacity);
void vardolin_host_wait(int timeout_ms, int wake_on_input);
double vardolin_host_now();
void vardolin_host_end(int status);
}

namespace vardolin::web {

void BrowserHost::Write(std::string_view bytes) {
  if (!bytes.empty()) vardolin_host_write(bytes.data(), bytes.size());
}

std::string BrowserHost::TakeInput() {
  // The page hands out a long paste a slice at a time (page.js, kSlice).
  std::string bytes(kSlice, '\0');
  bytes.resize(vardolin_host_take(bytes.data(), bytes.size()));
  return bytes;
}

void BrowserHost::Wait(std::optional<Milliseconds> timeout) {
  vardolin_host_wait(timeout ? static_cast<int>(timeout->count()) : -1, 1);
}

void BrowserHost::Sleep(Milliseconds duration) {
  vardolin_host_wait(static_cast<int>(duration.count()), 0);
}

Milliseconds BrowserHost::Now() {
  return Milliseconds{static_cast<Milliseconds::rep>(vardolin_host_now())};
}

void ReportEnd(int status) { vardolin_host_end(status); }

}  // namespace vardolin::web
