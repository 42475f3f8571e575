/*
 * Runs the text screen, keyboard and standard streams on a Windows console, and copes when input
 * or output is redirected. Check and the input reads call SetUp, which changes the console once
 * and queues an undo step for each change; HandBack runs those steps backwards. Console events
 * arrive on a thread of Windows and only set flags, which CheckSignals turns into keys or
 * exceptions on the main thread. Redirected input comes from a reader thread one chunk at a time.
 * Waits go through WaitFor, after which the callers look at their state again.
 */
#include "platform/windows/windows_console.hpp"

// clang-format off
#include <windows.h>
// clang-format on
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstddef>
#include <mutex>
#include <thread>

#include "console/errors/run_error.hpp"
#include "console/screen/pc_palette.hpp"
#include "console/terminal/cp437.hpp"
#include "platform/windows/key_records.hpp"

namespace vardolin::windows {
namespace {

// The record and cell layouts this layer spells out, checked against Windows.
static_assert(control::kRightAlt == RIGHT_ALT_PRESSED && control::kLeftAlt == LEFT_ALT_PRESSED &&
              control::kRightCtrl == RIGHT_CTRL_PRESSED &&
              control::kLeftCtrl == LEFT_CTRL_PRESSED && control::kShift == SHIFT_PRESSED &&
              control::kEnhanced == ENHANCED_KEY);
static_assert(vk::kCancel == VK_CANCEL && vk::kClear == VK_CLEAR && vk::kMenu == VK_MENU &&
              vk::kPrior == VK_PRIOR && vk::kInsert == VK_INSERT && vk::kNumpad0 == VK_NUMPAD0 &&
              vk::kF1 == VK_F1 && vk::kF12 == VK_F12 && vk::kLeftShift == VK_LSHIFT &&
              vk::kRightMenu == VK_RMENU && vk::kApps == VK_APPS && vk::kScroll == VK_SCROLL);
static_assert(sizeof(CHAR_INFO) == sizeof(ConsoleCell));

constexpr std::uint16_t kScreenSetUpFailure = 0x9801;
// Write collects output up to this size before it flushes; ReadByte flushes sooner, when it has to
// wait for input.
constexpr std::size_t kOutputBufferLimit = 64 * 1024;
constexpr DWORD kInputChunk = 64 * 1024;
// The PC cursor: an underline (one scan line of eight), or the lower half in
// insert mode; the console's size is the percentage of the cell it fills.
constexpr DWORD kNormalCursorSize = 13;
constexpr DWORD kInsertCursorSize = 50;
// The ends that POSIX signals stand for, by their numbers there.
constexpr int kHangUp = 1;
constexpr int kBrokenPipe = 13;
// How long the control handler holds a closing console for the hand-back.
constexpr DWORD kCloseWait = 4000;

// ---- state shared with the control handler's thread ----
std::atomic<bool> g_ctrl_c{false};
std::atomic<bool> g_break{false};
// CheckSignals reads this one without clearing it, so once the console is closing each later check
// throws again.
std::atomic<bool> g_closed{false};
// The two handles are null outside a run that is set up, and the control handler tests them before
// use.
std::atomic<HANDLE> g_wake{nullptr};
std::atomic<HANDLE> g_handed_back{nullptr};

// The plain load keeps the usual case, an unset flag, cheap; the exchange then takes the event
// exactly once. Two Ctrl-C events before a check count as one.
bool TakeFlag(std::atomic<bool>& flag) {
  return flag.load(std::memory_order_relaxed) && flag.exchange(false);
}

// GetConsoleMode succeeds only on console handles, so a file or a pipe gives false.
bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

// GetStdHandle gives null when the process has no such stream and INVALID_HANDLE_VALUE when it
// fails.
bool Usable(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

std::string ErrorText(const char* what, DWORD error) {
  char text[256] = {};
  const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, error, 0, text, sizeof text, nullptr);
  // When the system has no text for the code, n is 0 and the number stands in for it below.
  // Otherwise the line end and full stop go: "Access is denied." with its line break ends up as
  // "cannot read standard input: Access is denied".
  std::string message(text, n);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  if (message.empty()) message = "error " + std::to_string(error);
  return std::string("cannot ") + what + ": " + message;
}

// Writes everything; false with the error on failure.
bool WriteAll(HANDLE handle, std::string_view bytes, DWORD* error) {
  while (!bytes.empty()) {
    // WriteFile takes a DWORD length, so large output goes out in pieces of at most 1 MiB; the
    // loop also carries on after a partial write.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 20));
    DWORD written = 0;
    if (WriteFile(handle, bytes.data(), chunk, &written, nullptr) == 0) {
      *error = GetLastError();
      return false;
    }
    bytes.remove_prefix(written);
  }
  return true;
}

bool ReaderGone(DWORD error) { return error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE; }

// Bytes of code page 437 as the console's text: control codes stay controls.
std::wstring ConsoleText(std::string_view bytes) {
  std::wstring text;
  for (const char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    text.push_back(byte < 32 ? static_cast<wchar_t>(byte)
                             : static_cast<wchar_t>(terminal::Cp437ToUnicode(byte)));
  }
  return text;
}

}  // namespace

// Standard input when it is not the console, read on a thread of its own so
// that the main thread's wait also sees the control events. One chunk at a
// time: the rest of the input waits in the pipe, which holds the writer back.
struct InputReader {
  HANDLE handle = nullptr;
  HANDLE ready = nullptr;  // set with each chunk and at the end
  std::mutex mutex;
  std::condition_variable taken;
  // The mutex guards chunk, full, ended and error. While full is true the chunk belongs to the
  // main thread, and the reader does not touch it.
  std::string chunk;
  bool full = false;
  bool ended = false;
  // Stays 0 at an ordinary end of input, so ReadByte can tell that from a failed read.
  DWORD error = 0;

