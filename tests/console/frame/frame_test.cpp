/*
 * Runs RunProgram against a fake platform, scripted keys and a string sink, and checks what each
 * way of ending a program leaves behind. The body passed in ends by throwing, or just returns;
 * RunProgram turns that into a report, perhaps an exit prompt, a hand-back of the terminal and a
 * RunOutcome. FakePlatform's log shows the order of those steps, while the screen or the sink
 * shows the text. The remaining tests cover smaller pieces directly: message texts, the NO87
 * environment entry, and the location, which is a hash of the file's base name plus a line number.
 */
#include "console/frame/frame.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "console/arith/extended.hpp"
#include "console/arith/single.hpp"
#include "console/errors/message_catalogue.hpp"
#include "console/number/format.hpp"
#include "console/screen/text.hpp"
#include "support/console_fakes.hpp"
#include "support/run_error_of.hpp"

namespace vardolin::frame {
namespace {

using fakes::ScriptedKeys;
using fakes::StringSink;

// Logs set-up, pauses, the hand-back and standard error lines as bracketed tags, so a test can
// compare their order as one string. Writes to standard output leave no tag; they only add to
// stdout_bytes. With null keys, Pause types nothing.
class FakePlatform : public Platform {
 public:
  explicit FakePlatform(ScriptedKeys* keys) : keys_(keys) {}
  void SetUpConsole() override {
    log += "[setup]";
    if (fail_setup) throw StartUpFailure{kInitializationError, "TERM is not set"};
  }
  void WriteStandardOutput(std::string_view bytes) override { stdout_bytes += bytes; }
  void WriteStandardError(std::string_view line) override {
    log += "[stderr]";
    // Lines are joined without a trailing newline, the form RunOutcome's standard_error has when a
    // run writes two of them.
    if (!stderr_line.empty()) stderr_line += '\n';
    stderr_line += line;
  }
  void Pause(std::chrono::milliseconds) override {
    log += "[pause]";
    // Keys typed during the pause must not end the prompt.
    if (keys_ != nullptr) keys_->Add('z');
  }
  void HandBack() override {
    log += "[handback]";
    // Set only here, so RunProgram sees this failure only if it asks Failure() after the
    // hand-back. It replaces a failure set earlier.
    if (fail_at_hand_back) failure = StreamFault{kExitOutputFailure, "cannot write: No space"};
  }
  std::optional<StreamFault> Failure() const override { return failure; }
  int LateSignal() const override { return late_signal; }

  bool fail_setup = false;
  bool fail_at_hand_back = false;
  std::optional<StreamFault> failure;
  int late_signal = 0;
  std::string log;
  std::string stdout_bytes;
  std::string stderr_line;

