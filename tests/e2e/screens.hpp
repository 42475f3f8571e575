// Screens the program shows, shared by the scenario tables.
#pragma once

#include <string>
#include <vector>

#include "e2e/scenario.hpp"

namespace vardolin::e2e {

inline constexpr const char* kWrongKeyMessage = "Incorrect Key Please Inkey another selection";

// The eight menu rows, then the prompt row (drawn from the first key poll on).
std::vector<ScreenRow> MenuRows(bool with_prompt = true);
// The complete menu and nothing else on the screen.
Step MenuShown();
// The menu with the wrong-key message on row 25.
std::vector<ScreenRow> MenuWithWrongKey();

// The menu as it reaches a redirected standard output: every character
// through the fit rule, so a line end wherever a row of 80 is full.
std::string MenuOutput();

}  // namespace vardolin::e2e
