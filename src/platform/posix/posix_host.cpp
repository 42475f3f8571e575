#include "platform/posix/posix_host.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>

#include "console/errors/run_error.hpp"
#include "console/frame/frame.hpp"
#include "platform/posix/signals.hpp"

namespace vardolin::terminal {
namespace {

// How long the end waits for the terminal's answers to the start's queries
// when they have not come yet: a local terminal answers within a millisecond.
constexpr std::chrono::milliseconds kReplyWait{100};

KeyDecoder::Time DecoderNow() {
  return std::chrono::duration_cast<KeyDecoder::Time>(
      std::chrono::steady_clock::now().time_since_epoch());
}

}  // namespace

PosixHost::PosixHost(const screen::TextScreen& screen, TerminalSession& session,
                     const PosixOptions& options, RedirectedOutput& output, FailureRecord& failures)
    : screen_(screen), session_(session), options_(options), output_(output), failures_(failures) {}

void PosixHost::SetUp() {
  if (set_up_ || handed_back_) return;
  set_up_ = true;
  session_.Open();
  AskCursorStyle();
}

void PosixHost::AskCursorStyle() {
  // The answer must come back raw (no echo) on the keys' terminal, from a
  // terminal known to answer or ignore the question.
  if (!session_.decoder() || !session_.has_modes() || !session_.status_requests() || screen_gone_) {
    return;
  }
  // A keyboard that cannot be read fails at the first key read, not here.
  const int flags = fcntl(session_.key_fd(), F_GETFL);
  if (flags < 0 || (flags & O_ACCMODE) == O_WRONLY) return;
  // DECRQSS for DECSCUSR, then the primary device attributes, which every
  // terminal answers after whatever it answers to the first. The start does
  // not wait: the answers arrive among the keys, and the decoder takes them.
  WriteScreen("\x1bP$q q\x1b\\\x1b[c");
  asked_cursor_style_ = true;
}

void PosixHost::TakeCursorStyle() {
  const auto style = session_.decoder()->Replies().cursor_style;
  if (!style || user_style_known_) return;
  user_style_known_ = true;
  session_.AdoptCursorStyle(*style);
}

void PosixHost::AwaitReplies() {
  const auto until = Clock::now() + kReplyWait;
  while (!session_.decoder()->Replies().device_attributes && !screen_gone_) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
    if (left.count() <= 0) break;
    pollfd in{session_.key_fd(), POLLIN, 0};
    const int ready = poll(&in, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    if ((in.revents & POLLIN) == 0) {
      screen_gone_ = true;
      break;
    }
    ReadKeyBytes();
  }
}

void PosixHost::Suspend() {
  // As at the end of the run, then stopped the way SIGTSTP stops; the
  // terminal is taken again when the run continues.
  if (session_.renderer() && !screen_gone_) WriteScreen(session_.renderer()->HandBack(screen_));
  if (session_.has_modes()) session_.RestoreModes();
  struct sigaction stop {};
  struct sigaction ours {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGTSTP, &stop, &ours);
  raise(SIGTSTP);
  sigaction(SIGTSTP, &ours, nullptr);
  MarkContinued();
}

void PosixHost::CheckSignals() {
  if (TakeStopRequest() && EndSignal() == 0) Suspend();
  Renderer* renderer = session_.renderer();
  if (TakeContinued()) {
    // Back from a stop: the shell may have changed the modes and the screen.
    session_.ApplyRawMode();
    if (renderer) renderer->Retake();
  }
  if (TakeResized() && renderer) {
    session_.UpdateSize();
    renderer->Invalidate();
  }
  if (const int signal_number = EndSignal(); signal_number != 0) throw SignalEnd{signal_number};
  if (screen_gone_) throw SignalEnd{SIGHUP};
  if (failures_) throw StreamFailure{};
}

void PosixHost::WriteScreen(std::string_view bytes) {
  if (bytes.empty() || screen_gone_ || !session_.HasScreen()) return;
  if (WriteAll(session_.screen_fd(), bytes) != Written::kFailed) return;
  // Only a hang-up means the terminal is gone.
  if (errno == EIO || errno == ENXIO) {
    screen_gone_ = true;
  } else {
    failures_.Fail(frame::kExitOutputFailure, ErrorText("write to the terminal", errno));
  }
}

void PosixHost::Present() {
  Renderer* renderer = session_.renderer();
  if (!renderer || screen_gone_) return;
  if (renderer->Stale(screen_)) {
    WriteScreen(renderer->Frame(screen_));
    frame_before_last_ = last_frame_;
    last_frame_ = Clock::now();
    if (renderer->StyleUsed()) UseCursorStyle();
  }
}

void PosixHost::PresentThrottled() {
  if (!session_.renderer() || Clock::now() - last_frame_ < options_.frame_interval) return;
  Present();
}

void PosixHost::ForgetCursor() {
  if (Renderer* renderer = session_.renderer()) renderer->ForgetCursor();
}

std::optional<PosixHost::Clock::time_point> PosixHost::DecoderDeadline() {
  KeyDecoder* decoder = session_.decoder();
  if (!decoder) return std::nullopt;
  const auto deadline = decoder->Deadline();
  if (!deadline) return std::nullopt;
  const auto wait = *deadline - DecoderNow();
  return Clock::now() + std::max(wait, KeyDecoder::Time{0});
}

void PosixHost::ReadKeyBytes() {
  char buffer[4096];
  ssize_t n;
  do {
    n = read(session_.key_fd(), buffer, sizeof buffer);
  } while (n < 0 && errno == EINTR);
  if (n > 0) {
    session_.decoder()->Feed(std::string_view(buffer, static_cast<std::size_t>(n)), DecoderNow());
    if (asked_cursor_style_) TakeCursorStyle();
  } else if (n == 0 || errno == EIO) {
    screen_gone_ = true;  // a hang-up: the terminal is gone
  } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
    failures_.Fail(frame::kExitInputFailure, ErrorText("read standard input", errno));
  }
}

