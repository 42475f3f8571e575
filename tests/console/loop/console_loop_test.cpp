/*
 * Runs ConsoleLoop against a scripted host and checks the order of drawing, flushing and waiting,
 * the deadlines it waits for and what becomes of typed keys. ScriptedHost is both the loop's Host
 * and its Drawer: typed bytes collect in input, TakeInput hands them to the key decoder with the
 * current time, and Draw clears the stale flag that a test sets. No test sleeps for real, since
 * Wait just moves the scripted clock.
 */
#include "console/loop/console_loop.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "console/errors/run_error.hpp"
#include "console/screen/scan_codes.hpp"
#include "console/terminal/decoder_keys.hpp"

namespace vardolin::loop {
namespace {

using namespace std::chrono_literals;
using screen::KeyReport;
using terminal::DecoderKeys;
using terminal::KeyDecoder;
using terminal::KeyTable;

// A platform as a script: the bytes typed during each wait in turn ("" for
// none), on a clock that only the waits move on, and a log of what the loop
// asked for, in order ("draw", "flush", "wait").
class ScriptedHost final : public Host, public Drawer {
 public:
  struct WaitCall {
    std::optional<Time> until;
    bool watch_input;
  };

  Time Now() override { return now; }
  void Check() override {
    if (end_signal != 0) throw SignalEnd{end_signal};
  }
  KeyQueue* Keys() override { return keyboard ? &keys : nullptr; }
  Drawer* Screen() override { return this; }
  // Feeds what has been typed so far, stamped with the scripted time; false means there was
  // nothing to feed.
  bool TakeInput() override {
    if (input.empty()) return false;
    keys.Feed(std::exchange(input, {}), now);
    return true;
  }
  void DiscardInput() override { input.clear(); }
  void Wait(std::optional<Time> until, bool watch_input) override {
    log.push_back("wait");
    waits.push_back({until, watch_input});
    ASSERT_LT(waits.size(), 100u) << "the loop keeps waiting";
    if (!arrivals.empty()) {
      const std::string typed = arrivals.front();
      arrivals.pop_front();
      input += typed;
      // The key comes at the start of the wait, so the clock stays put. Without watch_input the
      // bytes are kept and the wait runs on to its deadline.
      if (watch_input && !typed.empty()) return;  // woken by the key
    }
    ASSERT_TRUE(until.has_value()) << "waits for ever with nothing to come";
    // max keeps a deadline that has already passed from turning the clock back.
    now = std::max(now, *until);
  }
  void Flush() override { log.push_back("flush"); }
  [[noreturn]] void NoKeyboard() override { throw SignalEnd{1}; }
  bool Stale() override { return stale; }
  void Draw() override {
    log.push_back("draw");
    stale = false;
  }

