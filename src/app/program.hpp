// The application: the main menu, the six conversion screens and the
// continue prompt, over the program-wide variables.
#pragma once

#include <string>

#include "console/arith/extended.hpp"
#include "console/screen/console.hpp"

namespace vardolin::app {

// Alive for the whole run, zero or empty at start.
struct ProgramVariables {
  std::string last_key;  // as KeyPoll returned it
  Single selection = 0;
  Single celsius = 0;
  Single fahrenheit = 0;
  Single kelvin = 0;
  Single continue_code = 0;
};

// Never returns: ends through NormalEnd (key 9, or the end of redirected
// input) or a run-time error.
[[noreturn]] void MainMenu(screen::Console console);

// One conversion, 1 to 6, repeated until M or m at the continue prompt.
void ConversionScreen(int choice, ProgramVariables& variables, screen::Console console);
void ContinuePrompt(ProgramVariables& variables, screen::Console console);

// The computation of a conversion on the shared variables.
void Compute(int choice, ProgramVariables& variables);

}  // namespace vardolin::app
