// The harness itself, checked against the stand-in program whose output is
// known: if these fail, a failing scenario says nothing about the program.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>

#include "e2e/cp437.hpp"
#include "e2e/pty_session.hpp"
#include "e2e/scenario.hpp"

namespace vardolin::e2e {
namespace {

using Clock = std::chrono::steady_clock;

const std::string kStandIn = STAND_IN;

// Entries follow ApplyEnvironment: "NAME=value" sets or replaces a variable, while a bare "NAME"
// removes it.
LaunchOptions StandIn(std::vector<std::string> environment = {}) {
  LaunchOptions options;
  options.program = kStandIn;
  options.environment_changes = std::move(environment);
  return options;
}

// Without a limit the whole output is read; with one, reading stops after that many bytes and a
// program still writing dies of SIGPIPE.
PipedOptions StandInPiped(std::string input, std::optional<std::size_t> limit = std::nullopt,
                          milliseconds timeout = kDefaultWait) {
  PipedOptions options;
  options.program = kStandIn;
  options.input = std::move(input);
  options.read_output_limit = limit;
  options.timeout = timeout;
  return options;
}

// Rows and columns count from 1 and the last column is included, so 1 to 14 covers the 14
// characters. A true result vouches for row 1 only: text further down may still be on its way, so
// tests wait for it separately.
bool Ready(PtySession& s) {
  return s.WaitFor([&] { return s.RowText(1, 1, 14) == "stand-in ready"; });
}

TEST(Cp437, EveryByteHasOneGlyphAndBack) {
  EXPECT_EQ(Cp437Glyph(0), U' ');
  EXPECT_EQ(Cp437Glyph(1), U'☺');
  EXPECT_EQ(Cp437Glyph(8), U'◘');
  EXPECT_EQ(Cp437Glyph(24), U'↑');
  EXPECT_EQ(Cp437Glyph(127), U'⌂');
  EXPECT_EQ(Cp437Glyph(0xF8), U'°');
  EXPECT_EQ(Cp437Glyph(0xFF), U'\u00A0');
  // Byte 0 is left out because it shows as a blank, the same glyph as byte 32, and so cannot be
  // mapped back.
  for (int byte = 1; byte < 256; ++byte) {
    SCOPED_TRACE(byte);
    const char32_t glyph = Cp437Glyph(static_cast<std::uint8_t>(byte));
    // Below 0x80 a code point stands for itself, so only the glyphs of the
    // control bytes do not map back to their byte.
    if (byte < 32) {
      // These glyphs must lie outside ASCII: text such as "\r\n" is then converted to bytes 13 and
      // 10 without clashing with the pictures that those bytes have on screen.
      EXPECT_GE(glyph, 0x80u);
    } else {
      EXPECT_EQ(Cp437Byte(glyph), byte);
    }
  }
  // The expected literal is split because a hex escape takes in every hex digit after it: written
  // in one piece, the C of "Celcius" would become part of the escape.
  EXPECT_EQ(ToCp437("1....°Celcius\r\n"),
            "1....\xF8"
            "Celcius\r\n");
  EXPECT_EQ(ToCp437("☺⌂"), "\x01\x7F");
  // A character that the code page lacks is refused rather than replaced, so a mistyped
  // expectation cannot quietly turn into another byte.
  EXPECT_THROW(ToCp437("€"), std::invalid_argument);
  EXPECT_EQ(EncodeUtf8(DecodeUtf8("°C ░▒▓ ≡")), "°C ░▒▓ ≡");
}

// ANSI numbers colours with red in bit 0 and blue in bit 2, the PC the other way round, so those
// two bits trade places: ANSI 3 (binary 011) becomes 6 (110). Bit 3, the bright one, stays: 9
// becomes 12. Swapping twice gives the start value, which is why the inverse is checked in the
// same loop.
TEST(Colours, AnsiOrderSwapsBlueRedAndCyanBrown) {
  const int pc_of_ansi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int index = 0; index < 16; ++index) {
    EXPECT_EQ(PcColourOfAnsiIndex(index), pc_of_ansi[index]) << index;
    EXPECT_EQ(AnsiIndexOfPcColour(PcColourOfAnsiIndex(index)), index);
  }
  EXPECT_EQ(PcColourOfAnsiIndex(16), kNotPcColour);
  // A digit is the colour in base 32, with 16 added for blinking: 15 gives F, 15 blinking is 31
  // and gives V, 0 blinking is 16 and gives G. A colour outside the sixteen gives a question mark.
  EXPECT_EQ(ColourDigit(7, false), '7');
  EXPECT_EQ(ColourDigit(15, false), 'F');
  EXPECT_EQ(ColourDigit(15, true), 'V');
  EXPECT_EQ(ColourDigit(0, true), 'G');
  EXPECT_EQ(ColourDigit(kNotPcColour, false), '?');
}

// Names are compared whole, so removing TERM leaves TERMINFO alone. "NO87=" sets an empty value,
// which is not the same as removing it, and removing the absent B changes nothing.
TEST(Environment, SetsReplacesAndRemoves) {
  const std::vector<std::string> env =
      ApplyEnvironment({"TERM=xterm", "TERMINFO=/x", "A=1"}, {"TERM", "A=2", "NO87=", "B"});
  EXPECT_EQ(env, (std::vector<std::string>{"TERMINFO=/x", "A=2", "NO87="}));
  const std::vector<std::string> base = BaseEnvironment();
  EXPECT_NE(std::find(base.begin(), base.end(), "TERM=xterm-256color"), base.end());
}

TEST(PtySession, ReadsTextColoursAndCursorOffTheEmulatedScreen) {
  PtySession s(StandIn());
  ASSERT_TRUE(Ready(s)) << s.ScreenText();
  // Output can arrive in pieces, so the ready text alone does not mean that the lower rows are
  // drawn. The cursor's resting place is waited for before the rest is read without waiting.
  ASSERT_TRUE(s.WaitFor([&] { return s.Cursor() == CursorPos{5, 10}; }));
  EXPECT_EQ(s.RowText(2, 5, 10), "RbcBv°");
  EXPECT_EQ(s.RowBytes(2, 10, 10), "\xF8");
  // With no last column the text runs to the right edge, here columns 79 and 80, and blanks are
  // kept.
  EXPECT_EQ(s.RowText(2, 79), "  ");
  // Red, bright blue, index 14, blinking yellow (brown), reverse green on
  // blue (shows blue on green), default colour.
  EXPECT_EQ(s.ForegroundDigits(2, 5, 6), "49BM1?");
  EXPECT_EQ(s.Background(2, 9), 2);
  EXPECT_TRUE(s.Blink(2, 8));
  EXPECT_FALSE(s.Blink(2, 7));
  EXPECT_FALSE(s.CursorVisible());
  EXPECT_EQ(s.Rows(), 25);
  EXPECT_EQ(s.Columns(), 80);
  EXPECT_EQ(s.RowText(4, 1, 10), "size 25x80");
}

TEST(PtySession, ControlsTheEnvironment) {
  {
    PtySession s(StandIn());
    ASSERT_TRUE(Ready(s));
    EXPECT_TRUE(s.WaitFor([&] {
      return s.RowText(3, 1, 32) == "TERM=xterm-256color NO87=(unset)";
    })) << s.ScreenText();
  }
  PtySession s(StandIn({"TERM", "NO87=  fast"}));
  ASSERT_TRUE(Ready(s));
  // The leading blanks of the value must survive, and the blank in column 25 shows that nothing
  // follows it.
  EXPECT_TRUE(s.WaitFor([&] { return s.RowText(3, 1, 25) == "TERM=(unset) NO87=  fast "; }))
      << s.ScreenText();
}

TEST(PtySession, SendsBytesAndKeysInTheTerminalsMode) {
  PtySession s(StandIn());
  ASSERT_TRUE(Ready(s));
  s.Send("zz");
  EXPECT_TRUE(s.WaitFor([&] { return s.RowText(6, 1, 10) == "got: 7A 7A"; })) << s.ScreenText();
  s.PressKey(VTERM_KEY_UP);
  EXPECT_TRUE(s.WaitFor([&] { return s.RowText(6, 1, 13) == "got: 1B 5B 41"; })) << s.ScreenText();
  s.Send("a");  // application cursor keys
  // The Up key changes from ESC [ A to ESC O A only after the emulator has read the program's mode
  // switch, hence the wait. The key checks below rely on that switch having arrived.
  EXPECT_TRUE(s.WaitFor([&] { return s.KeyBytes(VTERM_KEY_UP) == "\x1bOA"; }));
  EXPECT_EQ(s.KeyBytes(static_cast<VTermKey>(VTERM_KEY_FUNCTION(1))), "\x1bOP");
  EXPECT_EQ(s.KeyBytes(VTERM_KEY_KP_ENTER), "\x1bOM");
  // A key with a modifier keeps the bracket form even in application mode; the 5 is 1 plus 4 for
  // Ctrl.
  EXPECT_EQ(s.KeyBytes(VTERM_KEY_LEFT, VTERM_MOD_CTRL), "\x1b[1;5D");
  s.Send("\x03");  // raw mode: Ctrl-C is a byte, not a signal
  EXPECT_TRUE(s.WaitFor([&] { return s.RowText(6, 1, 7) == "got: 03"; })) << s.ScreenText();
  EXPECT_TRUE(s.Running());
}

TEST(PtySession, CleanEndLeavesTermiosAsFound) {
  PtySession s(StandIn());
  ASSERT_TRUE(Ready(s));
  s.Send("q");
  const std::optional<ExitStatus> status = s.WaitExit();
  ASSERT_TRUE(status);
  // The first field is the exit code, the second the signal. A death by signal has -1 as its code,
  // so the two kinds of end cannot be confused.
  EXPECT_EQ(*status, (ExitStatus{0, 0}));
  ASSERT_TRUE(s.TermiosNow());
  EXPECT_EQ(PtySession::TermiosDifference(s.TermiosAtStart(), *s.TermiosNow()), "");
  EXPECT_TRUE(s.CursorVisible());
  EXPECT_TRUE(s.PenIsDefault());
  EXPECT_EQ(s.RowText(1, 1, 14), "stand-in ready");  // the last screen stays
}

// The command "e" ends the program with status 3 without putting the terminal back. The report
// must name the flags that changed and leave out c_oflag, which did not.
TEST(PtySession, RawModeLeftBehindIsReportedFieldByField) {
  PtySession s(StandIn());
  ASSERT_TRUE(Ready(s));
  s.Send("e");
  ASSERT_EQ(s.WaitExit(), (ExitStatus{3, 0}));
  const std::string difference = PtySession::TermiosDifference(s.TermiosAtStart(), *s.TermiosNow());
  EXPECT_NE(difference.find("c_lflag"), std::string::npos) << difference;
  EXPECT_NE(difference.find("ICANON cleared"), std::string::npos) << difference;
  EXPECT_NE(difference.find("ECHO cleared"), std::string::npos) << difference;
  EXPECT_NE(difference.find("ICRNL cleared"), std::string::npos) << difference;
  EXPECT_EQ(difference.find("c_oflag"), std::string::npos) << difference;
  EXPECT_FALSE(s.CursorVisible());
}

TEST(PtySession, ReportsDeathBySignal) {
  {
    PtySession s(StandIn());
    ASSERT_TRUE(Ready(s));
    s.Send("k");
    EXPECT_EQ(s.WaitExit(), (ExitStatus{-1, SIGTERM}));
  }
  PtySession s(StandIn());
  ASSERT_TRUE(Ready(s));
  s.Signal(SIGINT);
  EXPECT_EQ(s.WaitExit(), (ExitStatus{-1, SIGINT}));
}

TEST(PtySession, TracksBellCursorShapeAndAlternateScreen) {
  PtySession s(StandIn());
  ASSERT_TRUE(Ready(s));
  s.Send("b");
  EXPECT_TRUE(s.WaitFor([&] { return s.Bells() == 1; }));
  s.Send("c");
  EXPECT_TRUE(s.WaitFor([&] { return s.CursorVisible(); }));
  s.Send("u");
  EXPECT_TRUE(s.WaitFor([&] { return s.CursorShape() == VTERM_PROP_CURSORSHAPE_UNDERLINE; }));
  s.Send("w");
  // Both conditions stand in one predicate because the switch to the alternate screen and the text
  // on it may be read at different moments.
  EXPECT_TRUE(s.WaitFor([&] { return s.AltScreen() && s.RowText(1, 1, 9) == "alternate"; }));
  // Leaving it brings the normal screen back: a last screen drawn only on
  // the alternate screen would not stay.
  s.Send("W");
  EXPECT_TRUE(s.WaitFor([&] { return !s.AltScreen() && s.RowText(1, 1, 14) == "stand-in ready"; }));
}

// The session has to keep reading while it waits: a terminal's buffer is small, and a program
// whose output nobody takes blocks before it can write "flood done".
TEST(PtySession, KeepsUpWithAFlood) {
  PtySession s(StandIn());
  ASSERT_TRUE(Ready(s));
  s.Send("f");
  EXPECT_TRUE(s.WaitFor([&] { return s.RowText(7, 1, 10) == "flood done"; })) << s.ScreenText();
  EXPECT_GT(s.Transcript().size(), 100000u);
}

TEST(PtySession, ResizeReachesTheProgram) {
  PtySession s(StandIn());
  ASSERT_TRUE(Ready(s));
  s.Resize(30, 100);
  // The new size is read from the row that the program draws, which shows that it learnt of the
  // change and not just that the emulator grew.
  EXPECT_TRUE(s.WaitFor([&] { return s.RowText(4, 1, 11) == "size 30x100"; })) << s.ScreenText();
  EXPECT_EQ(s.Columns(), 100);
}

TEST(PtySession, ClosingTheTerminalHangsUpTheProgram) {
  PtySession s(StandIn());
  ASSERT_TRUE(Ready(s));
  s.CloseTerminal();
  // The program ends by SIGHUP, the signal for a lost controlling terminal, and the last screen
  // can still be read afterwards.
  EXPECT_EQ(s.WaitExit(std::chrono::milliseconds(1000)), (ExitStatus{-1, SIGHUP}));
  EXPECT_EQ(s.RowText(1, 1, 14), "stand-in ready");
}

TEST(PtySession, WaitsEndAtTheDeadlineOrWhenTheProgramHasEnded) {
  PtySession s(StandIn());
  ASSERT_TRUE(Ready(s));
  Clock::time_point start = Clock::now();
  EXPECT_FALSE(s.WaitFor([] { return false; }, std::chrono::milliseconds(200)));
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(200));
  // The upper bound leaves half a second of slack for a busy machine.
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(700));
  s.Send("e");
  start = Clock::now();
  // The predicate can never hold, so returning within a second of the five shows that the end of
  // the program cuts the wait short.
  EXPECT_FALSE(s.WaitFor([] { return false; }, std::chrono::seconds(5)));
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(1));
}

