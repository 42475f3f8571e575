// The program's surroundings on Windows: the console that shows the screen
// and delivers the keys, standard input and output when they are not the
// console, the console control events, and the hand-back at the end.
//
// Routing is found at construction: a stream is the console when
// GetConsoleMode accepts its handle (the NUL device, which the C library's
// isatty takes for a terminal, is not). The console is set up on first use
// or by SetUp(), in steps that each register their undo for HandBack: the
// control handler and its wake-up event, the PC palette, raw input (no
// processed input: Ctrl-C is a key; window events on). The screen is drawn
// with WriteConsoleOutputW, only the rectangles that changed, at the
// top-left of the window the run found; the cursor is the console's own, in
// the PC's two sizes. When to draw and how to wait is the console loop's
// (console/loop): this class is its host, its key queue (key records are
// decoded as they are read) and its drawer. Every wait is one
// WaitForMultipleObjects on the console input, the redirected input's reader
// and the wake-up event, so the program never spins.
//
// The control handler runs on a thread Windows makes for it (at the x87's
// 53-bit precision): it sets a flag and wakes the wait, nothing else.
// Ctrl-C and Ctrl-Break are then keys while the keys come from the console,
// and end the run like SIGINT while they come from redirected input; a
// closed console window ends it like SIGHUP.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/frame/frame.hpp"
#include "console/loop/console_loop.hpp"
#include "console/screen/keyboard.hpp"
#include "console/screen/text_screen.hpp"
#include "platform/windows/cell_writer.hpp"

namespace vardolin::windows {

class WindowsConsole final : public screen::KeySource,
                             public screen::ByteSource,
                             public screen::ByteSink,
                             public frame::Platform,
                             private loop::Host,
                             private loop::KeyQueue,
                             private loop::Drawer {
 public:
  struct Options {
    // Frames while standard input is not the console come at most this often.
    std::chrono::milliseconds frame_interval{16};
  };

  // The screen is the model presented on the console; the streams are the
  // process's standard handles.
  explicit WindowsConsole(const screen::TextScreen& screen);
  WindowsConsole(const screen::TextScreen& screen, Options options);
  ~WindowsConsole() override;
  WindowsConsole(const WindowsConsole&) = delete;
  WindowsConsole& operator=(const WindowsConsole&) = delete;

  const screen::Routing& routing() const { return routing_; }
  // Sets up the console; idempotent; the first read, wait or pause does it too.
  void SetUp();

  // screen::KeySource (standard input is the console).
  std::optional<screen::KeyReport> TryRead() override;
  screen::KeyReport Read() override;
  void Idle() override;
  void DiscardTyped() override;
  // screen::ByteSource (standard input is not the console).
  std::optional<std::uint8_t> ReadByte() override;
  std::string_view ReadAhead() override;
  void Skip(std::size_t n) override;
  // screen::ByteSink (standard output is not the console).
  void Write(std::string_view bytes) override;
  // frame::Platform.
  void SetUpConsole() override { SetUp(); }
  void WriteStandardOutput(std::string_view bytes) override;
  void WriteStandardError(std::string_view line) override;
  void Pause(std::chrono::milliseconds duration) override;
  void HandBack() override;
  // A read or write that failed other than by a closed reader: the run ends
  // (StreamFailure), and the frame reports the cause with the status.
  std::optional<frame::StreamFault> Failure() const override { return failure_; }
  // A control event ends the run through the frame, never during the hand-back.
  int LateSignal() const override { return 0; }

  // The console control handler as registered (a PHANDLER_ROUTINE): tests
  // call it directly, as wine does not deliver every event.
  static int __stdcall ControlHandler(unsigned long event);

  // How long each phase of blinking cells lasts.
  static constexpr std::chrono::milliseconds kBlinkPhase{267};

 private:
  using Clock = std::chrono::steady_clock;
  struct Native;  // the Windows handles and the console state found at start

  // loop::Host.
  loop::Time Now() override;
  void Check() override;
  loop::KeyQueue* Keys() override;
  loop::Drawer* Screen() override;
  bool TakeInput() override;
  void DiscardInput() override;
  void Wait(std::optional<loop::Time> until, bool watch_input) override;
  void Flush() override { FlushOutput(true); }
  [[noreturn]] void NoKeyboard() override;
  // loop::KeyQueue: reports decoded from the records as they were read.
  bool Ready() const override { return !keys_.empty(); }
  std::optional<screen::KeyReport> Next() override;
  std::optional<loop::Time> Deadline() const override { return std::nullopt; }
  void Settle(loop::Time) override {}
  void Clear() override { keys_.clear(); }
  // loop::Drawer.
  bool Stale() override;
  void Draw() override;

  bool HasScreen() const;
  void CheckSignals();
  bool BlinkShown() const;
  void PlaceOrigin();
  void DrawCursor();
  void FlushOutput(bool may_end);
  void Fail(int status, std::string cause);
  // Takes one batch of the console's input records, without waiting; false
  // when there were none.
  bool ReadRecords();
  // Waits for console input, redirected input, a control event, the next
  // blink phase or the deadline.
  void WaitFor(std::optional<Clock::time_point> until, bool watch_keys, bool watch_input);
  void StartInputReader();

  const screen::TextScreen& screen_;
  screen::Routing routing_;
  std::unique_ptr<Native> native_;
  bool set_up_ = false;
  bool handed_back_ = false;
  std::vector<std::function<void()>> undo_;

  CellWriter writer_;
  std::deque<screen::KeyReport> keys_;
  std::uint64_t initial_generation_ = 0;
  std::uint64_t presented_generation_ = 0;
  std::uint64_t beeps_ = 0;
  bool drawn_ = false;
  bool resized_ = false;
  bool shown_blink_ = true;
  Clock::time_point blink_epoch_{};
  // The cursor as last set: visible, its size, its cell.
  struct ShownCursor {
    bool visible = true;
    unsigned size = 0;
    int row = -1;
    int column = -1;
    friend bool operator==(const ShownCursor&, const ShownCursor&) = default;
  };
  std::optional<ShownCursor> cursor_;

  std::string input_;  // standard input read ahead
  std::size_t input_next_ = 0;
  bool input_ended_ = false;
  std::string output_;  // standard output not yet written
  bool output_closed_ = false;
  std::optional<frame::StreamFault> failure_;
  loop::ConsoleLoop loop_;
};

// The process's environment, "NAME=value" entries in code page 437 (a
// character it lacks as '?'), as the program reads it.
std::vector<std::string> Environment();

}  // namespace vardolin::windows
