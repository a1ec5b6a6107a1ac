// Multi-producer, single-consumer channels, bounded or unbounded. A send
// fails once the receiver is gone; a receive fails once every sender is gone
// and nothing is left, each with the fixed closed-channel text.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "core/error.h"

namespace pm {

inline constexpr const char* SEND_CLOSED = "sending on a closed channel";
inline constexpr const char* RECV_CLOSED = "receiving on a closed channel";

namespace detail {
template <class T>
struct ChannelState {
  std::mutex mutex;
  std::condition_variable readable;
  std::condition_variable writable;
  std::deque<T> queue;
  std::size_t capacity = 0;  // 0: unbounded
  std::size_t senders = 1;
  bool receiver_alive = true;
};
}  // namespace detail

template <class T>
class Sender {
 public:
  explicit Sender(std::shared_ptr<detail::ChannelState<T>> s) : state_(std::move(s)) {}
  Sender(const Sender& other) : state_(other.state_) {
    if (state_) {
      std::lock_guard l(state_->mutex);
      ++state_->senders;
    }
  }
  Sender(Sender&& other) noexcept = default;
  Sender& operator=(Sender other) noexcept {
    std::swap(state_, other.state_);
    return *this;
  }
  ~Sender() { release(); }

  // Blocks while a bounded channel is full.
  Result<void> send(T value) {
    std::unique_lock l(state_->mutex);
    if (state_->capacity != 0) {
      state_->writable.wait(l, [&] {
        return !state_->receiver_alive || state_->queue.size() < state_->capacity;
      });
    }
    if (!state_->receiver_alive) return fail(SEND_CLOSED);
    state_->queue.push_back(std::move(value));
    l.unlock();
    state_->readable.notify_one();
    return {};
  }

  // Never blocks; fails when the channel is closed or full.
  Result<void> try_send(T value) {
    std::unique_lock l(state_->mutex);
    if (!state_->receiver_alive) return fail(SEND_CLOSED);
    if (state_->capacity != 0 && state_->queue.size() >= state_->capacity) {
      return fail("sending on a full channel");
    }
    state_->queue.push_back(std::move(value));
    l.unlock();
    state_->readable.notify_one();
    return {};
  }

  [[nodiscard]] bool is_closed() const {
    std::lock_guard l(state_->mutex);
    return !state_->receiver_alive;
  }

 private:
  void release() {
    if (!state_) return;
    {
      std::lock_guard l(state_->mutex);
      --state_->senders;
    }
    state_->readable.notify_all();
    state_.reset();
  }
  std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
class Receiver {
 public:
  explicit Receiver(std::shared_ptr<detail::ChannelState<T>> s) : state_(std::move(s)) {}
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&& other) noexcept {
    release();
    state_ = std::move(other.state_);
    return *this;
  }
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  ~Receiver() { release(); }

  Result<T> recv() {
    std::unique_lock l(state_->mutex);
    state_->readable.wait(l, [&] { return !state_->queue.empty() || state_->senders == 0; });
    return take(l);
  }

  // Nothing when the time ran out; an error when the channel is closed.
  template <class Rep, class Period>
  Result<std::optional<T>> recv_timeout(std::chrono::duration<Rep, Period> timeout) {
    std::unique_lock l(state_->mutex);
    if (!state_->readable.wait_for(
            l, timeout, [&] { return !state_->queue.empty() || state_->senders == 0; })) {
      return std::optional<T>();
    }
    auto v = take(l);
    if (!v) return std::unexpected(v.error());
    return std::optional<T>(std::move(*v));
  }

  // Nothing when empty; an error when empty and closed.
  Result<std::optional<T>> try_recv() {
    std::unique_lock l(state_->mutex);
    if (state_->queue.empty()) {
      if (state_->senders == 0) return fail(RECV_CLOSED);
      return std::optional<T>();
    }
    auto v = take(l);
    return std::optional<T>(std::move(*v));
  }

 private:
  Result<T> take(std::unique_lock<std::mutex>& l) {
    if (state_->queue.empty()) return fail(RECV_CLOSED);
    T v = std::move(state_->queue.front());
    state_->queue.pop_front();
    l.unlock();
    state_->writable.notify_one();
    return v;
  }
  void release() {
    if (!state_) return;
    {
      std::lock_guard l(state_->mutex);
      state_->receiver_alive = false;
      state_->queue.clear();
    }
    state_->writable.notify_all();
    state_.reset();
  }
  std::shared_ptr<detail::ChannelState<T>> state_;
};

// capacity 0 makes an unbounded channel.
template <class T>
std::pair<Sender<T>, Receiver<T>> channel(std::size_t capacity = 0) {
  auto s = std::make_shared<detail::ChannelState<T>>();
  s->capacity = capacity;
  return {Sender<T>(s), Receiver<T>(s)};
}

}  // namespace pm
