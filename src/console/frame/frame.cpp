#include "console/frame/frame.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "console/arith/extended.hpp"
#include "console/errors/message_catalogue.hpp"

namespace vardolin::frame {
namespace {

constexpr std::string_view kModuleName = "VARDOLIN";
constexpr std::string_view kCrLf = "\r\n";
// Scripts that end their lines with LF meet error 62 first; standard output
// keeps the report alone, so the way out goes to standard error.
constexpr std::string_view kInputEndedHint =
    "the input ended inside a number input; lines end with CR (\\r), not LF (\\n): "
    "see REDIRECTED USE in vardolin(1)";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Hex4(std::uint16_t value) {
  char digits[5];
  std::snprintf(digits, sizeof digits, "%04X", static_cast<unsigned>(value));
  return digits;
}

using Position = screen::TextScreen::Position;

// What finishing the run takes after one end.
struct Finish {
  RunOutcome outcome;
  std::string standard_output;  // outside the screen: a start-up failure's text
  std::string standard_error;   // the cause of that failure, or a hint
  bool discard_typed = false;   // keys typed so far go before the teletype text
  std::string teletype;         // a report, "*Break*" or a fault's banner
  bool exit_prompt = false;     // when both streams are the console
};

Finish ErrorFinish(int number, Location location) {
  Finish finish;
  finish.outcome.status = number;
  finish.teletype = ErrorReportText(static_cast<std::uint16_t>(number), location);
  finish.exit_prompt = true;
  return finish;
}

Finish SignalFinish(int signal_number) {
  Finish finish;
  finish.outcome.status = 128 + signal_number;
  finish.outcome.signal_number = signal_number;
  return finish;
}

void StartUp(const std::vector<std::string>& environment, Platform& platform) {
  bool no87 = false;
  const std::string message = No87Message(environment, &no87);
  SelectArithmetic(no87 ? ArithmeticUnit::kSoftware : ArithmeticUnit::kNative);
  if (!message.empty()) platform.WriteStandardOutput(message + std::string(kCrLf));
  platform.SetUpConsole();
}

// Runs the start-up and the menu, and maps the end they reach to its finish.
Finish RunUntilEnd(const std::vector<std::string>& environment, Console console, Platform& platform,
                   const std::function<void(Console)>& main_menu) {
  try {
    StartUp(environment, platform);
    main_menu(console);
    return {};  // the menu never returns; if it did, that is the normal end
  } catch (const NormalEnd&) {
    return {};
  } catch (const RunError& error) {
    Finish finish = ErrorFinish(error.number(), error.location());
    if (error.number() == kInputPastEndOfFile && !console.routing().input_is_console) {
      finish.standard_error = kInputEndedHint;
    }
    return finish;
  } catch (const std::bad_alloc&) {
    // No operation names its caller; the frame's own line stands for it.
    return ErrorFinish(kOutOfStringSpace, Location::From(SourcePoint::current()));
  } catch (const BreakRequest&) {
    Finish finish;
    finish.outcome.status = kExitBreak;
    finish.discard_typed = true;
    finish.teletype = MessageText(kBreakText);
    finish.exit_prompt = true;
    return finish;
  } catch (const SignalEnd& signal) {
    return SignalFinish(signal.signal_number);
  } catch (const StreamFailure&) {
    return {};  // the status and the cause come from the platform, after the hand-back
  } catch (const StartUpFailure& failure) {
    Finish finish;
    finish.outcome.status = kExitStartUpFailure;
    finish.standard_output =
        std::string(kCrLf) + std::string(MessageText(failure.code)) + std::string(kCrLf);
    finish.standard_error = "cannot start: " + failure.cause;
    return finish;
  } catch (const LowLevelFault& fault) {
    Finish finish;
    finish.outcome.status = kExitLowLevelFault;
    finish.teletype =
        std::string(MessageText(kLowLevelBanner)) + std::string(MessageText(fault.code));
    return finish;
  }
}

// Teletype text that goes on from `at`, where the end's own text stopped.
void ExitPrompt(Console console, Platform& platform, Position at) {
  at = console.screen.Teletype(std::string(kCrLf) + std::string(MessageText(kHitAnyKey)), at);
  // Long enough that a key already typed or held does not dismiss the report.
  platform.Pause(kExitPromptPause);
  console.keyboard.DiscardTyped();
  console.keyboard.WaitAnyKey();  // break, extended and dropped keys included
  console.screen.Teletype(kCrLf, at);
}

// Writes what the end needs and hands the console back, whatever happens on
// the way: a signal now still ends the run with that signal, and running out
// of memory only cuts the output short.
RunOutcome FinishRun(Finish finish, Console console, Platform& platform) {
  try {
    if (!finish.standard_output.empty()) platform.WriteStandardOutput(finish.standard_output);
    if (finish.discard_typed) console.keyboard.DiscardTyped();
    // Teletype output: on the console into the cells at the cursor, else to
    // standard output.
    Position at = console.screen.CursorPosition();
    if (!finish.teletype.empty()) at = console.screen.Teletype(finish.teletype);
    const auto& routing = console.routing();
    if (finish.exit_prompt && routing.input_is_console && routing.output_is_console) {
      ExitPrompt(console, platform, at);
    }
  } catch (const SignalEnd& signal) {
    finish.outcome = SignalFinish(signal.signal_number).outcome;
  } catch (const StreamFailure&) {
    // The output of the end is cut short; the platform keeps the failure.
  } catch (const std::bad_alloc&) {
    // The status of the end stands; only the rest of its output is lost.
  }
  // Handing the screen back takes the function-key line down (blanking row H).
  if (console.screen.KeyLineOn()) console.screen.ToggleKeyLine();
  platform.HandBack();
  RunOutcome& outcome = finish.outcome;
  outcome.standard_error = std::move(finish.standard_error);
  if (const int late = platform.LateSignal(); late != 0 && outcome.signal_number == 0) {
    outcome.status = 128 + late;
    outcome.signal_number = late;
  }
  try {
    // Once the terminal is back, so that a line to the terminal comes below
    // the last screen instead of into it.
    if (!outcome.standard_error.empty()) platform.WriteStandardError(outcome.standard_error);
    if (const auto failure = platform.Failure()) {
      if (outcome.signal_number == 0) outcome.status = failure->status;
      if (!outcome.standard_error.empty()) outcome.standard_error += '\n';
      outcome.standard_error += failure->cause;
      platform.WriteStandardError(failure->cause);
    }
  } catch (const std::bad_alloc&) {
  }
  return outcome;
}

}  // namespace

MemoryReserve* MemoryReserve::current = nullptr;

MemoryReserve::MemoryReserve(void (*give_up)()) : give_up_(give_up) {
  if (current != nullptr) {
    held_ = true;  // the outer one serves
    return;
  }
  block_ = std::malloc(kSize);
  // A small block after it keeps the reserve from the heap's top once freed,
  // where the C library would hand the pages back to the system.
  fence_ = std::malloc(1);
  if (block_ == nullptr || fence_ == nullptr) {
    std::free(block_);
    block_ = nullptr;
    return;
  }
  // Touched, so that the pages are the process's before memory runs out.
  std::memset(block_, 0, kSize);
  current = this;
  held_ = true;
  previous_ = std::set_new_handler(&OnFailure);
}

MemoryReserve::~MemoryReserve() {
  if (current != this) return;
  std::set_new_handler(previous_);
  current = nullptr;
  std::free(block_);
  std::free(fence_);
}

void MemoryReserve::OnFailure() {
  std::set_new_handler(nullptr);
  if (current != nullptr) {
    std::free(current->block_);
    current->block_ = nullptr;
    // The exception needs memory too; where not even that comes back (the
    // system took the freed pages), throwing would abort.
    void* probe = std::malloc(kExceptionRoom);
    if (probe == nullptr && current->give_up_ != nullptr) current->give_up_();
    std::free(probe);
  }
  throw std::bad_alloc();
}

std::string ErrorLine(std::string_view text) {
  std::string line = "vardolin: ";
  for (const char c : text) line.push_back(c == '\n' || c == '\r' ? ' ' : c);
  while (line.back() == ' ') line.pop_back();
  line.push_back('\n');
  return line;
}

std::string No87Message(const std::vector<std::string>& environment, bool* found) {
  *found = false;
  for (const std::string& entry : environment) {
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
  code = ClassedCode(code);
  std::string text(kCrLf);
  text += MessageText(code);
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

RunOutcome RunProgram(const std::vector<std::string>& environment, Console console,
                      Platform& platform, const std::function<void(Console)>& main_menu) {
  const ArithmeticControl arithmetic;  // the inherited settings back after the run
  const MemoryReserve reserve;         // unless the caller holds one already
  return FinishRun(RunUntilEnd(environment, console, platform, main_menu), console, platform);
}

}  // namespace vardolin::frame
