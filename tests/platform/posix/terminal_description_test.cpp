// Terminal descriptions as untrusted input: what the expander may be given,
// and which terminals are asked questions.
#include <dirent.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/posix/terminfo.hpp"

namespace vardolin::terminal {
namespace {

TEST(RefusedParameters, StringsAndParametersNotPassed) {
  struct Case {
    const char* capability;
    int passed;
    const char* refused;  // empty: accepted
  };
  const Case cases[] = {
      {"\x1b[%i%p1%d;%p2%dH", 2, ""},
      {"\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m", 1, ""},
      {"\x1bY%p1%' '%+%c%p2%' '%+%c", 2, ""},
      {"\x1b&a%p2%dc%p1%dY", 2, ""},
      {"%i%d;%dH", 2, ""},                 // termcap style: the parameters in turn
      {"%p1%:-3d%p2%#x% d%03d", 2, ""},    // printf forms, %:- is no arithmetic
      {"%p1%Pa%ga%gB%{99999}%%s", 1, ""},  // variables, constants, a literal %
      {"\x1b[%p1%sH", 2, "takes a string parameter (%s)"},
      {"\x1b[%p1%:-10sH", 2, "takes a string parameter (%s)"},
      {"\x1b[%p1%10.2sH", 2, "takes a string parameter (%s)"},
      {"\x1b[%p1%l%dH", 2, "takes a string parameter (%l)"},
      {"\x1b[%p3%dH", 2, "uses parameter %p3, which is not passed (only 2)"},
      {"\x1b[3%p2%dm", 1, "uses parameter %p2, which is not passed (only 1)"},
      {"\x1b[%p0%dH", 2, "names no parameter after %p"},
      {"\x1b[%p", 2, "names no parameter after %p"},
      {"%d;%d;%dH", 2, "takes 3 parameters, where 2 are passed"},
      {"\x1b[%p1%100dH", 2, "has a field wider than 99"},
      {"\x1b[%p1%1.99999999999dH", 2, "has a field wider than 99"},
      {"%", 2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.capability);
    EXPECT_EQ(RefusedParameters(c.capability, c.passed), c.refused);
  }
}

std::vector<std::string> InstalledTypes() {
  std::vector<std::string> names;
  for (const char* root : {"/usr/share/terminfo", "/lib/terminfo", "/etc/terminfo"}) {
    DIR* top = opendir(root);
    if (top == nullptr) continue;
    while (const dirent* letter = readdir(top)) {
      if (letter->d_name[0] == '.') continue;
      DIR* inner = opendir((std::string(root) + "/" + letter->d_name).c_str());
      if (inner == nullptr) continue;
      while (const dirent* entry = readdir(inner)) {
        if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
      }
      closedir(inner);
    }
    closedir(top);
  }
  return names;
}

// No installed description is refused for its parameters: the check only
// meets what a real terminal's entry never has.
TEST(RefusedParameters, NoInstalledDescriptionIsRefused) {
  const std::vector<std::string> names = InstalledTypes();
  if (names.empty()) GTEST_SKIP() << "no terminal database";
  int loaded = 0;
  for (const std::string& name : names) {
    std::string cause;
    if (LoadTerminfo(name.c_str(), -1, &cause)) {
      ++loaded;
    } else {
      EXPECT_EQ(cause.find("is refused"), std::string::npos) << cause;
    }
  }
  EXPECT_GT(loaded, 0);
}

TEST(AnswersReadable, OnlyVt100StyleTerminalsAreAsked) {
  struct Case {
    const char* term;
    bool asked;
  };
  // xterm-hp's Delete key sends ESC P, the start of the answer; xterm-vt52
  // and xterm-8bit place the cursor in other ways than ESC [.
  const Case cases[] = {{"xterm-256color", true}, {"xterm", true},       {"tmux-256color", true},
                        {"xterm-hp", false},      {"xterm-vt52", false}, {"xterm-8bit", false},
                        {"screen", false},        {"linux", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    std::string cause;
    const auto entry = LoadTerminfo(c.term, -1, &cause);
    if (!entry) {
      ADD_FAILURE() << cause << " (ncurses-term installs the descriptions)";
      continue;
    }
    EXPECT_EQ(entry->capabilities.status_requests, c.asked);
  }
}

TEST(AnswersReadable, FromTheDescriptionsStrings) {
  EXPECT_TRUE(AnswersReadable("\x1b[%i%p1%d;%p2%dH", {{"kdch1", "\x1b[3~"}}));
  EXPECT_FALSE(AnswersReadable("\x1b[%i%p1%d;%p2%dH", {{"kdch1", "\x1bP"}}));
  EXPECT_FALSE(AnswersReadable("\x1bY%p1%' '%+%c%p2%' '%+%c", {}));
  EXPECT_FALSE(AnswersReadable("\x9b%i%p1%d;%p2%dH", {}));
}

}  // namespace
}  // namespace vardolin::terminal
