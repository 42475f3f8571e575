// compare-runs: the same generated redirected runs through two builds of the
// program, compared byte for byte with their exit statuses. Prints one line:
//   <name>: <runs> runs compared, <n> differences
// and the first differences in full; exits 1 when there is any.
//
// Usage: compare-runs [options] <reference program> <program>
//   --name NAME      the line's label (default: the program)
//   --random N       random values on top of the table (default 3000)
//   --sessions N     long sessions of 2000 conversions each (default 3)
//   --seed S         the random values' seed (default 15)
//   --jobs J         runs at the same time (default 2)
//   --env VAR=VALUE  set for the second program only (e.g. NO87= for the software unit)
// A program may be a wrapper script, e.g. one that starts a cross-built
// program under qemu-user.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "e2e/pty_session.hpp"

namespace {

using vardolin::e2e::PipedOptions;
using vardolin::e2e::PipedResult;
using vardolin::e2e::RunPiped;

// Typed values: every kind the number syntax knows, its refusals, and the
// edges where a conversion overflows or a field switches layout.
const char* const kTyped[] = {
    // integers and their edges
    "0", "1", "-1", "+7", "32", "-40", "100", "212", "273", "-273", "-274", "999", "1000", "9999",
    "10000", "32767", "32768", "-32768", "-32769", "65535", "65536", "99999", "100000", "999999",
    "1000000", "16777215", "16777216", "16777217", "2147483647", "2147483648", "-2147483649",
    "4294967295", "4294967296",
    // decimals near the rounding of the one-decimal fields
    "0.05", "0.04999", "0.15", "0.25", "0.35", "0.45", "-0.05", "-0.04", "-0.06", "37.77", "98.6",
    "-17.7777", "-17.8", "99.95", "99.94999", "999.95", "999.949", "9999.95", "9999.949", "-999.95",
    ".5", "-.5", "5.", "00012.5000", "0.0000001", "1.00000001", "3.14159265358979", "-459.67",
    "-459.4", "-459.8", "459.67", "1E3", "1e3", "1D3", "1d3", "1.5E+2", "1.5E-2", "2.5e-7",
    "-1E-45", "1E-45", "1.4E-45", "7E-46", "1.17549435E-38", "1.1754942E-38", "1E10", "1.8E10",
    "-1E10", "1E20", "1E30", "1.2345678E+37", "1E38", "-1E38",
    // the overflow edges of conversions 1 and 6, and of the single range
    "1.8904575E+38", "1.8904576E+38", "1.8904577E+38", "-1.8904575E+38", "-1.9E+38", "1.9E+38",
    "3.4028234E+38", "3.4028235E+38", "3.4028236E+38", "3.5E+38", "-3.4028235E+38", "1E39", "-1E39",
    "1E308", "1E309", "1E-400", "1E+", "1E-", "1E", "E5", ".E5", "1E5000", "1.701411E+38",
    "1.7014118E+38", "-1.7014118E+38", "9.9999E+37",
    // 8 and more digits
    "12345678", "123456789", "1234567890123", "99999999", "999999999999999999999", "0.12345678",
    "0.000000001234", "1234.56789", "-12345678.9", "16777215.5", "8388607.5", "8388608.5",
    "0.1000000000000000055511151231257827", "123456789012345678901234567890",
    // hexadecimal and octal
    "&H0", "&H1", "&HF", "&Hff", "&H7FFF", "&H8000", "&HFFFF", "&H10000", "&H7FFFFFFF",
    "&H80000000", "&HFFFFFFFF", "&H100000000", "&H123456789ABCDEF", "&O0", "&O7", "&O777",
    "&O77777", "&O100000", "&O177777", "&O37777777777", "&O40000000000", "&777", "&H", "&O", "&HG",
    "&O8", "&H-1", "-&H1", "&H1.5", "&h1f", "&o17", "&B101",
    // type suffixes
    "1!", "1#", "1%", "1&", "1.5!", "1.5#", "1.5%", "1.5&", "32767%", "32768%", "-32768%",
    "2147483647&", "2147483648&", "1E3!", "1E3#", "1D3#", "&HFF%", "&HFFFF%", "&HFFFF&", "&O17&",
    "100!", "1.23456789#", "1!!", "1%%", "!", "#", "%", "&", "1$", "1 !", "1! ",
    // blanks
    "", " ", "   ", " 12", "12 ", " 1 2 ", "1 2", "1 . 5", "- 5", "+ 5", "1 E 3", "1E 3", "\t5",
    "5\t",
    // refusals and other lines a user types
    "abc", "x", "-", "+", ".", "..", "--1", "+-1", "-+1", "1-", "1+", "1..2", "1.2.3", "1e", "1ee3",
    "0x10", "1,5", "1,000", "1_000", "one", "12abc", "abc12", "1/2", "(1)", "1;2", "\xF8", "\x82",
    "ñ"};

struct Run {
  std::string input;
};

std::vector<Run> Generate(int random_values, int sessions, std::uint32_t seed) {
  std::vector<Run> runs;
  // Every conversion with every typed value, one run each: a fatal end
  // (overflow, end of input) is compared with its status.
  for (int conversion = 1; conversion <= 6; ++conversion) {
    for (const char* value : kTyped) {
      runs.push_back({std::to_string(conversion) + value + "\r"});
    }
  }
  std::mt19937 random(seed);
  auto random_value = [&random]() -> std::string {
    char text[64];
    switch (random() % 4) {
      case 0: {  // any finite single, written with 9 digits
        std::uint32_t bits;
        do {
          bits = static_cast<std::uint32_t>(random());
        } while (((bits >> 23) & 0xFF) == 0xFF);
        std::snprintf(text, sizeof text, "%.9g", static_cast<double>(std::bit_cast<float>(bits)));
        break;
      }
      case 1:  // a plain temperature with a few decimals
        std::snprintf(text, sizeof text, "%.*f", static_cast<int>(random() % 5),
                      (static_cast<double>(random() % 2000001) - 1000000.0) / 100.0);
        break;
      case 2:  // an integer of up to 10 digits
        std::snprintf(text, sizeof text, "%" PRId64,
                      static_cast<std::int64_t>(random() % 20000000001ull) - 10000000000);
        break;
      default:  // a value at a field's rounding edge: x.x5 and its neighbours
        std::snprintf(text, sizeof text, "%.6g",
                      (static_cast<double>(random() % 200000) - 100000.0) / 10.0 + 0.05 +
                          (static_cast<double>(random() % 3) - 1.0) * 1e-6);
        break;
    }
    return text;
  };
  // Random values, 20 conversions to a run: any key repeats the conversion.
  for (int i = 0; i < random_values; i += 20) {
    const int conversion = static_cast<int>(random() % 6) + 1;
    std::string input = std::to_string(conversion);
    for (int j = i; j < std::min(random_values, i + 20); ++j) input += random_value() + "\r ";
    runs.push_back({input + "m9"});
  }
  // Long sessions: the six conversions in turn through the menu.
  for (int s = 0; s < sessions; ++s) {
    std::string input;
    for (int i = 0; i < 2000; ++i) {
      std::string value = random_value();
      // Conversions 1 and 6 end the session on overflow; keep it going.
      if (value.find('e') != std::string::npos) value = std::to_string(random() % 1000);
      input += std::to_string(i % 6 + 1) + value + "\rm";
    }
    runs.push_back({input + "9"});
  }
  return runs;
}

PipedResult RunOne(const std::string& program, const std::string& input,
                   const std::vector<std::string>& environment) {
  PipedOptions options;
  options.program = program;
  options.environment_changes = {"TERM"};
  options.environment_changes.insert(options.environment_changes.end(), environment.begin(),
                                     environment.end());
  options.input = input;
  options.timeout = std::chrono::milliseconds(60000);
  return RunPiped(options);
}

std::string Shown(const std::string& bytes, std::size_t from, std::size_t length) {
  std::string shown;
  for (std::size_t i = from; i < bytes.size() && i < from + length; ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c >= 32 && c < 127 && c != '\\') {
      shown += static_cast<char>(c);
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", c);
      shown += escape;
    }
  }
  return shown;
}

