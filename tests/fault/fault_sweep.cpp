// The fault-injection sweep: a short session on a pseudo-terminal, run again
// and again with one kind of call failing at its N-th use (fault_shim.c),
// N over every point of the session (or a sample of them). A point holds when
// the run ends the way the program promises for that failure: the session
// completes, or error 14 with its report, or a start-up failure, or status
// 100/101 with one line naming the cause; the terminal handed back, or the
// failure to hand it back reported; never a signal, a hang or a wrong status.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/pty_session.hpp"

namespace {

using std::chrono::milliseconds;
using vardolin::e2e::ExitStatus;
using vardolin::e2e::LaunchOptions;
using vardolin::e2e::PtySession;

struct Mode {
  std::string call;
  bool keep = false;   // every call from the N-th on fails
  bool zero = false;   // the call returns 0 instead of failing
  bool piped = false;  // the keys from a pipe, the output to a pipe
  std::string Name() const {
    return call + (keep ? " from N on" : zero ? " returns 0" : " once") + (piped ? ", pipes" : "");
  }
};

struct Run {
  bool hit = false;
  long calls = 0;
  bool hung = false;
  std::optional<ExitStatus> status;
  bool completed = false;  // the conversion's result was shown
  bool out_of_memory = false;
  bool exit_prompt = false;  // "Hit any key to return to system" after the report
  bool modes_restored = false;
  bool cursor_shown = false;
  std::string error_output;
  std::string screen;
};

int Lines(const std::string& text) {
  return static_cast<int>(std::count(text.begin(), text.end(), '\n')) +
         (!text.empty() && text.back() != '\n' ? 1 : 0);
}

std::string& Program() {
  static std::string program = VARDOLIN_PROGRAM;
  return program;
}

bool ScreenHas(const PtySession& session, const std::string& text) {
  for (int row = 1; row <= session.Rows(); ++row) {
    if (session.RowText(row).find(text) != std::string::npos) return true;
  }
  return false;
}

Run RunOnce(const Mode& mode, long at, const std::string& report) {
  std::remove(report.c_str());
  LaunchOptions options;
  options.program = Program();
  options.standard_error_to_pipe = true;
  options.environment_changes = {"LD_PRELOAD=" FAULT_SHIM, "FAULT_CALL=" + mode.call,
                                 "FAULT_AT=" + std::to_string(at), "FAULT_REPORT=" + report};
  if (mode.keep) options.environment_changes.push_back("FAULT_KEEP=1");
  if (mode.zero) options.environment_changes.push_back("FAULT_RESULT=zero");
  if (const char* trace = std::getenv("FAULT_BACKTRACE")) {
    options.environment_changes.push_back(std::string("FAULT_BACKTRACE=") + trace);
  }
  Run run;
  if (mode.piped) {
    // The same session as a script types it: no terminal in the run.
    options.standard_input = "1100\rm9";
    options.standard_output_to_pipe = true;
    PtySession session(options);
    session.WaitExit(milliseconds(3000));
    run.status = session.Status();
    run.hung = !run.status.has_value();
    const std::string& output = session.StandardOutput();
    run.completed = output.find("+212.0") != std::string::npos;
    run.out_of_memory = output.find("Out of string space") != std::string::npos;
    run.exit_prompt = run.out_of_memory;  // none without a console
    if (const auto now = session.TermiosNow()) {
      run.modes_restored = PtySession::TermiosDifference(session.TermiosAtStart(), *now).empty();
    }
    run.cursor_shown = session.CursorVisible();
    run.error_output = session.StandardError();
    run.screen = session.ScreenText() + "standard output: " + output + "\n";
  } else {
    PtySession session(options);
    // Each step waits for its screen only briefly: a failed point shows
    // what it shows, and the keys go on.
    // What the screen showed at any moment counts: the end may draw over it.
    const auto note = [&] {
      if (ScreenHas(session, "Out of string space")) run.out_of_memory = true;
      if (ScreenHas(session, "Hit any key")) run.exit_prompt = true;
    };
    const auto wait = [&](const char* text, int ms) {
      return session.WaitFor(
          [&] {
            note();
            return ScreenHas(session, text);
          },
          milliseconds(ms));
    };
    wait("Inkey Selection", 1000);
    session.Send("1");
    wait("Enter °C?", 400);
    session.Send("100\r");
    if (wait("+212.0°F", 400)) run.completed = true;
    session.Send("m");
    wait("Inkey Selection", 400);
    session.Send("9");
    // Then keys that end any place: a number input (Enter), the continue
    // prompt (m), the menu (9), the exit prompt (any key after its pause).
    const char* const kEnding[] = {"\r", "m", "9"};
    for (int i = 0; i < 30 && !session.WaitExit(milliseconds(150)); ++i) {
      note();
      session.Send(kEnding[i % 3]);
    }
    run.status = session.Status();
    run.hung = !run.status.has_value();
    note();
    if (const auto now = session.TermiosNow()) {
      run.modes_restored = PtySession::TermiosDifference(session.TermiosAtStart(), *now).empty();
    }
    run.cursor_shown = session.CursorVisible();
    run.error_output = session.StandardError();
    run.screen = session.ScreenText();
  }
  std::ifstream in(report);
  std::string word;
  // "hit" when the fault was injected; "calls N hit H" at the end.
  while (in >> word) {
    if (word == "hit") run.hit = true;
    if (word == "calls") {
      long hits = 0;
      in >> run.calls >> word >> hits;
    }
  }
  return run;
}

// Empty when the run held, else why not.
std::string Judge(const Mode& mode, const Run& run) {
  if (run.hung) return "still running after every key";
  if (run.status->signal != 0) return "killed by signal " + std::to_string(run.status->signal);
  const int code = run.status->code;
  const int lines = Lines(run.error_output);
  if (mode.call == "write" && mode.keep && run.hit) {
    // Nothing can be written any more, the line on standard error included:
    // the status alone tells, and the modes still go back.
    if (code != 101 && code != 1) return "status " + std::to_string(code) + " after writes failed";
    return run.modes_restored ? "" : "modes not restored";
  }
  const bool restored = run.modes_restored && run.cursor_shown;
  if (!restored && (code == 0 || lines != 1)) {
    return std::string("terminal not handed back (") + (run.modes_restored ? "" : "modes") +
           (run.modes_restored || run.cursor_shown ? "" : ", ") +
           (run.cursor_shown ? "" : "cursor hidden") + ") and not reported";
  }
  switch (code) {
    case 0:
      if (!run.completed) return "status 0 but the conversion never showed";
      if (lines != 0) return "status 0 with a line on standard error";
      return {};
    case 14:
      if (!run.out_of_memory) return "status 14 without the report";
      if (!run.exit_prompt) return "status 14 without the exit prompt";
      return lines <= 1 ? "" : "status 14 with more than one line on standard error";
    case 1:
    case 100:
    case 101:
      return lines == 1 ? ""
                        : "status " + std::to_string(code) + " without one line on standard error";
    default:
      return "status " + std::to_string(code);
  }
}

struct Row {
  Mode mode;
  long calls = 0;
  std::vector<long> points;
  int tried = 0, held = 0, not_reached = 0;
  std::vector<std::string> failures;
};

// Every point up to `limit`; above it, every k-th, the first and last included.
std::vector<long> Points(long calls, long limit) {
  std::vector<long> points;
  if (calls <= limit) {
    for (long n = 1; n <= calls; ++n) points.push_back(n);
    return points;
  }
  const double stride = static_cast<double>(calls - 1) / static_cast<double>(limit - 1);
  for (long i = 0; i < limit; ++i)
    points.push_back(1 + std::lround(static_cast<double>(i) * stride));
  points.erase(std::unique(points.begin(), points.end()), points.end());
  return points;
}

}  // namespace