  DecoderKeys keys{KeyDecoder(KeyTable::Builtin())};
  bool keyboard = true;
  bool stale = false;
  int end_signal = 0;
  std::string input;
  std::deque<std::string> arrivals;  // one per wait, typed when it starts
  std::vector<WaitCall> waits;
  std::vector<std::string> log;
  Time now = 1000ms;
};

using Log = std::vector<std::string>;

TEST(ConsoleLoop, ReadDrawsAndFlushesThenWaitsForKeysAndSettlesALoneEscape) {
  ScriptedHost host;
  ConsoleLoop loop(host);
  host.stale = true;
  host.arrivals = {"\x1b", "", "\x1b[A"};
  // The first wait has no deadline; the lone ESC then waits the escape delay.
  EXPECT_EQ(loop.Read(), (KeyReport{27, 0}));
  ASSERT_EQ(host.waits.size(), 2u);
  EXPECT_EQ(host.waits[0].until, std::nullopt);
  EXPECT_EQ(host.waits[1].until, 1000ms + KeyDecoder::kEscapeDelay);
  EXPECT_TRUE(host.waits[1].watch_input);
  // The second round has no "draw", since the first one cleared the stale flag.
  EXPECT_EQ(host.log, (Log{"draw", "flush", "wait", "flush", "wait"}));
  // The same ESC byte with "[A" behind it in one arrival is the Up key, not a lone escape.
  EXPECT_EQ(loop.Read(), (KeyReport{0, screen::scan::kUp}));
  EXPECT_EQ(loop.TryRead(), std::nullopt);
}

TEST(ConsoleLoop, IdleDrawsTwoFramesAtOnceAndAThirdAtTheIntervalsEnd) {
  ScriptedHost host;
  ConsoleLoop loop(host, 16ms);
  // A model that changes at every poll.
  for (int poll = 0; poll < 4; ++poll) {
    host.stale = true;
    loop.Idle();
  }
  // The first two frames come at 1000ms; after them the loop waits until 1000 + 16 = 1016ms before
  // the third.
  EXPECT_EQ(host.log, (Log{"draw", "draw", "wait", "draw"}));
  ASSERT_EQ(host.waits.size(), 1u);
  EXPECT_EQ(host.waits[0].until, 1016ms) << "the interval after the first of the two frames";
  EXPECT_TRUE(host.waits[0].watch_input);
}

TEST(ConsoleLoop, IdleWithNothingChangedFlushesAndSleepsUntilAKey) {
  ScriptedHost host;
  ConsoleLoop loop(host);
  host.arrivals = {"7"};
  loop.Idle();
  EXPECT_EQ(host.log, (Log{"flush", "wait"}));
  EXPECT_EQ(host.waits[0].until, std::nullopt);
  EXPECT_EQ(loop.TryRead(), (KeyReport{'7', 0}));
  // A key already waiting: the poll returns at once.
  host.input = "8";
  loop.Idle();
  EXPECT_EQ(host.waits.size(), 1u);
  EXPECT_EQ(loop.TryRead(), (KeyReport{'8', 0}));
}

TEST(ConsoleLoop, PauseWaitsItsWholeTimeAndKeepsTheKeysTyped) {
  ScriptedHost host;
  ConsoleLoop loop(host);
  host.stale = true;
  host.arrivals = {"a"};
  // "a" arrives during the first wait, but Pause does not watch the input, so the clock still goes
  // from 1000ms to 1500ms and the key is read afterwards.
  loop.Pause(500ms);
  EXPECT_EQ(host.now, 1500ms);
  EXPECT_EQ(host.log.front(), "draw");
  for (const auto& wait : host.waits) {
    EXPECT_FALSE(wait.watch_input);
    EXPECT_EQ(wait.until, 1500ms);
  }
  EXPECT_EQ(loop.TryRead(), (KeyReport{'a', 0}));
  host.input = "bc";
  loop.DiscardTyped();
  EXPECT_EQ(loop.TryRead(), std::nullopt);
}

TEST(ConsoleLoop, PresentThrottledDrawsAtMostOnceAnInterval) {
  ScriptedHost host;
  ConsoleLoop loop(host, 16ms);
  host.stale = true;
  loop.PresentThrottled();
  host.stale = true;
  host.now += 15ms;
  // At 1015ms one millisecond is missing, so nothing is drawn and the model stays stale; the call
  // at 1016ms draws it without its being marked again.
  loop.PresentThrottled();
  EXPECT_EQ(host.log, (Log{"draw"}));
  host.now += 1ms;
  loop.PresentThrottled();
  EXPECT_EQ(host.log, (Log{"draw", "draw"}));
}

TEST(ConsoleLoop, TheHostsEndAndAMissingKeyboard) {
  ScriptedHost host;
  ConsoleLoop loop(host);
  host.input = "x";
  host.end_signal = 15;
  try {
    // The signal wins over input: "x" is waiting, yet the read ends with the exception.
    loop.TryRead();
    ADD_FAILURE() << "no SignalEnd";
  } catch (const SignalEnd& end) {
    EXPECT_EQ(end.signal_number, 15);
  }
  host.end_signal = 0;
  host.keyboard = false;
  EXPECT_EQ(loop.TryRead(), std::nullopt);
  loop.Idle();
  loop.DiscardTyped();
  EXPECT_TRUE(host.waits.empty()) << "no keyboard: a poll does not wait";
  // end_signal is 0 by now, so the exception comes from NoKeyboard, not from Check.
  EXPECT_THROW(loop.Read(), SignalEnd);
}

}  // namespace
}  // namespace vardolin::loop
