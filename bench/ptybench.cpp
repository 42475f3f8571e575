// ptybench: the program measured from outside, the way a user and a script
// meet it, and printed as one table beside its targets.
//
// On an 80 x 25 pseudo-terminal read back through libvterm: start to the
// complete menu, CPU and bytes written while idle at the menu and at the
// continue prompt, key-to-screen latency, peak resident memory. Through
// pipes: conversions per second, beside GNU units in the same run. With
// --micro, the Google Benchmark microbenchmarks join the table.
//
//   build/ptybench --help
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/cp437.hpp"
#include "e2e/pty_session.hpp"

namespace {

using namespace vardolin::e2e;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The --help branch prints this text to stdout, and Usage prints it to stderr after the problem
// line. The defaults quoted here are typed by hand, so a change to Settings or to the sibling
// names set in ParseArguments has to be made here as well.
constexpr const char* kUsage = R"(usage: ptybench [options]

Runs vardolin on an 80 x 25 pseudo-terminal (xterm-256color, read back through
libvterm) and through pipes, and prints one Markdown table of the results
beside their targets. Exit status 1 when a screen did not appear as expected
or a run failed; a missed target is only marked in the table.

  --program PATH     the program (default: vardolin next to ptybench)
  --starts N         start-up samples, start to the complete menu (default
                     30), taking turns with the floor and the portable build
  --floor PATH       the start-up floor (default: start_floor next to ptybench)
  --portable PATH    the portable build, timed beside the program (default: none)
  --idle SECONDS     each idle window, at the menu and at the continue
                     prompt (default 5)
  --cycles N         latency rounds (default 50); each round opens a
                     conversion from the menu, types two values with Enter,
                     continues once and goes back with M, so every key kind
                     gets at least N samples
  --gap MS           quiet time before each key, as between a person's key
                     presses (default 25)
  --conversions N    conversions through pipes, for vardolin and for units
                     (default 100000)
  --units PATH       GNU units (default: units on PATH; "none" skips it)
  --valgrind PATH    counts the instructions per piped conversion with
                     callgrind (default: valgrind on PATH; "none" skips it)
  --micro PATH       a Google Benchmark binary (build/vardolin-bench) whose
                     results join the table (default: none)
  --micro-time SEC   --benchmark_min_time for it (default 0.2)
  --launcher PATH    runs the piped program as its child and reports its own
                     peak memory (default: the build's e2e_launcher)
  --no-pty           skip the pseudo-terminal measurements
  --no-pipes         skip the pipe measurements
  --help             this text

Latency is from writing the key to the pseudo-terminal until the bytes that
complete the expected screen (every row, and the cursor) have been read and
fed to the emulator. CPU is user + system time of the program (its CPU
clock) over the idle window, as a percentage of one core.
)";

// What the command line decides, filled once by ParseArguments and then passed around as const. An
// empty floor or program never reaches the measurements by default, because ParseArguments sets
// both to siblings of this binary; an empty portable or micro means that part is left out.
struct Settings {
  std::string program;
  int starts = 30;
  std::string floor;
  std::string portable;
  double idle_seconds = 5;
  int cycles = 50;
  int gap_ms = 25;
  int conversions = 100000;
  std::string units = "units";
  std::string valgrind = "valgrind";
  std::string micro;
  std::string micro_time = "0.2";
  // E2E_LAUNCHER is a macro that the build has to define as a string; without it this file does
  // not compile.
  std::string launcher = E2E_LAUNCHER;
  bool pty = true;
  bool pipes = true;
};

// Ends the process with status 2, which keeps a wrong command line apart from the status 1 that
// main returns for a failed run. Since it does not return, its callers need no error path of their
// own.
[[noreturn]] void Usage(const std::string& problem) {
  std::fprintf(stderr, "ptybench: %s\n%s", problem.c_str(), kUsage);
  std::exit(2);
}

// Gives the path of a file in the directory of the running binary, so the defaults work from any
// current directory: /opt/b/ptybench and "start_floor" give /opt/b/start_floor. If the link cannot
// be read, the bare name is returned.
std::string Sibling(const std::string& name) {
  char self[4096];
  // readlink writes no terminating NUL, so the string below is built from the returned length and
  // not from the buffer as a C string.
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return name;
  std::string path(self, static_cast<std::size_t>(n));
  return path.substr(0, path.rfind('/') + 1) + name;
}

// Defaults go in first and each option overwrites its own field, so the last of a repeated option
// wins. Arguments are handled from left to right: --help exits with 0 as soon as it is met, but a
// bad option before it has already ended the run with 2.
Settings ParseArguments(int argc, char** argv) {
  Settings s;
  s.program = Sibling("vardolin");
  s.floor = Sibling("start_floor");
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Takes the next argument and moves i past it, so the loop does not read the value as an
    // option. It must be called once per option, since a second call would swallow another
    // argument.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) Usage(arg + " needs a value");
      return argv[++i];
    };
    // Accepts a decimal number only if strtol stops at the end of the text, so "12x" is refused.
    // The upper limit of 100,000,000 fits an int, which makes the narrowing cast lossless.
    auto number = [&](int low) {
      const std::string text = value();
      char* end = nullptr;
      const long n = std::strtol(text.c_str(), &end, 10);
      if (*end != '\0' || n < low || n > 100000000) Usage("bad value for " + arg + ": " + text);
      return static_cast<int>(n);
    };
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      std::exit(0);
    } else if (arg == "--program") {
      s.program = value();
    } else if (arg == "--portable") {
      s.portable = value();
    } else if (arg == "--floor") {
      s.floor = value();
    } else if (arg == "--starts") {
      s.starts = number(1);
    } else if (arg == "--idle") {
      s.idle_seconds = std::atof(value().c_str());
      if (s.idle_seconds <= 0) Usage("--idle needs a positive number of seconds");
    } else if (arg == "--cycles") {
      s.cycles = number(1);
    } else if (arg == "--gap") {
      s.gap_ms = number(0);
    } else if (arg == "--conversions") {
      s.conversions = number(1);
    } else if (arg == "--units") {
      s.units = value();
    } else if (arg == "--valgrind") {
      s.valgrind = value();
    } else if (arg == "--micro") {
      s.micro = value();
    } else if (arg == "--micro-time") {
      s.micro_time = value();
    } else if (arg == "--launcher") {
      s.launcher = value();
    } else if (arg == "--no-pty") {
      s.pty = false;
    } else if (arg == "--no-pipes") {
      s.pipes = false;
    } else {
      Usage("unknown option " + arg);
    }
  }
  return s;
}