  // The reference is to the copy of the pointer that std::thread keeps for this thread, so the
  // shared state lives on even if the console object goes while a read is blocked.
  static void Run(const std::shared_ptr<InputReader>& reader) {
    std::string buffer(kInputChunk, '\0');
    for (;;) {
      DWORD n = 0;
      const BOOL ok = ReadFile(reader->handle, buffer.data(), kInputChunk, &n, nullptr);
      const DWORD error = ok ? 0 : GetLastError();
      // Locked only after ReadFile returns: a read that blocks for long must not keep ReadByte
      // from the mutex.
      std::unique_lock lock(reader->mutex);
      if (!ok || n == 0) {
        reader->ended = true;
        // A pipe whose writer has closed it reports ERROR_BROKEN_PIPE, which is the normal end of
        // piped input.
        if (!ok && error != ERROR_BROKEN_PIPE && error != ERROR_HANDLE_EOF) reader->error = error;
        SetEvent(reader->ready);
        return;
      }
      reader->chunk.assign(buffer.data(), n);
      reader->full = true;
      SetEvent(reader->ready);
      // Waiting releases the mutex, which lets ReadByte swap the chunk out; the condition is
      // tested again on each wake-up, so a spurious one does not overwrite the chunk.
      reader->taken.wait(lock, [&reader] { return !reader->full; });
    }
  }
};

// Here screen is either the output handle itself or a CONOUT$ handle that SetUp opens and its undo
// step closes, and keys is the input handle again. Null in either means the run has no such
// console.
struct WindowsConsole::Native {
  HANDLE input = nullptr;
  HANDLE output = nullptr;
  HANDLE screen = nullptr;  // the console the cells are drawn on
  bool screen_opened = false;
  HANDLE keys = nullptr;  // the console the keys come from
  HANDLE wake = nullptr;
  // The buffer cell where the model's top-left cell is drawn; Draw and the cursor code add it to
  // their 0-based positions.
  COORD origin{0, 0};
  CONSOLE_CURSOR_INFO saved_cursor{25, TRUE};
  std::shared_ptr<InputReader> reader;
  // Kept between draws so that its memory is reused.
  std::vector<CHAR_INFO> scratch;
};

int __stdcall WindowsConsole::ControlHandler(unsigned long event) {
  // On the handler's own thread: flags and the wake-up only.
  switch (event) {
    case CTRL_C_EVENT:
      g_ctrl_c.store(true);
      break;
    case CTRL_BREAK_EVENT:
      g_break.store(true);
      break;
    default:
      g_closed.store(true);
      break;
  }
  // The flag is stored before the event is set, so the woken thread finds it. With no wait in
  // progress the event stays set and the next wait returns at once.
  if (HANDLE wake = g_wake.load(); wake != nullptr) SetEvent(wake);
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
    // Windows ends the process when the handler returns: the run hands back first.
    if (HANDLE done = g_handed_back.load(); done != nullptr) WaitForSingleObject(done, kCloseWait);
  }
  // TRUE marks the event as handled; otherwise the default handler would end the process on Ctrl-C
  // or Ctrl-Break.
  return TRUE;
}

