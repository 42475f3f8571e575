#include "platform/web/web_console.hpp"

#include <algorithm>

#include "console/terminal/capabilities.hpp"

namespace vardolin::web {

WebConsole::WebConsole(const screen::TextScreen& screen, Host& host)
    : screen_(screen),
      host_(host),
      renderer_(terminal::BuiltinXterm()),
      decoder_(terminal::KeyTable::Builtin()) {
  // The page's terminal is the model's size and starts empty.
  renderer_.Resize(screen.Width(), screen.Height());
  renderer_.Baseline(screen);
}

void WebConsole::Present() {
  if (renderer_.Stale(screen_)) host_.Write(renderer_.Frame(screen_));
}

void WebConsole::PumpKeys() {
  const std::string bytes = host_.TakeInput();
  if (!bytes.empty()) decoder_.Feed(bytes, host_.Now());
  decoder_.Timeout(host_.Now());
}

std::optional<Milliseconds> WebConsole::DecoderWait() {
  const auto deadline = decoder_.Deadline();
  if (!deadline) return std::nullopt;
  return std::max(*deadline - host_.Now(), Milliseconds{0});
}

std::optional<screen::KeyReport> WebConsole::TryRead() {
  if (!decoder_.Ready()) PumpKeys();
  return decoder_.Next();
}

screen::KeyReport WebConsole::Read() {
  for (;;) {
    PumpKeys();
    if (auto report = decoder_.Next()) return *report;
    Present();
    host_.Wait(DecoderWait());
  }
}

void WebConsole::Idle() {
  PumpKeys();
  if (decoder_.Ready()) return;
  if (renderer_.Stale(screen_)) {
    // Draw, and let the browser show it before the program goes on.
    Present();
    host_.Wait(Milliseconds{0});
    return;
  }
  // Nothing changed since the last frame: sleep until a key comes.
  host_.Wait(DecoderWait());
}

void WebConsole::DiscardTyped() {
  host_.TakeInput();
  decoder_.Reset();
}

void WebConsole::WriteStandardOutput(std::string_view bytes) {
  // The page has one terminal, as a console whose output is not redirected.
  host_.Write(bytes);
  renderer_.ForgetCursor();
}

void WebConsole::WriteStandardError(std::string_view line) {
  const std::string text = frame::ErrorLine(line);
  host_.Write(text);
  renderer_.ForgetCursor();
}

void WebConsole::Pause(Milliseconds duration) {
  Present();
  const Milliseconds until = host_.Now() + duration;
  // Keys typed meanwhile stay queued in the page; only the time ends the wait.
  for (Milliseconds now = host_.Now(); now < until; now = host_.Now()) {
    host_.Sleep(until - now);
    Present();
  }
}

void WebConsole::HandBack() {
  if (handed_back_) return;
  handed_back_ = true;
  host_.Write(renderer_.HandBack(screen_));
}

}  // namespace vardolin::web
