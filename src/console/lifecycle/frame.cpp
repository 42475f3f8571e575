/*
 * Runs the main menu and turns the ways it can end, by return or by exception, into a report and
 * an exit status. RunProgram picks the arithmetic unit and sets up the console before the menu
 * starts. Afterwards it may hold the screen until a key is pressed, then hands the console back. A
 * nonzero signal number suppresses that prompt and overrides the status.
 */
#include "console/lifecycle/frame.hpp"

#include <cstdio>
#include <string>

#include "console/lifecycle/extended.hpp"
#include "console/lifecycle/message_catalogue.hpp"

namespace vardolin::lifecycle {
namespace {

constexpr std::string_view kModuleName = "VARDOLIN";
constexpr std::string_view kCrLf = "\r\n";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Hex4(std::uint16_t value) {
  char digits[5];
  std::snprintf(digits, sizeof digits, "%04X", static_cast<unsigned>(value));
  return digits;
}

// Teletype output: on the console into the cells at the cursor, else to
// standard output.
void Teletype(Console console, std::string_view bytes) { console.screen.Teletype(bytes); }

void ExitPrompt(Console console, Platform& platform) {
  Teletype(console, std::string(kCrLf) + std::string(MessageText(kHitAnyKey)));
  // Long enough that a key already typed or held does not dismiss the report.
  platform.Pause(kExitPromptPause);
  // Must follow the pause and precede the read: keys typed during the pause are dropped here, so
  // ReadKey waits for a new one.
  console.keyboard.DiscardTyped();
  console.keyboard.ReadKey();  // any key, break and extended keys included
  Teletype(console, kCrLf);
}

}  // namespace

std::string No87Message(const std::vector<std::string>& environment, bool* found) {
  *found = false;
  for (const std::string& entry : environment) {
    // Matches only at the start of an entry, and the first match decides. "NO87=  off" yields
    // "off"; a blank value yields an empty message but still sets found, so RunProgram selects the
    // software unit without printing anything.
    if (entry.rfind("NO87=", 0) != 0) continue;
    *found = true;
    std::string_view value = std::string_view(entry).substr(5);
    std::size_t first = 0;
    while (first < value.size() && IsBlank(value[first])) ++first;
    return std::string(value.substr(first));
  }
  return {};
}

std::string ErrorReportText(std::uint16_t code, Location location) {
  // A bare error number has an empty high byte and is moved into the 0x1000 range: 62 (0x3E)
  // becomes 0x103E. Codes that already have a high byte stay as they are.
  if ((code >> 8) == 0) code = static_cast<std::uint16_t>(0x1000 + code);
  std::string text(kCrLf);
  text += MessageText(code);
  // Codes from 0x9800 up get the message alone; those from 0x9400 to 0x97FF get the module and
  // address without the kWordIn text.
  if (code < 0x9800) {
    if (code < 0x9400) text += MessageText(kWordIn);
    text += MessageText(kWordModule);
    text += kModuleName;
    text += MessageText(kWordAtAddress);
    text += Hex4(location.segment) + ":" + Hex4(location.offset);
  }
  text += kCrLf;
  return text;
}

int RunProgram(const std::vector<std::string>& environment, Console console, Platform& platform,
               const std::function<void(Console)>& main_menu, int* signal_number) {
  *signal_number = 0;
  std::uint16_t error_code = 0;
  int status = kExitNormal;
  try {
    bool no87 = false;
    const std::string message = No87Message(environment, &no87);
    SelectArithmetic(no87 ? ArithmeticUnit::kSoftware : ArithmeticUnit::kNative);
    if (!message.empty()) platform.WriteStandardOutput(message + std::string(kCrLf));
    platform.SetUpConsole();
    main_menu(console);
  } catch (const NormalEnd&) {
    status = kExitNormal;
  } catch (const RunError& error) {
    error_code = static_cast<std::uint16_t>(0x1000 + error.number());
    status = error.number();
    // A signal can end the run while the report is being written. The handlers below do not catch
    // what this handler throws, so without its own try the exception would skip HandBack.
    try {
      Teletype(console, ErrorReportText(error_code, error.location()));
    } catch (const SignalEnd& signal) {
      *signal_number = signal.signal_number;
    }
  } catch (const BreakRequest&) {
    error_code = kBreakText;
    status = kExitBreak;
    console.keyboard.DiscardTyped();
    Teletype(console, MessageText(kBreakText));
  } catch (const SignalEnd& signal) {
    *signal_number = signal.signal_number;
  } catch (const StartUpFailure& failure) {
    platform.WriteStandardOutput(std::string(kCrLf) + std::string(MessageText(failure.code)) +
                                 std::string(kCrLf));
    if (!failure.cause.empty()) platform.WriteStandardError(failure.cause);
    status = kExitStartUpFailure;
  } catch (const LowLevelFault& fault) {
    Teletype(console,
             std::string(MessageText(kLowLevelBanner)) + std::string(MessageText(fault.code)));
    status = kExitLowLevelFault;
  }

  const auto& routing = console.routing();
  // error_code is set only for a run error or a break, so the other endings leave without waiting
  // for a key, as does a run with input or output redirected.
  if (*signal_number == 0 && error_code != 0 && routing.input_is_console &&
      routing.output_is_console) {
    try {
      ExitPrompt(console, platform);
    } catch (const SignalEnd& signal) {
      *signal_number = signal.signal_number;
    }
  }
  platform.HandBack();
  // Comes after the prompt because a signal may arrive there too; it then replaces the error's
  // status, signal 2 giving 130.
  if (*signal_number != 0) status = 128 + *signal_number;
  return status;
}

}  // namespace vardolin::lifecycle