TEST(PtySession, RedirectedStandardStreamsBesideTheTerminal) {
  {
    LaunchOptions options = StandIn();
    options.standard_input = "abc";  // keys from a pipe, the screen on the terminal
    PtySession s(options);
    EXPECT_EQ(s.WaitExit(), (ExitStatus{3, 0}));
    EXPECT_EQ(s.RowText(1, 1, 15), "tty:yes got:abc");
  }
  LaunchOptions options = StandIn();
  options.standard_output_to_pipe = true;
  PtySession s(options);
  ASSERT_TRUE(Ready(s)) << s.ScreenText();  // drawn on the controlling terminal
  EXPECT_TRUE(s.WaitFor([&] { return s.StandardOutput() == "stdout-line\n"; }));
  s.Send("q");
  EXPECT_EQ(s.WaitExit(), (ExitStatus{0, 0}));
}

TEST(PtySession, PreambleStaysUntilOverwrittenAndStartFailuresThrow) {
  LaunchOptions options;
  options.program = "/bin/sh";
  options.arguments = {"-c", "exit 7"};
  options.preamble = "$ earlier output\r\n$ ";
  PtySession s(options);
  EXPECT_EQ(s.WaitExit(), (ExitStatus{7, 0}));
  EXPECT_EQ(s.RowText(1, 1, 16), "$ earlier output");
  // The preamble's second line is "$ ", two characters, so the cursor waits in column 3 of row 2,
  // as after a shell prompt.
  EXPECT_EQ(s.Cursor(), (CursorPos{2, 3}));

  options.program = "/nonexistent/program";
  // A program that cannot be started is reported by the constructor, so a session that exists has
  // a program behind it.
  EXPECT_THROW(PtySession{options}, std::runtime_error);
}

