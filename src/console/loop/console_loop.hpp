// The console loop, written once for every platform: when to draw, how to
// wait for a key (with the deadline of a half-read escape sequence), what an
// idle poll does, and the exit prompt's pause.
//
// A platform gives three parts. Its Host is the outside world: the time,
// waits, input taken without waiting, buffered output, and signals (or
// their equivalent). Its KeyQueue holds the key reports, decoded from the
// bytes a terminal sent or delivered decoded by a console. Its Drawer puts
// the screen model on the screen: a terminal renderer writing escape
// sequences, or a console writing cells.
//
// The loop waits only where the program waits: for a key (Read), at a poll
// that found no key and nothing changed on the screen (Idle), and in Pause;
// it draws and flushes just before it waits for a key. A poll that finds the
// model changed draws and returns at once; only a third frame within one
// frame interval waits for the interval's end. So a host that holds what is
// written until Flush sends each screen update in one piece, and never
// yields in the middle of one.
#pragma once

#include <chrono>
#include <optional>

#include "console/screen/keyboard.hpp"

namespace vardolin::loop {

// On the host's monotonic clock, from any fixed origin.
using Time = std::chrono::nanoseconds;

// Frames during an idle poll (and while redirected input is read) come at
// most twice in this interval.
inline constexpr std::chrono::milliseconds kFrameInterval{16};

// Key reports waiting to be read, filled by the host.
class KeyQueue {
 public:
  virtual ~KeyQueue() = default;
  virtual bool Ready() const = 0;
  virtual std::optional<screen::KeyReport> Next() = 0;
  // When a half-read key settles by itself (a lone Escape), if one is pending.
  virtual std::optional<Time> Deadline() const = 0;
  // Settles what is pending when its deadline has passed.
  virtual void Settle(Time now) = 0;
  // Forgets every report and whatever is half read.
  virtual void Clear() = 0;
};

// The screen model's presenter.
class Drawer {
 public:
  virtual ~Drawer() = default;
  // The model differs from what the screen shows.
  virtual bool Stale() = 0;
  // Writes a frame that makes the screen show the model.
  virtual void Draw() = 0;
};

class Host {
 public:
  virtual ~Host() = default;
  // A monotonic clock.
  virtual Time Now() = 0;
  // Takes what happened outside the program since the last look (a signal,
  // a resize, the terminal gone, a failed stream) and throws the end of the
  // run (SignalEnd, StreamFailure) if one ended it. A host that sets its
  // console up lazily does it at the first call.
  virtual void Check() = 0;
  // The console's keys and screen; nullptr while there are none (input or
  // output redirected).
  virtual KeyQueue* Keys() = 0;
  virtual Drawer* Screen() = 0;
  // Moves input that has arrived into Keys(), without waiting; false when
  // none came.
  virtual bool TakeInput() = 0;
  // Drops the input that has arrived; Keys() was cleared just before.
  virtual void DiscardInput() = 0;
  // Returns at `until` (never, when nullopt), on a wake-up (a signal), or
  // when watch_input and input may have arrived; may take input meanwhile.
  // The loop draws and flushes before it waits for a key.
  virtual void Wait(std::optional<Time> until, bool watch_input) = 0;
  // Sends the output held so far; may end the run as Check does.
  virtual void Flush() = 0;
  // A key read when there is no keyboard to wait for: ends the run.
  [[noreturn]] virtual void NoKeyboard() = 0;
};

class ConsoleLoop final : public screen::KeySource {
 public:
  explicit ConsoleLoop(Host& host, Time frame_interval = kFrameInterval)
      : host_(host), frame_interval_(frame_interval) {}

  // screen::KeySource.
  std::optional<screen::KeyReport> TryRead() override;
  screen::KeyReport Read() override;
  void Idle() override;
  void DiscardTyped() override;
  // Draws, then waits the whole duration; keys typed meanwhile stay queued.
  void Pause(std::chrono::milliseconds duration);

  // Draws the model if it changed; the throttled one at most once a frame
  // interval (for a host that reads redirected input meanwhile).
  void Present();
  void PresentThrottled();

 private:
  // Takes what arrived until a key is ready, and settles what timed out.
  void PumpKeys(KeyQueue& keys);
  void Wait(std::optional<Time> until, bool watch_input);

  Host& host_;
  Time frame_interval_;
  Time last_frame_{};
  Time frame_before_last_{};
};

}  // namespace vardolin::loop