int main(int argc, char** argv) {
  int jobs = 2;
  long malloc_points = 150;
  long call_points = 60;
  std::string only;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const auto value = [&] { return i + 1 < argc ? std::string(argv[++i]) : std::string(); };
    if (arg == "--jobs") {
      jobs = std::max(1, std::atoi(value().c_str()));
    } else if (arg == "--malloc-points") {
      malloc_points = std::atol(value().c_str());
    } else if (arg == "--call-points") {
      call_points = std::atol(value().c_str());
    } else if (arg == "--all") {
      malloc_points = call_points = 1L << 30;
    } else if (arg == "--program") {
      Program() = value();
    } else if (arg == "--only") {
      only = value();
    } else if (arg == "--point") {
      // One point, shown in full: --point write-keep 3 (modes -keep, -zero).
      const std::string name = value();
      const long at = std::atol(value().c_str());
      Mode mode{name.substr(0, name.find('-'))};
      mode.keep = name.find("-keep") != std::string::npos;
      mode.zero = name.find("-zero") != std::string::npos;
      mode.piped = name.find("-pipes") != std::string::npos;
      const Run run = RunOnce(mode, at, "/tmp/fault-sweep-point-" + std::to_string(getpid()));
      std::remove(("/tmp/fault-sweep-point-" + std::to_string(getpid())).c_str());
      const std::string verdict = Judge(mode, run);
      std::cout << mode.Name() << " at " << at << (run.hit ? "" : " (not reached)") << ": "
                << (verdict.empty() ? "held" : verdict) << "\n"
                << (run.status ? run.status->Describe() : "still running") << "\n"
                << run.screen << "standard error: " << run.error_output << "\n";
      return verdict.empty() ? 0 : 1;
    } else {
      std::cout << "usage: fault-sweep [--jobs N] [--malloc-points N] [--call-points N] [--all]"
                   " [--only CALL] [--program PATH] [--point CALL[-keep|-zero][-pipes] N]\n"
                   "  points above the limit are sampled evenly, first and last included\n";
      return arg == "--help" ? 0 : 2;
    }
  }
  const auto start = std::chrono::steady_clock::now();
  char scratch_template[] = "/tmp/fault-sweep-XXXXXX";
  const std::string scratch = mkdtemp(scratch_template);

  std::vector<Row> rows;
  for (const Mode& mode : std::vector<Mode>{{"malloc"},
                                            {"write"},
                                            {"write", true},
                                            {"write", false, true},
                                            {"read"},
                                            {"read", true},
                                            {"read", false, true},
                                            {"poll"},
                                            {"poll", true},
                                            {"tcgetattr"},
                                            {"tcsetattr"},
                                            {"tcsetattr", true},
                                            {"malloc", false, false, true},
                                            {"write", false, false, true},
                                            {"write", true, false, true},
                                            {"read", false, false, true},
                                            {"read", true, false, true},
                                            {"poll", false, false, true},
                                            {"poll", true, false, true}}) {
    if (only.empty() || mode.call == only) {
      Row row;
      row.mode = mode;
      rows.push_back(row);
    }
  }
  // The calls of a session that fails nothing, for each kind.
  for (Row& row : rows) {
    const Run clean = RunOnce(row.mode, 0, scratch + "/count");
    if (!clean.completed || !Judge(row.mode, clean).empty()) {
      std::cerr << "fault-sweep: the session without a fault did not hold: "
                << Judge(row.mode, clean) << "\n"
                << clean.screen << clean.error_output;
      return 1;
    }
    // Timing moves the counts a little (how often the waits wake): a few more.
    row.calls = clean.calls + clean.calls / 10 + 2;
    row.points = Points(row.calls, row.mode.call == "malloc" ? malloc_points : call_points);
  }

  struct Task {
    std::size_t row;
    long at;
  };
  std::vector<Task> tasks;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (const long at : rows[r].points) tasks.push_back({r, at});
  }
  std::atomic<std::size_t> next{0};
  std::mutex lock;
  std::vector<std::thread> workers;
  workers.reserve(static_cast<std::size_t>(jobs));
  for (int w = 0; w < jobs; ++w) {
    workers.emplace_back([&, w] {
      const std::string report = scratch + "/report" + std::to_string(w);
      for (std::size_t t; (t = next++) < tasks.size();) {
        Row& row = rows[tasks[t].row];
        const Run run = RunOnce(row.mode, tasks[t].at, report);
        const std::string verdict = Judge(row.mode, run);
        std::lock_guard<std::mutex> guard(lock);
        if (!run.hit) {
          ++row.not_reached;
          if (verdict.empty()) continue;
        }
        ++row.tried;
        if (verdict.empty()) {
          ++row.held;
        } else {
          std::ostringstream line;
          line << row.mode.Name() << " at " << tasks[t].at << ": " << verdict;
          if (run.status) line << " [" << run.status->Describe() << "]";
          if (!run.error_output.empty()) line << " stderr: " << run.error_output;
          row.failures.push_back(line.str());
        }
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  std::remove((scratch + "/count").c_str());
  for (int w = 0; w < jobs; ++w) std::remove((scratch + "/report" + std::to_string(w)).c_str());
  rmdir(scratch.c_str());

  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf(
      "Fault-injection sweep: one call failing at its N-th use in a short terminal session\n");
  std::printf("%-22s %8s %8s %7s %7s %7s %12s\n", "call", "calls", "points", "tried", "held",
              "failed", "not reached");
  int tried = 0, held = 0, failed = 0;
  for (const Row& row : rows) {
    const int row_failed = static_cast<int>(row.failures.size());
    std::printf("%-22s %8ld %8zu %7d %7d %7d %12d\n", row.mode.Name().c_str(), row.calls,
                row.points.size(), row.tried, row.held, row_failed, row.not_reached);
    tried += row.tried;
    held += row.held;
    failed += row_failed;
  }
  std::printf("points tried: %d, held: %d, failed: %d (%d workers, %.1f s)\n", tried, held, failed,
              jobs, seconds);
  for (const Row& row : rows) {
    for (const std::string& failure : row.failures) std::printf("FAILED %s\n", failure.c_str());
  }
  return failed == 0 ? 0 : 1;
}