TEST(RunPiped, CapturesBothStreamsWithoutATerminal) {
  PipedResult r = RunPiped(StandInPiped("hello"));
  ASSERT_TRUE(r.status);
  EXPECT_EQ(*r.status, (ExitStatus{5, 0}));
  EXPECT_EQ(r.output, "tty:no got:hello");
  EXPECT_EQ(r.error_output, "stand-in stderr\n");
  EXPECT_GT(r.peak_rss_kb, 0);

  r = RunPiped(StandInPiped(""));
  EXPECT_EQ(r.status, (ExitStatus{0, 0}));
  EXPECT_EQ(r.output, "tty:no got:");
}

// Forked from this process while it holds 64 MB, the program still reports
// only its own memory; its end (a status, or a signal) comes through.
TEST(RunPiped, ALauncherReportsTheProgramsOwnPeakAndPassesItsEndOn) {
  // The string is filled, not just reserved, so that its pages really count as resident memory.
  // The 16 MB bound below could not hold if this process's 64 MB were charged to the program.
  std::string ballast(64 << 20, 'x');
  PipedOptions options = StandInPiped("hello");
  options.launcher = E2E_LAUNCHER;
  PipedResult r = RunPiped(options);
  ASSERT_TRUE(r.status);
  EXPECT_EQ(*r.status, (ExitStatus{5, 0}));
  EXPECT_EQ(r.output, "tty:no got:hello");
  EXPECT_EQ(r.error_output, "stand-in stderr\n");
  EXPECT_GT(r.peak_rss_kb, 0);
  EXPECT_LT(r.peak_rss_kb, 16 * 1024);

  options.input = "flood";
  options.read_output_limit = 10;
  r = RunPiped(options);
  ASSERT_TRUE(r.status);
  // Reading stops after 10 bytes, the next write meets a closed pipe, and the launcher must pass
  // on the signal instead of an exit code of its own.
  EXPECT_EQ(*r.status, (ExitStatus{-1, SIGPIPE}));
  // Using the string here keeps it alive through both runs.
  EXPECT_EQ(ballast.back(), 'x');
}

