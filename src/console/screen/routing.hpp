// Which of standard output and standard input is the console, and so where
// screen output goes.
#pragma once

namespace vardolin::screen {

// Fixed at start: is standard output / standard input the console? One
// Routing is found for the run; the screen and the keyboard refer to it.
struct Routing {
  bool output_is_console = true;
  bool input_is_console = true;
};
inline constexpr Routing kConsoleRouting{};

// Where a byte of screen output goes. The line editor's echo reaches the
// cells while either stream is the console and nowhere otherwise; all other
// output reaches the cells when output is the console, else the sink.
enum class Destination { kCells, kSink, kNowhere };
constexpr Destination DestinationOf(const Routing& routing, bool echo) {
  if (routing.output_is_console) return Destination::kCells;
  if (!echo) return Destination::kSink;
  return routing.input_is_console ? Destination::kCells : Destination::kNowhere;
}

}  // namespace vardolin::screen
