// Screens the program shows, shared by the scenario tables.
#pragma once

#include <string>
#include <vector>

#include "e2e/scenario.hpp"

namespace vardolin::e2e {

inline constexpr const char* kWrongKeyMessage = "Incorrect Key Please Inkey another selection";
inline constexpr const char* kContinuePrompt = "Press M for Main Menu, ANY key to Continue";
inline constexpr const char* kHitAnyKey = "Hit any key to return to system";
// The KeyLine: ten empty labels, each key number and its field in 8 columns.
inline constexpr const char* kKeyLine =
    "1       2       3       4       5       6       7       8       9       10      ";
inline const std::string kOverflowReport =
    "Overflow in module VARDOLIN at address " + std::string(kAnyLocation);
// Standard error's line when redirected input ends inside a number input.
inline constexpr const char* kInputEndedHint =
    "vardolin: the input ended inside a number input; lines end with CR (\\r), not LF (\\n): "
    "see REDIRECTED USE in vardolin(1)\n";

// The rows followed by more rows.
std::vector<ScreenRow> With(std::vector<ScreenRow> rows, const std::vector<ScreenRow>& more);

// The eight menu rows, then the prompt row (drawn from the first key poll on).
std::vector<ScreenRow> MenuRows(bool with_prompt = true);
// The complete menu and nothing else on the screen.
Step MenuShown();
// The menu with the wrong-key message on row 25.
std::vector<ScreenRow> MenuWithWrongKey();

// A conversion screen (choice 1 to 6) waiting for its number: the title on
// row 1 and the prompt on row 3, with the typed text behind it.
std::vector<ScreenRow> ConversionAsks(int choice, const std::string& typed = "");
// The column the typed text starts in (20, or 19 for a Kelvin prompt).
int InputColumn(int choice);
// The same after Enter: the result line on row 5 and the continue prompt.
std::vector<ScreenRow> ConversionDone(int choice, const std::string& typed,
                                      const std::string& result_line);

// The menu as it reaches a redirected standard output: every character
// through the fit rule, so a line end wherever a row of 80 is full.
std::string MenuOutput();

}  // namespace vardolin::e2e
