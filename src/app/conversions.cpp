/*
 * Runs a chosen conversion on the screen: read a number, compute, print both values, wait for a
 * key, and repeat until that key is M or m. A table row per choice names the variables and texts,
 * while a switch on the same number picks the formulas. The steps pass values through the shared
 * ProgramVariables, so each relies on what the one before stored.
 */
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/program.hpp"
#include "console/arith/extended.hpp"
#include "console/arith/single.hpp"
#include "console/input/number_input.hpp"
#include "console/number/format.hpp"
#include "console/screen/text.hpp"
#include "markup/print_marked.hpp"

namespace vardolin::app {
namespace {

using namespace screen::literals;

enum class Variable { kCelsius, kFahrenheit, kKelvin };

struct Conversion {
  markup::MarkedText title;
  std::string_view prompt;
  Variable reads;
  std::string_view picture;
  Variable first_printed;
  Variable second_printed;
  SourcePoint input_at;  // each conversion's input statement, where error 62 is reported
};

// Row order must match the cases in Compute: choice 1 takes row 0. In the titles ! sets colour 15
// and + sets 7, so °C shows in 15 and elcius in 7.
constexpr std::array<Conversion, 6> kConversions = {{
    {"!°C+elcius to !°F+ahrenheit"_cp437, "Enter °C"_cp437, Variable::kCelsius,
     "+###.#°C = +###.#°F"_cp437, Variable::kCelsius, Variable::kFahrenheit,
     SourcePoint::current()},
    {"!°F+ahrenheit to !°C+elcius"_cp437, "Enter °F"_cp437, Variable::kFahrenheit,
     "+###.#°F = +###.#°C"_cp437, Variable::kFahrenheit, Variable::kCelsius,
     SourcePoint::current()},
    {"!°C+elcius to !K+elvin"_cp437, "Enter °C"_cp437, Variable::kCelsius,
     "+###.#°C = ###.#K"_cp437, Variable::kCelsius, Variable::kKelvin, SourcePoint::current()},
    {"!K+elvin to !°C+elcius"_cp437, "Enter K", Variable::kKelvin, "###.#K = +###.#°C"_cp437,
     Variable::kKelvin, Variable::kCelsius, SourcePoint::current()},
    {"!°F+ahrenheit to !K+elvin"_cp437, "Enter °F"_cp437, Variable::kFahrenheit,
     "+###.#°F = ###.#K"_cp437, Variable::kFahrenheit, Variable::kKelvin, SourcePoint::current()},
    {"!K+elvin to !°F+ahrenheit"_cp437, "Enter K", Variable::kKelvin, "###.#K = +###.#°F"_cp437,
     Variable::kKelvin, Variable::kFahrenheit, SourcePoint::current()},
}};

// Without its marks the text is 42 characters long, so from column 20 it ends at column 61.
constexpr markup::MarkedText kContinuePrompt =
    "!P+ress @M+ for !M+ain !+Menu, @ANY+ key to !C+ontinue";

// Hands out a reference, so the input lands straight in the program's variables and the later
// printing reads the same place.
Single& VariableOf(ProgramVariables& variables, Variable which) {
  switch (which) {
    case Variable::kCelsius:
      return variables.celsius;
    case Variable::kFahrenheit:
      return variables.fahrenheit;
    case Variable::kKelvin:
      break;
  }
  return variables.kelvin;
}

Extended X(Single value) { return Extended::FromSingle(value); }

// Strictly left to right in extended precision; rounded to Single when stored.
// A fault is reported at the conversion's statement that called the formula.
Single ToFahrenheit(Single celsius, SourcePoint where = SourcePoint::current()) {
  // 100 gives 900, then 180, then 212.
  return (Divide(X(celsius) * X(9), X(5), where) + X(32)).Store(where);
}
Single ToCelsius(Single fahrenheit, SourcePoint where = SourcePoint::current()) {
  // 212 gives 1060, then 900, then 100; the 160 is 32 times 5, taken off before the division.
  return Divide(X(fahrenheit) * X(5) + X(-160), X(9), where).Store(where);
}
Single KelvinOf(Single celsius, SourcePoint where = SourcePoint::current()) {
  return (X(celsius) + X(273)).Store(where);
}
Single CelsiusOfKelvin(Single kelvin, SourcePoint where = SourcePoint::current()) {
  return (X(kelvin) + X(-273)).Store(where);
}

}  // namespace

// Choices 5 and 6 go by way of Celsius: the first result is rounded to Single in v.celsius,
// replacing what was there, and the second step starts from it. With 5, 212 gives 100 and then
// 373. A choice outside 1 to 6 changes nothing.
void Compute(int choice, ProgramVariables& v) {
  switch (choice) {
    case 1:
      v.fahrenheit = ToFahrenheit(v.celsius);
      break;
    case 2:
      v.celsius = ToCelsius(v.fahrenheit);
      break;
    case 3:
      v.kelvin = KelvinOf(v.celsius);
      break;
    case 4:
      v.celsius = CelsiusOfKelvin(v.kelvin);
      break;
    case 5:
      v.celsius = ToCelsius(v.fahrenheit);
      v.kelvin = KelvinOf(v.celsius);
      break;
    case 6:
      v.celsius = CelsiusOfKelvin(v.kelvin);
      v.fahrenheit = ToFahrenheit(v.celsius);
      break;
  }
}

void ContinuePrompt(ProgramVariables& variables, screen::Console console) {
  screen::TextScreen& screen = console.screen;
  // Row 25 is refused while the KeyLine shows; take it down first.
  if (screen.KeyLineOn()) screen.ToggleKeyLine();
  for (;;) {
    // Polling comes before printing, so the prompt is drawn at least once even when a key is
    // already waiting; an empty string means no key yet.
    variables.last_key = console.keyboard.KeyPoll();
    markup::PrintMarked(25, 20, kContinuePrompt, screen);
    if (!variables.last_key.empty()) break;
  }
  variables.continue_code = IntToSingle(
      static_cast<std::int16_t>(screen::CharCode(screen::FirstChars(variables.last_key, 1))));
}

void ConversionScreen(int choice, ProgramVariables& variables, screen::Console console) {
  // The choice must be 1 to 6, as the index is not checked.
  const Conversion& conversion = kConversions[static_cast<std::size_t>(choice - 1)];
  screen::TextScreen& screen = console.screen;
  number::Picture picture;  // one for every repeat: its text is not allocated again
  auto to_screen = [&screen](std::string_view bytes) { screen.WriteChars(bytes); };
  for (;;) {
    screen.ClearScreen();
    markup::PrintMarked(1, 15, conversion.title, screen);
    screen.MoveCursor(3, 10);
    input::NumberInput(conversion.prompt, VariableOf(variables, conversion.reads), console,
                       conversion.input_at);
    // Has to run between input and output, since the second value printed is the one it computes.
    Compute(choice, variables);
    screen.MoveCursor(5, 8);
    picture.StartPicture(conversion.picture);
    picture.PutValue(to_screen, VariableOf(variables, conversion.first_printed));
    picture.PutValue(to_screen, VariableOf(variables, conversion.second_printed));
    picture.EndPicture();
    ContinuePrompt(variables, console);
    // The code is 77 for M and 109 for m; any other key clears the screen and starts the same
    // conversion again.
    const auto code = SingleToInt(variables.continue_code);
    if (code == 'M' || code == 'm') return;
  }
}

}  // namespace vardolin::app
