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

std::string MenuOutput() {
  return "Welcome to Temperature Conversion1....°Celcius to °Fahrenheit2....°Fahrenheit to\r\n"
         " °Celcius3....°Celcius to  Kelvin4....Kelvin  to °Celcius5....°Fahrenheit to  Ke\r\n"
         "lvin6....Kelvin  to °Fahrenheit9....Quit to DOS";
}

}  // namespace vardolin::e2e
