/*
 * Runs the real main menu against an in-memory screen with scripted keys and turns the screen it
 * comes to rest on into SVG. ScriptedKeys decides when a run is over: it copies the screen and
 * throws Settled, which unwinds through the program to RunScene, where the copy is returned.
 * Writing and checking both draw through ScenePicture, so a check can compare a file with a new
 * drawing byte for byte.
 */
#include "tools/screenshot_scenes.hpp"

#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "app/program.hpp"
#include "console/errors/run_error.hpp"
#include "console/screen/console.hpp"
#include "console/screen/keyboard.hpp"
#include "tools/svg_screen.hpp"

namespace vardolin::tools {
namespace {

// The name becomes the file name, so it must be unique. In the second scene the first 1 picks the
// conversion from the menu, and 100 with Enter is the value typed there.
constexpr std::array<Scene, 2> kScenes = {{
    {"menu", "The main menu", ""},
    {"conversion", "Conversion 1 after typing 100 and Enter, at the continue prompt", "1100\r"},
}};

// The keys of a scene, then a stop once the program rests waiting for more.
class ScriptedKeys : public screen::KeySource {
 public:
  // Not derived from std::exception, so a handler for that type on the way up doesn't catch it.
  struct Settled {};

  // Keeps only a view of the keys and a reference to the screen, so both must outlive this object.
  ScriptedKeys(std::string_view keys, const screen::TextScreen& screen)
      : keys_(keys), screen_(screen) {}

  // The first empty poll never settles, as there is no earlier generation to compare with; it
  // records the current one and reports no key. A later poll that finds the same generation ends
  // the run.
  std::optional<screen::KeyReport> TryRead() override {
    if (next_ < keys_.size()) return Next();
    // A poll loop redraws its prompt after every poll: once a redraw has
    // changed nothing, the screen is what the user looks at.
    if (generation_at_last_empty_poll_ == screen_.Generation()) Settle();
    generation_at_last_empty_poll_ = screen_.Generation();
    // The count is never reset, so it covers the whole run: 1000 empty polls are allowed and the
    // next one throws. Without it, a screen that changes on every poll would loop forever.
    if (++empty_polls_ > kMaxEmptyPolls) {
      throw std::runtime_error("the screen keeps changing while the program waits for a key");
    }
    return std::nullopt;
  }

  screen::KeyReport Read() override {
    if (next_ < keys_.size()) return Next();
    Settle();  // the line editor waits for a key
  }

  // Typed keys forgotten by the program are gone from the script too.
  void DiscardTyped() override { next_ = keys_.size(); }

  const std::optional<screen::TextScreen>& snapshot() const { return snapshot_; }
  bool UsedUp() const { return next_ == keys_.size(); }

 private:
  static constexpr int kMaxEmptyPolls = 1000;

  // Scan code 0 marks a character key: '1' is reported as (49, 0).
  screen::KeyReport Next() { return {static_cast<std::uint8_t>(keys_[next_++]), 0}; }

  // Taken here, before unwinding can touch the screen.
  [[noreturn]] void Settle() {
    // A copy, because the program goes on owning the live screen while the exception unwinds its
    // frames.
    snapshot_ = screen_;
    throw Settled{};
  }

  std::string_view keys_;
  std::size_t next_ = 0;
  const screen::TextScreen& screen_;
  std::optional<std::uint64_t> generation_at_last_empty_poll_;
  int empty_polls_ = 0;
  std::optional<screen::TextScreen> snapshot_;
};

// Binary mode keeps line ends as they are, which the exact comparison needs. An empty file gives
// an empty string, not nullopt, and so counts as different rather than missing.
std::optional<std::string> ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// 1-based number of the first line where the two texts part.
int FirstDifferentLine(std::string_view a, std::string_view b) {
  // For "a\nb" and "a\nc" the newline matches and raises the count to 2, then b and c stop the
  // loop. If one text is the start of the other, the result is the line where the shorter one
  // ends.
  int line = 1;
  for (std::size_t i = 0; i < a.size() && i < b.size() && a[i] == b[i]; ++i) {
    if (a[i] == '\n') ++line;
  }
  return line;
}

}  // namespace

std::span<const Scene> Scenes() { return kScenes; }

screen::TextScreen RunScene(std::string_view keys) {
  screen::TextScreen screen(80, 25);
  ScriptedKeys script(keys, screen);
  screen::Keyboard keyboard(&script, nullptr, screen::kConsoleRouting);
  std::string ended;
  try {
    app::MainMenu({screen, keyboard});
  } catch (const ScriptedKeys::Settled&) {
    // The snapshot is set by then, since Settle fills it before it throws.
    return *script.snapshot();
  } catch (const NormalEnd&) {
    ended = "the program ended";
  } catch (const RunError& error) {
    ended = "run-time error " + std::to_string(error.number());
  } catch (const BreakRequest&) {
    ended = "the program was broken off";
  }
  throw std::runtime_error(ended + " before the keys were used up");
}

std::string ScenePicture(const Scene& scene) {
  return ScreenToSvg(RunScene(scene.keys), scene.title);
}

std::vector<StalePicture> CheckPictures(const std::filesystem::path& folder) {
  std::vector<StalePicture> stale;
  for (const Scene& scene : Scenes()) {
    const std::filesystem::path file = folder / (std::string(scene.name) + ".svg");
    const std::string drawn = ScenePicture(scene);
    const std::optional<std::string> committed = ReadFile(file);
    if (!committed) {
      stale.push_back({file, "missing"});
    } else if (*committed != drawn) {
      std::ostringstream reason;
      reason << "differs from what the program draws, from line "
             << FirstDifferentLine(*committed, drawn);
      stale.push_back({file, reason.str()});
    }
  }
  return stale;
}

std::vector<std::filesystem::path> WritePictures(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  std::vector<std::filesystem::path> written;
  for (const Scene& scene : Scenes()) {
    const std::filesystem::path file = folder / (std::string(scene.name) + ".svg");
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << ScenePicture(scene);
    out.close();
    // Checked after close, because buffered data may only reach the disk then and a full disk
    // would go unnoticed before.
    if (!out) throw std::runtime_error("cannot write " + file.string());
    written.push_back(file);
  }
  return written;
}

}  // namespace vardolin::tools
