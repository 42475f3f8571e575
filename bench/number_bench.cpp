// Number output and input against the C library on the same inputs, in ns per
// operation: one field formatted (FieldText beside snprintf "%.1f") and one
// typed line scanned (NumberScan beside strtod).
//
//   build/vardolin-bench --benchmark_min_time=0.5
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "console/number/format.hpp"
#include "console/number/scan.hpp"

namespace {

using vardolin::Single;
using vardolin::number::Field;
using vardolin::number::FieldText;
using vardolin::number::NumberScan;
using vardolin::number::ScanMode;

constexpr std::size_t kInputs = 4096;  // a power of two, cycled through

// What the conversion screens show: temperatures with a decimal or two, and
// a quarter of arbitrary finite Singles for the "%" and exponent forms.
const std::vector<Single>& FieldValues() {
  static const std::vector<Single> kValues = [] {
    std::mt19937 random(1);
    std::vector<Single> out;
    while (out.size() < kInputs) {
      if (out.size() % 4 == 3) {
        const std::uint32_t bits = static_cast<std::uint32_t>(random());
        Single value;
        std::memcpy(&value, &bits, sizeof value);
        if (std::isfinite(value)) out.push_back(value);
      } else {
        out.push_back(static_cast<Single>(static_cast<int>(random() % 400000) - 100000) / 100);
      }
    }
    return out;
  }();
  return kValues;
}

// Lines as people type them: an integer or one to three decimals, a sign
// now and then; every eighth one longer, with an exponent. No blanks inside,
// so strtod reads the same number.
const std::vector<std::string>& TypedLines() {
  static const std::vector<std::string> kLines = [] {
    std::mt19937 random(2);
    std::vector<std::string> out;
    char text[64];
    while (out.size() < kInputs) {
      const int kind = static_cast<int>(out.size() % 8);
      const int sign = static_cast<int>(random() % 3);
      const char* prefix = sign == 0 ? "-" : "";
      if (kind == 7) {
        std::snprintf(
            text, sizeof text, "%s%u.%08uE%d", prefix, static_cast<unsigned>(1 + random() % 9),
            static_cast<unsigned>(random() % 100000000), static_cast<int>(random() % 601) - 300);
      } else if (kind < 3) {
        std::snprintf(text, sizeof text, "%s%u", prefix, static_cast<unsigned>(random() % 1000));
      } else {
        const unsigned decimals = 1 + kind % 3;
        std::snprintf(text, sizeof text, "%s%u.%0*u", prefix,
                      static_cast<unsigned>(random() % 1000), static_cast<int>(decimals),
                      static_cast<unsigned>(random() % (decimals == 1   ? 10
                                                        : decimals == 2 ? 100
                                                                        : 1000)));
      }
      out.emplace_back(text);
    }
    return out;
  }();
  return kLines;
}

void BM_FieldText(benchmark::State& state) {
  const auto& values = FieldValues();
  const Field field{true, 4, true, 1};
  std::size_t i = 0;
  for (auto _ : state) {
    std::string text = FieldText(values[i++ & (kInputs - 1)], field);
    benchmark::DoNotOptimize(text);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_SnprintfField(benchmark::State& state) {
  const auto& values = FieldValues();
  char text[64];
  std::size_t i = 0;
  for (auto _ : state) {
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(values[i++ & (kInputs - 1)]));
    benchmark::DoNotOptimize(text);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}

// Argument 0: the native extended unit, 1: the software one (as with NO87).
void BM_NumberScan(benchmark::State& state) {
  const auto& lines = TypedLines();
  const vardolin::ArithmeticUnit saved = vardolin::CurrentArithmetic();
  vardolin::SelectArithmetic(state.range(0) == 0 ? vardolin::ArithmeticUnit::kNative
                                                 : vardolin::ArithmeticUnit::kSoftware);
  state.SetLabel(vardolin::CurrentArithmetic() == vardolin::ArithmeticUnit::kNative ? "native"
                                                                                    : "software");
  std::size_t i = 0;
  for (auto _ : state) {
    double value = NumberScan(lines[i++ & (kInputs - 1)], ScanMode::kInput).value;
    benchmark::DoNotOptimize(value);
  }
  state.SetItemsProcessed(state.iterations());
  vardolin::SelectArithmetic(saved);
}

void BM_Strtod(benchmark::State& state) {
  const auto& lines = TypedLines();
  std::size_t i = 0;
  for (auto _ : state) {
    char* end = nullptr;
    double value = std::strtod(lines[i++ & (kInputs - 1)].c_str(), &end);
    benchmark::DoNotOptimize(value);
    benchmark::DoNotOptimize(end);
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_FieldText);
BENCHMARK(BM_SnprintfField);
BENCHMARK(BM_NumberScan)->Arg(0)->Arg(1);
BENCHMARK(BM_Strtod);

}  // namespace

BENCHMARK_MAIN();
