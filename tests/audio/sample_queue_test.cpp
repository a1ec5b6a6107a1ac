#include "audio/sample_queue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace pm {
namespace {

using namespace std::chrono_literals;

TEST(SampleQueue, BuffersCrossThreadsInOrderThenTheQueueCloses) {
  auto queue = audio::sample_queue();
  ASSERT_TRUE(queue.has_value());
  auto [producer, consumer] = std::move(*queue);
  constexpr int COUNT = 20000;
  std::thread audio_thread([p = std::move(producer)]() mutable {
    for (int i = 0; i < COUNT; ++i) p.push(audio::SampleBuffer(static_cast<std::size_t>(i % 7), static_cast<float>(i)));
  });  // the producer ends with the thread, which closes the queue
  for (int i = 0; i < COUNT; ++i) {
    auto got = consumer.recv_timeout(20s);
    ASSERT_TRUE(got.has_value() && got->has_value()) << i;
    ASSERT_EQ((*got)->size(), static_cast<std::size_t>(i % 7)) << i;
    if (!(*got)->empty()) {
      ASSERT_EQ((*got)->front(), static_cast<float>(i)) << i;
    }
  }
  audio_thread.join();
  auto end = consumer.recv_timeout(20s);
  ASSERT_FALSE(end.has_value());
  EXPECT_EQ(end.error().display(), "receiving on a closed channel");
}

TEST(SampleQueue, AnEmptyQueueWaitsOnlyItsTime) {
  auto queue = audio::sample_queue();
  ASSERT_TRUE(queue.has_value());
  auto& [producer, consumer] = *queue;
  auto got = consumer.recv_timeout(10ms);
  ASSERT_TRUE(got.has_value());
  EXPECT_FALSE(got->has_value());
  // A buffer pushed while the consumer waits wakes it.
  std::thread later([&p = producer] {
    std::this_thread::sleep_for(50ms);
    p.push({0.5f});
  });
  auto woken = consumer.recv_timeout(20s);
  later.join();
  ASSERT_TRUE(woken.has_value() && woken->has_value());
  EXPECT_EQ(**woken, audio::SampleBuffer{0.5f});
}

}  // namespace
}  // namespace pm
