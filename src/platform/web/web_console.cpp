#include "platform/web/web_console.hpp"

#include <algorithm>
#include <exception>

#include "console/terminal/capabilities.hpp"
#include "console/terminal/cp437.hpp"

namespace vardolin::web {

WebConsole::WebConsole(const screen::TextScreen& screen, web::Host& host)
    : screen_(screen),
      host_(host),
      renderer_(terminal::BuiltinXterm()),
      keys_(terminal::KeyDecoder(terminal::KeyTable::Builtin())),
      loop_(*this),
      resumed_(host.Now()) {
  // The page's terminal is the model's size and starts empty.
  renderer_.Resize(screen.Width(), screen.Height());
  renderer_.Baseline(screen);
}

bool WebConsole::TakeInput() {
  if (host_.Now() - resumed_ >= kBudget) return false;
  const std::string bytes = host_.TakeInput();
  if (bytes.empty()) return false;
  keys_.Feed(bytes, host_.Now());
  return true;
}

void WebConsole::Flush() {
  if (pending_.empty()) return;
  host_.Write(pending_);
  pending_.clear();
}

void WebConsole::Wait(std::optional<loop::Time> until, bool watch_input) {
  Flush();
  std::optional<Milliseconds> timeout;
  if (until) {
    timeout = std::max(std::chrono::ceil<Milliseconds>(*until - Now()), Milliseconds{0});
  }
  if (watch_input || !timeout) {
    host_.Wait(timeout);
  } else {
    host_.Sleep(*timeout);
  }
  resumed_ = host_.Now();
}

void WebConsole::NoKeyboard() {
  // Keys() is never empty on the page.
  std::terminate();
}

// The page has one terminal, as a console whose output is not redirected.
// What goes to it as text shows as glyphs, as on the PC's console: NO87's
// value comes from the page's address, which anyone can write.
void WebConsole::WriteStandardOutput(std::string_view bytes) {
  Flush();
  host_.Write(terminal::GlyphText(bytes));
  renderer_.ForgetCursor();
}

void WebConsole::WriteStandardError(std::string_view line) {
  Flush();
  host_.Write(terminal::GlyphText(frame::ErrorLine(line)));
  renderer_.ForgetCursor();
}

void WebConsole::HandBack() {
  if (handed_back_) return;
  handed_back_ = true;
  Flush();
  host_.Write(renderer_.HandBack(screen_));
}

}  // namespace vardolin::web