WindowsConsole::WindowsConsole(const screen::TextScreen& screen)
    : WindowsConsole(screen, Options{}) {}

// Looks at the standard handles but leaves the console itself as it is until SetUp. The generation
// and beep count taken here are the starting points: earlier beeps stay silent, and HandBack can
// tell whether the screen was ever used.
WindowsConsole::WindowsConsole(const screen::TextScreen& screen, Options options)
    : screen_(screen),
      native_(std::make_unique<Native>()),
      writer_(screen.Width(), screen.Height()),
      initial_generation_(screen.Generation()),
      presented_generation_(screen.Generation()),
      beeps_(screen.BeepCount()),
      loop_(static_cast<loop::Host&>(*this), options.frame_interval) {
  native_->input = GetStdHandle(STD_INPUT_HANDLE);
  native_->output = GetStdHandle(STD_OUTPUT_HANDLE);
  routing_.input_is_console = IsConsole(native_->input);
  routing_.output_is_console = IsConsole(native_->output);
  // Redirected streams carry bytes as they are, as on every other system.
  if (!routing_.input_is_console) _setmode(_fileno(stdin), _O_BINARY);
  if (!routing_.output_is_console) _setmode(_fileno(stdout), _O_BINARY);
  // Without a usable handle, reads report the end of input at once, and output is dropped in the
  // same way.
  if (!routing_.input_is_console && !Usable(native_->input)) input_ended_ = true;
  if (!routing_.output_is_console && !Usable(native_->output)) output_closed_ = true;
}

// Covers runs that end by an exception; after an earlier HandBack this does nothing.
WindowsConsole::~WindowsConsole() { HandBack(); }

bool WindowsConsole::HasScreen() const { return native_->screen != nullptr; }