// A program name looked up on PATH, as a shell would; empty when absent.
std::string FindOnPath(const std::string& name) {
  // A name with a slash is a path already and is not searched for, only checked for execute
  // permission.
  if (name.find('/') != std::string::npos) return ::access(name.c_str(), X_OK) == 0 ? name : "";
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    // An empty entry, as between the colons of "/bin::/usr/bin", stands for the current directory,
    // which is the shell's rule too.
    std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

// ---------------------------------------------------------------- the table

struct TableRow {
  std::string measure;
  std::string result;
  std::string target;  // empty: no target
  std::optional<bool> met;
};

// Formats into a fixed buffer, so a result longer than 255 bytes is cut. The arguments go through
// C varargs: each must match its conversion in type, and a std::string has to be passed as
// c_str().
std::string Format(const char* format, auto... values) {
  char text[256];
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

// 1234567 -> "1,234,567"
std::string Grouped(double value) {
  // The sign is taken off first so that only digits are counted below. For 1234567 there are seven
  // digits, and a comma goes in before index 1 and index 4, where six and three digits are left.
  // Fractions are rounded to a whole number.
  const std::string digits = Format("%.0f", std::fabs(value));
  std::string out = value < 0 ? "-" : "";
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

// The kilobytes reported by the kernel are units of 1024 bytes, so one division gives MiB: 4096
// becomes 4.00.
double Mib(long kb) { return static_cast<double>(kb) / 1024.0; }

// Builds text such as "<model>, 2 cores of 8" for the line above the table. The model is that of
// the first processor listed; where /proc/cpuinfo has no "model name" line, "unknown CPU" stays.
std::string MachineName() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line, model = "unknown CPU";
  while (std::getline(cpuinfo, line)) {
    if (line.rfind("model name", 0) == 0) {
      // The colon is followed by one blank, and the + 2 steps over both.
      model = line.substr(line.find(':') + 2);
      break;
    }
  }
  // The cores this run may use (taskset narrows them), of those online.
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  cpu_set_t set;
  CPU_ZERO(&set);
  // The affinity mask counts the cores this process may be scheduled on. If the call fails, the
  // online count is used instead, and the " of N" part then drops out because both numbers are
  // equal.
  const long usable = ::sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : online;
  return model + ", " + std::to_string(usable) + (usable == 1 ? " core" : " cores") +
         (usable != online ? " of " + std::to_string(online) : "");
}

// The first three fields of /proc/loadavg: how idle the machine was.
std::string LoadAverage() {
  std::ifstream file("/proc/loadavg");
  std::string one, five, fifteen;
  file >> one >> five >> fifteen;
  return one.empty() ? "unknown" : one + " " + five + " " + fifteen;
}

// Prints the finished rows as a Markdown table. Cell texts are written as they are, so a "|"
// inside a measure or a result would split the cell.
void PrintTable(const std::vector<TableRow>& rows, const std::string& load_at_start) {
  std::printf("Machine: %s; load average %s at the start\n\n", MachineName().c_str(),
              load_at_start.c_str());
  std::printf("| Measure | Result | Target | Met |\n|---|---|---|---|\n");
  for (const TableRow& row : rows) {
    // met has three states: not set leaves the cell blank for rows without a verdict, true gives
    // "yes", and false gives a bold "no". The first test asks whether there is a value, the second
    // what it is.
    const char* met = !row.met ? "" : *row.met ? "yes" : "**no**";
    std::printf("| %s | %s | %s | %s |\n", row.measure.c_str(), row.result.c_str(),
                row.target.empty() ? "–" : row.target.c_str(), met);
  }
}

// ------------------------------------------------------- the emulated screen

// What the screen must show: every row in full, and the cursor.
struct Expected {
  std::vector<std::string> rows;    // UTF-8, 80 glyphs each; index 0 is row 1
  std::optional<CursorPos> cursor;  // nullopt: hidden
  std::string what;                 // for failure reports
};

// The starting point of each expected screen: 25 rows of 80 blanks. The cursor is left unset,
// which means it must be hidden, so a screen with a visible cursor has to set it.
Expected BlankScreen(std::string what) {
  Expected e;
  e.rows.assign(25, std::string(80, ' '));
  e.what = std::move(what);
  return e;
}

// Overwrites part of a row, with row and column counted from 1. The work is done in UTF-32 because
// "°" takes two bytes in UTF-8 but one column; cutting the UTF-8 directly would shift everything
// after it. Text that runs past the right edge makes the line longer for a moment, and the cut to
// 80 drops the excess.
void Put(Expected& e, int row, int column, std::string_view utf8) {
  std::u32string line = DecodeUtf8(e.rows[static_cast<std::size_t>(row - 1)]);
  const std::u32string text = DecodeUtf8(utf8);
  line.replace(static_cast<std::size_t>(column - 1), text.size(), text);
  e.rows[static_cast<std::size_t>(row - 1)] = EncodeUtf8(line.substr(0, 80));
}

// The rows are compared glyph by glyph, so the spelling and the double blanks here have to be
// exactly what the program draws. The cursor stays unset: a menu with a visible cursor does not
// count as complete.
Expected Menu() {
  Expected e = BlankScreen("the complete menu");
  Put(e, 2, 25, "Welcome to Temperature Conversion");
  Put(e, 4, 15, "1....°Celcius to °Fahrenheit");
  Put(e, 5, 15, "2....°Fahrenheit to °Celcius");
  Put(e, 7, 15, "3....°Celcius to  Kelvin");
  Put(e, 8, 15, "4....Kelvin  to °Celcius");
  Put(e, 10, 15, "5....°Fahrenheit to  Kelvin");
  Put(e, 11, 15, "6....Kelvin  to °Fahrenheit");
  Put(e, 14, 15, "9....Quit to DOS");
  Put(e, 16, 30, "Inkey Selection: ");
  return e;
}

// One menu entry as the screen shows it. The results are fixed text rather than computed here, so
// they check the program's arithmetic and its rounding together with its layout.
struct Conversion {
  const char* title;
  const char* prompt;
  // Two values to type and the result lines they give.
  const char* first;
  const char* first_result;
  const char* second;
  const char* second_result;
};

// In menu order, because ConversionOf turns key n into index n - 1. The typed values are plain
// ASCII digits, which lets Asking use their byte count as a width.
constexpr Conversion kConversions[] = {
    {"°Celcius to °Fahrenheit", "Enter °C? ", "100", "+100.0°C = +212.0°F", "260",
     "+260.0°C = +500.0°F"},
    {"°Fahrenheit to °Celcius", "Enter °F? ", "212", "+212.0°F = +100.0°C", "500",
     "+500.0°F = +260.0°C"},
    {"°Celcius to Kelvin", "Enter °C? ", "100", "+100.0°C = 373.0K", "327", "+327.0°C = 600.0K"},
    {"Kelvin to °Celcius", "Enter K? ", "373", "373.0K = +100.0°C", "600", "600.0K = +327.0°C"},
    {"°Fahrenheit to Kelvin", "Enter °F? ", "212", "+212.0°F = 373.0K", "500", "+500.0°F = 533.0K"},
    {"Kelvin to °Fahrenheit", "Enter K? ", "373", "373.0K = +212.0°F", "533", "533.0K = +500.0°F"},
};
constexpr const char* kContinuePrompt = "Press M for Main Menu, ANY key to Continue";

// choice is a menu key from 1 to 6; nothing here checks the range.
const Conversion& ConversionOf(int choice) {
  return kConversions[static_cast<std::size_t>(choice - 1)];
}

// The conversion's screen while the value is typed: title, prompt, what is
// typed so far, the cursor after it.
Expected Asking(int choice, const std::string& typed) {
  const Conversion& c = ConversionOf(choice);
  Expected e = BlankScreen(std::string("conversion ") + std::to_string(choice) + " asking, \"" +
                           typed + "\" typed");
  Put(e, 1, 15, c.title);
  Put(e, 3, 10, std::string(c.prompt) + typed);
  // The prompt is measured in glyphs and not bytes because of its "°". For "Enter °C? " with "100"
  // typed this is 10 + 10 + 3, so the cursor is expected in column 23 of row 3.
  const int column = 10 + static_cast<int>(DecodeUtf8(c.prompt).size() + typed.size());
  e.cursor = CursorPos{3, column};
  return e;
}

// After Enter: the result line; with the continue prompt once it is drawn.
Expected Answered(int choice, const std::string& typed, const std::string& result,
                  bool with_prompt) {
  // Built on the asking screen because title, prompt and typed value stay visible after Enter.
  // Asking has set a cursor, which must be reset: the program hides it while the result is shown.
  Expected e = Asking(choice, typed);
  e.what = "conversion " + std::to_string(choice) + " showing " + result +
           (with_prompt ? " and the continue prompt" : "");
  e.cursor.reset();
  Put(e, 5, 8, result);
  if (with_prompt) Put(e, 25, 20, kContinuePrompt);
  return e;
}

// Whether the screen is e. With row_25_free row 25 is not looked at: just
// after Enter the continue prompt may or may not be drawn yet.
bool Shows(const PtySession& s, const Expected& e, bool row_25_free) {
  // The cursor is compared before the rows, since it is the cheap test and settles many
  // mismatches. Visibility has to agree first; a position is compared only when a visible cursor
  // is expected.
  if (e.cursor.has_value() != s.CursorVisible()) return false;
  if (e.cursor && s.Cursor() != *e.cursor) return false;
  for (int row = 1; row <= 25; ++row) {
    if (row == 25 && row_25_free) continue;
    // The whole row is compared, trailing blanks included, so leftovers of an earlier screen
    // anywhere on the line count as a mismatch.
    if (s.RowText(row) != e.rows[static_cast<std::size_t>(row - 1)]) return false;
  }
  return true;
}

// Thrown when a run cannot give a valid figure. main catches it as a std::exception, prints the
// text and returns 1 without printing a table.
struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Puts the screen and the cursor into the message at the moment of the failure, because the
// session is closed while the exception unwinds and cannot be looked at later.
[[noreturn]] void Fail(const PtySession& s, const std::string& what) {
  std::string screen = s.ScreenText();
  const CursorPos cursor = s.Cursor();
  throw Failure(what + "\nthe screen (cursor " + (s.CursorVisible() ? "shown" : "hidden") + " at " +
                std::to_string(cursor.row) + ", " + std::to_string(cursor.column) + "):\n" +
                screen);
}

// Waits for one expected screen. A full check costs tens of microseconds, so
// the screen is looked at once before the key goes out and afterwards only
// when new output has come in; the time taken is that of the read that
// completed the screen, never that of a check.
class Watch {
 public:
  // Both arguments are kept by reference and must outlive the watch. A temporary Expected is fine
  // only when Until is called in the same full expression, as WaitShown does. The constructor
  // makes the first full check, so build the watch before reading the clock for a key.
  Watch(PtySession& s, const Expected& e, bool row_25_free = false)
      : s_(s), e_(e), row_25_free_(row_25_free), seen_(s.Transcript().size()) {
    shown_ = Shows(s_, e_, row_25_free_);
  }
  // since: when the output seen so far had been read (or the key was sent).
  Clock::time_point Until(Clock::time_point since, milliseconds timeout = milliseconds(3000)) {
    // If the screen was already complete at construction, no read changes this and since itself is
    // returned. That is why callers pass the time of the send or of the last read they know about.
    Clock::time_point last_read = since;
    const bool ok = s_.WaitFor(
        [&] {
          // The transcript only grows, so a changed size means new output. Without this test each
          // call of the predicate would pay for a full comparison.
          if (s_.Transcript().size() != seen_) {
            // The clock is read before Shows runs; the other way round, the cost of the check
            // would be added to the latency.
            last_read = Clock::now();
            seen_ = s_.Transcript().size();
            shown_ = Shows(s_, e_, row_25_free_);
          }
          return shown_;
        },
        timeout);
    // On a timeout the failure names the expected screen, which is what Expected::what is kept
    // for.
    if (!ok) Fail(s_, "timed out waiting for " + e_.what);
    return last_read;
  }

 private:
  PtySession& s_;
  const Expected& e_;
  bool row_25_free_;
  std::size_t seen_;
  bool shown_ = false;
};

// Waits for a screen outside any measurement.
void WaitShown(PtySession& s, const Expected& e) { Watch(s, e).Until(Clock::now()); }

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// CPU time (user + system) of a running process, in seconds: its CPU clock
// to the nanosecond, or the tick counts of /proc when that is refused.
std::optional<double> CpuSeconds(const PtySession& s) {
  // The process clock counts in nanoseconds, while /proc counts in ticks, commonly 10 ms. Against
  // a 5 s window one such tick would already be 0.2 % of a core, close to the 0.5 % target.
  // Nothing is returned when neither source gives a value.
  clockid_t clock;
  timespec now{};
  if (::clock_getcpuclockid(s.Pid(), &clock) == 0 && ::clock_gettime(clock, &now) == 0)
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
  if (auto cpu = s.CpuTime()) return std::chrono::duration<double>(*cpu).count();
  return std::nullopt;
}

// The program's own peak resident set so far (VmHWM; wait4 would count
// the pages of this process it shared between fork and exec).
long PeakResidentKb(const PtySession& s) {
  // Works only while the process is alive, since a finished one no longer has the memory lines in
  // its status file; callers must read this before they send the quit key. atol skips the blanks
  // after the six characters of "VmHWM:" and stops at the unit.
  std::ifstream status("/proc/" + std::to_string(s.Pid()) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  Fail(s, "no VmHWM in /proc/" + std::to_string(s.Pid()) + "/status");
}

struct Idle {
  double cpu_percent = 0;
  std::size_t bytes = 0;
  double seconds = 0;
};

// Measures a program that nobody touches. Output is still read during the window, so bytes counts
// what the program wrote on its own between the two transcript sizes.
Idle MeasureIdle(PtySession& s, double seconds) {
  // Lets the drawing of the previous screen finish first, so its bytes and its CPU time do not
  // count as idle work.
  s.Settle(milliseconds(200));
  const std::size_t bytes_before = s.Transcript().size();
  const auto cpu_before = CpuSeconds(s);
  const Clock::time_point start = Clock::now();
  // The predicate is never true, so this waits out the full window and goes on collecting output
  // meanwhile.
  s.WaitFor([] { return false; }, milliseconds(static_cast<long long>(seconds * 1000)));
  const Clock::time_point end = Clock::now();
  const auto cpu_after = CpuSeconds(s);
  s.WaitFor([] { return false; }, milliseconds(1));  // what came in the last instant
  if (!cpu_before || !cpu_after) Fail(s, "the program ended while idle");
  Idle idle;
  idle.seconds = std::chrono::duration<double>(end - start).count();
  // Divides by the measured length and not the requested one, because the wait can overrun. For
  // example, 0.015 s of CPU over 5 s is 0.3 % of one core.
  idle.cpu_percent = 100.0 * (*cpu_after - *cpu_before) / idle.seconds;
  idle.bytes = s.Transcript().size() - bytes_before;
  return idle;
}

struct Samples {
  std::vector<double> ms;
  // Sorts a copy, so ms keeps the order of measurement. An even count takes the mean of the middle
  // two: 1, 2, 4 and 9 give 3. Both this and Max need at least one sample, which the lower limit
  // of 1 for --starts and --cycles provides.
  double Median() const {
    std::vector<double> sorted = ms;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t n = sorted.size();
    return n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
  }
  double Max() const { return *std::max_element(ms.begin(), ms.end()); }
};

LaunchOptions OnTerminal(const Settings& settings) {
  LaunchOptions options;
  options.program = settings.program;
  return options;
}

// Must be called at the menu, where 9 means quit. Besides ending the session, it checks that the
// whole run finished properly; a run that hangs or ends with another status fails the benchmark.
void Quit(PtySession& s) {
  s.Send("9");
  const auto status = s.WaitExit(milliseconds(3000));
  if (!status || *status != ExitStatus{0, 0})
    Fail(s, "key 9 did not end the run with status 0 (" +
                (status ? status->Describe() : std::string("still running")) + ")");
}

void AddLatency(std::vector<TableRow>& table, const std::string& what, const Samples& samples,
                bool with_target) {
  // With a target, both limits must hold: a median of 0.4 ms with a maximum of 6 ms is a miss. The
  // limits stand once in the text and once in the comparison and have to be changed together.
  const double median = samples.Median(), max = samples.Max();
  TableRow row{
      "Key to screen: " + what + " (median / max of " + std::to_string(samples.ms.size()) + ")",
      Format("%.3f / %.3f ms", median, max), "", std::nullopt};
  if (with_target) {
    row.target = "< 0.5 / < 5 ms";
    row.met = median < 0.5 && max < 5;
  }
  table.push_back(row);
}

// The floor under every key latency: the same round trip to a program that
// only copies each byte back (cat, with the terminal raw).
Samples RoundTrip(const Settings& settings) {
  LaunchOptions options;
  options.program = "/bin/sh";
  // Raw mode without echo makes cat the only source of the returned byte. With echo on, the
  // terminal driver would answer by itself, and without raw mode cat would get nothing before a
  // newline. exec replaces the shell, so no extra process stays in the path.
  options.arguments = {"-c", "stty raw -echo && exec cat"};
  PtySession s(options);
  Samples samples;
  const milliseconds gap(settings.gap_ms);
  // Nothing is erased, so key i lands in column i + 1 of row 1. At most 79 keys keep the output
  // off the last column, where line wrap would come into play.
  for (int i = 0; i < std::min(settings.cycles, 79); ++i) {
    const std::string key(1, static_cast<char>('a' + i % 26));
    // The first wait is at least 100 ms even with --gap 0, because sh and stty must have finished
    // before the first key; a key sent earlier would meet a terminal that is not yet raw.
    if (!s.Settle(std::max(gap, milliseconds(i == 0 ? 100 : 0)), milliseconds(3000)))
      Fail(s, "cat did not fall quiet");
    const Clock::time_point t0 = Clock::now();
    s.Send(key);
    if (!s.WaitFor([&] { return s.RowText(1, i + 1, i + 1) == key; }, milliseconds(3000)))
      Fail(s, "timed out waiting for cat to copy back \"" + key + "\"");
    // Here the clock is read after the wait returns, so the check is included; it looks at a
    // single cell and not at a full screen.
    samples.ms.push_back(Ms(Clock::now() - t0));
  }
  return samples;
}

// One start on the terminal: the time to its first byte and to the
// complete menu.
struct StartTimes {
  double first_byte = 0;
  double menu = 0;
};

// The clock starts before the session is created, so creating the process is part of both times.
// If one read brings the whole menu, the watch finds it complete at once and Until returns first,
// which makes the two times equal.
StartTimes TimeStart(const LaunchOptions& options, const Expected& menu, std::string* bytes) {
  const Clock::time_point t0 = Clock::now();
  PtySession s(options);
  if (!s.WaitFor([&] { return !s.Transcript().empty(); }, milliseconds(3000)))
    Fail(s, "nothing was written to the terminal");
  const Clock::time_point first = Clock::now();
  const Clock::time_point shown = Watch(s, menu).Until(first);
  // Everything read up to the complete menu; MeasureStart hands this to the floor program to write
  // again.
  if (bytes != nullptr) *bytes = s.Transcript();
  return {Ms(first - t0), Ms(shown - t0)};
}

// Start to the complete menu for the program (and the portable build) beside
// the floor: a static C program that writes the bytes the program wrote up to
// its complete menu, in one write. The starts take turns, so a change in the
// machine's load falls on all of them alike.
void MeasureStart(const Settings& settings, std::vector<TableRow>& table) {
  const Expected menu = Menu();
  std::string bytes;
  // This run is made for its bytes only and its times are dropped. It has to come first because
  // the floor cannot be started without them.
  TimeStart(OnTerminal(settings), menu, &bytes);
  if (bytes.find('\0') != std::string::npos)
    throw Failure("the first screen has a NUL byte, which the floor cannot be given");
  LaunchOptions floor;
  floor.program = settings.floor;
  // The bytes travel as a command-line argument, which ends at the first NUL; this is what the
  // check above guards against.
  floor.arguments = {bytes};
  LaunchOptions portable = OnTerminal(settings);
  portable.program = settings.portable;
  // options points at one of the local LaunchOptions of this function, so those must live as long
  // as runs does.
  struct Candidate {
    const LaunchOptions* options;
    Samples first_byte, menu;
  };
  // The order matters: index 0 is the floor and index 1 this build, and the rows below rely on
  // both. The portable build is added as index 2 only when a path was given, so it is tested by
  // size.
  std::vector<Candidate> runs = {{&floor, {}, {}}, {nullptr, {}, {}}};
  const LaunchOptions normal = OnTerminal(settings);
  runs[1].options = &normal;
  if (!settings.portable.empty()) runs.push_back({&portable, {}, {}});
  for (int i = 0; i < settings.starts; ++i) {
    for (std::size_t k = 0; k < runs.size(); ++k) {
      // The round number shifts who goes first. With three candidates round 0 runs 0, 1, 2 and
      // round 1 runs 1, 2, 0, so none of them always follows the same pause or the same neighbour
      // in first place.
      Candidate& run = runs[(k + static_cast<std::size_t>(i)) % runs.size()];
      const StartTimes times = TimeStart(*run.options, menu, nullptr);
      run.first_byte.ms.push_back(times.first_byte);
      run.menu.ms.push_back(times.menu);
    }
  }
  const std::string of = " (median / max of " + std::to_string(settings.starts) + ")";
  const double floor_ms = runs[0].menu.Median();
  table.push_back({"Start-up floor: a static C program writing the first screen's " +
                       Grouped(static_cast<double>(bytes.size())) + " bytes" + of,
                   Format("%.2f / %.2f ms", floor_ms, runs[0].menu.Max()), "", std::nullopt});
  // The verdict compares medians, so one slow start does not decide it. With a floor of 0.80 ms
  // and a ratio of 2.0, a median up to 1.60 ms meets the target.
  const auto add = [&](const Candidate& run, const std::string& which, double ratio) {
    const double median = run.menu.Median();
    table.push_back(
        {"Start to the complete menu, " + which + of,
         Format("%.2f / %.2f ms, %.2f × the floor", median, run.menu.Max(), median / floor_ms),
         Format("≤ %.1f × the floor", ratio), median <= ratio * floor_ms});
  };
  add(runs[1], "this build", 2.0);
  if (runs.size() > 2) add(runs[2], "the portable build", 1.5);
  table.push_back({"Start to the first byte on the terminal, this build (median / max)",
                   Format("%.2f / %.2f ms", runs[1].first_byte.Median(), runs[1].first_byte.Max()),
                   "", std::nullopt});
}

// Instructions of one start on the terminal, to the complete menu and the
// quit key, from callgrind's counts: in all, and in the dynamic loader (the
// program's own code is the rest: its libraries included, the loader's
// symbol lookups and relocations not).
struct StartInstructions {
  long long total = 0;
  long long loader = 0;
};

// Runs the program once under callgrind on the terminal, from start to key 9, and adds up the
// profile it leaves. The run has to end normally first, because callgrind writes the profile when
// the program exits.
StartInstructions StartUpInstructions(const std::string& valgrind, const std::string& program) {
  // A writable array, because mkstemp replaces the X characters in place. The descriptor is closed
  // at once: only the unique name is needed, and callgrind opens the file by itself.
  char out[] = "/tmp/ptybench-callgrind-XXXXXX";
  const int fd = ::mkstemp(out);
  if (fd < 0) throw Failure(std::string("mkstemp: ") + std::strerror(errno));
  ::close(fd);
  LaunchOptions options;
  options.program = valgrind;
  // Valgrind's own messages go to a log file; on stderr they could land on the terminal and the
  // expected menu would never match.
  options.arguments = {"--tool=callgrind", std::string("--callgrind-out-file=") + out,
                       std::string("--log-file=") + out + ".log", program};
  {
    PtySession s(options);
    // The timeout is far longer than elsewhere because a program runs many times slower under
    // callgrind.
    Watch(s, Menu()).Until(Clock::now(), milliseconds(60000));
    s.Send("9");
    const auto status = s.WaitExit(milliseconds(60000));
    if (!status || *status != ExitStatus{0, 0})
      Fail(s, "the run under callgrind did not end with 9");
  }
  // Self cost per object file: "ob=" names the object of the "fn=" lines
  // that follow; the line after "calls=" is a call's inclusive cost.
  std::ifstream file(out);
  std::map<std::string, std::string> names;
  std::string line, object, function_object;
  bool call_cost = false;
  StartInstructions counts;
  // Callgrind shortens repeated names: "(3) /usr/bin/x" defines number 3 and a later "(3)" refers
  // back to it. A definition is stored and returned, a reference is looked up, and a name without
  // a number is returned unchanged.
  const auto name_of = [&names](const std::string& field) {
    if (field.empty() || field[0] != '(') return field;
    const std::size_t close = field.find(')');
    const std::string id = field.substr(0, close + 1);
    if (close + 1 < field.size()) names[id] = field.substr(close + 2);
    return names[id];
  };
  while (std::getline(file, line)) {
    if (line.rfind("ob=", 0) == 0) {
      object = name_of(line.substr(3));
    } else if (line.rfind("cob=", 0) == 0) {
      // The called object is not charged here, but this line may be the one that defines a number
      // which a later "ob=" only refers to, so it still has to be read.
      name_of(line.substr(4));
    } else if (line.rfind("fn=", 0) == 0) {
      // The costs that follow belong to this function, so its object is fixed here and stays until
      // the next "fn=" line.
      function_object = object;
    } else if (line.rfind("calls=", 0) == 0) {
      call_cost = true;
    } else if (!line.empty() && (std::isdigit(static_cast<unsigned char>(line[0])) ||
                                 line[0] == '+' || line[0] == '-' || line[0] == '*')) {
      // The cost line after "calls=" holds what the callee used, and that is listed again under
      // the callee's own "fn=". Adding it would count the same instructions twice.
      if (call_cost) {
        call_cost = false;
        continue;
      }
      // A cost line is a position, a blank and the count: "+3 1200" adds 1200. The position may be
      // absolute or relative, and it is not needed here.
      const std::size_t space = line.find(' ');
      if (space == std::string::npos) continue;
      const long long cost = std::atoll(line.c_str() + space + 1);
      counts.total += cost;
      // Only the file name decides, since the directory of the dynamic loader differs between
      // systems. An object without a slash works too, because npos + 1 is 0.
      const std::string base = function_object.substr(function_object.rfind('/') + 1);
      if (base.rfind("ld-linux", 0) == 0 || base.rfind("ld.so", 0) == 0) counts.loader += cost;
    }
  }
  std::remove(out);
  std::remove((std::string(out) + ".log").c_str());
  if (counts.total == 0) throw Failure("callgrind counted nothing for " + program);
  return counts;
}

// The program's own start-up instructions (all but the loader's) before the
// key table was made when the program is compiled, measured as here: what
// the target is a third of.
constexpr long long kOwnStartInstructionsBefore = 2124151;

// Adds no rows at all when valgrind is turned off or not found, so the table can be shorter on
// another machine without anything having failed.
void MeasureStartInstructions(const Settings& settings, std::vector<TableRow>& table) {
  const std::string valgrind = settings.valgrind == "none" ? "" : FindOnPath(settings.valgrind);
  if (valgrind.empty()) return;
  const auto add = [&](const std::string& program, const std::string& which, bool target) {
    const StartInstructions counts = StartUpInstructions(valgrind, program);
    const long long own = counts.total - counts.loader;
    TableRow row{"Start-up instructions, " + which + " (callgrind, to the menu and 9): own code",
                 Grouped(static_cast<double>(own)) + " of " +
                     Grouped(static_cast<double>(counts.total)) + " (dynamic loader " +
                     Grouped(static_cast<double>(counts.loader)) + ")",
                 "", std::nullopt};
    if (target) {
      row.target = "≤ " + Grouped(static_cast<double>(kOwnStartInstructionsBefore) / 3) +
                   " (a third of " + Grouped(static_cast<double>(kOwnStartInstructionsBefore)) +
                   ")";
      // Multiplied rather than divided, so no remainder is lost: 3 × 708,050 is 2,124,150 and
      // meets the target, 3 × 708,051 does not. The text above shows the same limit rounded.
      row.met = 3 * own <= kOwnStartInstructionsBefore;
    }
    table.push_back(row);
  };
  add(settings.program, "this build", true);
  if (!settings.portable.empty()) add(settings.portable, "the portable build", false);
}

// Runs the terminal measurements one after another, each in its own session, so the start-up, idle
// and latency figures do not disturb each other. The peak memory comes from the latency session,
// which works the program hardest.
void MeasureTerminal(const Settings& settings, std::vector<TableRow>& table) {
  const Expected menu = Menu();

  MeasureStart(settings, table);
  MeasureStartInstructions(settings, table);

  Idle at_menu, at_prompt;
  {
    PtySession s(OnTerminal(settings));
    WaitShown(s, menu);
    at_menu = MeasureIdle(s, settings.idle_seconds);
    s.Send("1");
    WaitShown(s, Asking(1, ""));
    // Sent in one piece because nothing is timed here; the latency part below sends each key by
    // itself.
    s.Send("100\r");
    WaitShown(s, Answered(1, "100", kConversions[0].first_result, true));
    at_prompt = MeasureIdle(s, settings.idle_seconds);
    s.Send("m");
    WaitShown(s, menu);
    Quit(s);
  }
  const std::string window = Format("%g s", settings.idle_seconds);
  for (auto [where, idle] : {std::pair{"menu", at_menu}, std::pair{"continue prompt", at_prompt}}) {
    table.push_back({std::string("Idle at the ") + where + ", " + window + ": CPU",
                     Format("%.3f %% of one core", idle.cpu_percent), "< 0.5 %",
                     idle.cpu_percent < 0.5});
    table.push_back({std::string("Idle at the ") + where + ", " + window + ": bytes written",
                     std::to_string(idle.bytes), "0", idle.bytes == 0});
  }

  Samples menu_key, digit, enter_result, enter_prompt, continue_key, back_to_menu;
  long peak_kb = 0;
  {
    PtySession s(OnTerminal(settings));
    const milliseconds gap(settings.gap_ms);
    auto settle = [&] {
      if (!s.Settle(gap, milliseconds(3000))) Fail(s, "the program did not fall quiet");
    };
    // A key once the program has been quiet for the gap: the time until e
    // is on the screen.
    auto press = [&](std::string_view key, const Expected& e) {
      // Waits out the gap first, so late output of the previous key is neither timed nor mistaken
      // for the answer to this one.
      settle();
      // Built before t0 because its constructor compares the whole screen; after the send, that
      // would eat into the measured time.
      Watch watch(s, e);
      const Clock::time_point t0 = Clock::now();
      s.Send(key);
      return Ms(watch.Until(t0) - t0);
    };
    // Types one value digit by digit, then Enter, and takes two times from that single Enter: to
    // the result line and to the continue prompt. typed grows with the keys, so each expected
    // screen shows exactly what has been sent.
    auto type_value = [&](int choice, const std::string& value, const std::string& result) {
      std::string typed;
      for (char c : value) {
        typed.push_back(c);
        digit.ms.push_back(press(std::string(1, c), Asking(choice, typed)));
      }
      settle();
      // Both screens are prepared before the key goes out, so that building them is not part of
      // the latency.
      const Expected line = Answered(choice, typed, result, false);
      const Expected with_prompt = Answered(choice, typed, result, true);
      Watch watch_line(s, line, true);
      const Clock::time_point t0 = Clock::now();
      s.Send("\r");
      const Clock::time_point line_shown = watch_line.Until(t0);
      enter_result.ms.push_back(Ms(line_shown - t0));
      // Counts from the same t0 as the result line, so it is the full wait after Enter and not the
      // extra time for the prompt. If both arrived in one read, the second watch is satisfied at
      // once and the two samples are equal.
      enter_prompt.ms.push_back(Ms(Watch(s, with_prompt).Until(line_shown) - t0));
    };
    WaitShown(s, menu);
    // Continue keys used in turn: x, blank, c and 1. M must not be among them, since it would go
    // back to the menu instead of asking again.
    const char* continue_keys = "x c1";
    for (int cycle = 0; cycle < settings.cycles; ++cycle) {
      // Cycles 0 to 5 give choices 1 to 6 and cycle 6 starts over, so at least six cycles are
      // needed to visit each conversion.
      const int choice = cycle % 6 + 1;
      const Conversion& c = ConversionOf(choice);
      menu_key.ms.push_back(press(std::to_string(choice), Asking(choice, "")));
      type_value(choice, c.first, c.first_result);
      const std::string key(1, continue_keys[cycle % 4]);
      continue_key.ms.push_back(press(key, Asking(choice, "")));
      type_value(choice, c.second, c.second_result);
      back_to_menu.ms.push_back(press("m", menu));
    }
    // Taken before Quit because the figure disappears with the process.
    peak_kb = PeakResidentKb(s);
    Quit(s);
  }
  AddLatency(table, "a byte copied back by cat, the floor", RoundTrip(settings), false);
  AddLatency(table, "menu key opens its conversion", menu_key, true);
  AddLatency(table, "typed digit echoed", digit, true);
  AddLatency(table, "Enter shows the result line", enter_result, true);
  AddLatency(table, "continue key clears the screen", continue_key, true);
  AddLatency(table, "Enter, on to the continue prompt", enter_prompt, true);
  AddLatency(table, "M, on to the complete menu", back_to_menu, true);
  table.push_back({"Peak resident memory, terminal run (before the quit key)",
                   Format("%.2f MiB", Mib(peak_kb)), "< 4 MiB", peak_kb < 4 * 1024});
}

// -------------------------------------------------------------------- pipes

// Ordinary values with one decimal, from a fixed sequence.
struct Values {
  std::uint32_t state = 12345;
  std::string Next(int low, int high) {
    // A linear congruential step; unsigned overflow wraps by definition, so the sequence is the
    // same on each machine and in each run. The low bits of such a generator repeat quickly, which
    // is why the line below drops eight of them.
    state = state * 1103515245u + 12345u;
    const int tenths =
        static_cast<int>((state >> 8) % static_cast<std::uint32_t>((high - low) * 10));
    // Works in tenths to stay in whole numbers. The first value for -100 to 400 has tenths 4438,
    // so -1000 + 4438 = 3438 gives "343.8"; high itself is not reached. The sign is written
    // separately because -5 / 10 is 0 and "-0.5" would lose it.
    const int value = low * 10 + tenths;
    return Format("%s%d.%d", value < 0 ? "-" : "", std::abs(value) / 10, std::abs(value) % 10);
  }
};

// The keys for n conversions: each of the six in turn, ten values in a
// row (any key but M at the continue prompt repeats it), then M, the next.
std::string ConversionKeys(int n) {
  // Input ranges that keep both sides inside the pictures' fields.
  constexpr int kRange[6][2] = {{-100, 400}, {-150, 750}, {-100, 400},
                                {0, 700},    {-150, 750}, {0, 700}};
  // For n = 12 the keys are "1", ten values with x after the first nine and m after the tenth,
  // then "2", one value with x, one with m, and the final 9. The last value of a short batch also
  // gets m, because 9 quits only at the menu.
  Values values;
  std::string keys;
  for (int done = 0, choice = 1; done < n; choice = choice % 6 + 1) {
    keys += std::to_string(choice);
    for (int j = 0; j < 10 && done < n; ++j, ++done) {
      keys += values.Next(kRange[choice - 1][0], kRange[choice - 1][1]);
      keys += '\r';
      keys += j < 9 && done + 1 < n ? 'x' : 'm';
    }
  }
  return keys + "9";
}

// Counts occurrences that do not overlap. what must not be empty, or the search would not move on.
std::size_t Count(std::string_view text, std::string_view what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string_view::npos;
       at = text.find(what, at + what.size()))
    ++count;
  return count;
}

struct PipeRun {
  double seconds = 0;
  PipedResult result;
};

// The time covers the whole run including process start and end. That share shrinks as the number
// of conversions grows, so small --conversions values give a lower rate.
PipeRun TimedPipe(const PipedOptions& options) {
  const Clock::time_point t0 = Clock::now();
  PipeRun run;
  run.result = RunPiped(options);
  run.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  return run;
}

// Instructions the program executes for n piped conversions, start-up and
// end included, from callgrind's total.
long long Instructions(const std::string& valgrind, const std::string& program, int n) {
  PipedOptions options;
  options.program = valgrind;
  // The profile itself is thrown away, as only the total is wanted; callgrind prints that in its
  // closing summary on stderr, where it is looked up below.
  options.arguments = {"--tool=callgrind", "--callgrind-out-file=/dev/null", program};
  options.input = ConversionKeys(n);
  options.timeout = milliseconds(300000);
  const PipedResult result = RunPiped(options);
  const std::size_t at = result.error_output.find("Collected : ");
  if (!result.status || *result.status != ExitStatus{0, 0} || at == std::string::npos)
    throw Failure("callgrind did not count the piped run: " + result.error_output.substr(0, 300));
  return std::atoll(result.error_output.c_str() + at + std::strlen("Collected : "));
}

void MeasurePipes(const Settings& settings, std::vector<TableRow>& table) {
  const int n = settings.conversions;
  PipedOptions ours;
  ours.program = settings.program;
  ours.input = ConversionKeys(n);
  ours.timeout = milliseconds(120000);
  // Only this run goes through the launcher, because the peak memory in the last row is taken from
  // it.
  ours.launcher = settings.launcher;
  const PipeRun run = TimedPipe(ours);
  if (!run.result.status || *run.result.status != ExitStatus{0, 0})
    throw Failure("the piped run did not end with status 0: " +
                  (run.result.status ? run.result.status->Describe() : "timed out"));
  // Each answered conversion shows one line with " = ", so the count must equal n exactly.
  // Together with the search for "Redo", this keeps a run that refused some input from being
  // reported as a fast one.
  const std::size_t results = Count(run.result.output, " = ");
  if (results != static_cast<std::size_t>(n) || Count(run.result.output, "Redo") != 0)
    throw Failure("the piped run showed " + std::to_string(results) + " result lines, not " +
                  std::to_string(n));
  const double rate = n / run.seconds;
  const std::string size = Grouped(n);

  std::optional<double> units_rate;
  const std::string units = settings.units == "none" ? "" : FindOnPath(settings.units);
  if (!units.empty()) {
    PipedOptions theirs;
    theirs.program = units;
    theirs.arguments = {"--terse"};
    theirs.timeout = milliseconds(120000);
    Values values;
    std::vector<double> celsius;
    for (int i = 0; i < n; ++i) {
      const std::string value = values.Next(-100, 400);
      celsius.push_back(std::atof(value.c_str()));
      // Two lines for each conversion: what units has and what it wants. With --terse the answer
      // is a bare number on a line of its own, which is what the check below reads.
      theirs.input += "tempC(" + value + ")\ntempF\n";
    }
    const PipeRun unit_run = TimedPipe(theirs);
    // Every answer checked, so a units that only complains is not timed.
    std::istringstream lines(unit_run.result.output);
    std::string line;
    std::size_t right = 0;
    while (std::getline(lines, line) && right < celsius.size()) {
      const double want = celsius[right] * 9 / 5 + 32;
      // The tolerance is relative for large values and absolute near zero, where a relative one
      // would shrink to nothing. The loop stops at the first wrong line, so right is the length of
      // the correct beginning and doubles as the index of the next input.
      if (std::fabs(std::atof(line.c_str()) - want) > 1e-6 * std::max(1.0, std::fabs(want))) break;
      ++right;
    }
    if (right != celsius.size())
      throw Failure("units answered " + std::to_string(right) + " of " + size +
                    " conversions right: " + unit_run.result.error_output.substr(0, 200));
    units_rate = n / unit_run.seconds;
  }

  // The program through pipes against GNU units doing the same conversions.
  constexpr int kPipeRatio = 15;
  TableRow row{"Pipes: vardolin, " + size + " conversions (the six in turn, 10 each)",
               Grouped(rate) + " /s (" + Format("%.2f s", run.seconds) + ")", "", std::nullopt};
  if (units_rate) {
    row.target = "≥ " + std::to_string(kPipeRatio) +
                 " × units: " + Grouped(kPipeRatio * *units_rate) + " /s";
    // The same comparison stands again in the ÷ units row below, so the two verdicts agree.
    row.met = rate >= kPipeRatio * *units_rate;
  }
  table.push_back(row);
  if (units_rate) {
    table.push_back({"Pipes: GNU units --terse, " + size + " °C to °F",
                     Grouped(*units_rate) + " /s (" + Format("%.2f s", n / *units_rate) + ")", "",
                     std::nullopt});
    table.push_back({"Pipes: vardolin ÷ units", Format("%.2f ×", rate / *units_rate),
                     "≥ " + std::to_string(kPipeRatio) + " ×", rate >= kPipeRatio * *units_rate});
  }
  const std::string valgrind = settings.valgrind == "none" ? "" : FindOnPath(settings.valgrind);
  if (!valgrind.empty()) {
    // The difference of two runs leaves out start-up and end; the count does
    // not move with the load.
    constexpr int kFew = 1000, kMany = 11000;
    // With S instructions for start and end and c for each conversion, this is (S + 11000c - S -
    // 1000c) / 10000 = c. It depends neither on --conversions nor on the clock.
    const long long per = (Instructions(valgrind, settings.program, kMany) -
                           Instructions(valgrind, settings.program, kFew)) /
                          (kMany - kFew);
    table.push_back({"Pipes: instructions per conversion (callgrind, " + Grouped(kMany) +
                         " minus " + Grouped(kFew) + " conversions)",
                     Grouped(static_cast<double>(per)), "–", std::nullopt});
  }
  table.push_back({"Peak resident memory, pipe run",
                   Format("%.2f MiB", Mib(run.result.peak_rss_kb)), "< 4 MiB",
                   run.result.peak_rss_kb < 4 * 1024});
}

// ----------------------------------------------------------- microbenchmarks

std::vector<std::string> CsvFields(const std::string& line) {
  // Starts with one empty field, so an empty line still gives a field and RunMicro can look at
  // fields[0] without a test.
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      // Inside quotes a doubled quote stands for one character, and the extra ++i steps over its
      // second half. The line "a ""b""",3 gives the fields a "b" and 3, and a comma between quotes
      // does not split.
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        fields.back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        fields.back() += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

struct Micro {
  double ns = 0;
  std::map<std::string, std::string> fields;
};

// Runs the benchmark binary and returns its rows by benchmark name. Columns are found by their
// header names, so their order does not matter, and lines before the header are skipped.
std::map<std::string, Micro> RunMicro(const Settings& settings) {
  PipedOptions options;
  options.program = settings.micro;
  options.arguments = {"--benchmark_format=csv", "--benchmark_min_time=" + settings.micro_time};
  options.timeout = milliseconds(120000);
  const PipedResult run = RunPiped(options);
  if (!run.status || *run.status != ExitStatus{0, 0})
    throw Failure(settings.micro + " failed: " + run.error_output.substr(0, 400));
  std::istringstream lines(run.output);
  std::string line;
  std::vector<std::string> header;
  std::map<std::string, Micro> results;
  const std::map<std::string, double> unit_ns = {{"ns", 1}, {"us", 1e3}, {"ms", 1e6}, {"s", 1e9}};
  while (std::getline(lines, line)) {
    std::vector<std::string> fields = CsvFields(line);
    if (fields[0] == "name") {
      header = fields;
      continue;
    }
    if (header.empty()) continue;
    Micro micro;
    for (std::size_t i = 0; i < header.size() && i < fields.size(); ++i)
      micro.fields[header[i]] = fields[i];
    // A benchmark can report an error while the binary still exits with 0, so each row is checked
    // as well as the exit status.
    if (micro.fields["error_occurred"] == "true")
      throw Failure(fields[0] + ": " + micro.fields["error_message"]);
    // Times are brought to nanoseconds whatever unit the row uses: 2.5 with "us" becomes 2500. An
    // unknown unit is taken as nanoseconds.
    const auto unit = unit_ns.find(micro.fields["time_unit"]);
    micro.ns =
        std::atof(micro.fields["cpu_time"].c_str()) * (unit != unit_ns.end() ? unit->second : 1);
    results[fields[0]] = micro;
  }
  return results;
}

// Expects nanoseconds and picks the unit by size: 850 gives "850.0 ns" and 12500 gives "12.50 µs".
std::string Duration(double ns) {
  if (ns < 1000) return Format("%.1f ns", ns);
  if (ns < 1e6) return Format("%.2f µs", ns / 1e3);
  return Format("%.2f ms", ns / 1e6);
}

void MeasureMicro(const Settings& settings, std::vector<TableRow>& table) {
  std::map<std::string, Micro> micro = RunMicro(settings);
  // Names must match the registered benchmarks exactly, with any argument after a slash. A missing
  // one is an error and not a blank row, so a renamed benchmark is noticed. The reference points
  // into micro and is valid while that map lives.
  auto get = [&](const std::string& name) -> const Micro& {
    const auto found = micro.find(name);
    if (found == micro.end()) throw Failure(settings.micro + " has no benchmark " + name);
    return found->second;
  };
  const double poll = get("BM_MenuPollNoKey").ns;
  table.push_back({"Micro: one menu poll, no key (KeyPoll, prompt row into the model)",
                   Duration(poll), "< 1 µs", poll < 1000});
  table.push_back({"Micro: frame with nothing changed", Duration(get("BM_FrameUnchanged").ns), "",
                   std::nullopt});
  const Micro& full = get("BM_FrameFullMenu");
  table.push_back({"Micro: full menu frame into a string",
                   Duration(full.ns) + ", " + full.fields.at("label"), "", std::nullopt});
  const double field = get("BM_FieldText").ns, printf_field = get("BM_SnprintfField").ns;
  table.push_back({"Micro: a field formatted, FieldText vs snprintf(\"%.1f\")",
                   Duration(field) + " vs " + Duration(printf_field), "faster",
                   field < printf_field});
  // The argument after the slash chooses the arithmetic unit: 0 is the native one, compared with
  // strtod here, and 1 the software one, which gets a row without a target.
  const double scan = get("BM_NumberScan/0").ns, strtod_scan = get("BM_Strtod").ns;
  table.push_back({"Micro: a line scanned, NumberScan vs strtod",
                   Duration(scan) + " vs " + Duration(strtod_scan), "faster", scan < strtod_scan});
  table.push_back({"Micro: a line scanned, NumberScan with the software unit (NO87)",
                   Duration(get("BM_NumberScan/1").ns), "", std::nullopt});
}

}  // namespace

int main(int argc, char** argv) {
  const Settings settings = ParseArguments(argc, argv);
  std::vector<TableRow> table;
  // Read before anything is measured, since the runs themselves raise the load average.
  const std::string load = LoadAverage();
  // The table is printed only after all chosen parts have succeeded, so a failure in a late part
  // also drops the rows measured before it. Missed targets do not come through here and leave the
  // exit status at 0.
  try {
    if (::access(settings.program.c_str(), X_OK) != 0)
      throw Failure("cannot run " + settings.program + ": " + std::strerror(errno));
    if (settings.pty) MeasureTerminal(settings, table);
    if (settings.pipes) MeasurePipes(settings, table);
    if (!settings.micro.empty()) MeasureMicro(settings, table);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ptybench: %s\n", e.what());
    return 1;
  }
  PrintTable(table, load);
  return 0;
}