 private:
  ScriptedKeys* keys_;
};

RunOutcome RunWith(screen::Console console, FakePlatform& platform,
                   const std::function<void(Console)>& body,
                   const std::vector<std::string>& environment = {}) {
  return RunProgram(environment, console, platform, body);
}

TEST(ErrorReport, TextForKnownCodesAndClasses) {
  // 0x1006 and 6 name the same message. Segment and offset print as four upper-case hex digits, so
  // 0x00AB becomes 00AB. Two codes leave the usual shape: 0x9400 has no " in " before "module",
  // and 0x9801 prints no address at all.
  EXPECT_EQ(ErrorReportText(0x1006, {0x1A2B, 0x0376}),
            "\r\nOverflow in module VARDOLIN at address 1A2B:0376\r\n");
  EXPECT_EQ(ErrorReportText(6, {0x00AB, 0x000C}),
            "\r\nOverflow in module VARDOLIN at address 00AB:000C\r\n");
  EXPECT_EQ(ErrorReportText(0x1099, {1, 2}),
            "\r\nUnprintable error in module VARDOLIN at address 0001:0002\r\n");
  EXPECT_EQ(ErrorReportText(0x9000, {1, 2}),
            "\r\nInternal error in module VARDOLIN at address 0001:0002\r\n");
  EXPECT_EQ(ErrorReportText(0x9400, {1, 2}),
            "\r\nno line numbermodule VARDOLIN at address 0001:0002\r\n");
  EXPECT_EQ(ErrorReportText(0x9801, {1, 2}), "\r\nError during run-time initialization\r\n");
}

TEST(MessageCatalogue, EntriesAndFallback) {
  EXPECT_EQ(MessageText(0x1005), "Illegal function call");
  EXPECT_EQ(MessageText(62), "Input past end of file");
  EXPECT_EQ(MessageText(0x8000), "Redo from start");
  EXPECT_EQ(MessageText(0x1001), "Unprintable error");
  EXPECT_EQ(MessageText(0x9A02), "R6002\r\n- floating point not loaded\r\n");
}

TEST(No87, ExactUpperCaseEntryAndItsValue) {
  struct Case {
    std::vector<std::string> environment;
    bool found;
    std::string message;
  };
  // The name must match exactly and be followed by '='. Leading blanks of the value go, inner ones
  // stay: "  soft math" gives "soft math". An entry with an empty or blank value still counts as
  // found.
  const Case cases[] = {
      {{"HOME=/root", "NO87=  soft math"}, true, "soft math"},
      {{"NO87="}, true, ""},
      {{"NO87=   "}, true, ""},
      {{"no87=word"}, false, ""},
      {{"NO87"}, false, ""},
      {{"XNO87=word"}, false, ""},
  };
  for (const Case& c : cases) {
    // Starts as true so that the not-found rows pass only if No87Message writes false.
    bool found = true;
    EXPECT_EQ(No87Message(c.environment, &found), c.message);
    EXPECT_EQ(found, c.found);
  }
}

// Members are initialised in the order declared, and console's initialiser calls Wire, which uses
// routing, sink, screen and keyboard; console must therefore stay below them. Some tests assign
// routing after Wire has run and expect the sink to fill, so the screen has to follow the member
// itself and not a copy.
class FrameTest : public ::testing::Test {
 protected:
  screen::Console Wire() {
    screen.SetRouting(routing, &sink);
    return {screen, keyboard};
  }