// Runs its body once, and not at all after HandBack, so a late call cannot change a console that
// was already given back.
void WindowsConsole::SetUp() {
  if (set_up_ || handed_back_) return;
  set_up_ = true;
  Native& n = *native_;
  n.wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (n.wake == nullptr) {
    throw StartUpFailure{kScreenSetUpFailure, ErrorText("make the wake-up event", GetLastError())};
  }
  g_ctrl_c = false;
  g_break = false;
  g_closed = false;
  g_wake = n.wake;
  // Manual-reset, unlike the wake-up event: once set it stays set, however late the handler begins
  // to wait. Both handles are stored before the handler is registered, so its first event finds
  // them.
  g_handed_back = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(ControlHandler, TRUE);
  undo_.push_back([&n] {
    // The handler is removed and g_wake cleared before the handle is closed, so that a later event
    // does not signal a closed handle.
    SetConsoleCtrlHandler(ControlHandler, FALSE);
    g_wake = nullptr;
    CloseHandle(n.wake);
    n.wake = nullptr;
  });

  if (routing_.output_is_console) {
    n.screen = n.output;
  } else if (routing_.input_is_console) {
    // Output goes elsewhere; the screen is the keyboard's console.
    n.screen = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    // Without a console to open, the run goes on with no screen: HasScreen is false and nothing is
    // drawn.
    if (n.screen == INVALID_HANDLE_VALUE) {
      n.screen = nullptr;
    } else {
      n.screen_opened = true;
      undo_.push_back([&n] {
        CloseHandle(n.screen);
        n.screen = nullptr;
      });
    }
  }
  if (HasScreen()) {
    GetConsoleCursorInfo(n.screen, &n.saved_cursor);
    PlaceOrigin();
    // The PC's palette, for the colour numbers the cells use; the user's back at the end.
    CONSOLE_SCREEN_BUFFER_INFOEX saved{};
    // Windows rejects the call unless the size is filled in first.
    saved.cbSize = sizeof saved;
    if (GetConsoleScreenBufferInfoEx(n.screen, &saved) != 0) {
      // The window comes back one cell smaller unless its far edges are moved out by one.
      const auto apply = [&n](CONSOLE_SCREEN_BUFFER_INFOEX info, const COLORREF* colours) {
        std::copy(colours, colours + 16, info.ColorTable);
        ++info.srWindow.Right;
        ++info.srWindow.Bottom;
        SetConsoleScreenBufferInfoEx(n.screen, &info);
      };
      COLORREF pc[16];
      for (std::size_t i = 0; i < 16; ++i) {
        const screen::Rgb& c = screen::kPcPalette[i];
        pc[i] = RGB(c.red, c.green, c.blue);
      }
      apply(saved, pc);
      undo_.push_back([&n, apply, saved] {
        // The state is read afresh, so a window moved or resized during the run stays as it is and
        // only the colours go back.
        CONSOLE_SCREEN_BUFFER_INFOEX now{};
        now.cbSize = sizeof now;
        if (n.screen != nullptr && GetConsoleScreenBufferInfoEx(n.screen, &now) != 0) {
          apply(now, saved.ColorTable);
        }
      });
    }
  }
  if (routing_.input_is_console) {
    n.keys = n.input;
    DWORD saved = 0;
    GetConsoleMode(n.keys, &saved);
    // Every key a record: Ctrl-C too (no processed input), no line editing
    // or echo, no mouse; size changes reported.
    DWORD raw =
        saved & ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                                    ENABLE_MOUSE_INPUT | ENABLE_VIRTUAL_TERMINAL_INPUT);
    raw |= ENABLE_WINDOW_INPUT;
    SetConsoleMode(n.keys, raw);
    undo_.push_back([&n, saved] { SetConsoleMode(n.keys, saved); });
  }
  // Blinking starts in its shown phase.
  blink_epoch_ = Clock::now();
}

void WindowsConsole::PlaceOrigin() {
  Native& n = *native_;
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (GetConsoleScreenBufferInfo(n.screen, &info) == 0) return;
  const SHORT width = static_cast<SHORT>(screen_.Width());
  const SHORT height = static_cast<SHORT>(screen_.Height());
  if (info.dwSize.X < width || info.dwSize.Y < height) {
    // The screen needs its cells: a buffer too small grows (and stays so).
    SetConsoleScreenBufferSize(n.screen,
                               {std::max(info.dwSize.X, width), std::max(info.dwSize.Y, height)});
    // Read again because the resize may have failed or moved the window.
    GetConsoleScreenBufferInfo(n.screen, &info);
  }
  // At the top-left of the window, as far as the buffer lets it.
  n.origin.X = std::clamp<SHORT>(info.srWindow.Left, 0, std::max<SHORT>(info.dwSize.X - width, 0));
  // For 25 rows in a buffer of 30 with the window at row 10, the origin is 5, the last row from
  // which all 25 fit. The inner max keeps the upper bound from going below 0 when the buffer could
  // not grow.
  n.origin.Y = std::clamp<SHORT>(info.srWindow.Top, 0, std::max<SHORT>(info.dwSize.Y - height, 0));
}

bool WindowsConsole::BlinkShown() const {
  const auto phases = (Clock::now() - blink_epoch_) / kBlinkPhase;
  return phases % 2 == 0;
}

// A turn of the blink phase counts only if the last update met a blinking cell, so a still screen
// without any is not redrawn.
bool WindowsConsole::Stale() {
  if (!HasScreen()) return false;
  return !drawn_ || screen_.Generation() != presented_generation_ ||
         screen_.BeepCount() != beeps_ || (writer_.Blinking() && BlinkShown() != shown_blink_);
}

