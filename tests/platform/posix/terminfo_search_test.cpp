// Where a terminal type's description is looked for, as ncurses looks:
// TERMINFO, ~/.terminfo, each TERMINFO_DIRS entry in turn (an empty one
// stands for the system directories), then the system directories; each
// under the name's first letter or its hexadecimal code.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/posix/terminfo_file.hpp"
#include "support/scoped_environment.hpp"

namespace vardolin::terminal {
namespace {

namespace fs = std::filesystem;
using support::ScopedEnvironment;

TEST(FindTerminfoFile, SearchesAsNcursesDoes) {
  const fs::path root = fs::temp_directory_path() / ("vardolin-search-" + std::to_string(getpid()));
  const std::string a = (root / "a").string(), b = (root / "b").string();
  for (const std::string& file :
       {a + "/v/vt-both", b + "/v/vt-both", b + "/v/vt-only-b", b + "/76/vt-hex", a + "/l/linux"}) {
    fs::create_directories(fs::path(file).parent_path());
    std::ofstream(file) << "x";
  }
  const ScopedEnvironment no_own("TERMINFO", std::nullopt);
  const ScopedEnvironment home("HOME", (root / "nobody").string());
  struct Case {
    std::string dirs;
    const char* name;
    std::optional<std::string> found;
  };
  const Case cases[] = {
      {a + ":" + b, "vt-both", a + "/v/vt-both"},
      {b + ":" + a, "vt-both", b + "/v/vt-both"},
      {a + ":" + b, "vt-only-b", b + "/v/vt-only-b"},
      {a + ":" + b, "vt-hex", b + "/76/vt-hex"},
      {a + ":" + b, "vt-none", std::nullopt},
      {a + ":" + b, "linux", a + "/l/linux"},
      // An empty entry: the system directories in its place.
      {":" + a, "linux", "/lib/terminfo/l/linux"},
      {a + "::" + b, "linux", a + "/l/linux"},
      {a + "::" + b, "vt-only-b", b + "/v/vt-only-b"},
      {b, "linux", "/lib/terminfo/l/linux"},  // then the system ones
      {"", "linux", "/lib/terminfo/l/linux"},
      {a + ":" + b, "../a/v/vt-both", std::nullopt},  // no directory in a name
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dirs + " " + c.name);
    const ScopedEnvironment dirs("TERMINFO_DIRS", c.dirs);
    EXPECT_EQ(FindTerminfoFile(c.name), c.found);
  }
  {
    const ScopedEnvironment own("TERMINFO", b);
    const ScopedEnvironment dirs("TERMINFO_DIRS", a);
    EXPECT_EQ(FindTerminfoFile("vt-both"), b + "/v/vt-both") << "TERMINFO first";
  }
  {
    const ScopedEnvironment home_with_own("HOME", a + "/..");
    fs::create_directories(root / ".terminfo" / "v");
    std::ofstream((root / ".terminfo" / "v" / "vt-both").string()) << "x";
    const ScopedEnvironment dirs("TERMINFO_DIRS", b);
    EXPECT_EQ(FindTerminfoFile("vt-both"), a + "/../.terminfo/v/vt-both") << "~/.terminfo next";
  }
  fs::remove_all(root);
}

}  // namespace
}  // namespace vardolin::terminal