TEST(RunPiped, KillsAProgramThatOverrunsAndStopsReadingOnRequest) {
  const Clock::time_point start = Clock::now();
  PipedResult r = RunPiped(StandInPiped("hang", std::nullopt, milliseconds(300)));
  // An empty status marks a run that was killed at its timeout, which is why other tests assert
  // the status before reading it.
  EXPECT_FALSE(r.status);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(1));

  r = RunPiped(StandInPiped("flood", 100));
  EXPECT_EQ(r.output.size(), 100u);
  EXPECT_EQ(r.status, (ExitStatus{-1, SIGPIPE}));
}

TEST(Scenario, StepsPassOnTheStandIn) {
  // Steps run in order on one session. A dot in a colour pattern accepts any colour, so "4.B..."
  // checks the first and third cells only. The closing ScreenIs lists every row that may hold
  // text; row 6 ends as "got: 71", the byte of the final "q", with nothing left of the longer echo
  // before it.
  RunScenario(kStandIn, {"StandIn",
                         {"NO87=x"},
                         {Row(1, 1, "stand-in ready"),
                          Row(3, 21, "NO87=x"),
                          Row(2, 5, "RbcBv°"),
                          Colours(2, 5, "49BM1?"),
                          Colours(2, 5, "4.B..."),
                          Background(2, 9, "2"),
                          CursorAt(5, 10),
                          CursorHidden(),
                          Send("zz"),
                          Row(6, 1, "got: 7A 7A"),
                          Key("C-Left"),
                          Row(6, 1, "got: 1B 5B 31 3B 35 44"),
                          Send("b"),
                          Bells(1),
                          Settle(50),
                          Idle(300, 10),
                          Send("q"),
                          Exits(0),
                          CursorShown(),
                          TerminalRestored(),
                          ScreenIs({{1, 1, "stand-in ready"},
                                    {2, 5, "RbcBv°"},
                                    {3, 1, "TERM=xterm-256color NO87=x"},
                                    {4, 1, "size 25x80"},
                                    {6, 1, "got: 71"}})}});
}