void WindowsConsole::DrawCursor() {
  Native& n = *native_;
  ShownCursor want;
  want.visible = screen_.CursorVisible();
  if (want.visible) {
    const auto at = screen_.CursorPosition();
    want.row = at.row - 1;
    // A model cursor past the last column is held on it: column 81 of 80 becomes 79, counted from
    // 0.
    want.column = std::min(at.column, screen_.Width()) - 1;
    want.size =
        screen_.Shape() == screen::CursorShape::kInsert ? kInsertCursorSize : kNormalCursorSize;
  }
  // cursor_ is what the console was last told; it is emptied wherever the console's cursor may
  // have moved, which forces the calls below.
  if (cursor_ == want) return;
  if (want.visible) {
    SetConsoleCursorPosition(n.screen, {static_cast<SHORT>(n.origin.X + want.column),
                                        static_cast<SHORT>(n.origin.Y + want.row)});
  }
  // Windows wants a size from 1 to 100 even for a hidden cursor, so the saved one is passed then.
  const CONSOLE_CURSOR_INFO info{want.visible ? want.size : n.saved_cursor.dwSize,
                                 want.visible ? TRUE : FALSE};
  SetConsoleCursorInfo(n.screen, &info);
  cursor_ = want;
}

void WindowsConsole::Draw() {
  Native& n = *native_;
  // Sampled once, so that the cells drawn and shown_blink_ agree even if the phase turns during
  // the drawing.
  const bool blink = BlinkShown();
  const int width = writer_.Width();
  for (const CellRectangle& r : writer_.Update(screen_, blink)) {
    const int columns = r.right - r.left + 1;
    const int rows = r.bottom - r.top + 1;
    // The rectangle is packed without gaps, as the buffer size given to WriteConsoleOutputW says.
    // On a screen 80 wide, a rectangle from row 2, column 10 starts at cell 2 * 80 + 10 = 170,
    // which goes to place 0 here.
    n.scratch.resize(static_cast<std::size_t>(columns * rows));
    for (int row = 0; row < rows; ++row) {
      for (int column = 0; column < columns; ++column) {
        const ConsoleCell& cell =
            writer_.Cells()[static_cast<std::size_t>((r.top + row) * width + r.left + column)];
        CHAR_INFO& out = n.scratch[static_cast<std::size_t>(row * columns + column)];
        out.Char.UnicodeChar = static_cast<WCHAR>(cell.character);
        out.Attributes = cell.attributes;
      }
    }
    SMALL_RECT region{
        static_cast<SHORT>(n.origin.X + r.left), static_cast<SHORT>(n.origin.Y + r.top),
        static_cast<SHORT>(n.origin.X + r.right), static_cast<SHORT>(n.origin.Y + r.bottom)};
    WriteConsoleOutputW(n.screen, n.scratch.data(),
                        {static_cast<SHORT>(columns), static_cast<SHORT>(rows)}, {0, 0}, &region);
  }
  DrawCursor();
  // Several beeps since the last draw sound as one.
  if (screen_.BeepCount() != beeps_) {
    beeps_ = screen_.BeepCount();
    // The console's bell, as a BEL written to it; where it would be a glyph,
    // the system's beep.
    DWORD mode = 0;
    DWORD written = 0;
    if (GetConsoleMode(n.screen, &mode) != 0 && (mode & ENABLE_PROCESSED_OUTPUT) != 0) {
      WriteConsoleW(n.screen, L"\a", 1, &written, nullptr);
    } else {
      MessageBeep(MB_OK);
    }
  }
  presented_generation_ = screen_.Generation();
  shown_blink_ = blink;
  drawn_ = true;
}

// Runs on the main thread and is where events, size changes and recorded stream failures take
// effect. It may throw, so callers run it before they take or return input.
void WindowsConsole::CheckSignals() {
  bool interrupted = false;
  for (std::atomic<bool>* flag : {&g_ctrl_c, &g_break}) {
    if (!TakeFlag(*flag)) continue;
    if (routing_.input_is_console) {
      // With a console keyboard the events are keys for the program, Ctrl-C as character 3.
      // Ctrl-Break comes as an event even with processed input off.
      keys_.push_back(flag == &g_ctrl_c ? screen::KeyReport{3, 0} : screen::KeyReport{0, 0});
    } else {
      interrupted = true;
    }
  }
  // Tested before the interrupt, so a closing console wins when both are pending.
  if (g_closed.load()) throw SignalEnd{kHangUp};
  if (interrupted) throw SignalEnd{SIGINT};
  if (resized_ && HasScreen()) {
    resized_ = false;
    PlaceOrigin();
    // The old positions no longer hold after a move of the origin, so every cell and the cursor
    // are written again.
    writer_.Invalidate();
    drawn_ = false;
    cursor_.reset();
  }
  if (failure_) throw StreamFailure{};
}

