// The screen path in ns per operation: one turn of the main menu's poll loop
// when no key is waiting (the real MainMenu, its prompt row stored again over
// identical cells), and the renderer's frame into a string, once with nothing
// changed and once for the whole menu.
//
//   build/vardolin-bench --benchmark_filter='Menu|Frame'
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "app/program.hpp"
#include "console/errors/run_error.hpp"
#include "console/screen/keyboard.hpp"
#include "console/screen/text_screen.hpp"
#include "console/terminal/renderer.hpp"
#include "platform/posix/terminfo.hpp"

namespace {

using vardolin::screen::KeyReport;
using vardolin::terminal::Renderer;

// No key for a number of polls, then "9", which ends the menu.
class PollsThenQuit : public vardolin::screen::KeySource {
 public:
  explicit PollsThenQuit(benchmark::State* state, int empty_polls = 0)
      : state_(state), empty_polls_(empty_polls) {}
  std::optional<KeyReport> TryRead() override {
    // With a benchmark state, every empty poll is one timed iteration.
    const bool more = state_ != nullptr ? state_->KeepRunning() : empty_polls_-- > 0;
    if (more) return std::nullopt;
    return KeyReport{'9', 0};
  }
  KeyReport Read() override { return KeyReport{'9', 0}; }

 private:
  benchmark::State* state_;
  int empty_polls_;
};

// Runs the real main menu until its key 9.
void RunMenu(vardolin::screen::TextScreen& screen, PollsThenQuit& keys) {
  vardolin::screen::Keyboard keyboard(&keys, nullptr, vardolin::screen::kConsoleRouting);
  try {
    vardolin::app::MainMenu({screen, keyboard});
  } catch (const vardolin::NormalEnd&) {
  }
}

// The menu as the terminal shows it: rows and prompt drawn.
vardolin::screen::TextScreen MenuScreen() {
  vardolin::screen::TextScreen screen(80, 25);
  PollsThenQuit keys(nullptr, 1);
  RunMenu(screen, keys);
  return screen;
}

// The renderer for the terminal ptybench emulates.
std::optional<Renderer> XtermRenderer(benchmark::State& state) {
  std::string cause;
  auto entry = vardolin::terminal::LoadTerminfo("xterm-256color", STDOUT_FILENO, &cause);
  if (!entry) {
    state.SkipWithError(cause.c_str());
    return std::nullopt;
  }
  Renderer renderer(entry->capabilities);
  renderer.Resize(80, 25);
  return renderer;
}

void BM_MenuPollNoKey(benchmark::State& state) {
  vardolin::screen::TextScreen screen(80, 25);
  PollsThenQuit keys(&state);
  RunMenu(screen, keys);
  state.SetItemsProcessed(state.iterations());
}

void BM_FrameUnchanged(benchmark::State& state) {
  auto renderer = XtermRenderer(state);
  if (!renderer) return;
  const vardolin::screen::TextScreen screen = MenuScreen();
  const std::size_t first = renderer->Frame(screen).size();
  std::size_t written = 0;
  for (auto _ : state) {
    std::string bytes = renderer->Frame(screen);
    written += bytes.size();
    benchmark::DoNotOptimize(bytes);
  }
  if (first == 0 || written != 0) state.SkipWithError("an unchanged model wrote a frame");
  state.SetItemsProcessed(state.iterations());
}

void BM_FrameFullMenu(benchmark::State& state) {
  auto renderer = XtermRenderer(state);
  if (!renderer) return;
  const vardolin::screen::TextScreen screen = MenuScreen();
  std::size_t size = 0;
  for (auto _ : state) {
    renderer->Invalidate();
    std::string bytes = renderer->Frame(screen);
    size = bytes.size();
    benchmark::DoNotOptimize(bytes);
  }
  if (size == 0) state.SkipWithError("the full frame was empty");
  state.SetLabel(std::to_string(size) + " bytes");  // a label: csv output takes no counters
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_MenuPollNoKey);
BENCHMARK(BM_FrameUnchanged);
BENCHMARK(BM_FrameFullMenu);

}  // namespace