// EXPECT_NONFATAL_FAILURE demands exactly one failure containing the given text, so a scenario
// must not add further failures after its first. Within(200) shortens the wait of steps that are
// bound to fail.
TEST(Scenario, AFailingStepIsReportedWithWhatWasThere) {
  const Scenario wrong_colour{
      "WrongColour", {}, {Row(1, 1, "stand-in ready"), Colours(2, 5, "49BF").Within(200)}};
  EXPECT_NONFATAL_FAILURE(RunScenario(kStandIn, wrong_colour), "actual    49BM");
  const Scenario wrong_text{"WrongText", {}, {Row(1, 1, "stand-in steady").Within(200)}};
  EXPECT_NONFATAL_FAILURE(RunScenario(kStandIn, wrong_text), "actual   \"stand-in ready \"");
  const Scenario dirty_end{
      "DirtyEnd", {}, {Row(1, 1, "stand-in ready"), Send("e"), Exits(3), TerminalRestored()}};
  EXPECT_NONFATAL_FAILURE(RunScenario(kStandIn, dirty_end), "ICANON cleared");
  const Scenario modes_left{"ModesLeft",
                            {},
                            {Row(1, 1, "stand-in ready"), Send("a"), Settle(50), Send("q"),
                             Exits(0), TerminalRestored()}};
  // The termios settings are back in order here, but the key modes switched on by "a" are not, and
  // TerminalRestored must catch that as well.
  EXPECT_NONFATAL_FAILURE(RunScenario(kStandIn, modes_left), "keypad Enter sends");
  const Scenario wrong_status{
      "WrongStatus", {}, {Row(1, 1, "stand-in ready"), Send("e"), Exits(0)}};
  EXPECT_NONFATAL_FAILURE(RunScenario(kStandIn, wrong_status), "ended with exit status 3");
  const Scenario spinning{"Spinning", {}, {Row(1, 1, "stand-in ready"), Send("x"), Idle(300, 20)}};
  EXPECT_NONFATAL_FAILURE(RunScenario(kStandIn, spinning), "CPU");
  const Scenario extra_text{
      "ExtraText",
      {},
      {Row(1, 1, "stand-in ready"), ScreenIs({{1, 1, "stand-in ready"}}).Within(200)}};
  // Text in a row that the list does not mention is a failure too.
  EXPECT_NONFATAL_FAILURE(RunScenario(kStandIn, extra_text), "row 2 actual");
}

