// A recorder's own runtime for uploads: a few named threads serving tasks,
// and a shutdown that cancels what is unfinished and waits only so long.
// A task that is blocked in a transfer when the shutdown comes is left to
// end on its own thread; it sees the cancellation and changes nothing more.
#pragma once

#include <chrono>
#include <cstddef>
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
    // Runs the task on one of the runtime's threads; dropped once cancelled.
    void spawn(std::function<void()> task) const;

   private:
    friend class UploadRuntime;
    explicit Handle(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
  };

  // Fails when a thread cannot be created (the threads made are stopped).
  static Result<std::unique_ptr<UploadRuntime>> start(std::string thread_name, std::size_t threads);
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
