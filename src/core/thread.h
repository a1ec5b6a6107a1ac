// Named threads. Each gets an alternate signal stack (so the native crash
// handler can run on a blown stack) and catches a panic or escaping exception
// at its top, so that only that thread ends and its join reports it.
#pragma once

#include <pthread.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "core/error.h"

namespace pm {

struct SpawnOptions {
  std::size_t stack_size = 0;  // 0: the system default
};

class JoinHandle {
 public:
  struct Shared;

  JoinHandle() = default;
  JoinHandle(pthread_t thread, std::shared_ptr<Shared> shared, std::string name);
  JoinHandle(JoinHandle&& other) noexcept;
  JoinHandle& operator=(JoinHandle&& other) noexcept;
  JoinHandle(const JoinHandle&) = delete;
  JoinHandle& operator=(const JoinHandle&) = delete;
  // A handle dropped without join detaches its thread deliberately.
  ~JoinHandle();

  // Waits for the thread; an error carries the panic message of a thread
  // that panicked.
  Result<void> join();
  // Joins the thread if it ends by the deadline, else detaches it and fails:
  // a thread stuck in a call is left to end by itself.
  Result<void> join_until(std::chrono::steady_clock::time_point deadline);
  void detach();
  [[nodiscard]] bool joinable() const { return joinable_; }
  [[nodiscard]] const std::string& name() const { return name_; }
  // True once the thread's body has returned or panicked.
  [[nodiscard]] bool finished() const;

 private:
  pthread_t thread_{};
  std::shared_ptr<Shared> shared_;
  std::string name_;
  bool joinable_ = false;
};

Result<JoinHandle> spawn(std::string name, std::function<void()> body, SpawnOptions options = {});

// The name given to pm::spawn ("main" on the main thread, "<unnamed>" else).
std::string current_thread_name();
// Marks the calling thread as the main thread and gives it an alternate stack.
void init_main_thread();
// Installs an alternate signal stack for the calling thread (idempotent).
void install_alt_stack();

}  // namespace pm
