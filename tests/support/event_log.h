// Named deliveries recorded in order, from any thread, and waited for.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pm::testing {

template <class T>
class EventLog {
 public:
  void record(std::string name, T value) {
    std::lock_guard l(mutex_);
    seen_.emplace_back(std::move(name), std::move(value));
    changed_.notify_all();
  }
  // The n-th delivery of the name (1-based); nothing when it did not come
  // within a generous bound (a guard against hanging, not a measure).
  std::optional<T> wait(const std::string& name, std::size_t n = 1) {
    std::unique_lock l(mutex_);
    std::optional<T> found;
    changed_.wait_for(l, std::chrono::seconds(20), [&] {
      std::size_t count = 0;
      for (const auto& [seen, value] : seen_) {
        if (seen == name && ++count == n) {
          found = value;
          return true;
        }
      }
      return false;
    });
    return found;
  }
  std::size_t count(const std::string& name) {
    std::lock_guard l(mutex_);
    std::size_t n = 0;
    for (const auto& s : seen_) n += s.first == name;
    return n;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::pair<std::string, T>> seen_;
};

}  // namespace pm::testing
