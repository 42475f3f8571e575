// A fault inside a guarded library call unwinds to the guard while the run's
// crash handlers are installed; outside one it is still a crash.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include "platform/posix/signals.hpp"

namespace vardolin::terminal {
namespace {

TEST(GuardedCall, AFaultInsideUnwindsToTheGuard) {
  // A page that faults on every read, as a library's unchecked allocation
  // would fault on its null result.
  void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(page, MAP_FAILED);
  UndoSteps undo;
  SignalHandlers handlers;
  handlers.Install(undo);
  int completed_calls = 0;
  struct Data {
    volatile const char* page;
    int* completed;
  } data{static_cast<const char*>(page), &completed_calls};
  const auto faulting = [](void* raw) {
    auto* d = static_cast<Data*>(raw);
    [[maybe_unused]] const char byte = *d->page;
    ++*d->completed;
  };
  const auto fine = [](void* raw) { ++*static_cast<Data*>(raw)->completed; };
  EXPECT_FALSE(GuardedCall(faulting, &data));
  EXPECT_EQ(completed_calls, 0);
  // The guard is gone with the call, and the next one runs normally.
  EXPECT_TRUE(GuardedCall(fine, &data));
  EXPECT_EQ(completed_calls, 1);
  EXPECT_FALSE(GuardedCall(faulting, &data));
  while (!undo.empty()) {
    undo.back()();
    undo.pop_back();
  }
  munmap(page, 4096);
}

}  // namespace
}  // namespace vardolin::terminal
