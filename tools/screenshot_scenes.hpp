// The README's pictures of the program: the real application run on the
// screen model with scripted keys, pictured once it waits for the next key.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/screen/text_screen.hpp"

namespace vardolin::tools {

struct Scene {
  std::string_view name;   // the picture is <name>.svg
  std::string_view title;  // the picture's <title>
  std::string_view keys;   // typed from the start of the run, a character key per byte
};

std::span<const Scene> Scenes();

// Runs MainMenu on a fresh 80 x 25 screen and types the keys. Once they are
// used up and the program waits for another key with its screen settled (a
// poll loop redrawing nothing new, or the line editor waiting), returns the
// screen as it is then. Throws std::runtime_error if the run ends first or
// never settles.
screen::TextScreen RunScene(std::string_view keys);

std::string ScenePicture(const Scene& scene);

// A committed picture that no longer matches what the program draws.
struct StalePicture {
  std::filesystem::path file;
  std::string reason;
};

std::vector<StalePicture> CheckPictures(const std::filesystem::path& folder);
// Writes every picture into the folder (created if needed); returns the files.
std::vector<std::filesystem::path> WritePictures(const std::filesystem::path& folder);

}  // namespace vardolin::tools