// Each question mark stands for one digit or capital letter A to F. Everything else must match
// exactly, including the colon and the total length, so a digit too few or too many fails.
TEST(Scenario, AnyLocationStandsForFourHexDigitsTwice) {
  EXPECT_TRUE(MatchesWithLocations("at ????:???? now", "at 1A2B:0376 now"));
  EXPECT_TRUE(MatchesWithLocations("plain", "plain"));
  EXPECT_FALSE(MatchesWithLocations("plain", "plane"));
  EXPECT_FALSE(MatchesWithLocations("at ????:????", "at 1a2b:0376"));
  EXPECT_FALSE(MatchesWithLocations("at ????:????", "at 1A2B-0376"));
  EXPECT_FALSE(MatchesWithLocations("at ????:????", "at 1A2B:037"));
  EXPECT_FALSE(MatchesWithLocations("at ????:????", "at 1A2B:03761"));
  EXPECT_FALSE(MatchesWithLocations("????:???? x", "1A2B:0376 y"));
}

TEST(Scenario, TextAnywhereCursorShapeAndErrorLines) {
  RunScenario(kStandIn, {"Anywhere",
                         {},
                         {Shows("ready"), Shows("size 25x80"), BlockCursor(), Send("u"),
                          UnderlineCursor(), Send("q"), Exits(0)}});
  EXPECT_NONFATAL_FAILURE(
      RunScenario(kStandIn, {"Nowhere", {}, {Shows("stand-in"), Shows("absent").Within(200)}}),
      "no row shows it");
  EXPECT_NONFATAL_FAILURE(
      RunScenario(kStandIn, {"Shape", {}, {Shows("stand-in"), UnderlineCursor().Within(200)}}),
      "the cursor is a block");
  // Standard output can be checked here because OutputToPipe captures it apart from the screen.
  RunScenario(kStandIn, Scenario("Lines", {},
                                 {Exits(0), StandardErrorLines(1), StandardOutputContains("got:")})
                            .WithInput("")
                            .OutputToPipe());
  EXPECT_NONFATAL_FAILURE(
      RunScenario(kStandIn, Scenario("TwoLines", {}, {Exits(0), StandardErrorLines(2).Within(200)})
                                .WithInput("")
                                .OutputToPipe()),
      "standard error has 1 lines");
}

