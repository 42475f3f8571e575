/*
 * Checks the temperature conversions at three levels: Compute on the bare variables,
 * ConversionScreen with one typed number, and MainMenu through whole sessions. The screen is a
 * model in memory and the keys are scripted, so each test types first, runs the program until the
 * script is used up or the run ends, and then reads rows, attributes and the cursor back. Running
 * out of keys is reported by the Exhausted exception, which is how a test regains control from a
 * program still waiting for input. Tests sensitive to rounding repeat for each arithmetic unit.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "app/program.hpp"
#include "console/arith/arithmetic_units.hpp"
#include "console/errors/run_error.hpp"
#include "support/console_fakes.hpp"
#include "support/run_error_of.hpp"

namespace vardolin::app {
namespace {

using fakes::ScriptedKeys;
using Pos = screen::TextScreen::Position;

TEST(Compute, FormulasOnTheSharedVariables) {
  struct Case {
    int choice;
    Single input;
    Single celsius, fahrenheit, kelvin;  // afterwards; NaN = untouched
  };
  // NaN serves as the mark because it cannot be mistaken for an expected temperature. It never
  // compares equal, not even to itself, so the check below has to ask isnan.
  const Single kSame = std::numeric_limits<Single>::quiet_NaN();
  const Case cases[] = {
      {1, 100, 100, 212, kSame},    {1, -40, -40, -40, kSame},   {2, 212, 100, 212, kSame},
      {2, 98.6f, 37, 98.6f, kSame}, {3, -300, -300, kSame, -27}, {4, 0, -273, kSame, 0},
      {5, 32, 0, 32, 273},          {6, 273, 0, 32, 273},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "conversion " << c.choice << " of " << c.input);
    ProgramVariables v;
    v.celsius = v.fahrenheit = v.kelvin = 12345;
    // Picks the variable the conversion reads: 0 is Celsius, 1 Fahrenheit, 2 Kelvin. The other two
    // keep 12345, so a formula that writes a scale it should leave alone is caught. Conversion 5,
    // for example, reads Fahrenheit 32, stores Kelvin 273 and must leave Celsius at 12345.
    const int reads = (c.choice == 1 || c.choice == 3)   ? 0
                      : (c.choice == 2 || c.choice == 5) ? 1
                                                         : 2;
    (reads == 0 ? v.celsius : reads == 1 ? v.fahrenheit : v.kelvin) = c.input;
    Compute(c.choice, v);
    auto check = [](Single actual, Single expected) {
      if (std::isnan(expected)) {
        EXPECT_EQ(actual, 12345);
      } else {
        // The comparison is exact, with no tolerance: 98.6 must give 37 to the last bit.
        EXPECT_EQ(actual, expected);
      }
    };
    check(v.celsius, c.celsius);
    check(v.fahrenheit, c.fahrenheit);
    check(v.kelvin, c.kelvin);
  }
}

// Each row is stored only when the formula is evaluated in 80 bits and
// rounded once: 64-bit evaluation gives the first 0x5C800008, 32-bit the
// second 0xC40F482D and the third 30199018.
class ComputeRounding : public EachArithmeticUnit {};

TEST_P(ComputeRounding, ExtendedThenOnceToSingle) {
  struct Case {
    int choice;
    std::uint32_t input, output;  // the bits of the Singles read and stored
  };
  // The third row is a tie: 16777215 * 9 / 5 + 32 is 30199019, halfway between two Singles, which
  // lie 2 apart at this size. Rounding to even picks 30199020.
  const Case cases[] = {
      {1, 0x5C0E38EDu, 0x5C800009u},
      {2, 0xC479E852u, 0xC40F482Eu},
      {1, std::bit_cast<std::uint32_t>(16777215.0f), std::bit_cast<std::uint32_t>(30199020.0f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "conversion " << c.choice << " of 0x" << std::hex << c.input);
    ProgramVariables v;
    (c.choice == 1 ? v.celsius : v.fahrenheit) = std::bit_cast<Single>(c.input);
    Compute(c.choice, v);
    // Comparing bits makes a failure print the two patterns, where neighbouring Singles could look
    // the same in decimal.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(c.choice == 1 ? v.fahrenheit : v.celsius), c.output);
  }
}

// A TEST_P body runs only through an instantiation, here once for each value in kEachUnit, with
// UnitName labelling the runs.
INSTANTIATE_TEST_SUITE_P(Units, ComputeRounding, kEachUnit, UnitName);

// Inputs whose shown result moves by one in the last digit when a conversion
// runs on into the next one (1 into 2, 3 into 4, 5 into 6): the round trip
// through the other scale is not exact for them.
class ShownResult : public EachArithmeticUnit {
 protected:
  // Members are built in the order they are declared, so the screen and the keys must stand before
  // the keyboard and the console that are made from them.
  screen::TextScreen screen;
  ScriptedKeys keys;
  screen::Keyboard keyboard{&keys, nullptr, screen::kConsoleRouting};
  screen::Console console{screen, keyboard};
  ProgramVariables variables;
};

TEST_P(ShownResult, OnlyTheChosenFormulaRuns) {
  struct Case {
    char choice;
    const char* typed;
    const char* shown;  // row 5 from column 8
  };
  // The typed numbers end in a 5 one place beyond the digit shown, so the last bit of the Single
  // decides the rounding: -199.45 shows as -199.4 but -198.05 as -198.1. The strings are split
  // after \xF8 because a hex escape takes every hex digit that follows, and C and F are hex
  // digits.
  const Case cases[] = {
      {'1', "-199.45",
       "-199.4\xF8"
       "C = -327.0\xF8"
       "F"},  // run on: -199.5
      {'1', "-196.95",
       "-196.9\xF8"
       "C = -322.5\xF8"
       "F"},  // -197.0
      {'1', "-198.05",
       "-198.1\xF8"
       "C = -324.5\xF8"
       "F"},  // -198.0
      {'3', "-127.85",
       "-127.8\xF8"
       "C = 145.1K"},  // -127.9
      {'3', "-127.65",
       "-127.7\xF8"
       "C = 145.4K"},  // -127.6
      {'5', "-198.25",
       "-198.3\xF8"
       "F = 145.1K"},  // -198.2
      {'5', "-199.95",
       "-199.9\xF8"
       "F = 144.1K"},  // -200.0
      {'5', "-198.15",
       "-198.1\xF8"
       "F = 145.1K"},  // -198.2
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "conversion " << c.choice << " of " << c.typed);
    keys.Type(c.typed).Add('\r');
    // After the number and its Enter the script is empty, so the screen's next request for a key
    // throws. The result is already on row 5 by then.
    try {
      ConversionScreen(c.choice - '0', variables, console);
    } catch (const ScriptedKeys::Exhausted&) {
    }
    const std::string shown = c.shown;
    // The last column is inclusive, hence 7 plus the length: 19 characters from column 8 end at
    // column 26.
    EXPECT_EQ(screen.RowText(5, 8, 7 + static_cast<int>(shown.size())), shown);
  }
}

INSTANTIATE_TEST_SUITE_P(Units, ShownResult, kEachUnit, UnitName);

TEST(Compute, OverflowOnlyInConversionsOneAndSix) {
  auto error_of = [](int choice, Single input) {
    ProgramVariables v;
    // All three variables get the input, so the helper need not know which one the conversion
    // reads.
    v.celsius = v.fahrenheit = v.kelvin = input;
    return fakes::ErrorNumberOf([&] { Compute(choice, v); });
  };
  // The limit comes from the factor 9/5: 1.8904575E+38 * 1.8 is about 3.4028235E+38, the largest
  // Single, while 1.8904577E+38 gives about 3.4028239E+38 and no longer fits.
  EXPECT_EQ(error_of(1, 1.8904575E+38f), 0);
  EXPECT_EQ(error_of(1, 1.8904577E+38f), kOverflow);
  EXPECT_EQ(error_of(1, -1.9E+38f), kOverflow);
  EXPECT_EQ(error_of(6, 1.9E+38f), kOverflow);
  const Single largest = std::numeric_limits<Single>::max();
  // Conversions 2 and 5 scale by 5/9 and so shrink the value; 3 and 4 shift it by 273, far too
  // little to change a Single of this size.
  for (int choice = 2; choice <= 5; ++choice) {
    EXPECT_EQ(error_of(choice, largest), 0) << choice;
    EXPECT_EQ(error_of(choice, -largest), 0) << choice;
  }
}

// A report's location names the conversion's own statement: its input, or
// the computation that failed, not a helper shared by all six.
TEST(ErrorLocation, EachConversionBlamesItsOwnStatement) {
  // Only the segment, the part that stands for the file, is compared, so the line number 1 is
  // arbitrary. The path has to follow if the conversions move to another file.
  const std::uint16_t kConversionsFile =
      Location::From(SourcePoint::current("src/app/conversions.cpp", 1)).segment;
  std::vector<Location> inputs;
  for (int choice = 1; choice <= 6; ++choice) {
    screen::TextScreen screen;
    ScriptedKeys keys;
    fakes::ScriptedBytes bytes("12");  // ends inside the number input
    screen::Keyboard keyboard{&keys, &bytes, fakes::kInputRedirected};
    screen.SetRouting(fakes::kInputRedirected, nullptr);
    ProgramVariables v;
    const auto error = fakes::RunErrorOf([&] { ConversionScreen(choice, v, {screen, keyboard}); });
    // Must be an ASSERT: it leaves the test before the empty optional is dereferenced below.
    ASSERT_TRUE(error.has_value()) << choice;
    EXPECT_EQ(error->number(), kInputPastEndOfFile);
    EXPECT_EQ(error->location().segment, kConversionsFile) << choice;
    // Comparing with all earlier locations makes the six pairwise different.
    for (const Location& other : inputs) EXPECT_NE(error->location(), other) << choice;
    inputs.push_back(error->location());
  }
  auto overflow_at = [](int choice) {
    ProgramVariables v;
    v.celsius = v.fahrenheit = v.kelvin = 1.9E+38f;
    const auto error = fakes::RunErrorOf([&] { Compute(choice, v); });
    EXPECT_TRUE(error.has_value() && error->number() == kOverflow) << choice;
    // Returns an empty location when nothing was thrown, since ASSERT cannot be used in a lambda
    // that returns a value.
    return error ? error->location() : Location{};
  };
  const Location one = overflow_at(1);
  const Location six = overflow_at(6);
  EXPECT_EQ(one.segment, kConversionsFile);
  EXPECT_EQ(six.segment, kConversionsFile);
  EXPECT_NE(one, six);
}

// A whole session on the model, driven by a scripted keyboard.
class Session : public ::testing::Test {
 protected:
  // Runs the menu until the script ends the run; returns how it ended.
  std::string Run() {
    // Each call enters the menu from its start, while the screen and any unread keys stay as the
    // previous call left them.
    try {
      MainMenu(console);
    } catch (const NormalEnd&) {
      return "normal";
    } catch (const RunError& error) {
      return "error " + std::to_string(error.number());
    } catch (const BreakRequest&) {
      return "break";
    } catch (const ScriptedKeys::Exhausted&) {
      return "waiting";
    }
  }
  screen::TextScreen screen;
  ScriptedKeys keys;
  screen::Keyboard keyboard{&keys, nullptr, screen::kConsoleRouting};
  screen::Console console{screen, keyboard};
};

TEST_F(Session, MenuRowsAndWrongKey) {
  keys.Add('x');
  EXPECT_EQ(Run(), "waiting");
  EXPECT_EQ(screen.RowText(2, 25, 57), "Welcome to Temperature Conversion");
  EXPECT_EQ(screen.RowText(4, 15, 42),
            "1....\xF8"
            "Celcius to \xF8"
            "Fahrenheit");
  EXPECT_EQ(screen.RowText(14, 15, 30), "9....Quit to DOS");
  EXPECT_EQ(screen.RowText(16, 30, 46), "Inkey Selection: ");
  EXPECT_EQ(screen.RowText(25, 25, 68), "Incorrect Key Please Inkey another selection");
  EXPECT_EQ(screen.At(25, 25).attribute, 0x07);
  // The prompt fills columns 30 to 46, so the cursor rests at 47 although the message on row 25
  // was written too.
  EXPECT_EQ(screen.CursorPosition(), (Pos{16, 47}));  // prompt redrawn on every poll
  EXPECT_FALSE(screen.CursorVisible());
}

TEST_F(Session, PercentAndAmpersandAreWrongKeysNotErrors) {
  keys.Add('%').Add('&').Add('0').Add('7').Extended(screen::scan::kUp);
  EXPECT_EQ(Run(), "waiting");
  EXPECT_EQ(screen.RowText(25, 25, 68), "Incorrect Key Please Inkey another selection");
}

TEST_F(Session, NineEndsAtOnce) {
  keys.Add('9').Add('1');
  EXPECT_EQ(Run(), "normal");
  // The unread 1 proves that nothing asks for another key after the 9.
  EXPECT_FALSE(keys.Empty());
}

TEST_F(Session, ConversionOneLeavesExactlyItsFourRows) {
  keys.Add('1').Type("100\r");
  EXPECT_EQ(Run(), "waiting");
  const std::string rows[] = {
      std::string(14, ' ') +
          "\xF8"
          "Celcius to \xF8"
          "Fahrenheit",
      "",
      std::string(9, ' ') +
          "Enter \xF8"
          "C? 100",
      "",
      std::string(7, ' ') +
          "+100.0\xF8"
          "C = +212.0\xF8"
          "F",
  };
  for (int row = 1; row <= 25; ++row) {
    // Rows outside the list are expected blank over all 80 columns, so anything left over from the
    // menu, such as its prompt on row 16, fails the test.
    std::string expected = row <= 5 ? rows[row - 1] : "";
    if (row == 25) expected = std::string(19, ' ') + "Press M for Main Menu, ANY key to Continue";
    expected.resize(80, ' ');
    EXPECT_EQ(screen.RowText(row), expected) << "row " << row;
  }
  EXPECT_EQ(screen.CursorPosition(), (Pos{25, 62}));
  // P in 15, the first M in 14, ANY in 14, the rest in 7.
  EXPECT_EQ(screen.At(25, 20).attribute, 0x0F);
  EXPECT_EQ(screen.At(25, 26).attribute, 0x0E);
  EXPECT_EQ(screen.At(25, 21).attribute, 0x07);
}

TEST_F(Session, ContinueKeysRepeatOrReturn) {
  // The space repeats conversion 4, which therefore asks for a second number; M then goes back to
  // the menu.
  keys.Add('4').Type("0\r").Add(' ').Type("-273\r").Add('M');
  EXPECT_EQ(Run(), "waiting");
  EXPECT_EQ(screen.RowText(16, 30, 46), "Inkey Selection: ");
  EXPECT_EQ(screen.RowText(25), std::string(80, ' '));  // back on a complete menu
  EXPECT_EQ(screen.RowText(2, 25, 57), "Welcome to Temperature Conversion");
}

TEST_F(Session, RepeatedConversionStartsFromAnEmptyLine) {
  // F1 has no character code but still counts as ANY key. The script ends there, so the repeat
  // stops at its prompt with the cursor just behind it.
  keys.Add('4').Type("-273\r").Extended(screen::scan::kF1);
  EXPECT_EQ(Run(), "waiting");
  EXPECT_EQ(screen.RowText(3, 10, 18), "Enter K? ");
  EXPECT_EQ(screen.RowText(5), std::string(80, ' '));  // cleared for the repeat
  EXPECT_EQ(screen.CursorPosition(), (Pos{3, 19}));
}

TEST_F(Session, NegativeKelvinIsPrintedLikeAnyValue) {
  keys.Add('4').Type("-273\r");
  EXPECT_EQ(Run(), "waiting");
  // The value is accepted and converted, -273 - 273 = -546, and the % stands in column 8 ahead of
  // the number.
  EXPECT_EQ(screen.RowText(5, 8, 25), "%-273.0K = -546.0\xF8");
}

TEST_F(Session, OverflowInConversionSixIsFatal) {
  keys.Add('6').Type("1.9E38\r");
  EXPECT_EQ(Run(), "error 6");
}

TEST_F(Session, KeyLineSwitchedOnDuringInputDoesNotKillTheContinuePrompt) {
  // Code 20 (Ctrl-T) arrives while the number is being typed and must not become part of it: 25
  // still converts to 77. Row 25 must then belong to the prompt, with the key line off.
  keys.Add('1').Add(20).Type("25\r");
  EXPECT_EQ(Run(), "waiting");
  EXPECT_FALSE(screen.KeyLineOn());
  EXPECT_EQ(screen.RowText(5, 8, 26),
            " +25.0\xF8"
            "C =  +77.0\xF8"
            "F");
  EXPECT_EQ(screen.RowText(25, 20, 61), "Press M for Main Menu, ANY key to Continue");
  keys.Add('m').Add('x');
  EXPECT_EQ(Run(), "waiting");
  EXPECT_EQ(screen.RowText(25, 25, 68), "Incorrect Key Please Inkey another selection");
}

}  // namespace
}  // namespace vardolin::app
