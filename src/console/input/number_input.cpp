#include "console/input/number_input.hpp"

#include <cstdint>
#include <optional>
#include <string>

#include "console/errors/message_catalogue.hpp"
#include "console/errors/run_error.hpp"
#include "console/input/line_editor.hpp"
#include "console/number/scan.hpp"

namespace vardolin::input {
namespace {

using screen::TextScreen;

// Byte by byte: no fit rule, no line end before the text.
void WriteBytes(TextScreen& screen, std::string_view text) { screen.WriteChars(text); }

// The line end behind the typed line. Output that is not the console has
// seen nothing of the echo, so it gets the whole line first; the screen,
// which showed the echo, still gets a line end of its own.
void EndTypedLine(TextScreen& screen, const std::string& line) {
  if (screen.OutputDestination() == screen::Destination::kCells) {
    screen.LineEnd();
    return;
  }
  WriteBytes(screen, line);
  screen.LineEnd();
  if (DestinationOf(screen.routing(), true) == screen::Destination::kCells) {
    screen.SetEchoMode(true);
    screen.LineEnd();
    screen.SetEchoMode(false);
  }
}

// The number on the line, or the error number that refused it (0 for a line
// that holds something besides one number).
struct Reading {
  std::optional<Single> value;
  int error = 0;
};

Reading ReadLine(const std::string& line) {
  Reading reading;
  try {
    const number::TypedLine typed = number::ScanTypedLine(line);
    if (typed.one_number) reading.value = typed.value;
  } catch (const RunError& error) {
    reading.error = error.number();
  }
  return reading;
}

}  // namespace

void NumberInput(std::string_view prompt, Single& variable, screen::Console console,
                 SourcePoint where) {
  TextScreen& screen = console.screen;
  for (;;) {
    WriteBytes(screen, prompt);
    WriteBytes(screen, "? ");
    const std::string line = LineEditor(console, where);
    EndTypedLine(screen, line);
    const Reading reading = ReadLine(line);
    if (reading.value) {
      variable = *reading.value;
      return;
    }
    if (reading.error != 0) {
      screen.LineEnd();
      WriteBytes(screen, MessageText(static_cast<std::uint16_t>(reading.error)));
    }
    screen.LineEnd();
    WriteBytes(screen, MessageText(kRedoFromStart));
    screen.LineEnd();
  }
}

}  // namespace vardolin::input