TEST(Scenario, APipedRunIsComparedByteForByte) {
  const std::string error = "stand-in stderr\n";
  // The expected output is written as UTF-8 and compared as code page 437 bytes, so the degree
  // sign matches the single input byte F8. Input and status agree at 2 bytes.
  CheckPipedRun(kStandIn, PipedRun("Echo", {},
                                   "\xF8"
                                   "C",
                                   "tty:no got:°C", 2)
                              .WithStandardError(error));
  // Bytes count from 0: "tty:no got:" fills 0 to 10, "a" is 11, and the wrong "X" is 12.
  EXPECT_NONFATAL_FAILURE(
      CheckPipedRun(kStandIn,
                    PipedRun("Echo", {}, "ab", "tty:no got:aX", 2).WithStandardError(error)),
      "output differs from byte 12");
  EXPECT_NONFATAL_FAILURE(
      CheckPipedRun(kStandIn,
                    PipedRun("Echo", {}, "ab", "tty:no got:ab", 0).WithStandardError(error)),
      "exit status 2");
  // Without WithStandardError any text on standard error counts as a failure, even when output and
  // status are right.
  EXPECT_NONFATAL_FAILURE(CheckPipedRun(kStandIn, {"Echo", {}, "ab", "tty:no got:ab", 2}),
                          "standard error");
}

}  // namespace
}  // namespace vardolin::e2e
