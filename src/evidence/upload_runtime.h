// A recorder's own runtime for uploads: every task runs on a named thread of
// its own, so tasks in flight interleave freely and one that pauses between
// attempts or hangs in a transfer never holds back the next item. The
// shutdown cancels what is unfinished and waits only so long; a task still
// blocked in a transfer is left to end on its own thread, where it sees the
// cancellation and changes nothing more.
#pragma once

#include <chrono>

#include <functional>
#include <memory>
#include <string>

#include "core/error.h"

namespace pm::evidence {

class UploadRuntime {
 public:
  struct State;

  // A task's view of its runtime: whether it was cancelled, and a pause that
  // ends early on cancellation. Cheap to copy; valid after the shutdown.
  class Handle {
   public:
    [[nodiscard]] bool cancelled() const;
    // Sleeps for the duration; false when the runtime was cancelled first.
    bool pause(std::chrono::milliseconds duration) const;
    // Runs the task on a thread of its own (on the caller's thread when no
    // thread can be made, so that no item is lost); dropped once cancelled.
    void spawn(std::function<void()> task) const;

   private:
    friend class UploadRuntime;
    explicit Handle(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
  };

  // Task threads are given thread_name.
  static Result<std::unique_ptr<UploadRuntime>> start(std::string thread_name);
  UploadRuntime(const UploadRuntime&) = delete;
  UploadRuntime& operator=(const UploadRuntime&) = delete;
  // Shuts down with the default wait if that has not happened yet.
  ~UploadRuntime();

  [[nodiscard]] Handle handle() const { return Handle(state_); }
  // Cancels every unfinished task at once and waits at most `wait` for the
  // threads; threads still busy then are detached.
  void shutdown(std::chrono::milliseconds wait);

 private:
  explicit UploadRuntime(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

}  // namespace pm::evidence
