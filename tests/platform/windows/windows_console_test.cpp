// The console layer in a console of the test's own (FreeConsole, then
// AllocConsole): the program's core runs on a thread over the real console
// functions, keys go in as records (WriteConsoleInputW), and the cells and
// the cursor are read back (ReadConsoleOutputW, GetConsoleCursorInfo).
#include "platform/windows/windows_console.hpp"

#include <gtest/gtest.h>
// clang-format off
#include <windows.h>
// clang-format on

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/program.hpp"
#include "console/frame/frame.hpp"
#include "console/terminal/cp437.hpp"

namespace vardolin::windows {
namespace {

using namespace std::chrono_literals;

constexpr int kWidth = 80;
constexpr int kHeight = 25;

INPUT_RECORD KeyDown(WORD virtual_key, wchar_t character, DWORD state = 0) {
  INPUT_RECORD record{};
  record.EventType = KEY_EVENT;
  record.Event.KeyEvent.bKeyDown = TRUE;
  record.Event.KeyEvent.wRepeatCount = 1;
  record.Event.KeyEvent.wVirtualKeyCode = virtual_key;
  record.Event.KeyEvent.uChar.UnicodeChar = character;
  record.Event.KeyEvent.dwControlKeyState = state;
  return record;
}

// A typed character as its key's press and release.
std::vector<INPUT_RECORD> Typed(std::string_view text) {
  std::vector<INPUT_RECORD> records;
  for (const char c : text) {
    // Letters and digits are their own virtual keys; the rest only what the test types.
    WORD virtual_key = static_cast<WORD>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    if (c == '\r') virtual_key = VK_RETURN;
    if (c == '.') virtual_key = VK_OEM_PERIOD;
    if (c == '+') virtual_key = VK_OEM_PLUS;
    INPUT_RECORD down = KeyDown(virtual_key, static_cast<wchar_t>(c));
    INPUT_RECORD up = down;
    up.Event.KeyEvent.bKeyDown = FALSE;
    records.push_back(down);
    records.push_back(up);
  }
  return records;
}

// One run of the program in the test's console.
class ConsoleRun : public testing::Test {
 protected:
  void SetUp() override {
    FreeConsole();
    ASSERT_NE(AllocConsole(), 0) << GetLastError();
    input_ = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    output_ = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(input_, INVALID_HANDLE_VALUE);
    ASSERT_NE(output_, INVALID_HANDLE_VALUE);
    saved_input_ = GetStdHandle(STD_INPUT_HANDLE);
    saved_output_ = GetStdHandle(STD_OUTPUT_HANDLE);
    SetStdHandle(STD_INPUT_HANDLE, input_);
    SetStdHandle(STD_OUTPUT_HANDLE, output_);
    // The user's console as the run finds it: a cursor of 25 %, cooked input.
    const CONSOLE_CURSOR_INFO user_cursor{25, TRUE};
    SetConsoleCursorInfo(output_, &user_cursor);
    SetConsoleMode(input_, ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT);
    GetConsoleMode(input_, &user_input_mode_);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(output_, &info);
    origin_ = {info.srWindow.Left, info.srWindow.Top};
  }

  void TearDown() override {
    if (program_.joinable()) {
      // A run that did not end: Ctrl-C and keys until it does.
      WindowsConsole::ControlHandler(CTRL_C_EVENT);
      for (int i = 0; i < 50 && !ended_; ++i) {
        Type(Typed("9"));
        std::this_thread::sleep_for(20ms);
      }
      program_.join();
    }
    SetStdHandle(STD_INPUT_HANDLE, saved_input_);
    SetStdHandle(STD_OUTPUT_HANDLE, saved_output_);
    CloseHandle(input_);
    CloseHandle(output_);
    FreeConsole();
  }

  void Start(std::vector<std::string> environment = {}) {
    program_ = std::thread([this, environment] {
      screen::TextScreen screen(kWidth, kHeight);
      WindowsConsole console(screen);
      screen.SetRouting(console.routing(), &console);
      screen::Keyboard keyboard(&console, &console, console.routing());
      outcome_ = frame::RunProgram(environment, {screen, keyboard}, console,
                                   [](screen::Console run) { app::MainMenu(run); });
      beeps_ = screen.BeepCount();
      ended_ = true;
    });
    // Set up and at the menu: its text drawn, the cursor hidden.
    ASSERT_TRUE(WaitFor([&] { return ScreenHas("Welcome") && !Cursor().bVisible; })) << Screen();
  }

  // Opens a number input with menu key 1 and waits for its cursor.
  void OpenConversion() {
    Type(Typed("1"));
    ASSERT_TRUE(WaitFor([&] { return Cursor().bVisible; })) << Screen();
  }

  void Type(const std::vector<INPUT_RECORD>& records) {
    DWORD written = 0;
    ASSERT_NE(
        WriteConsoleInputW(input_, records.data(), static_cast<DWORD>(records.size()), &written),
        0);
    ASSERT_EQ(written, records.size());
  }

