// A recorder's own runtime for uploads: two named threads serve every upload
// task as a coroutine. A task that pauses between attempts waits on a timer
// and a transfer waits on its socket, so neither holds a thread; at most
// `max_attempts` items are being tried at once and the others get their turn
// in the order they asked. The shutdown cancels every pause and transfer at
// once, lets the tasks end (they change nothing more on the service) and
// stops the threads.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>  // boost/asio/awaitable.hpp needs std::exchange

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>

#include "core/error.h"
#include "net/http_client.h"

namespace pm::evidence {

template <class T>
using Task = boost::asio::awaitable<T>;

struct RuntimeLimits {
  std::size_t threads = 2;
  std::size_t max_attempts = 8;  // items being tried at once
};

class UploadRuntime {
 public:
  struct State;

  // An item's turn to be tried; the next one waiting gets it when it ends.
  class Turn {
   public:
    Turn() = default;
    explicit Turn(std::shared_ptr<State> state) : state_(std::move(state)) {}
    Turn(Turn&& other) noexcept : state_(std::move(other.state_)) {}
    // Gives back the turn it held.
    Turn& operator=(Turn&& other) noexcept;
    ~Turn();

   private:
    std::shared_ptr<State> state_;
  };

  // A task's view of its runtime. Cheap to copy; valid after the shutdown.
  class Handle {
   public:
    [[nodiscard]] bool cancelled() const;
    [[nodiscard]] boost::asio::io_context::executor_type executor() const;
    // Sleeps for the duration; false when the runtime was cancelled first.
    [[nodiscard]] Task<bool> pause(std::chrono::milliseconds duration) const;
    // Waits for an item's turn; nothing once the runtime is cancelled.
    [[nodiscard]] Task<std::optional<Turn>> turn() const;
    // One HTTP request through the runtime's transfers; cancelled by the shutdown.
    [[nodiscard]] Task<Result<net::HttpResponse>> send(net::HttpRequest request,
                                                       std::chrono::milliseconds timeout) const;
    // Runs the task on the runtime; false (and nothing runs) once cancelled.
    bool spawn(Task<void> task) const;

   private:
    friend class UploadRuntime;
    explicit Handle(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
  };

  // Threads are given thread_name.
  static Result<std::unique_ptr<UploadRuntime>> start(std::string thread_name, RuntimeLimits limits = {});
  UploadRuntime(const UploadRuntime&) = delete;
  UploadRuntime& operator=(const UploadRuntime&) = delete;
  // Shuts down with the default wait if that has not happened yet.
  ~UploadRuntime();

  [[nodiscard]] Handle handle() const { return Handle(state_); }
  // Cancels every pause, transfer and waiting turn at once, then waits at
  // most `wait` for the tasks and threads to end; threads still busy then
  // are detached.
  void shutdown(std::chrono::milliseconds wait);

 private:
  explicit UploadRuntime(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

}  // namespace pm::evidence