  screen::Routing routing;  // the console's until a test changes it
  StringSink sink;
  screen::TextScreen screen;
  ScriptedKeys keys;
  screen::Keyboard keyboard{&keys, nullptr, routing};
  screen::Console console = Wire();
  FakePlatform platform{&keys};
};

TEST_F(FrameTest, No87WritesItsValueFirstAndSelectsSoftwareArithmetic) {
  const auto run = RunWith(console, platform, [](Console) { throw NormalEnd{}; },
                           {"NO87=  Coprocessor ignored"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(platform.stdout_bytes, "Coprocessor ignored\r\n");
  EXPECT_EQ(CurrentArithmetic(), ArithmeticUnit::kSoftware);
  EXPECT_EQ(platform.log, "[setup][handback]");
  // The arithmetic unit outlives a run, so this second run shows that it is chosen afresh:
  // lower-case no87 does not match, and the unit goes back to native where that is available.
  // stdout_bytes adds up over both runs, so an unchanged value means nothing more was written.
  RunWith(console, platform, [](Console) { throw NormalEnd{}; }, {"no87=x"});
  EXPECT_EQ(platform.stdout_bytes, "Coprocessor ignored\r\n");
  EXPECT_EQ(CurrentArithmetic() == ArithmeticUnit::kNative, NativeExtendedAvailable());
}

TEST_F(FrameTest, FatalErrorReportsOnAFreshLineKeepingColoursThenPrompts) {
  // The clear leaves the cells in colour 14, and the later switch to 7 must not recolour the
  // report: it keeps the attribute its cells already have, which is why row 5 is expected in 0x0E.
  screen.SetForeground(14);
  screen.ClearScreen();
  screen.MoveCursor(3, 10);
  screen.SetForeground(7);
  screen.WriteText("Enter? 1.9E38");
  screen.LineEnd();
  keys.Add('a');  // typed before the prompt: discarded
  keys.Later('b');
  const auto run = RunWith(console, platform, [](Console) { RaiseError(kOverflow); });
  EXPECT_EQ(run.status, kOverflow);
  // The input stood on row 3 and its line end moved to row 4; the report's leading CR LF brings it
  // to row 5. Its closing CR LF and one empty line put the prompt on row 7, and the key's line end
  // leaves the cursor on row 8.
  EXPECT_EQ(screen.RowText(5, 1, 29), "Overflow in module VARDOLIN a");
  EXPECT_EQ(screen.At(5, 1).attribute, 0x0E);
  EXPECT_EQ(screen.RowText(6), std::string(80, ' '));
  EXPECT_EQ(screen.RowText(7, 1, 31), "Hit any key to return to system");
  EXPECT_EQ(screen.CursorPosition(), (screen::TextScreen::Position{8, 1}));
  EXPECT_EQ(platform.log, "[setup][pause][handback]");
  EXPECT_TRUE(keys.Empty());  // 'z' from the pause was discarded, then one key read
}

TEST_F(FrameTest, ExitPromptTakesAnyKeyIncludingBreakAndExtended) {
  namespace scan = screen::scan;
  // Break, F1, Ctrl-C, and reports the key reader drops.
  for (auto report : {screen::KeyReport{0, scan::kBreak}, screen::KeyReport{0, scan::kF1},
                      screen::KeyReport{3, 0}, screen::KeyReport{0, scan::kCentre},
                      screen::KeyReport{0, scan::kCtrlUp}, screen::KeyReport{0, scan::kAltLeft},
                      screen::KeyReport{0, scan::kAltTab}, screen::KeyReport{0xE0, 0}}) {
    SCOPED_TRACE(testing::Message() << int{report.character} << "," << int{report.scan});
    ScriptedKeys quiet;
    screen::Keyboard quiet_keyboard{&quiet, nullptr, routing};
    FakePlatform plain{nullptr};
    // Queued with Later because a key already waiting would be dropped by the discard before the
    // prompt. An empty queue afterwards shows that the prompt took this report.
    quiet.Later(report.character, report.scan);
    const auto run =
        RunWith({screen, quiet_keyboard}, plain, [](Console) { RaiseError(kDivisionByZero); });
    EXPECT_EQ(run.status, kDivisionByZero);
    EXPECT_TRUE(quiet.Empty());
  }
}

// The exit prompt goes on where the report's teletype output stopped: on the
// bottom row that is row 25, so exactly one empty line always separates them.
TEST_F(FrameTest, ReportOnTheLastRowKeepsOneEmptyLineBeforeThePrompt) {
  screen.ClearScreen();
  screen.MoveCursor(24, 1);
  screen.WriteText("Enter? 1.9E38");
  screen.LineEnd();  // scrolls: the input line is now row 23
  keys.Later('b');
  // The report's leading CR LF goes from row 24 to row 25 without scrolling. Its closing line end,
  // the empty line and the key's line end then scroll once each, so the report moves from 25 to 22
  // and the input line from 23 to 20.
  const auto run = RunWith(console, platform, [](Console) { RaiseError(kOverflow); });
  EXPECT_EQ(run.status, kOverflow);
  // Report, empty line, prompt; the key's line end then scrolled them once more.
  EXPECT_EQ(screen.RowText(20, 1, 13), "Enter? 1.9E38");
  EXPECT_EQ(screen.RowText(22, 1, 8), "Overflow");
  EXPECT_EQ(screen.RowText(23), std::string(80, ' '));
  EXPECT_EQ(screen.RowText(24, 1, 31), "Hit any key to return to system");
  EXPECT_EQ(screen.RowText(25), std::string(80, ' '));
  EXPECT_EQ(screen.CursorPosition(), (screen::TextScreen::Position{24, 1}));
}

// "*Break*" that runs past column 80 wraps; the prompt follows on the next row.
TEST(FrameBreak, WrapsAtTheRightEdgeThenThePromptOnTheNextRow) {
  struct Case {
    int row;         // of the typed line
    int break_row;   // of "*Brea" once everything is written
    int prompt_row;  // before the key that ends the prompt
  };
  const Case cases[] = {{3, 3, 5}, {24, 23, 25}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    screen::TextScreen screen;
    ScriptedKeys keys;
    screen::Keyboard keyboard{&keys, nullptr, screen.routing()};
    FakePlatform platform{nullptr};
    screen.ClearScreen();
    screen.MoveCursor(c.row, 1);
    screen.WriteText(std::string(75, '1'));
    keys.Later('x').Later('y');  // one per discard: before "*Break*", after the pause
    RunWith({screen, keyboard}, platform, [](Console) { throw BreakRequest{}; });
    const int scrolled = c.prompt_row == 25 ? 1 : 0;  // by the key's line end
    // The ones fill columns 1 to 75, so "*Brea" takes 76 to 80 and "k*" wraps. From row 3 nothing
    // scrolls. From row 24 one scroll has put "*Brea" on row 23 before the key, and the key's line
    // end makes that 22, with the prompt on 24.
    EXPECT_EQ(screen.RowText(c.break_row - scrolled, 70, 80), "111111*Brea");
    EXPECT_EQ(screen.RowText(c.break_row - scrolled + 1, 1, 3), "k* ");
    EXPECT_EQ(screen.RowText(c.prompt_row - scrolled, 1, 31), "Hit any key to return to system");
  }
}

// Every end that hands the screen back takes the KeyLine down first.
TEST(FrameEnds, KeyLineIsSwitchedOffAtEveryEnd) {
  struct Case {
    const char* end;
    std::function<void(Console)> body;
  };
  const Case cases[] = {
      {"normal", [](Console) { throw NormalEnd{}; }},
      {"error", [](Console) { RaiseError(kOverflow); }},
      {"break", [](Console) { throw BreakRequest{}; }},
      {"signal", [](Console) { throw SignalEnd{1}; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.end);
    screen::TextScreen screen;
    ScriptedKeys keys;
    // A break discards keys twice and needs both; an error discards once and stops at the first
    // key; the normal and signal ends show no prompt.
    keys.Later('x').Later('y');
    screen::Keyboard keyboard{&keys, nullptr, screen.routing()};
    FakePlatform platform{nullptr};
    screen.ClearScreen();
    screen.ToggleKeyLine();
    // Without this check a key line that never appeared would let the blank row below pass.
    ASSERT_EQ(screen.RowText(25, 1, 2), "1 ");
    RunWith({screen, keyboard}, platform, c.body);
    EXPECT_FALSE(screen.KeyLineOn());
    EXPECT_EQ(screen.RowText(25), std::string(80, ' '));
  }
}

TEST_F(FrameTest, BreakWritesBehindTheCursorAndExits130) {
  screen.ClearScreen();
  screen.MoveCursor(3, 10);
  screen.WriteText("Enter? 12");
  keys.Add('x');
  // 'x' goes in the discard before "*Break*", 'y' and the pause's 'z' in the one after the pause,
  // and 'w' ends the prompt.
  keys.Later('y').Later('w');
  const auto run = RunWith(console, platform, [](Console) { throw BreakRequest{}; });
  EXPECT_EQ(run.status, kExitBreak);
  EXPECT_EQ(screen.RowText(3, 10, 25), "Enter? 12*Break*");
  EXPECT_EQ(screen.RowText(4, 1, 31), "Hit any key to return to system");
}

TEST_F(FrameTest, RedirectedOutputGetsTheReportAndNoPrompt) {
  routing = fakes::kOutputRedirected;
  const auto run = RunWith(console, platform, [](Console) { RaiseError(kInputPastEndOfFile); });
  EXPECT_EQ(run.status, kInputPastEndOfFile);
  // Only the first 24 characters are compared, since the address that follows holds the line of
  // the RaiseError call above.
  EXPECT_EQ(sink.bytes().substr(0, 24), "\r\nInput past end of file");
  EXPECT_EQ(platform.log, "[setup][handback]");
}

// Redirected input that ends inside a number input: standard output has the
// report alone, and one line on standard error, after the hand-back, tells why.
TEST(FrameEnds, InputEndedInANumberHintsOnStandardError) {
  struct Case {
    const char* name;
    screen::Routing routing;
    int error;
    bool hint;
  };
  const Case cases[] = {
      {"keys from a pipe", fakes::kInputRedirected, kInputPastEndOfFile, true},
      {"both redirected", fakes::kBothRedirected, kInputPastEndOfFile, true},
      {"keys from the terminal", fakes::kOutputRedirected, kInputPastEndOfFile, false},
      {"another error", fakes::kBothRedirected, kOverflow, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    screen::Routing routing = c.routing;
    StringSink sink;
    screen::TextScreen screen;
    screen.SetRouting(routing, &sink);
    ScriptedKeys keys;
    keys.Later('x');
    screen::Keyboard keyboard{&keys, nullptr, routing};
    FakePlatform platform{nullptr};
    const int error = c.error;
    const auto run = RunWith({screen, keyboard}, platform, [&](Console) { RaiseError(error); });
    EXPECT_EQ(run.status, c.error);
    if (c.hint) {
      EXPECT_THAT(platform.stderr_line, testing::HasSubstr("inside a number input"));
      EXPECT_THAT(platform.stderr_line, testing::HasSubstr("lines end with CR"));
      EXPECT_EQ(platform.log, "[setup][handback][stderr]");
    } else {
      EXPECT_EQ(platform.stderr_line, "");
    }
    if (!routing.output_is_console) {
      EXPECT_EQ(sink.bytes().find("vardolin:"), std::string::npos);
    }
  }
}

// Memory running out is error 14, blamed on the frame ("frame.cpp").
TEST_F(FrameTest, OutOfMemoryIsOutOfStringSpace) {
  routing = fakes::kOutputRedirected;
  const auto run = RunWith(console, platform, [](Console) { throw std::bad_alloc{}; });
  EXPECT_EQ(run, (RunOutcome{kOutOfStringSpace, 0, ""}));
  // 57 characters reach just past the colon. 97B9 is the hash of "frame.cpp"; the offset after it
  // is a line in that file and would change with edits there.
  EXPECT_EQ(sink.bytes().substr(0, 57),
            "\r\nOut of string space in module VARDOLIN at address 97B9:");
}

TEST_F(FrameTest, StartUpFailurePrintsItsTextAndExitsOne) {
  platform.fail_setup = true;
  bool menu_ran = false;
  const auto run = RunWith(console, platform, [&](Console) { menu_ran = true; });
  // A failed set-up skips the body but not the hand-back, and the reason goes to standard error
  // only after it, as the log shows.
  EXPECT_FALSE(menu_ran);
  EXPECT_EQ(run.status, kExitStartUpFailure);
  EXPECT_EQ(platform.stdout_bytes, "\r\nError during run-time initialization\r\n");
  EXPECT_EQ(platform.stderr_line, "cannot start: TERM is not set");
  EXPECT_EQ(platform.log, "[setup][handback][stderr]");
}

TEST_F(FrameTest, SignalEndHandsBackWithoutPrompt) {
  const auto run = RunWith(console, platform, [](Console) { throw SignalEnd{15}; });
  EXPECT_EQ(run, (RunOutcome{128 + 15, 15, ""}));
  EXPECT_EQ(platform.log, "[setup][handback]");
}

TEST_F(FrameTest, LowLevelFaultBannerAnd255) {
  routing = fakes::kBothRedirected;
  const auto run = RunWith(console, platform, [](Console) { throw LowLevelFault{0x9A02}; });
  EXPECT_EQ(run.status, kExitLowLevelFault);
  EXPECT_EQ(sink.bytes(), "\r\nrun-time error R6002\r\n- floating point not loaded\r\n");
}

// Every end as RunProgram returns it: the status, the signal to raise again,
// the line it wrote to standard error. A stream failure, thrown or met on the
// way out, gives its status and its cause, unless a signal ended the run.
TEST(FrameEnds, EachEndsOutcomeCarriesItsStatusAndStandardErrorLine) {
  // What goes wrong besides the end itself.
  enum Extra { kNone = 0, kSetUpFails = 1, kHandBackFails = 2, kLateSignal = 4 };
  struct Case {
    const char* end;
    std::function<void(FakePlatform&)> body;
    int extra;
    RunOutcome outcome;
  };
  const std::string no_space = "cannot write: No space";
  const auto normal = [](FakePlatform&) { throw NormalEnd{}; };
  const auto error = [](FakePlatform&) { RaiseError(kOverflow); };
  const auto signal = [](FakePlatform&) { throw SignalEnd{15}; };
  // A signal decides the status as 128 plus its number, the first one winning, so 15 then 1 gives
  // 143. Next comes a stream failure, and last the end's own status. The standard error line is
  // kept apart from this: an error with a late signal and a failed hand-back returns 129 and still
  // carries the output failure's text.
  const Case cases[] = {
      {"normal", normal, kNone, {kExitNormal, 0, ""}},
      {"menu returned", [](FakePlatform&) {}, kNone, {kExitNormal, 0, ""}},
      {"error", error, kNone, {kOverflow, 0, ""}},
      {"out of memory",
       [](FakePlatform&) { throw std::bad_alloc{}; },
       kNone,
       {kOutOfStringSpace, 0, ""}},
      {"break", [](FakePlatform&) { throw BreakRequest{}; }, kNone, {kExitBreak, 0, ""}},
      {"signal", signal, kNone, {128 + 15, 15, ""}},
      {"signal, then a failed hand-back", signal, kHandBackFails, {128 + 15, 15, no_space}},
      {"signal, then another during the hand-back", signal, kLateSignal, {128 + 15, 15, ""}},
      {"stream failure",
       [](FakePlatform& platform) {
         // The exception is thrown without data; the status and text come from Failure(), so the
         // failure is set before the throw.
         platform.failure = StreamFault{kExitInputFailure, "cannot read standard input: EIO"};
         throw StreamFailure{};
       },
       kNone,
       {kExitInputFailure, 0, "cannot read standard input: EIO"}},
      {"normal end, then a failed hand-back",
       normal,
       kHandBackFails,
       {kExitOutputFailure, 0, no_space}},
      {"error, then a failed hand-back", error, kHandBackFails, {kExitOutputFailure, 0, no_space}},
      {"normal end, then a signal during the hand-back", normal, kLateSignal, {128 + 1, 1, ""}},
      {"error, then a signal and a failure during the hand-back",
       error,
       kLateSignal | kHandBackFails,
       {128 + 1, 1, no_space}},
      {"start-up failure",
       normal,
       kSetUpFails,
       {kExitStartUpFailure, 0, "cannot start: TERM is not set"}},
      {"start-up failure, then a failed hand-back",
       normal,
       kSetUpFails | kHandBackFails,
       {kExitOutputFailure, 0, "cannot start: TERM is not set\n" + no_space}},
      {"low-level fault",
       [](FakePlatform&) { throw LowLevelFault{0x9A02}; },
       kNone,
       {kExitLowLevelFault, 0, ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.end);
    const screen::Routing routing = fakes::kBothRedirected;
    StringSink sink;
    screen::TextScreen screen;
    screen.SetRouting(routing, &sink);
    screen::Keyboard keyboard{nullptr, nullptr, routing};
    FakePlatform platform{nullptr};
    platform.fail_setup = (c.extra & kSetUpFails) != 0;
    platform.fail_at_hand_back = (c.extra & kHandBackFails) != 0;
    if ((c.extra & kLateSignal) != 0) platform.late_signal = 1;
    const auto run = RunWith({screen, keyboard}, platform, [&](Console) { c.body(platform); });
    EXPECT_EQ(run, c.outcome);
    EXPECT_EQ(platform.stderr_line, c.outcome.standard_error) << "written as returned";
  }
}

TEST(Location, HashOfTheBaseNameAndTheLine) {
  struct Case {
    const char* file;
    unsigned line;
    Location expected;
  };
  // Only the part after the last '/' is hashed, so frame.cpp gives 0x97B9 with or without
  // directories. The line fills 16 bits, 65535 being the largest that fits.
  const Case cases[] = {
      {"frame.cpp", 7, {0x97B9, 7}},
      {"/src/console/frame/frame.cpp", 7, {0x97B9, 7}},
      {"build/../frame.cpp", 65535, {0x97B9, 0xFFFF}},
      {"frame_test.cpp", 300, {0x95B6, 300}},
      {"a.cpp", 1, {0x1AC3, 1}},
      {"dir/", 2, {0x1CD9, 2}},  // an empty base name
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Location::From(SourcePoint::current(c.file, c.line)), c.expected) << c.file;
  }
}

// Each operation that raises an error blames the line that called it.
TEST(Location, EveryRaisingOperationBlamesItsCaller) {
  constexpr std::uint16_t kThisFile = 0x95B6;  // "frame_test.cpp"
  screen::TextScreen screen;
  number::Picture picture;
  std::string sink;
  auto out = std::back_inserter(sink);
  // 2^63 * 2^200 = 2^263, far above the largest Single (just under 2^128), so both SingleToInt and
  // Store must raise.
  const Extended huge = Extended::FromParts(false, std::uint64_t{1} << 63, 200);
  struct Case {
    const char* operation;
    // Filled from __LINE__ on the row that also holds the call, so each row must stay on one
    // source line; that is why the formatter is switched off around the table.
    unsigned line;
    std::function<void()> call;
  };
  // clang-format off
  const Case cases[] = {
      {"MoveCursor", __LINE__, [&] { screen.MoveCursor(0, 1); }},
      {"SetForeground", __LINE__, [&] { screen.SetForeground(32); }},
      {"FirstChars", __LINE__, [] { screen::FirstChars("abc", -1); }},
      {"CharCode", __LINE__, [] { screen::CharCode(""); }},
      {"SingleToInt", __LINE__, [] { SingleToInt(Single{40000}); }},
      {"SingleToInt of an expression", __LINE__, [&] { SingleToInt(huge); }},
      {"Store", __LINE__, [&] { huge.Store(); }},
      {"Divide", __LINE__, [] { Divide(Extended::FromUnsigned(1), Extended::FromUnsigned(0)); }},
      {"PutValue", __LINE__, [&] { picture.StartPicture("x"); picture.PutValue(out, 1); }},
  };
  // clang-format on
  for (const Case& c : cases) {
    const std::optional<RunError> error = fakes::RunErrorOf(c.call);
    // ASSERT, not EXPECT: the next check dereferences the optional, which must not be empty.
    ASSERT_TRUE(error.has_value()) << c.operation;
    EXPECT_EQ(error->location(), (Location{kThisFile, static_cast<std::uint16_t>(c.line)}))
        << c.operation;
  }
}

}  // namespace
}  // namespace vardolin::frame
