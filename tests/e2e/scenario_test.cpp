// The real program against the scenario tables (one file per area of the
// program instantiates the suites below with its table).
#include "e2e/scenario.hpp"

#include <cstdlib>
#include <string>

namespace vardolin::e2e {

// VARDOLIN_PROGRAM in the environment runs the scenarios against another
// build, e.g. a cross-built program behind a qemu-user wrapper.
const std::string& ProgramPath() {
  static const std::string kPath = [] {
    const char* other = std::getenv("VARDOLIN_PROGRAM");
    return std::string(other != nullptr && *other != '\0' ? other : VARDOLIN_PROGRAM);
  }();
  return kPath;
}

TEST_P(Vardolin, Run) { RunScenario(ProgramPath(), GetParam()); }

TEST_P(VardolinPiped, Run) { CheckPipedRun(ProgramPath(), GetParam()); }

}  // namespace vardolin::e2e
