// A mutex around a value that marks itself poisoned when a guard is released
// while an exception (a panic) unwinds through it. The mark stays for the
// life of the mutex; callers decide what a poisoned lock means.
#pragma once

#include <atomic>
#include <exception>
#include <mutex>
#include <optional>
#include <utility>

namespace pm {

template <class T>
class Mutex {
 public:
  class Guard {
   public:
    Guard(Guard&& other) noexcept
        : owner_(std::exchange(other.owner_, nullptr)),
          lock_(std::move(other.lock_)),
          was_poisoned_(other.was_poisoned_),
          exceptions_(other.exceptions_) {}
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    Guard& operator=(Guard&&) = delete;
    ~Guard() {
      if (owner_ != nullptr && std::uncaught_exceptions() > exceptions_) {
        owner_->poisoned_.store(true, std::memory_order_relaxed);
      }
    }

    // True when the mutex was already poisoned when this guard took it.
    [[nodiscard]] bool poisoned() const { return was_poisoned_; }
    T& operator*() { return owner_->value_; }
    T* operator->() { return &owner_->value_; }

   private:
    friend class Mutex;
    Guard(Mutex* owner, std::unique_lock<std::mutex> lock)
        : owner_(owner),
          lock_(std::move(lock)),
          was_poisoned_(owner->poisoned_.load(std::memory_order_relaxed)),
          exceptions_(std::uncaught_exceptions()) {}

    Mutex* owner_;
    std::unique_lock<std::mutex> lock_;
    bool was_poisoned_;
    int exceptions_;
  };

  Mutex() = default;
  explicit Mutex(T value) : value_(std::move(value)) {}
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  Guard lock() { return Guard(this, std::unique_lock<std::mutex>(mutex_)); }

  // Never waits: nothing when another thread holds the lock.
  std::optional<Guard> try_lock() {
    std::unique_lock<std::mutex> l(mutex_, std::try_to_lock);
    if (!l.owns_lock()) return std::nullopt;
    return Guard(this, std::move(l));
  }

  [[nodiscard]] bool is_poisoned() const { return poisoned_.load(std::memory_order_relaxed); }

 private:
  std::mutex mutex_;
  std::atomic<bool> poisoned_{false};
  T value_{};
};

}  // namespace pm