std::string Describe(const PipedResult& r) {
  return r.status ? r.status->Describe() : std::string("no end within 60 s");
}

}  // namespace

int main(int argc, char** argv) {
  std::string name;
  int random_values = 3000, sessions = 3, jobs = 2;
  std::uint32_t seed = 15;
  std::vector<std::string> environment, programs;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--name" && has_value) {
      name = argv[++i];
    } else if (arg == "--random" && has_value) {
      random_values = std::atoi(argv[++i]);
    } else if (arg == "--sessions" && has_value) {
      sessions = std::atoi(argv[++i]);
    } else if (arg == "--seed" && has_value) {
      seed = static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 10));
    } else if (arg == "--jobs" && has_value) {
      jobs = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--env" && has_value) {
      environment.push_back(argv[++i]);
    } else if (!arg.starts_with("--")) {
      programs.push_back(arg);
    } else {
      programs.clear();
      break;
    }
  }
  if (programs.size() != 2) {
    std::fprintf(stderr,
                 "usage: compare-runs [--name N] [--random N] [--sessions N] [--seed S] "
                 "[--jobs J] [--env VAR=VALUE] <reference program> <program>\n");
    return 2;
  }
  if (name.empty()) name = programs[1];

  const std::vector<Run> runs = Generate(random_values, sessions, seed);
  std::atomic<std::size_t> next{0};
  std::mutex lock;
  std::vector<std::string> differences;
  std::size_t different = 0;
  auto work = [&] {
    for (std::size_t i = next++; i < runs.size(); i = next++) {
      const PipedResult want = RunOne(programs[0], runs[i].input, {});
      const PipedResult got = RunOne(programs[1], runs[i].input, environment);
      if (want.status == got.status && want.output == got.output) continue;
      const auto [w, g] = std::mismatch(want.output.begin(), want.output.end(), got.output.begin(),
                                        got.output.end());
      const auto at = static_cast<std::size_t>(w - want.output.begin());
      const std::lock_guard guard(lock);
      ++different;
      if (differences.size() < 5) {
        differences.push_back("  input \"" + Shown(runs[i].input, 0, 120) + "\"\n    status " +
                              Describe(want) + " / " + Describe(got) + "; output from byte " +
                              std::to_string(at) + ":\n    \"" + Shown(want.output, at, 80) +
                              "\"\n    \"" + Shown(got.output, at, 80) + "\"");
      }
    }
  };
  std::vector<std::thread> workers;
  workers.reserve(static_cast<std::size_t>(jobs));
  for (int j = 0; j < jobs; ++j) workers.emplace_back(work);
  for (auto& worker : workers) worker.join();

  std::printf("%s: %zu runs compared, %zu differences\n", name.c_str(), runs.size(), different);
  for (const std::string& d : differences) std::printf("%s\n", d.c_str());
  return different == 0 ? 0 : 1;
}
