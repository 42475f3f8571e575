// The program's surroundings in a web page: the page's terminal emulator
// shows the screen and delivers the keys, through a Host that the browser
// glue implements. The same console loop, renderer (with the built-in xterm
// capability set) and key decoder as on a terminal.
//
// Every wait goes through Host::Wait or Host::Sleep, which give control back
// to the browser until a key arrives or the time is up; the program's
// blocking reads, the menu's poll and the exit prompt's pause keep their
// shape, and an idle page runs no code at all.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "console/frame/frame.hpp"
#include "console/loop/console_loop.hpp"
#include "console/screen/keyboard.hpp"
#include "console/screen/text_screen.hpp"
#include "console/terminal/decoder_keys.hpp"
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

// The console loop's host and drawer on the page; the loop is the keyboard.
class WebConsole final : public frame::Platform, loop::Host, loop::Drawer {
 public:
  WebConsole(const screen::TextScreen& screen, web::Host& host);

  // The longest the program runs between two turns of the browser: keys typed
  // ahead (a paste) are read without waiting; after this long the rest waits
  // for the next turn.
  static constexpr Milliseconds kBudget{8};

  screen::KeySource& keys() { return loop_; }

  // frame::Platform.
  void SetUpConsole() override {}
  void WriteStandardOutput(std::string_view bytes) override;
  void WriteStandardError(std::string_view line) override;
  void Pause(Milliseconds duration) override { loop_.Pause(duration); }
  void HandBack() override;
  // The page's streams do not fail.
  std::optional<frame::StreamFault> Failure() const override { return std::nullopt; }
  // No signals reach a page.
  int LateSignal() const override { return 0; }

 private:
  // loop::Host: no signals reach a page, and its keyboard is always there.
  loop::Time Now() override { return host_.Now(); }
  void Check() override {}
  loop::KeyQueue* Keys() override { return &keys_; }
  loop::Drawer* Screen() override { return this; }
  bool TakeInput() override;
  void DiscardInput() override { host_.TakeInput(); }
  void Wait(std::optional<loop::Time> until, bool watch_input) override;
  void Flush() override;
  [[noreturn]] void NoKeyboard() override;
  // loop::Drawer: frames are held until the loop flushes, so that xterm.js
  // gets a screen update in one write (it parses a second write of the same
  // turn only after painting the first).
  bool Stale() override { return renderer_.Stale(screen_); }
  void Draw() override { pending_ += renderer_.Frame(screen_); }

  const screen::TextScreen& screen_;
  web::Host& host_;
  terminal::Renderer renderer_;
  terminal::DecoderKeys keys_;
  loop::ConsoleLoop loop_;
  std::string pending_;   // frames not yet written
  Milliseconds resumed_;  // when the browser last gave the program its turn
  bool handed_back_ = false;
};

}  // namespace vardolin::web