bool PosixHost::TakeKeyEvents(short revents) {
  if ((revents & (POLLIN | POLLERR | POLLNVAL)) != 0) {
    ReadKeyBytes();  // the read tells what the error is
    return true;
  }
  if ((revents & POLLHUP) != 0) screen_gone_ = true;
  return false;
}

void PosixHost::PumpKeys() {
  if (session_.key_fd() < 0) return;
  KeyDecoder& decoder = *session_.decoder();
  // Only an empty queue takes more: the rest of a paste waits in the
  // kernel, which then holds the writer back.
  while (!decoder.Ready() && !screen_gone_ && !failures_) {
    pollfd in{session_.key_fd(), POLLIN, 0};
    if (poll(&in, 1, 0) <= 0 || !TakeKeyEvents(in.revents)) break;
  }
  decoder.Timeout(DecoderNow());
}

void PosixHost::Wait(std::optional<Clock::time_point> until, bool watch_keys, int extra_fd) {
  KeyDecoder* decoder = session_.decoder();
  pollfd fds[3];
  nfds_t count = 0;
  fds[count++] = {session_.wake_fd(), POLLIN, 0};
  const bool keys = watch_keys && session_.key_fd() >= 0 && !decoder->Ready();
  if (keys) fds[count++] = {session_.key_fd(), POLLIN, 0};
  if (extra_fd >= 0) fds[count++] = {extra_fd, POLLIN, 0};
  int timeout = -1;
  if (until) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*until - Clock::now());
    timeout = static_cast<int>(std::max<std::int64_t>(left.count(), 0));
  }
  if (poll(fds, count, timeout) < 0) return;  // EINTR: the caller looks again
  if ((fds[0].revents & POLLIN) != 0) DrainWakePipe();
  if (keys) TakeKeyEvents(fds[1].revents);
  if (decoder) decoder->Timeout(DecoderNow());
}

std::optional<screen::KeyReport> PosixHost::TryRead() {
  SetUp();
  CheckSignals();
  KeyDecoder* decoder = session_.decoder();
  if (!decoder) return std::nullopt;
  if (!decoder->Ready()) PumpKeys();
  CheckSignals();
  return decoder->Next();
}

screen::KeyReport PosixHost::Read() {
  SetUp();
  for (;;) {
    CheckSignals();
    KeyDecoder* decoder = session_.decoder();
    if (!decoder) throw SignalEnd{SIGHUP};  // no keyboard to wait for
    PumpKeys();
    CheckSignals();
    if (auto report = decoder->Next()) return *report;
    Present();
    Flush(true);
    CheckSignals();
    Wait(DecoderDeadline(), true);
  }
}

void PosixHost::Idle() {
  SetUp();
  CheckSignals();
  KeyDecoder* decoder = session_.decoder();
  if (!decoder) return;
  PumpKeys();
  CheckSignals();
  if (decoder->Ready()) return;
  if (Renderer* renderer = session_.renderer(); renderer && renderer->Stale(screen_)) {
    // Two frames in a row go out at once (a screen is often drawn on both
    // sides of a poll); only a third within one interval waits.
    const auto next_frame = frame_before_last_ + options_.frame_interval;
    if (Clock::now() >= next_frame) {
      Present();
      return;
    }
    // The model keeps changing: at most two frames per interval.
    Wait(next_frame, true);
    return;
  }
  Flush(true);
  Wait(DecoderDeadline(), true);
  CheckSignals();
}

void PosixHost::DiscardTyped() {
  SetUp();
  CheckSignals();
  KeyDecoder* decoder = session_.decoder();
  if (!decoder) return;
  decoder->Reset();
  for (;;) {
    pollfd in{session_.key_fd(), POLLIN, 0};
    if (poll(&in, 1, 0) <= 0 || (in.revents & POLLIN) == 0) break;
    ReadKeyBytes();
    decoder->Reset();  // each read dropped at once: a long paste takes no memory
    if (screen_gone_ || failures_) break;
  }
}

void PosixHost::Pause(std::chrono::milliseconds duration) {
  SetUp();
  CheckSignals();
  Present();
  Flush(true);
  const auto until = Clock::now() + duration;
  while (Clock::now() < until) {
    // Keys typed meanwhile stay in the terminal's queue.
    Wait(until, false);
    CheckSignals();
    Present();
  }
}

void PosixHost::HandBack() {
  if (handed_back_) return;
  handed_back_ = true;
  // An answer still on its way would reach the shell as typed text.
  if (asked_cursor_style_ && !session_.decoder()->Replies().device_attributes && !screen_gone_) {
    AwaitReplies();
  }
  if (session_.renderer() && !screen_gone_) WriteScreen(session_.renderer()->HandBack(screen_));
  Flush(false);
  // Each step of the set-up undone, the last first.
  session_.Close();
}

}  // namespace vardolin::terminal
