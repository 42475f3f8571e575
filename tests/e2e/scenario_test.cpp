// The real program against the scenario tables (one file per area of the
// program instantiates the suites below with its table).
#include "e2e/scenario.hpp"

namespace vardolin::e2e {

const std::string& ProgramPath() {
  static const std::string kPath = VARDOLIN_PROGRAM;
  return kPath;
}

TEST_P(Vardolin, Run) { RunScenario(ProgramPath(), GetParam()); }

TEST_P(VardolinPiped, Run) { CheckPipedRun(ProgramPath(), GetParam()); }

}  // namespace vardolin::e2e
