// The program's surroundings in a web page: the page's terminal emulator
// shows the screen and delivers the keys, through a Host that the browser
// glue implements. The same renderer (with the built-in xterm capability set)
// and the same key decoder as on a terminal.
//
// Every wait goes through Host::Wait, which gives control back to the browser
// until a key arrives or the time is up; the program's blocking reads, the
// menu's poll and the exit prompt's pause keep their shape, and an idle page
// runs no code at all.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/frame/frame.hpp"
#include "console/screen/keyboard.hpp"
#include "console/screen/text_screen.hpp"
#include "console/terminal/key_decoder.hpp"
#include "console/terminal/renderer.hpp"

namespace vardolin::web {

using Milliseconds = std::chrono::milliseconds;

// What the page offers the program.
class Host {
 public:
  virtual ~Host() = default;
  // Bytes for the terminal emulator (UTF-8 text and escape sequences).
  virtual void Write(std::string_view bytes) = 0;
  // The bytes the emulator sent for the keys typed so far; never waits.
  virtual std::string TakeInput() = 0;
  // Returns once input is waiting or the time is up (never, when nullopt);
  // the browser runs meanwhile.
  virtual void Wait(std::optional<Milliseconds> timeout) = 0;
  // Returns when the time is up, whatever is typed; the browser runs meanwhile.
  virtual void Sleep(Milliseconds duration) = 0;
  // A monotonic clock.
  virtual Milliseconds Now() = 0;
};

class WebConsole final : public screen::KeySource, public frame::Platform {
 public:
  WebConsole(const screen::TextScreen& screen, Host& host);

  // screen::KeySource.
  std::optional<screen::KeyReport> TryRead() override;
  screen::KeyReport Read() override;
  void Idle() override;
  void DiscardTyped() override;
  // frame::Platform.
  void SetUpConsole() override {}
  void WriteStandardOutput(std::string_view bytes) override;
  void WriteStandardError(std::string_view line) override;
  void Pause(Milliseconds duration) override;
  void HandBack() override;

 private:
  void Present();
  // Feeds what the page has sent and settles a lone Escape that timed out.
  void PumpKeys();
  std::optional<Milliseconds> DecoderWait();

  const screen::TextScreen& screen_;
  Host& host_;
  terminal::Renderer renderer_;
  terminal::KeyDecoder decoder_;
  bool handed_back_ = false;
};

}  // namespace vardolin::web