void WindowsConsole::Fail(int status, std::string cause) {
  // The first failure is kept; later ones are often only its consequences.
  if (!failure_) failure_ = frame::StreamFault{status, std::move(cause)};
}

bool WindowsConsole::ReadRecords() {
  Native& n = *native_;
  if (n.keys == nullptr) return false;
  DWORD count = 0;
  // ReadConsoleInputW blocks on an empty queue, so the count is asked first.
  if (GetNumberOfConsoleInputEvents(n.keys, &count) == 0 || count == 0) return false;
  INPUT_RECORD records[64];
  DWORD read = 0;
  if (ReadConsoleInputW(n.keys, records, std::min<DWORD>(count, 64), &read) == 0 || read == 0) {
    return false;
  }
  std::vector<screen::KeyReport> reports;
  for (DWORD i = 0; i < read; ++i) {
    const INPUT_RECORD& record = records[i];
    // Only noted here; CheckSignals does the redrawing.
    if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) resized_ = true;
    if (record.EventType != KEY_EVENT) continue;
    const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
    AppendReports({key.bKeyDown != 0, key.wRepeatCount, key.wVirtualKeyCode, key.wVirtualScanCode,
                   static_cast<char16_t>(key.uChar.UnicodeChar), key.dwControlKeyState},
                  reports);
  }
  keys_.insert(keys_.end(), reports.begin(), reports.end());
  // True means records were taken, even if none was a key, so a caller can repeat until the queue
  // is empty.
  return true;
}

void WindowsConsole::WaitFor(std::optional<Clock::time_point> until, bool watch_keys,
                             bool watch_input) {
  Native& n = *native_;
  HANDLE handles[3];
  DWORD count = 0;
  handles[count++] = n.wake;
  if (watch_keys && n.keys != nullptr && keys_.empty()) handles[count++] = n.keys;
  if (watch_input && n.reader) handles[count++] = n.reader->ready;
  if (HasScreen() && writer_.Blinking()) {
    // The next phase of the blinking cells.
    const auto phases = (Clock::now() - blink_epoch_) / kBlinkPhase + 1;
    // At 2.5 phases since the epoch the count above is 3, so the wait ends as the third phase
    // completes, or at the caller's deadline if that is earlier.
    const auto next = blink_epoch_ + phases * kBlinkPhase;
    if (!until || next < *until) until = next;
  }
  DWORD timeout = INFINITE;
  if (until) {
    // Rounded up: 0.4 ms left waits 1 ms, where rounding down would return early and spin with
    // zero timeouts. A deadline already past becomes 0, which only polls.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*until - Clock::now());
    timeout = static_cast<DWORD>(std::max<std::int64_t>(left.count(), 0));
  }
  WaitForMultipleObjects(count, handles, FALSE, timeout);
}

// The keys, through the console loop.
std::optional<screen::KeyReport> WindowsConsole::TryRead() { return loop_.TryRead(); }
screen::KeyReport WindowsConsole::Read() { return loop_.Read(); }
void WindowsConsole::Idle() { loop_.Idle(); }
void WindowsConsole::DiscardTyped() { loop_.DiscardTyped(); }
void WindowsConsole::Pause(std::chrono::milliseconds duration) { loop_.Pause(duration); }

// Time since the clock's own epoch; Wait turns it back into a time point of the same clock.
loop::Time WindowsConsole::Now() { return Clock::now().time_since_epoch(); }

void WindowsConsole::Check() {
  SetUp();
  CheckSignals();
}

loop::KeyQueue* WindowsConsole::Keys() {
  return native_->keys != nullptr ? static_cast<loop::KeyQueue*>(this) : nullptr;
}

loop::Drawer* WindowsConsole::Screen() {
  return HasScreen() ? static_cast<loop::Drawer*>(this) : nullptr;
}

bool WindowsConsole::TakeInput() { return ReadRecords(); }