  frame::RunOutcome Finish() {
    program_.join();
    return outcome_;
  }

  std::vector<CHAR_INFO> Cells() const {
    std::vector<CHAR_INFO> cells(kWidth * kHeight);
    SMALL_RECT region{origin_.X, origin_.Y, static_cast<SHORT>(origin_.X + kWidth - 1),
                      static_cast<SHORT>(origin_.Y + kHeight - 1)};
    ReadConsoleOutputW(output_, cells.data(), {kWidth, kHeight}, {0, 0}, &region);
    return cells;
  }

  // Row 1..25 of the console as code page 437 bytes, trailing blanks dropped.
  std::string Row(int row) const {
    const auto cells = Cells();
    std::string text;
    for (int column = 0; column < kWidth; ++column) {
      const auto unit =
          cells[static_cast<std::size_t>((row - 1) * kWidth + column)].Char.UnicodeChar;
      text.push_back(static_cast<char>(terminal::UnicodeToCp437(unit).value_or('?')));
    }
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }

  WORD Attribute(int row, int column) const {
    return Cells()[static_cast<std::size_t>((row - 1) * kWidth + column - 1)].Attributes;
  }

  std::string Screen() const {
    std::string text;
    for (int row = 1; row <= kHeight; ++row) text += Row(row) + "\n";
    return text;
  }

  bool ScreenHas(std::string_view text) const {
    for (int row = 1; row <= kHeight; ++row) {
      if (Row(row).find(text) != std::string::npos) return true;
    }
    return false;
  }

  // Waits until the console shows the condition (5 s at most).
  bool WaitFor(const std::function<bool()>& shown) const {
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < until) {
      if (shown()) return true;
      std::this_thread::sleep_for(10ms);
    }
    return shown();
  }

  bool WaitForText(std::string_view text) const {
    return WaitFor([&] { return ScreenHas(text); });
  }

  CONSOLE_CURSOR_INFO Cursor() const {
    CONSOLE_CURSOR_INFO info{};
    GetConsoleCursorInfo(output_, &info);
    return info;
  }

  COORD CursorAt() const {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(output_, &info);
    return {static_cast<SHORT>(info.dwCursorPosition.X - origin_.X),
            static_cast<SHORT>(info.dwCursorPosition.Y - origin_.Y)};
  }

  // What the user had is back: input modes, and the cursor's size and visibility.
  void ExpectHandedBack() const {
    DWORD mode = 0;
    GetConsoleMode(input_, &mode);
    EXPECT_EQ(mode, user_input_mode_);
    const CONSOLE_CURSOR_INFO cursor = Cursor();
    EXPECT_EQ(cursor.dwSize, 25u);
    EXPECT_TRUE(cursor.bVisible);
  }

