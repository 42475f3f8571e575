// verify-format: every finite Single (all 2^32 bit patterns but NaN and
// infinity) through the signed field "+###.#" and the plain field "###.#",
// compared with the exact decimal expansion of tools/exact_field.hpp.
//
// Usage: verify-format [threads]   (default: every core)
// Exit status 0 when every field text matches, 1 otherwise.
#include <atomic>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "console/number/format.hpp"
#include "tools/exact_field.hpp"

namespace {

using vardolin::Single;
using vardolin::number::Field;
using vardolin::number::FieldText;

// integers counts the sign's place too: "+###" is 4 wide, "###" is 3.
constexpr Field kSigned{.plus = true, .integers = 4, .point = true, .decimals = 1};
constexpr Field kPlain{.plus = false, .integers = 3, .point = true, .decimals = 1};
// 64 bits wide, as 2^32 itself does not fit in 32.
constexpr std::uint64_t kPatterns = std::uint64_t{1} << 32;
// Divides kPatterns evenly into 4096 chunks, so no chunk runs past the last pattern.
constexpr std::uint64_t kChunk = std::uint64_t{1} << 20;
constexpr int kMismatchesShown = 10;

// Shared by all workers: the counters are atomic, while shown may be touched only under shown_lock
// until the workers are joined.
struct Tally {
  std::atomic<std::uint64_t> next_chunk{0};
  std::atomic<std::uint64_t> values{0};
  std::atomic<std::uint64_t> mismatches{0};
  std::mutex shown_lock;
  std::vector<std::string> shown;
};

void Check(Tally& tally) {
  // Counted locally and added once at the end, so the threads do not contend for the shared totals
  // on every value.
  std::uint64_t values = 0, mismatches = 0;
  for (;;) {
    // Each call hands out a different range, so no pattern is checked twice. next_chunk holds a
    // first pattern, not a chunk index, and ends above kPatterns once the workers run out.
    const std::uint64_t first = tally.next_chunk.fetch_add(kChunk);
    if (first >= kPatterns) break;
    for (std::uint64_t pattern = first; pattern < first + kChunk; ++pattern) {
      const auto bits = static_cast<std::uint32_t>(pattern);
      // An exponent of all ones is infinity or NaN, as in 0x7F800000; this skips 2^24 patterns.
      if (((bits >> 23) & 0xFFu) == 0xFFu) continue;
      const auto value = std::bit_cast<Single>(bits);
      // Expanded once and laid out for both fields.
      const vardolin::exact::Expansion x = vardolin::exact::Expand(value);
      ++values;
      for (const Field* field : {&kSigned, &kPlain}) {
        const std::string actual = FieldText(value, *field);
        const std::string expected = vardolin::exact::Layout(x, *field);
        if (actual == expected) continue;
        // Counts field texts, so one value can add two; only the first few are kept as lines.
        ++mismatches;
        const std::lock_guard lock(tally.shown_lock);
        if (tally.shown.size() < kMismatchesShown) {
          char line[160];
          std::snprintf(line, sizeof line, "  0x%08X %.9g %s: \"%s\", exact \"%s\"", bits,
                        static_cast<double>(value), field->plus ? "+###.#" : "###.#",
                        actual.c_str(), expected.c_str());
          tally.shown.push_back(line);
        }
      }
    }
  }
  tally.values += values;
  tally.mismatches += mismatches;
}

}  // namespace

int main(int argc, char** argv) {
  unsigned threads = std::thread::hardware_concurrency();
  if (argc > 1) threads = static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10));
  // Covers both an unknown core count and an argument that is not a number, as each gives 0.
  if (threads == 0) threads = 1;

  const auto start = std::chrono::steady_clock::now();
  Tally tally;
  std::vector<std::thread> workers;
  // std::ref because a thread copies its arguments and Tally cannot be copied; tally must outlive
  // the workers.
  for (unsigned i = 0; i < threads; ++i) workers.emplace_back(Check, std::ref(tally));
  // After the joins the totals are final and shown can be read without its lock.
  for (auto& worker : workers) worker.join();
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;

  std::printf(
      "verify-format: %llu finite Singles checked in \"+###.#\" and \"###.#\" "
      "(%llu field texts) on %u threads in %.1f s\n",
      static_cast<unsigned long long>(tally.values.load()),
      static_cast<unsigned long long>(2 * tally.values.load()), threads, elapsed.count());
  std::printf("mismatches: %llu\n", static_cast<unsigned long long>(tally.mismatches.load()));
  for (const auto& line : tally.shown) std::printf("%s\n", line.c_str());
  return tally.mismatches.load() == 0 ? 0 : 1;
}