void WindowsConsole::DiscardInput() {
  // Records are read rather than flushed, because size changes among them must still set resized_.
  while (ReadRecords()) {
  }
  keys_.clear();  // size changes are kept
}

void WindowsConsole::Wait(std::optional<loop::Time> until, bool watch_input) {
  std::optional<Clock::time_point> deadline;
  if (until) deadline = Clock::time_point(std::chrono::duration_cast<Clock::duration>(*until));
  // Redirected input is not watched here; ReadByte waits for that itself.
  WaitFor(deadline, watch_input, false);
}

// A run that needs keys but has no console for them ends as if its terminal had hung up.
void WindowsConsole::NoKeyboard() { throw SignalEnd{kHangUp}; }

std::optional<screen::KeyReport> WindowsConsole::Next() {
  if (keys_.empty()) return std::nullopt;
  const screen::KeyReport report = keys_.front();
  keys_.pop_front();
  return report;
}

void WindowsConsole::StartInputReader() {
  Native& n = *native_;
  // Started by the first read that needs it, so a program that never reads leaves its standard
  // input untouched.
  if (n.reader) return;
  n.reader = std::make_shared<InputReader>();
  n.reader->handle = n.input;
  n.reader->ready = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  // The thread may be blocked in a read when the run ends; the process's
  // end takes it, and it holds the shared state until then.
  std::thread(InputReader::Run, n.reader).detach();
}

// Gives the bytes already fetched without consuming them; Skip does that. The view points into
// input_ and is good only until ReadByte replaces the buffer. An empty view does not mean the end
// of input.
std::string_view WindowsConsole::ReadAhead() {
  SetUp();
  CheckSignals();
  if (input_next_ == input_.size()) return {};
  loop_.PresentThrottled();
  return std::string_view(input_).substr(input_next_);
}

void WindowsConsole::Skip(std::size_t n) { input_next_ = std::min(input_.size(), input_next_ + n); }

// Serves from input_ first, then takes the reader's chunk, and waits only when there is neither.
// Nullopt means a plain end of input; a failed read throws instead.
std::optional<std::uint8_t> WindowsConsole::ReadByte() {
  SetUp();
  CheckSignals();
  if (input_next_ < input_.size()) {
    loop_.PresentThrottled();
    return static_cast<std::uint8_t>(input_[input_next_++]);
  }
  if (input_ended_) return std::nullopt;
  StartInputReader();
  InputReader& reader = *native_->reader;
  for (;;) {
    bool got = false;
    bool ended = false;
    DWORD error = 0;
    {
      std::lock_guard lock(reader.mutex);
      if (reader.full) {
        // The swap hands over the bytes without a copy and gives the reader the old buffer to
        // fill.
        input_.swap(reader.chunk);
        reader.full = false;
        reader.taken.notify_one();
        got = true;
      } else if (reader.ended) {
        ended = true;
        error = reader.error;
      }
    }
    if (got) {
      loop_.PresentThrottled();
      // Byte 0 is returned here, and the following calls continue from 1.
      input_next_ = 1;
      return static_cast<std::uint8_t>(input_[0]);
    }
    if (ended) {
      if (error != 0) Fail(frame::kExitInputFailure, ErrorText("read standard input", error));
      input_.clear();
      input_next_ = 0;
      input_ended_ = true;
      // Throws if Fail has just recorded a read error.
      CheckSignals();
      return std::nullopt;
    }
    // Nothing read ahead: the reader waits, so show and send everything first.
    loop_.Present();
    FlushOutput(true);
    // A control event, a chunk or a blink phase can end this wait, so the loop checks them all
    // again.
    WaitFor(std::nullopt, false, true);
    CheckSignals();
  }
}

void WindowsConsole::Write(std::string_view bytes) {
  if (output_closed_) return;
  output_.append(bytes);
  if (output_.size() >= kOutputBufferLimit) FlushOutput(true);
}

