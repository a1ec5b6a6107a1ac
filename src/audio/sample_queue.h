// The hand-over of the microphone's buffers from the audio system's real-time
// thread to the encoder: one producer, one consumer, unbounded, and neither a
// lock nor a wait on the producer's side. The consumer sleeps on an eventfd
// that every push bumps.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/error.h"

namespace pm::audio {

using SampleBuffer = std::vector<float>;

namespace detail {
struct SampleQueueState;
}

// Owned by the stream's data callback; its end closes the queue.
class SampleProducer {
 public:
  explicit SampleProducer(std::shared_ptr<detail::SampleQueueState> state) : state_(std::move(state)) {}
  SampleProducer(SampleProducer&&) noexcept = default;
  SampleProducer& operator=(SampleProducer&&) noexcept;
  SampleProducer(const SampleProducer&) = delete;
  SampleProducer& operator=(const SampleProducer&) = delete;
  ~SampleProducer();

  // Never blocks; a buffer pushed after the consumer has gone is dropped.
  void push(SampleBuffer buffer);

 private:
  void close();
  std::shared_ptr<detail::SampleQueueState> state_;
};

class SampleConsumer {
 public:
  explicit SampleConsumer(std::shared_ptr<detail::SampleQueueState> state) : state_(std::move(state)) {}
  SampleConsumer(SampleConsumer&&) noexcept = default;
  SampleConsumer& operator=(SampleConsumer&&) noexcept;
  SampleConsumer(const SampleConsumer&) = delete;
  SampleConsumer& operator=(const SampleConsumer&) = delete;
  ~SampleConsumer();

  // Nothing when the time ran out; an error once the producer has gone and
  // every buffer it pushed has been taken.
  Result<std::optional<SampleBuffer>> recv_timeout(std::chrono::milliseconds timeout);

 private:
  void release();
  std::shared_ptr<detail::SampleQueueState> state_;
};

// Fails only when the system refuses the wake-up descriptor.
Result<std::pair<SampleProducer, SampleConsumer>> sample_queue();

}  // namespace pm::audio
