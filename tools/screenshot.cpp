// Pictures of the program for the README, drawn from the screen model.
//
//   screenshot --write DIR   write DIR/menu.svg and DIR/conversion.svg
//   screenshot --check DIR   exit 1 when a picture in DIR is missing or no
//                            longer matches what the program draws
#include <cstdio>
#include <exception>
#include <string_view>

#include "tools/screenshot_scenes.hpp"

namespace {

int Usage() {
  std::fputs(
      "usage: screenshot --write DIR   write the README's pictures into DIR\n"
      "       screenshot --check DIR   fail when a picture in DIR is out of date\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vardolin::tools;
  if (argc != 3) return Usage();
  const std::string_view mode = argv[1];
  const std::filesystem::path folder = argv[2];
  try {
    if (mode == "--write") {
      for (const auto& file : WritePictures(folder))
        std::printf("wrote %s\n", file.string().c_str());
      return 0;
    }
    if (mode == "--check") {
      const auto stale = CheckPictures(folder);
      for (const auto& picture : stale) {
        std::fprintf(stderr, "%s: %s\n", picture.file.string().c_str(), picture.reason.c_str());
      }
      if (stale.empty()) return 0;
      std::fprintf(stderr, "refresh them with: %s --write %s\n", argv[0], folder.string().c_str());
      return 1;
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "screenshot: %s\n", error.what());
    return 2;
  }
  return Usage();
}
