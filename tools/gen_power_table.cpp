// Writes the powers-of-ten table of src/console/number/power_table.cpp from
// exact big-integer arithmetic.
//
//   vardolin-gen-power-table            prints the table block
//   vardolin-gen-power-table FILE       replaces the block between the markers in FILE
//   vardolin-gen-power-table --check FILE   exits 1 when FILE's block is stale
//
// Entry place * 7 + (digit - 1) is 10^(digit * 8^place): digits 1..7 at places
// 0 and 1, 1..5 at place 2, so 19 entries; each is the exact value rounded to
// the nearest 64-bit significand, as are the reciprocals.
#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "tools/bigint.hpp"

namespace {

using vardolin::tools::BigInt;
using vardolin::tools::Rounded64;
using vardolin::tools::RoundQuotient64;

constexpr const char* kBegin = "// BEGIN GENERATED TABLE";
constexpr const char* kEnd = "// END GENERATED TABLE";

std::string Entry(const Rounded64& value, int power) {
  char line[128];
  std::snprintf(line, sizeof line,
                "    Extended::FromParts(false, 0x%016" PRIX64 ", %" PRId32 "),  // 1e%d\n",
                value.significand, value.exponent, power);
  return line;
}

std::string TableBlock() {
  std::string powers;
  std::string reciprocals;
  for (int place = 0; place < 3; ++place) {
    int digits = place == 2 ? 5 : 7;
    for (int digit = 1; digit <= digits; ++digit) {
      int n = digit << (3 * place);
      BigInt exact = BigInt::Power(10, static_cast<unsigned>(n));
      powers += Entry(RoundQuotient64(exact, BigInt(1)), n);
      reciprocals += Entry(RoundQuotient64(BigInt(1), exact), -n);
    }
  }
  std::string block = kBegin;
  block += " (tools/gen_power_table.cpp; do not edit by hand)\n// clang-format off\n";
  block += "constexpr Extended kPowers[kEntries] = {\n" + powers + "};\n";
  block += "constexpr Extended kReciprocals[kEntries] = {\n" + reciprocals + "};\n";
  block += "// clang-format on\n";
  block += kEnd;
  block += "\n";
  return block;
}

bool ReadFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  text = buffer.str();
  return true;
}

// text with its block replaced, or empty when the markers are missing.
std::string Spliced(const std::string& text, const std::string& block) {
  auto begin = text.find(kBegin);
  auto end = text.find(kEnd);
  if (begin == std::string::npos || end == std::string::npos || end < begin) return {};
  auto after = text.find('\n', end);
  after = after == std::string::npos ? text.size() : after + 1;
  return text.substr(0, begin) + block + text.substr(after);
}

}  // namespace

int main(int argc, char** argv) {
  std::string block = TableBlock();
  if (argc == 1) {
    std::fputs(block.c_str(), stdout);
    return 0;
  }
  bool check = argc == 3 && std::string(argv[1]) == "--check";
  if (argc != 2 && !check) {
    std::fprintf(stderr, "usage: %s [--check] [FILE]\n", argv[0]);
    return 2;
  }
  std::string path = argv[argc - 1];
  std::string text;
  if (!ReadFile(path, text)) {
    std::fprintf(stderr, "%s: cannot read\n", path.c_str());
    return 2;
  }
  std::string updated = Spliced(text, block);
  if (updated.empty()) {
    std::fprintf(stderr, "%s: no generated-table markers\n", path.c_str());
    return 2;
  }
  if (check) {
    if (updated != text) {
      std::fprintf(stderr, "%s: table is stale; rerun %s %s\n", path.c_str(), argv[0],
                   path.c_str());
      return 1;
    }
    return 0;
  }
  if (updated != text) {
    std::ofstream out(path, std::ios::binary);
    out << updated;
    std::printf("%s: table updated\n", path.c_str());
  } else {
    std::printf("%s: table unchanged\n", path.c_str());
  }
  return 0;
}
