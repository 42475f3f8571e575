#include "console/loop/console_loop.hpp"

namespace vardolin::loop {

void ConsoleLoop::Present() {
  Drawer* drawer = host_.Screen();
  if (drawer == nullptr || !drawer->Stale()) return;
  drawer->Draw();
  frame_before_last_ = last_frame_;
  last_frame_ = host_.Now();
}

void ConsoleLoop::PresentThrottled() {
  if (host_.Screen() == nullptr || host_.Now() - last_frame_ < frame_interval_) return;
  Present();
}

void ConsoleLoop::PumpKeys(KeyQueue& keys) {
  // Only an empty queue takes more: the rest of a paste waits with the host
  // (in the kernel, which then holds the writer back).
  while (!keys.Ready() && host_.TakeInput()) {
  }
  keys.Settle(host_.Now());
}

void ConsoleLoop::Wait(std::optional<Time> until, bool watch_input) {
  host_.Wait(until, watch_input);
  if (KeyQueue* keys = host_.Keys()) keys->Settle(host_.Now());
}

std::optional<screen::KeyReport> ConsoleLoop::TryRead() {
  host_.Check();
  KeyQueue* keys = host_.Keys();
  if (keys == nullptr) return std::nullopt;
  if (!keys->Ready()) PumpKeys(*keys);
  host_.Check();
  return keys->Next();
}

screen::KeyReport ConsoleLoop::Read() {
  for (;;) {
    host_.Check();
    KeyQueue* keys = host_.Keys();
    if (keys == nullptr) host_.NoKeyboard();
    PumpKeys(*keys);
    host_.Check();
    if (auto report = keys->Next()) return *report;
    Present();
    host_.Flush();
    host_.Check();
    Wait(keys->Deadline(), true);
  }
}

void ConsoleLoop::Idle() {
  host_.Check();
  KeyQueue* keys = host_.Keys();
  if (keys == nullptr) return;
  PumpKeys(*keys);
  host_.Check();
  if (keys->Ready()) return;
  if (Drawer* drawer = host_.Screen(); drawer != nullptr && drawer->Stale()) {
    // Two frames in a row go out at once (a screen is often drawn on both
    // sides of a poll); only a third within one interval waits.
    const Time next_frame = frame_before_last_ + frame_interval_;
    if (host_.Now() >= next_frame) {
      Present();
      return;
    }
    // The model keeps changing: at most two frames per interval.
    Wait(next_frame, true);
    return;
  }
  // Nothing changed since the last frame: sleep until a key comes.
  host_.Flush();
  Wait(keys->Deadline(), true);
  host_.Check();
}

void ConsoleLoop::DiscardTyped() {
  host_.Check();
  KeyQueue* keys = host_.Keys();
  if (keys == nullptr) return;
  keys->Clear();
  host_.DiscardInput();
}

void ConsoleLoop::Pause(std::chrono::milliseconds duration) {
  host_.Check();
  Present();
  host_.Flush();
  const Time until = host_.Now() + duration;
  while (host_.Now() < until) {
    // Keys typed meanwhile stay with the host.
    Wait(until, false);
    host_.Check();
    Present();
  }
}

}  // namespace vardolin::loop
