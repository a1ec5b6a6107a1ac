// An asynchronous runtime: a Boost.Asio io_context served by a few named
// worker threads (tasks, timers, sockets), and a blocking pool of its own
// named threads for work that may wait (process scans, closing processes).
// A task that panics ends only itself: the panic hook has run, the worker
// goes on with the next task.
//
//   auto& rt = pm::runtime::shared();
//   rt.spawn([] { ... });                        // a task on a worker
//   rt.spawn_blocking([&rt] {                    // a job that may block
//     auto found = scan();
//     rt.spawn([found] { use(found); });         // back on a worker
//   });
//   boost::asio::steady_timer timer(rt.io());    // timers and sockets
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include "core/error.h"
#include "core/thread.h"

namespace pm::runtime {

struct Options {
  std::string name = "runtime";  // threads are "<name>-worker", "<name>-blocking"
  std::size_t workers = 2;
  std::size_t blocking = 2;
};

class Runtime {
 public:
  // Fails when a thread cannot be created; threads already made are stopped.
  static Result<std::unique_ptr<Runtime>> start(Options options);
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;
  // Stops both contexts (unfinished tasks are dropped) and joins the threads.
  ~Runtime();

  boost::asio::io_context& io() { return io_; }
  void spawn(std::function<void()> task);
  void spawn_blocking(std::function<void()> job);

 private:
  using WorkGuard = boost::asio::executor_work_guard<boost::asio::io_context::executor_type>;
  Runtime();
  void stop_and_join();

  boost::asio::io_context io_;
  boost::asio::io_context blocking_;
  WorkGuard io_work_;
  WorkGuard blocking_work_;
  std::vector<JoinHandle> threads_;
};

// The shared runtime of the host (the asynchronous commands, the heartbeat):
// started on first use, never destroyed. Failing to start it is fatal.
Runtime& shared();

}  // namespace pm::runtime
