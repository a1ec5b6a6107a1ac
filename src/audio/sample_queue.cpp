#include "audio/sample_queue.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "core/channel.h"

namespace pm::audio {
namespace detail {

// A linked list that the producer appends to at `tail` and the consumer
// takes from after `head`, a node already taken (at first a blank one).
struct SampleQueueState {
  struct Node {
    std::atomic<Node*> next{nullptr};
    SampleBuffer value;
  };
  static_assert(std::atomic<Node*>::is_always_lock_free);
  static_assert(std::atomic<bool>::is_always_lock_free);

  explicit SampleQueueState(int fd) : wake(fd) {}
  SampleQueueState(const SampleQueueState&) = delete;
  SampleQueueState& operator=(const SampleQueueState&) = delete;
  ~SampleQueueState() {
    for (Node* n = head; n != nullptr;) {
      Node* next = n->next.load(std::memory_order_relaxed);
      delete n;
      n = next;
    }
    ::close(wake);
  }

  void bump() const {
    const std::uint64_t one = 1;
    // A full counter (never reached) only means the consumer is awake anyway.
    (void)!::write(wake, &one, sizeof one);
  }

  std::optional<SampleBuffer> pop() {
    Node* next = head->next.load(std::memory_order_acquire);
    if (next == nullptr) return std::nullopt;
    SampleBuffer value = std::move(next->value);
    delete head;
    head = next;
    return value;
  }

  Node* head = new Node();  // the consumer's
  Node* tail = head;        // the producer's
  std::atomic<bool> producer_gone{false};
  std::atomic<bool> consumer_gone{false};
  int wake;
};

}  // namespace detail

SampleProducer& SampleProducer::operator=(SampleProducer&& other) noexcept {
  if (this != &other) {
    close();
    state_ = std::move(other.state_);
  }
  return *this;
}

SampleProducer::~SampleProducer() { close(); }

void SampleProducer::push(SampleBuffer buffer) {
  if (!state_ || state_->consumer_gone.load(std::memory_order_acquire)) return;
  auto* node = new detail::SampleQueueState::Node();
  node->value = std::move(buffer);
  state_->tail->next.store(node, std::memory_order_release);
  state_->tail = node;
  state_->bump();
}

void SampleProducer::close() {
  if (!state_) return;
  state_->producer_gone.store(true, std::memory_order_release);
  state_->bump();
  state_.reset();
}

SampleConsumer& SampleConsumer::operator=(SampleConsumer&& other) noexcept {
  if (this != &other) {
    release();
    state_ = std::move(other.state_);
  }
  return *this;
}

SampleConsumer::~SampleConsumer() { release(); }

void SampleConsumer::release() {
  if (!state_) return;
  state_->consumer_gone.store(true, std::memory_order_release);
  state_.reset();
}

Result<std::optional<SampleBuffer>> SampleConsumer::recv_timeout(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Read the flag first: whatever was pushed before it was raised is seen.
    const bool gone = state_->producer_gone.load(std::memory_order_acquire);
    if (auto value = state_->pop()) return std::optional<SampleBuffer>(std::move(*value));
    if (gone) return fail(RECV_CLOSED);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::optional<SampleBuffer>();
    pollfd p{state_->wake, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()) + 1);
    if (ready > 0) {
      std::uint64_t count = 0;
      (void)!::read(state_->wake, &count, sizeof count);
    }
  }
}

Result<std::pair<SampleProducer, SampleConsumer>> sample_queue() {
  const int fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (fd < 0) return failf("creating the sample queue: {}", std::strerror(errno));
  auto state = std::make_shared<detail::SampleQueueState>(fd);
  return std::pair<SampleProducer, SampleConsumer>(SampleProducer(state), SampleConsumer(state));
}

}  // namespace pm::audio
