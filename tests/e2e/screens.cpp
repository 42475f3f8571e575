/*
 * Builds the screens and redirected output that scenario tables expect, written out as literals so
 * that the program's wording and layout are pinned down exactly. Larger screens grow from smaller
 * ones by appending rows: the menu gains the wrong-key row, and a conversion's question gains its
 * result and continue prompt.
 */
#include "e2e/screens.hpp"

namespace vardolin::e2e {

std::vector<ScreenRow> MenuRows(bool with_prompt) {
  std::vector<ScreenRow> rows = {
      {2, 25, "Welcome to Temperature Conversion"}, {4, 15, "1....°Celcius to °Fahrenheit"},
      {5, 15, "2....°Fahrenheit to °Celcius"},      {7, 15, "3....°Celcius to  Kelvin"},
      {8, 15, "4....Kelvin  to °Celcius"},          {10, 15, "5....°Fahrenheit to  Kelvin"},
      {11, 15, "6....Kelvin  to °Fahrenheit"},      {14, 15, "9....Quit to DOS"},
  };
  if (with_prompt) rows.push_back({16, 30, "Inkey Selection: "});
  return rows;
}

Step MenuShown() { return ScreenIs(MenuRows()); }

std::vector<ScreenRow> MenuWithWrongKey() {
  std::vector<ScreenRow> rows = MenuRows();
  rows.push_back({25, 25, kWrongKeyMessage});
  return rows;
}

namespace {
struct ConversionText {
  const char* title;
  const char* prompt;
};
// Indexed by menu choice minus 1, so the order must follow menu entries 1 to 6. Kelvin titles have
// single spaces where the menu rows have two. Each prompt ends in a space because the typed text
// is appended directly.
constexpr ConversionText kConversions[] = {
    {"°Celcius to °Fahrenheit", "Enter °C? "}, {"°Fahrenheit to °Celcius", "Enter °F? "},
    {"°Celcius to Kelvin", "Enter °C? "},      {"Kelvin to °Celcius", "Enter K? "},
    {"°Fahrenheit to Kelvin", "Enter °F? "},   {"Kelvin to °Fahrenheit", "Enter K? "},
};
const ConversionText& Conversion(int choice) {
  return kConversions[static_cast<std::size_t>(choice - 1)];
}
}  // namespace

std::vector<ScreenRow> ConversionAsks(int choice, const std::string& typed) {
  return {{1, 15, Conversion(choice).title}, {3, 10, Conversion(choice).prompt + typed}};
}

// Prompts start in column 10: "Enter °C? " fills 10 cells and gives 20, "Enter K? " fills 9 and
// gives 19.
int InputColumn(int choice) { return choice == 4 || choice == 6 ? 19 : 20; }

std::vector<ScreenRow> ConversionDone(int choice, const std::string& typed,
                                      const std::string& result_line) {
  std::vector<ScreenRow> rows = ConversionAsks(choice, typed);
  rows.push_back({5, 8, result_line});
  rows.push_back({25, 20, kContinuePrompt});
  return rows;
}

std::string MenuOutput() {
  // Breaks count characters, with ° as one: 33 of heading, 28 of entry 1 and 19 of entry 2 make
  // the first 80.
  return "Welcome to Temperature Conversion1....°Celcius to °Fahrenheit2....°Fahrenheit to\r\n"
         " °Celcius3....°Celcius to  Kelvin4....Kelvin  to °Celcius5....°Fahrenheit to  Ke\r\n"
         "lvin6....Kelvin  to °Fahrenheit9....Quit to DOS";
}

std::vector<ScreenRow> With(std::vector<ScreenRow> rows, const std::vector<ScreenRow>& more) {
  rows.insert(rows.end(), more.begin(), more.end());
  return rows;
}

}  // namespace vardolin::e2e
