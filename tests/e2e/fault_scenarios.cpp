// Hostile conditions end to end: signals from other processes, a terminal
// that goes away or has no usable type, resizing, a reader that stops early,
// and long or garbage input through pipes with bounded memory.
#include <algorithm>
#include <csignal>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "e2e/cp437.hpp"
#include "e2e/scenario.hpp"
#include "e2e/screens.hpp"

namespace vardolin::e2e {
namespace {

struct Place {
  std::string name;
  std::vector<Step> reach;
};

const std::vector<Place>& Places() {
  static const std::vector<Place> kPlaces = {
      {"AtTheMenu", {MenuShown()}},
      {"InANumberInput",
       {MenuShown(), Send("1"), Row(3, 10, "Enter °C? "), Send("12"), Row(3, 10, "Enter °C? 12")}},
      // Still in the prompt's pause.
      {"AtTheExitPrompt",
       {MenuShown(), Send("1"), Row(3, 10, "Enter °C? "), Send("1.9E38\r"), Row(7, 1, kHitAnyKey)}},
      // Past the pause, waiting for the key.
      {"WaitingForTheExitPromptsKey",
       {MenuShown(), Send("1"), Row(3, 10, "Enter °C? "), Send("1.9E38\r"), Row(7, 1, kHitAnyKey),
        Settle(700)}},
  };
  return kPlaces;
}

std::vector<Step> Then(std::vector<Step> steps, const std::vector<Step>& more) {
  steps.insert(steps.end(), more.begin(), more.end());
  return steps;
}

// Under AddressSanitizer a peak resident figure measures its quarantine and
// shadow memory, not the program's own use.
#if defined(__SANITIZE_ADDRESS__)
#define VARDOLIN_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VARDOLIN_ASAN 1
#endif
#endif
#ifdef VARDOLIN_ASAN
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
constexpr bool kMemoryIsMeasurable = !kAddressSanitizer;
// What the coverage build's counters may add to the program's resident set
// (the pages of code first run after a mark).
#if VARDOLIN_COVERAGE
constexpr int kInstrumentationKb = 2048;
#else
constexpr int kInstrumentationKb = 0;
#endif

std::vector<std::string> TestTerminalEnvironment(const std::string& name) {
  return {"TERMINFO=" E2E_TERMINFO, "TERM=" + name};
}

std::vector<Scenario> FaultScenarios() {
  std::vector<Scenario> scenarios;
  // Another process ends the run: the terminal is handed back, then the
  // signal ends the process so that its parent sees what happened. The first
  // three at every place; every other signal whose default is to end the
  // process (faults included), at the menu and in an input.
  const std::pair<const char*, int> kSignals[] = {
      {"Sigterm", SIGTERM},     {"Sighup", SIGHUP},     {"Sigint", SIGINT},
      {"Sigquit", SIGQUIT},     {"Sigusr1", SIGUSR1},   {"Sigusr2", SIGUSR2},
      {"Sigalrm", SIGALRM},     {"Sigxcpu", SIGXCPU},   {"Sigxfsz", SIGXFSZ},
      {"Sigvtalrm", SIGVTALRM}, {"Sigprof", SIGPROF},   {"Sigsys", SIGSYS},
      {"Sigtrap", SIGTRAP},     {"Sigpwr", SIGPWR},     {"Sigio", SIGIO},
#ifdef SIGSTKFLT
      {"Sigstkflt", SIGSTKFLT},
#endif
      {"Sigrtmin", SIGRTMIN},   {"Sigrtmax", SIGRTMAX}, {"Sigabrt", SIGABRT}};
  for (const auto& [signal_name, signal_number] : kSignals) {
    for (const Place& place : Places()) {
      const bool everywhere =
          signal_number == SIGTERM || signal_number == SIGHUP || signal_number == SIGINT;
      if (!everywhere && place.name != "AtTheMenu" && place.name != "InANumberInput") continue;
      scenarios.push_back(
          {std::string(signal_name) + place.name,
           {},
           Then(place.reach, {Signal(signal_number), KilledBy(signal_number).Within(1000),
                              TerminalRestored()})});
    }
  }
  // Ctrl-\ while the keys come from elsewhere is SIGQUIT from the terminal.
  scenarios.push_back(Scenario("CtrlBackslashWithKeysFromAPipe", {},
                               {Shows("Welcome to Temperature Conversion"), Send("\x1c"),
                                KilledBy(SIGQUIT).Within(1000), TerminalRestored()})
                          .WithInput("")
                          .InputStaysOpen());
  // A crash puts the terminal back from the signal handler, with a reset
  // longer than any fixed buffer would hold.
  scenarios.push_back(
      {"CrashWithALongAttributeReset",
       TestTerminalEnvironment("vardolin-long-reset"),
       {MenuShown(), Signal(SIGABRT), KilledBy(SIGABRT).Within(1000), TerminalRestored()}});

  // Stopped from outside, as a job of a shell: the terminal is the shell's
  // while stopped; brought back (`fg` after the shell reads a line), the run
  // takes it again and draws everything, since the shell wrote over the
  // screen meanwhile. SIGSTOP cannot be caught, so only SIGTSTP.
  const std::vector<Step> kStop = {
      SignalJob(SIGTSTP), Stopped(), Settle(100), TerminalRestored(), Scribble("\x1b[H\x1b[2J$ fg"),
      Send("\r")};
  constexpr const char* kJobOfAShell = "set -m; \"$0\"; read _; fg >/dev/null";
  scenarios.push_back(
      Scenario("StoppedAndContinuedAtTheMenu", {},
               Then(Then({MenuShown()}, kStop),
                    {MenuShown(), CursorHidden(), Send("9"), Exits(0), TerminalRestored()}))
          .Through(kJobOfAShell));
  scenarios.push_back(
      Scenario("StoppedAndContinuedInANumberInput", {},
               Then(Then(Places()[1].reach, kStop),
                    {ScreenIs(ConversionAsks(1, "12")), CursorAt(3, 22), CursorShown(), Send("\r"),
                     ScreenIs(ConversionDone(1, "12", " +12.0°C =  +53.6°F")), Send("m"),
                     MenuShown(), Send("9"), Exits(0), TerminalRestored()}))
          .Through(kJobOfAShell));

  // Standard descriptors closed or odd at start, and a terminal that is not
  // the run's to take.
  // A closed input is an empty one; a closed output discards the text, and
  // the terminal shows none of it.
  scenarios.push_back(
      Scenario("InputClosed", {},
               {Shows("Welcome to Temperature Conversion"), Exits(0), TerminalRestored()})
          .Through("exec \"$0\" <&-"));
  scenarios.push_back(Scenario("OutputClosed", {},
                               {Settle(200), ScreenIs({}), Send("9"), Exits(0), TerminalRestored()})
                          .Through("exec \"$0\" >&-"));
  scenarios.push_back(
      Scenario("ErrorClosed", {}, {MenuShown(), Send("9"), Exits(0), TerminalRestored()})
          .Through("exec \"$0\" 2>&-"));
  // A read error is not a hang-up: the terminal is handed back in full.
  scenarios.push_back(
      Scenario("InputOpenForWritingOnly", {},
               {MenuShown(), Send("x"), Exits(100), StandardErrorLines(1),
                StandardErrorContains("cannot read standard input: Bad file descriptor"),
                TerminalRestored()})
          .Through("exec \"$0\" 0>/dev/tty")
          .ErrorToPipe());
  // No descriptor left for the wake-up pipe: a clean start-up failure. (The
  // sanitizer's own start needs more than one.)
  if (!kAddressSanitizer)
    scenarios.push_back(
        Scenario("OneFreeDescriptor", {},
                 {ScreenIs({{2, 1, "Error during run-time initialization"}}), Exits(1),
                  StandardErrorLines(1), StandardErrorContains("wake-up pipe"), TermiosUnchanged()})
            .Through("ulimit -n 4; exec \"$0\"")
            .ErrorToPipe());
  // Started in the background: it waits to be brought to the foreground, or
  // fails at start when it cannot be stopped to wait.
  scenarios.push_back(Scenario("StartedInTheBackgroundWithStopsIgnored", {},
                               {Exits(1), StandardErrorLines(1),
                                StandardErrorContains("background"), TermiosUnchanged()})
                          .Through("set -m; trap '' TTOU TTIN; \"$0\" & wait $!")
                          .ErrorToPipe());
  scenarios.push_back(Scenario("StartedInTheBackgroundThenBroughtToTheForeground", {},
                               {MenuShown().Within(3000), Send("9"), Exits(0), TerminalRestored()})
                          .Through("set -m; \"$0\" & sleep 0.3; fg >/dev/null"));

  // Output blocked (a reader that never reads): a signal still ends the run
  // at once, and the terminal is handed back.
  for (const auto& [signal_name, signal_number] :
       {std::pair{"Sigterm", SIGTERM}, std::pair{"Sigint", SIGINT}, std::pair{"Sighup", SIGHUP}}) {
    scenarios.push_back(Scenario(std::string(signal_name) + "WhileOutputIsBlocked", {},
                                 {StandardOutputContains("Welcome"), HoldStandardOutput(),
                                  Send(std::string(2500, 'x')), Settle(300), Signal(signal_number),
                                  KilledBy(signal_number).Within(1000), TerminalRestored()})
                            .OutputToPipe());
  }

  // A paste of keys the editor does not type, far larger than the terminal's
  // buffer: memory stays bounded, and Ctrl-C after it still breaks. Its peak
  // is measured from the one in the input before the paste; holding the 4 MB
  // would add four times the margin.
  std::vector<Step> paste = Places()[1].reach;
  if (kMemoryIsMeasurable) paste.push_back(MarkPeakMemory());
  for (int chunk = 0; chunk < 16; ++chunk) paste.push_back(Send(std::string(256 * 1024, '\0')));
  paste.push_back(Send("\x03"));
  paste.push_back(Shows("*Break*").Within(10000));
  if (kMemoryIsMeasurable) paste.push_back(PeakMemoryGrewAtMost(1024 + kInstrumentationKb));
  paste.insert(paste.end(),
               {Shows(kHitAnyKey), Settle(700), Send("x"), Exits(130), TerminalRestored()});
  scenarios.push_back({"FourMegabytePasteOfBeepsInANumberInput", {}, paste});
  // The terminal goes away: the run ends at once instead of spinning.
  for (const Place& place : Places()) {
    if (place.name != "AtTheMenu" && place.name != "InANumberInput") continue;
    scenarios.push_back({"TerminalGoesAway" + place.name,
                         {},
                         Then(place.reach, {CloseTerminal(), KilledBy(SIGHUP).Within(1000)})});
  }

  // No terminal type the screen can be drawn with: the start-up failure on
  // the terminal, status 1, and one line on standard error naming the cause.
  // Control bytes in TERM reach standard error escaped.
  struct TerminalType {
    const char* name;
    std::vector<std::string> environment;
    std::string cause;
  };
  const TerminalType kTerminalTypes[] = {
      {"TermUnset", {"TERM"}, "TERM"},
      {"TermEmpty", {"TERM="}, "TERM"},
      {"TermDumb", {"TERM=dumb"}, "dumb"},
      {"TermUnknown", {"TERM=vardolin-no-such-terminal"}, "vardolin-no-such-terminal"},
      {"TermWithEscapes",
       {"TERM=a\x1b[31mred\x07"},
       "terminal type \"a\\x1B[31mred\\x07\" is not in the terminal database"},
      {"TermHardcopy", TestTerminalEnvironment("vardolin-hardcopy"), "is a hardcopy terminal"},
      {"TermGeneric", TestTerminalEnvironment("vardolin-generic"), "is a generic type"},
      {"TermDescriptionIsAFifo", TestTerminalEnvironment("vardolin-fifo"),
       "vardolin-fifo, is not a regular file"}};
  for (const TerminalType& type : kTerminalTypes) {
    scenarios.push_back(
        Scenario(type.name, type.environment,
                 {ScreenIs({{2, 1, "Error during run-time initialization"}}), Exits(1),
                  StandardErrorLines(1), StandardErrorContains(type.cause), TermiosUnchanged()})
            .ErrorToPipe());
  }

  // A terminal too small for the screen shows a notice; back at 80 x 25
  // the whole screen is drawn again, and the run went on meanwhile.
  const std::vector<Step> kSmall = {Resize(10, 40), Shows("Please enlarge the terminal to 80 x 24"),
                                    Shows("(now 40 x 10)"), Shows("9 at the menu")};
  scenarios.push_back(
      {"ResizedAtTheMenu",
       {},
       Then(Then({MenuShown()}, kSmall),
            {Resize(25, 80), MenuShown(), Colours(4, 15, "EFFFFFF"), Send("x"),
             ScreenIs(MenuWithWrongKey()), Send("9"), Exits(0), TerminalRestored()})});
  scenarios.push_back({"ResizedWhileEditing",
                       {},
                       Then(Then({MenuShown(), Send("1"), Row(3, 10, "Enter °C? "), Send("12"),
                                  Row(3, 10, "Enter °C? 12")},
                                 kSmall),
                            {Send("3"), Settle(100), Resize(25, 80),
                             ScreenIs(ConversionAsks(1, "123")), CursorAt(3, 23), CursorShown(),
                             Send("\r"), ScreenIs(ConversionDone(1, "123", "+123.0°C = +253.4°F")),
                             Send("m"), MenuShown(), Send("9"), Exits(0), TerminalRestored()})});
  return scenarios;
}

INSTANTIATE_TEST_SUITE_P(Faults, Vardolin, testing::ValuesIn(FaultScenarios()), NameOf<Scenario>);

PipedResult Piped(std::string input, milliseconds timeout = kDefaultWait) {
  PipedOptions options;
  options.program = ProgramPath();
  options.environment_changes = {"TERM"};
  options.input = std::move(input);
  options.timeout = timeout;
  options.launcher = E2E_LAUNCHER;
  return RunPiped(options);
}

int Lines(const std::string& text) {
  int lines = 0;
  for (const char c : text) lines += c == '\n' ? 1 : 0;
  return lines + (!text.empty() && text.back() != '\n' ? 1 : 0);
}

// Conversion 1 with 25, then `repeats` more runs of it, then M and 9.
std::string Conversions(int repeats) {
  std::string input = "1";
  for (int i = 0; i < repeats; ++i) input += "25\rx";
  return input + "25\rm9";
}

// `vardolin < input | head -c 100`: the reader goes away while the program
// still has a lot to write. It ends soon, quietly: no message storm.
TEST(VardolinFaults, OutputClosedEarlyEndsQuietly) {
  PipedOptions options;
  options.program = ProgramPath();
  options.environment_changes = {"TERM"};
  options.input = Conversions(20000);
  options.read_output_limit = 100;
  options.timeout = milliseconds(5000);
  options.launcher = E2E_LAUNCHER;
  const PipedResult result = RunPiped(options);
  ASSERT_TRUE(result.status.has_value()) << "still running after 5 s";
  EXPECT_TRUE(*result.status == ExitStatus({-1, SIGPIPE}) || *result.status == ExitStatus({0, 0}))
      << result.status->Describe();
  EXPECT_EQ(result.output, ToCp437(MenuOutput()).substr(0, 100));
  EXPECT_LE(Lines(result.error_output), 1) << result.error_output;
}

// A reader that stalls for longer than a second on a non-blocking pipe: the
// program waits for it without spinning, and every byte arrives. The output
// is more than the pipe holds even after the program widens it (1 MiB).
TEST(VardolinFaults, NonBlockingOutputWhoseReaderStallsLosesNothing) {
  PipedOptions options;
  options.program = ProgramPath();
  options.environment_changes = {"TERM"};
  options.input = Conversions(14000);
  options.timeout = milliseconds(20000);
  const PipedResult plain = RunPiped(options);
  ASSERT_TRUE(plain.status.has_value());
  options.nonblocking_output = true;
  options.stall_reading = milliseconds(1500);
  const PipedResult stalled = RunPiped(options);
  ASSERT_TRUE(stalled.status.has_value()) << "still running after 20 s";
  EXPECT_EQ(*stalled.status, (ExitStatus{0, 0})) << stalled.status->Describe();
  // The pipe was full while the program still had output, so its writes
  // were refused (EAGAIN). Full to within two pages: a pipe holds its bytes
  // in pages, and the last ones written may be partly filled.
  EXPECT_TRUE(stalled.running_after_stall);
  EXPECT_GT(stalled.pipe_capacity, 0u);
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  EXPECT_GT(stalled.unread_after_stall + 2 * page, stalled.pipe_capacity)
      << "the pipe never filled";
  EXPECT_GT(plain.output.size(), stalled.pipe_capacity);
  EXPECT_EQ(stalled.output.size(), plain.output.size());
  EXPECT_TRUE(stalled.output == plain.output);
  EXPECT_EQ(stalled.error_output, "");
}

// Output that cannot be written, input that cannot be read: a failed run,
// with one line on standard error naming the cause.
TEST(VardolinFaults, StreamErrorsFailTheRunWithTheirCause) {
  struct StreamFault {
    const char* shell;
    std::vector<std::string> environment;
    int status;
    const char* cause;
  };
  const StreamFault kFaults[] = {
      {"exec \"$0\" >/dev/full", {}, 101, "cannot write standard output: No space left on device"},
      {"exec \"$0\" >/dev/full",
       {"NO87=x"},
       101,
       "cannot write standard output: No space left on device"},
      {"exec \"$0\" </", {}, 100, "cannot read standard input: Is a directory"},
  };
  for (const StreamFault& fault : kFaults) {
    SCOPED_TRACE(fault.shell);
    PipedOptions options;
    options.program = "/bin/sh";
    options.arguments = {"-c", fault.shell, ProgramPath()};
    options.environment_changes = fault.environment;
    options.environment_changes.push_back("TERM");
    options.input = "1100\r";
    const PipedResult result = RunPiped(options);
    ASSERT_TRUE(result.status.has_value());
    EXPECT_EQ(*result.status, (ExitStatus{fault.status, 0})) << result.status->Describe();
    EXPECT_EQ(result.error_output, "vardolin: " + std::string(fault.cause) + "\n");
  }
}

// 10 MB of random bytes as keys and lines, the output to a pipe: the run
// ends at the end of the input (or at a fatal error) with its memory
// bounded. Byte 3 (break) and "9" (quit at the menu) are left out, so the
// run goes through the whole input.
TEST(VardolinFaults, TenMegabytesOfRandomBytesWithBoundedMemory) {
  const PipedResult short_run = Piped("9");
  ASSERT_TRUE(short_run.status.has_value());

  std::mt19937 random(20240601);
  std::uniform_int_distribution<int> byte(0, 255);
  std::string input(10 * 1024 * 1024, '\0');
  for (char& c : input) {
    int b = byte(random);
    if (b == 3 || b == '9') b = 'x';
    c = static_cast<char>(b);
  }
  const PipedResult result = Piped(input, milliseconds(60000));
  ASSERT_TRUE(result.status.has_value()) << "still running after 60 s";
  EXPECT_TRUE(*result.status == ExitStatus({0, 0}) || *result.status == ExitStatus({62, 0}) ||
              *result.status == ExitStatus({6, 0}))
      << result.status->Describe();
  EXPECT_EQ(result.error_output, *result.status == ExitStatus({62, 0}) ? kInputEndedHint : "");
  if (kMemoryIsMeasurable) {
    EXPECT_LE(result.peak_rss_kb, 2 * short_run.peak_rss_kb)
        << "short run " << short_run.peak_rss_kb << " kB";
  }
  // It went through the input: its lines reached the output.
  EXPECT_GT(result.output.size(), input.size() / 4);
}

// 100,000 conversions in one run: every one written in full, and memory as
// flat as for a single conversion.
TEST(VardolinLongSession, HundredThousandConversionsWithFlatMemory) {
  constexpr int kRepeats = 99999;
  const PipedResult short_run = Piped(Conversions(0));
  ASSERT_TRUE(short_run.status.has_value());
  const PipedResult result = Piped(Conversions(kRepeats), milliseconds(60000));
  ASSERT_TRUE(result.status.has_value()) << "still running after 60 s";
  EXPECT_EQ(*result.status, (ExitStatus{0, 0}));

  // The output column after the menu's prompt is 65 and after a continue
  // prompt 62, so the title breaks at the same place in every repeat.
  const std::string result_line =
      "Enter °C? 25\r\n +25.0°C =  +77.0°F" + std::string(kContinuePrompt);
  const std::string first =
      ToCp437(MenuOutput() + "Inkey Selection: °Celcius to °Fah\r\nrenheit" + result_line);
  const std::string repeat = ToCp437("°Celcius to °Fahren\r\nheit" + result_line);
  const std::string last = ToCp437(
      "Welcome to Temperat\r\n"
      "ure Conversion1....°Celcius to °Fahrenheit2....°Fahrenheit to °Celcius3....°Celc\r\n"
      "ius to  Kelvin4....Kelvin  to °Celcius5....°Fahrenheit to  Kelvin6....Kelvin  to\r\n"
      " °Fahrenheit9....Quit to DOSInkey Selection: ");
  std::string want = first;
  want.reserve(first.size() + kRepeats * repeat.size() + last.size());
  for (int i = 0; i < kRepeats; ++i) want += repeat;
  want += last;
  EXPECT_EQ(result.output.size(), want.size());
  const auto [w, a] =
      std::mismatch(want.begin(), want.end(), result.output.begin(), result.output.end());
  if (w != want.end()) {
    const std::size_t at = static_cast<std::size_t>(w - want.begin());
    ADD_FAILURE() << "output differs from byte " << at << ": expected "
                  << Escaped(want.substr(at, 80)) << ", actual "
                  << Escaped(result.output.substr(at, 80));
  }
  EXPECT_EQ(result.error_output, *result.status == ExitStatus({62, 0}) ? kInputEndedHint : "");
  if (kMemoryIsMeasurable) {
    EXPECT_LE(result.peak_rss_kb, short_run.peak_rss_kb * 5 / 4)
        << "one conversion " << short_run.peak_rss_kb << " kB";
  }
}

}  // namespace
}  // namespace vardolin::e2e
