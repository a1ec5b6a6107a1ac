#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "evidence/upload_runtime.h"
#include "support/thread_count.h"

namespace pm {
namespace {

using namespace std::chrono_literals;

evidence::Task<void> sleeper(evidence::UploadRuntime::Handle runtime, std::atomic<int>* pausing,
                             std::atomic<int>* through) {
  ++*pausing;
  const bool paused_through = co_await runtime.pause(1h);
  if (paused_through) ++*through;
}

// Tasks waiting on timers hold no thread: many of them share the two named
// threads, and the shutdown ends every pause at once.
TEST(EvidenceUploadRuntime, PausingTasksShareTwoThreadsAndTheShutdownEndsThemAll) {
  constexpr int TASKS = 40;
  auto runtime = evidence::UploadRuntime::start("rt-pause-test");
  ASSERT_TRUE(runtime);
  const auto handle = (*runtime)->handle();
  std::atomic<int> pausing{0};
  std::atomic<int> through{0};
  for (int i = 0; i < TASKS; ++i) ASSERT_TRUE(handle.spawn(sleeper(handle, &pausing, &through)));
  for (int i = 0; i < 3000 && pausing.load() < TASKS; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(pausing.load(), TASKS);
  EXPECT_EQ(testing::threads_named("rt-pause-test"), 2);
  (*runtime)->shutdown(1h);
  EXPECT_EQ(through.load(), 0);
  EXPECT_EQ(testing::threads_named("rt-pause-test"), 0);
  EXPECT_TRUE(handle.cancelled());
  EXPECT_FALSE(handle.spawn(sleeper(handle, &pausing, &through)));
}

evidence::Task<void> take_turn(evidence::UploadRuntime::Handle runtime, int id, std::mutex* mutex,
                               std::condition_variable* changed, std::vector<int>* order,
                               std::vector<evidence::UploadRuntime::Turn>* held, int* refused) {
  auto turn = co_await runtime.turn();
  std::lock_guard l(*mutex);
  if (turn) {
    order->push_back(id);
    held->push_back(std::move(*turn));
  } else {
    ++*refused;
  }
  changed->notify_all();
}

// At most max_attempts items are tried at once; the others get their turn
// in the order they asked, and the shutdown refuses those still waiting.
TEST(EvidenceUploadRuntime, TurnsAreCappedAndGivenInOrder) {
  // One thread, so that tasks spawned one after the other ask in that order.
  auto runtime = evidence::UploadRuntime::start("rt-turn-test", {1, 3});
  ASSERT_TRUE(runtime);
  const auto handle = (*runtime)->handle();
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<int> order;
  std::vector<evidence::UploadRuntime::Turn> held;
  int refused = 0;
  for (int i = 0; i < 6; ++i) {
    // One at a time, so that they ask in this order.
    ASSERT_TRUE(handle.spawn(take_turn(handle, i, &mutex, &changed, &order, &held, &refused)));
    if (i < 3) {
      std::unique_lock l(mutex);
      ASSERT_TRUE(changed.wait_for(l, 30s, [&] { return order.size() == static_cast<std::size_t>(i + 1); }));
    }
  }
  {
    std::unique_lock l(mutex);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    held.erase(held.begin());  // the first item ends: the next one waiting goes
    EXPECT_TRUE(changed.wait_for(l, 30s, [&] { return order.size() == 4; }));
    EXPECT_EQ(order.back(), 3);
  }
  (*runtime)->shutdown(30s);
  std::lock_guard l(mutex);
  EXPECT_EQ(refused, 2);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
}

}  // namespace
}  // namespace pm