  HANDLE input_ = nullptr;
  HANDLE output_ = nullptr;
  HANDLE saved_input_ = nullptr;
  HANDLE saved_output_ = nullptr;
  DWORD user_input_mode_ = 0;
  COORD origin_{};
  std::thread program_;
  frame::RunOutcome outcome_;
  std::uint64_t beeps_ = 0;
  std::atomic<bool> ended_{false};
};

TEST_F(ConsoleRun, MenuIsDrawnInItsColoursAndNineQuits) {
  Start();
  ASSERT_TRUE(WaitForText("Welcome to Temperature Conversion")) << Screen();
  int welcome = 0;
  for (int row = 1; row <= kHeight; ++row) {
    if (Row(row).find("Welcome") != std::string::npos) welcome = row;
  }
  ASSERT_NE(welcome, 0);
  const int column = static_cast<int>(Row(welcome).find("Welcome")) + 1;
  EXPECT_EQ(Attribute(welcome, column), 0x0F);      // the capital W
  EXPECT_EQ(Attribute(welcome, column + 1), 0x07);  // "elcome"
  Type(Typed("9"));
  EXPECT_EQ(Finish().status, 0);
  // The last screen stays.
  EXPECT_TRUE(ScreenHas("Welcome to Temperature Conversion"));
  ExpectHandedBack();
}

TEST_F(ConsoleRun, ConvertsAHundredDegrees) {
  Start();
  OpenConversion();
  // The number prompt's cursor: the PC's underline, on the prompt's row.
  EXPECT_EQ(Cursor().dwSize, 13u);
  Type(Typed("100\r"));
  ASSERT_TRUE(
      WaitForText("+100.0\xF8"
                  "C = +212.0\xF8"
                  "F"));
  EXPECT_FALSE(Cursor().bVisible);
  Type(Typed("m9"));
  EXPECT_EQ(Finish().status, 0);
  ExpectHandedBack();
}

TEST_F(ConsoleRun, InsertModeGivesTheHalfCellCursor) {
  Start();
  OpenConversion();
  EXPECT_EQ(Cursor().dwSize, 13u);
  const COORD before = CursorAt();
  Type(Typed("12"));
  ASSERT_TRUE(WaitFor([&] { return CursorAt().X == before.X + 2; }));
  Type({KeyDown(VK_HOME, 0, ENHANCED_KEY), KeyDown(VK_INSERT, 0, ENHANCED_KEY)});
  ASSERT_TRUE(WaitFor([&] { return Cursor().dwSize == 50; })) << Cursor().dwSize;
  EXPECT_EQ(CursorAt().X, before.X);
  EXPECT_EQ(CursorAt().Y, before.Y);
  // Inserted before "12": 912 °C.
  Type(Typed("9\r"));
  ASSERT_TRUE(
      WaitForText("+912.0\xF8"
                  "C"))
      << Row(5);
  Type(Typed("m9"));
  EXPECT_EQ(Finish().status, 0);
  ExpectHandedBack();
}

TEST_F(ConsoleRun, RefusedKeysBeepAndIgnoredKeysTypeNothing) {
  Start();
  OpenConversion();
  // Up and Alt-Q are refused with a beep; F1 and keypad 5 do nothing.
  Type({KeyDown(VK_UP, 0, ENHANCED_KEY), KeyDown(VK_F1, 0), KeyDown(VK_CLEAR, 0),
        KeyDown('Q', L'q', LEFT_ALT_PRESSED)});
  Type(Typed("50\r"));
  ASSERT_TRUE(
      WaitForText("+50.0\xF8"
                  "C = +122.0\xF8"
                  "F"));
  Type(Typed("m9"));
  EXPECT_EQ(Finish().status, 0);
  EXPECT_EQ(beeps_, 2u);
}

TEST_F(ConsoleRun, OverflowReportWaitsAtTheExitPrompt) {
  Start();
  OpenConversion();
  Type(Typed("1.9E38\r"));
  ASSERT_TRUE(WaitForText("Hit any key to return to system")) << Screen();
  EXPECT_TRUE(ScreenHas("Overflow"));
  // The prompt's pause passes before a key ends the run.
  std::this_thread::sleep_for(600ms);
  EXPECT_FALSE(ended_);
  Type(Typed("x"));
  EXPECT_EQ(Finish().status, 6);
  EXPECT_TRUE(ScreenHas("Hit any key to return to system"));
  ExpectHandedBack();
}

// wine delivers Ctrl-C as a control event and cannot send Ctrl-Break at all:
// the handler Windows would call is called as it would be, from a thread of its own.
class ConsoleBreak : public ConsoleRun, public testing::WithParamInterface<DWORD> {};

TEST_P(ConsoleBreak, InANumberInputEndsTheRunWithBreak) {
  Start();
  OpenConversion();
  Type(Typed("12"));
  std::thread([] { WindowsConsole::ControlHandler(GetParam()); }).join();
  ASSERT_TRUE(WaitForText("*Break*")) << Screen();
  ASSERT_TRUE(WaitForText("Hit any key to return to system")) << Screen();
  std::this_thread::sleep_for(600ms);
  Type(Typed(" "));
  EXPECT_EQ(Finish().status, frame::kExitBreak);
  ExpectHandedBack();
}

INSTANTIATE_TEST_SUITE_P(ControlEvents, ConsoleBreak,
                         testing::Values(DWORD{CTRL_C_EVENT}, DWORD{CTRL_BREAK_EVENT}),
                         [](const testing::TestParamInfo<DWORD>& event) {
                           return event.param == CTRL_C_EVENT ? "CtrlC" : "CtrlBreak";
                         });

TEST_F(ConsoleRun, CtrlCAndCtrlBreakAsKeyRecordsBreakToo) {
  for (const INPUT_RECORD key :
       {KeyDown('C', L'\x03', LEFT_CTRL_PRESSED), KeyDown(VK_CANCEL, 0, LEFT_CTRL_PRESSED)}) {
    Start();
    OpenConversion();
    Type({key});
    ASSERT_TRUE(WaitForText("Hit any key to return to system")) << Screen();
    std::this_thread::sleep_for(600ms);
    Type(Typed(" "));
    EXPECT_EQ(Finish().status, frame::kExitBreak);
    ended_ = false;
  }
}

TEST_F(ConsoleRun, ABufferSizeChangeRedrawsEverything) {
  ASSERT_NE(SetConsoleScreenBufferSize(output_, {80, 30}), 0);
  Start();
  ASSERT_TRUE(WaitForText("Welcome to Temperature Conversion"));
  // Someone draws over the screen and the buffer changes size: all is drawn again.
  DWORD written = 0;
  FillConsoleOutputCharacterW(output_, L'#', kWidth * kHeight, origin_, &written);
  ASSERT_NE(SetConsoleScreenBufferSize(output_, {100, 40}), 0);
  ASSERT_TRUE(WaitFor([&] { return Row(kHeight).find('#') == std::string::npos; })) << Row(25);
  EXPECT_TRUE(ScreenHas("Welcome to Temperature Conversion"));
  Type(Typed("9"));
  EXPECT_EQ(Finish().status, 0);
}

}  // namespace
}  // namespace vardolin::windows
