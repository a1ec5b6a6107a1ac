#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "evidence/upload_runtime.h"

namespace pm {
namespace {

// Items in flight interleave freely: one that waits (a pause between
// attempts, a slow transfer) never keeps a later item from starting.
TEST(EvidenceUploadRuntime, WaitingTasksDoNotHoldBackLaterOnes) {
  constexpr int TASKS = 4;
  auto runtime = evidence::UploadRuntime::start("test-upload");
  ASSERT_TRUE(runtime);
  std::mutex mutex;
  std::condition_variable changed;
  int started = 0;
  int saw_all = 0;
  int ended = 0;
  for (int i = 0; i < TASKS; ++i) {
    (*runtime)->handle().spawn([&] {
      std::unique_lock l(mutex);
      ++started;
      changed.notify_all();
      // A bound against hanging, not a measure.
      if (changed.wait_for(l, std::chrono::seconds(5), [&] { return started == TASKS; })) ++saw_all;
      ++ended;
      changed.notify_all();
    });
  }
  std::unique_lock l(mutex);
  changed.wait_for(l, std::chrono::seconds(30), [&] { return ended == TASKS; });
  EXPECT_EQ(ended, TASKS);
  EXPECT_EQ(saw_all, TASKS);
}

TEST(EvidenceUploadRuntime, ShutdownCancelsPausesAndDropsLaterTasks) {
  auto runtime = evidence::UploadRuntime::start("test-upload");
  ASSERT_TRUE(runtime);
  const auto handle = (*runtime)->handle();
  std::mutex mutex;
  std::condition_variable changed;
  bool pausing = false;
  bool paused_through = true;
  handle.spawn([&] {
    {
      std::lock_guard g(mutex);
      pausing = true;
    }
    changed.notify_all();
    const bool through = handle.pause(std::chrono::hours(1));
    std::lock_guard g(mutex);
    paused_through = through;
  });
  {
    std::unique_lock l(mutex);
    ASSERT_TRUE(changed.wait_for(l, std::chrono::seconds(30), [&] { return pausing; }));
  }
  (*runtime)->shutdown(std::chrono::seconds(30));
  EXPECT_TRUE(handle.cancelled());
  bool ran_late = false;
  handle.spawn([&] { ran_late = true; });
  (*runtime)->shutdown(std::chrono::seconds(30));
  std::lock_guard g(mutex);
  EXPECT_FALSE(paused_through);
  EXPECT_FALSE(ran_late);
}

}  // namespace
}  // namespace pm
