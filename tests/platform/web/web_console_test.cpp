#include "platform/web/web_console.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "console/screen/scan_codes.hpp"

namespace vardolin::web {
namespace {

using screen::KeyReport;
using screen::TextScreen;

// The page as a script: what was written, every wait with its timeout, and
// the bytes typed during each wait in turn ("" for none), on a clock that
// the waits move on.
class ScriptedHost final : public Host {
 public:
  struct WaitCall {
    std::optional<Milliseconds> timeout;
    bool wakes_on_input;
    int writes_before;
  };

  void Write(std::string_view bytes) override {
    written += bytes;
    ++writes;
  }
  std::string TakeInput() override { return std::exchange(input, {}); }
  void Wait(std::optional<Milliseconds> timeout) override { Pass(timeout, true); }
  void Sleep(Milliseconds duration) override { Pass(duration, false); }
  Milliseconds Now() override { return now; }

  std::string written;
  int writes = 0;
  std::string input;
  std::deque<std::string> arrivals;  // one per wait, typed when it starts
  std::vector<WaitCall> waits;
  Milliseconds now{1000};

 private:
  void Pass(std::optional<Milliseconds> timeout, bool wakes_on_input) {
    waits.push_back({timeout, wakes_on_input, writes});
    ASSERT_LT(waits.size(), 100u) << "the program keeps waiting";
    if (wakes_on_input && !input.empty()) return;  // keys already waiting: a turn of the browser
    if (!arrivals.empty()) {
      const std::string typed = arrivals.front();
      arrivals.pop_front();
      input += typed;
      if (wakes_on_input && !typed.empty()) return;  // woken by the key
    }
    ASSERT_TRUE(timeout.has_value()) << "waits for ever with nothing to come";
    now += *timeout;
  }
};

// The pacing itself is the console loop's (tests/console/loop); these check
// the page's side of it: timeouts in milliseconds, a pause that sleeps, the
// frames written to the page.
TEST(WebConsole, ReadDrawsThenWaitsForKeysAndSettlesALoneEscape) {
  TextScreen screen(80, 25);
  ScriptedHost host;
  WebConsole console(screen, host);
  screen.ClearScreen();
  host.arrivals = {"\x1b", "", "\x1b[A"};
  // The first wait has no deadline; the lone ESC then waits the escape delay.
  EXPECT_EQ(console.keys().Read(), (KeyReport{27, 0}));
  ASSERT_EQ(host.waits.size(), 2u);
  EXPECT_EQ(host.waits[0].timeout, std::nullopt);
  EXPECT_EQ(host.waits[1].timeout, terminal::KeyDecoder::kEscapeDelay);
  EXPECT_NE(host.written.find("\x1b[H\x1b[2J"), std::string::npos) << "drawn before waiting";
  EXPECT_EQ(console.keys().Read(), (KeyReport{0, screen::scan::kUp}));
}

TEST(WebConsole, IdleDrawsAChangeWithoutYieldingElseSleepsUntilAKey) {
  TextScreen screen(80, 25);
  ScriptedHost host;
  WebConsole console(screen, host);
  console.keys().Idle();  // the first frame; the program goes on
  EXPECT_TRUE(host.waits.empty());
  host.arrivals = {"7"};
  console.keys().Idle();  // nothing changed: no timeout, woken by the key
  ASSERT_EQ(host.waits.size(), 1u);
  EXPECT_EQ(host.waits[0].timeout, std::nullopt);
  EXPECT_EQ(host.waits[0].writes_before, 1) << "the frame written before the wait";
  const std::string drawn = host.written;
  EXPECT_NE(drawn.find("\x1b[2J"), std::string::npos);
  EXPECT_EQ(console.keys().TryRead(), (KeyReport{'7', 0}));
  EXPECT_EQ(console.keys().TryRead(), std::nullopt);
  EXPECT_EQ(host.written, drawn);
}

TEST(WebConsole, AScreenUpdateDrawnAtSeveralPollsReachesThePageAsOneWrite) {
  TextScreen screen(80, 25);
  ScriptedHost host;
  WebConsole console(screen, host);
  host.arrivals = {"x"};
  EXPECT_EQ(console.keys().Read(), (KeyReport{'x', 0}));  // the first screen drawn
  const int before = host.writes;
  // A result line, a poll that draws it, the prompt under it, the wait.
  screen.Teletype("result");
  console.keys().Idle();
  screen.Teletype("\r\nprompt");
  host.arrivals = {"m"};
  EXPECT_EQ(console.keys().Read(), (KeyReport{'m', 0}));
  EXPECT_EQ(host.writes, before + 1);
  const std::string last = host.written.substr(host.written.find("result"));
  EXPECT_NE(last.find("prompt"), std::string::npos);
}

TEST(WebConsole, KeysTypedAheadWaitForTheBrowsersTurnOnceTheBudgetIsSpent) {
  TextScreen screen(80, 25);
  ScriptedHost host;
  WebConsole console(screen, host);
  host.input = "ab";
  EXPECT_EQ(console.keys().TryRead(), (KeyReport{'a', 0}));
  EXPECT_EQ(console.keys().TryRead(), (KeyReport{'b', 0}));
  host.input = "cd";
  host.now += WebConsole::kBudget;  // the program has run this long since its turn began
  EXPECT_EQ(console.keys().TryRead(), std::nullopt) << "the keys wait for the next turn";
  EXPECT_TRUE(host.waits.empty());
  EXPECT_EQ(console.keys().Read(), (KeyReport{'c', 0}));
  ASSERT_EQ(host.waits.size(), 1u) << "one turn of the browser";
  EXPECT_TRUE(host.waits[0].wakes_on_input);
  EXPECT_EQ(console.keys().TryRead(), (KeyReport{'d', 0}));
}

TEST(WebConsole, PauseSleepsItsWholeTimeAndKeepsTheKeysTyped) {
  TextScreen screen(80, 25);
  ScriptedHost host;
  WebConsole console(screen, host);
  host.arrivals = {"a"};
  const Milliseconds start = host.now;
  console.Pause(Milliseconds{500});
  EXPECT_EQ(host.now - start, Milliseconds{500});
  for (const auto& wait : host.waits) EXPECT_FALSE(wait.wakes_on_input);
  EXPECT_EQ(console.keys().TryRead(), (KeyReport{'a', 0}));
  host.input = "bc";
  console.keys().DiscardTyped();
  EXPECT_EQ(console.keys().TryRead(), std::nullopt);
}

TEST(WebConsole, HandBackShowsTheCursorOnce) {
  TextScreen screen(80, 25);
  ScriptedHost host;
  WebConsole console(screen, host);
  screen.ClearScreen();
  console.HandBack();
  EXPECT_NE(host.written.find("\x1b[?25h"), std::string::npos);
  const std::string once = host.written;
  console.HandBack();
  EXPECT_EQ(host.written, once);
}

// The page has one terminal: standard output and error are written there, in
// turn with the frames, and a frame after either places its cursor afresh
// (the text moved the terminal's cursor).
TEST(WebConsole, StandardOutputAndErrorGoToThePageTerminal) {
  struct Case {
    bool error;
    const char* text;
    const char* written;
  };
  const Case cases[] = {
      {false, "text of NO87\r\n", "text of NO87\r\n"},
      {true, "cannot set up the screen:\nno terminal",
       "vardolin: cannot set up the screen: no terminal\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TextScreen screen(80, 25);
    ScriptedHost host;
    WebConsole console(screen, host);
    screen.ClearScreen();
    screen.MoveCursor(1, 1);
    screen.WriteText("A");
    console.keys().Idle();
    if (c.error) {
      console.WriteStandardError(c.text);
    } else {
      console.WriteStandardOutput(c.text);
    }
    const std::string before = host.written;
    EXPECT_TRUE(before.ends_with(c.written)) << before;
    screen.MoveCursor(1, 2);
    screen.WriteText("B");
    host.arrivals = {"x"};
    console.keys().Read();  // the frame written before the wait
    const std::string next = host.written.substr(before.size());
    EXPECT_TRUE(next.starts_with("\x1b[1;2H")) << next;
  }
}

TEST(WebConsole, TextForStandardOutputAndErrorReachesThePageAsGlyphs) {
  TextScreen screen(80, 25);
  ScriptedHost host;
  WebConsole console(screen, host);
  // NO87's value from an address such as ?NO87=%1B%5B4h (insert mode).
  console.WriteStandardOutput("\x1b[4h\r\n");
  console.WriteStandardError("\x1b]0;title\x07");
  EXPECT_EQ(host.written, "\u2190[4h\r\nvardolin: \u2190]0;title\u2022\n");
}

}  // namespace
}  // namespace vardolin::web