// With may_end false nothing is thrown for a failed write, as HandBack needs, since the destructor
// calls it. An error recorded then surfaces at the next CheckSignals.
void WindowsConsole::FlushOutput(bool may_end) {
  Drain();
  if (output_.empty()) return;
  DWORD error = 0;
  const bool written = output_closed_ || WriteAll(native_->output, output_, &error);
  // Emptied before the result is looked at, so failed output is not sent a second time.
  output_.clear();
  if (written) return;
  // The reader went away: the run ends quietly, once. Any other error is a failed run.
  output_closed_ = true;
  if (!ReaderGone(error))
    Fail(frame::kExitOutputFailure, ErrorText("write standard output", error));
  if (!may_end) return;
  if (ReaderGone(error)) throw SignalEnd{kBrokenPipe};
  throw StreamFailure{};
}

void WindowsConsole::WriteStandardOutput(std::string_view bytes) {
  // Buffered output goes first, to keep the order in which it was written.
  FlushOutput(false);
  if (output_closed_) return;
  if (routing_.output_is_console) {
    const std::wstring text = ConsoleText(bytes);
    DWORD written = 0;
    WriteConsoleW(native_->output, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    cursor_.reset();  // the console's cursor moved
    return;
  }
  DWORD error = 0;
  if (!WriteAll(native_->output, bytes, &error)) {
    output_closed_ = true;
    if (!ReaderGone(error)) {
      Fail(frame::kExitOutputFailure, ErrorText("write standard output", error));
    }
  }
}

void WindowsConsole::WriteStandardError(std::string_view line) {
  const std::string text = frame::ErrorLine(line);
  HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
  if (!Usable(handle)) return;
  if (IsConsole(handle)) {
    const std::wstring wide = ConsoleText(text);
    DWORD written = 0;
    WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    cursor_.reset();
    return;
  }
  DWORD error = 0;
  // A failure here is dropped, as there is no further stream to report it on.
  WriteAll(handle, text, &error);
}

void WindowsConsole::HandBack() {
  if (handed_back_) return;
  handed_back_ = true;
  Native& n = *native_;
  // A run that never drew and never changed the screen leaves the console's contents alone.
  if (HasScreen() && (drawn_ || screen_.Generation() != initial_generation_)) {
    // The last screen stays, every cell shown, and the cursor at the model's
    // cursor in the user's own shape.
    blink_epoch_ = Clock::now();
    // Cleared although the cells may be current; restarting the epoch puts blinking cells in their
    // shown phase for this last draw.
    drawn_ = false;
    Draw();
    const auto at = screen_.CursorPosition();
    SetConsoleCursorPosition(
        n.screen, {static_cast<SHORT>(n.origin.X + std::min(at.column, screen_.Width()) - 1),
                   static_cast<SHORT>(n.origin.Y + at.row - 1)});
    SetConsoleCursorInfo(n.screen, &n.saved_cursor);
  }
  FlushOutput(false);
  // Last change first: the palette is restored while a CONOUT$ handle opened before it is still
  // open.
  while (!undo_.empty()) {
    const std::function<void()> undo = std::move(undo_.back());
    undo_.pop_back();
    undo();
  }
  // Comes after the undo steps, because Windows may end the process as soon as the handler
  // returns.
  if (HANDLE done = g_handed_back.exchange(nullptr); done != nullptr) {
    SetEvent(done);  // a closing console's handler may let Windows end the process now
  }
}

std::vector<std::string> Environment() {
  std::vector<std::string> entries;
  wchar_t* block = GetEnvironmentStringsW();
  if (block == nullptr) return entries;
  // The block is a row of NUL-terminated strings closed by an empty one.
  for (const wchar_t* entry = block; *entry != L'\0'; entry += wcslen(entry) + 1) {
    std::string bytes;
    for (const wchar_t* c = entry; *c != L'\0'; ++c) {
      const auto unit = static_cast<char32_t>(*c);
      // ASCII passes unchanged, é becomes byte 0x82 of code page 437, and a character the page
      // lacks, such as the euro sign, becomes a question mark.
      const auto byte = unit < 128 ? std::optional<std::uint8_t>(static_cast<std::uint8_t>(unit))
                                   : terminal::UnicodeToCp437(unit);
      bytes.push_back(static_cast<char>(byte.value_or('?')));
    }
    entries.push_back(std::move(bytes));
  }
  FreeEnvironmentStringsW(block);
  return entries;
}

}  // namespace vardolin::windows
