// The Host of the web page, in the browser: the page script's terminal and
// key queue (host_library.js), the waits through Asyncify.
#pragma once

#include <cstddef>

#include "platform/web/web_console.hpp"

namespace vardolin::web {

class BrowserHost final : public Host {
 public:
  // The most the page hands out in one task of the browser.
  static constexpr std::size_t kSlice = 4096;

  void Write(std::string_view bytes) override;
  std::string TakeInput() override;
  void Wait(std::optional<Milliseconds> timeout) override;
  void Sleep(Milliseconds duration) override;
  Milliseconds Now() override;
};

// Tells the page that the run ended, with its exit status.
void ReportEnd(int status);

}  // namespace vardolin::web
