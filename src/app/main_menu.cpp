#include <array>
#include <string_view>

#include "app/program.hpp"
#include "console/arith/single.hpp"
#include "console/errors/run_error.hpp"
#include "console/number/scan.hpp"
#include "console/screen/text.hpp"
#include "markup/print_marked.hpp"

namespace vardolin::app {
namespace {

using namespace screen::literals;

struct MarkedRow {
  Single row;
  Single column;
  markup::MarkedText text;
};

constexpr std::array<MarkedRow, 8> kMenuRows = {{
    {2, 25, "!W+elcome to !T+emperature !C+onversion"},
    {4, 15, "@1!....°C+elcius to !°F+ahrenheit"_cp437},
    {5, 15, "@2!....°F+ahrenheit to !°C+elcius"_cp437},
    {7, 15, "@3!....°C+elcius to  !K+elvin"_cp437},
    {8, 15, "@4!....K+elvin  to !°C+elcius"_cp437},
    {10, 15, "@5!....°F+ahrenheit to  !K+elvin"_cp437},
    {11, 15, "@6!....K+elvin  to !°F+ahrenheit"_cp437},
    {14, 15, "@9!....Q+uit to !DOS"},
}};
constexpr MarkedRow kPromptRow = {16, 30, "!I+nkey !S+election!:+ "};
constexpr std::string_view kWrongKey = "Incorrect Key Please Inkey another selection";

// "1" to "9" give their digit; every other key text gives 0 ("%" and "&"
// included: with no digit before them they are not read as type suffixes).
Single KeySelection(const std::string& key) {
  return Extended::FromDouble(number::NumberValue(key)).Store();
}

}  // namespace

void MainMenu(screen::Console console) {
  ProgramVariables variables;
  screen::TextScreen& screen = console.screen;
  for (;;) {
    screen.ClearScreen();
    for (const MarkedRow& row : kMenuRows)
      markup::PrintMarked(row.row, row.column, row.text, screen);
    for (;;) {
      variables.last_key = console.keyboard.KeyPoll();
      markup::PrintMarked(kPromptRow.row, kPromptRow.column, kPromptRow.text, screen);
      if (variables.last_key.empty()) continue;
      variables.selection = KeySelection(variables.last_key);
      const int choice = SingleToInt(variables.selection);
      if (choice >= 1 && choice <= 6) {
        ConversionScreen(choice, variables, console);
        break;  // back to a freshly drawn menu
      }
      if (choice == 9) throw NormalEnd{};
      // Row 25 is refused while the KeyLine shows; take it down first.
      if (screen.KeyLineOn()) screen.ToggleKeyLine();
      screen.MoveCursor(25, 25);
      screen.WriteText(kWrongKey);
    }
  }
}

}  // namespace vardolin::app
