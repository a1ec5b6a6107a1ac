#include "evidence/upload_runtime.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include "core/panic.h"
#include "core/thread.h"

namespace pm::evidence {

struct UploadRuntime::State {
  boost::asio::io_context io;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work{
      boost::asio::make_work_guard(io)};
  std::mutex mutex;
  std::condition_variable cancel_signal;
  bool cancelled = false;
  std::vector<JoinHandle> threads;
  bool shut_down = false;
};

bool UploadRuntime::Handle::cancelled() const {
  std::lock_guard l(state_->mutex);
  return state_->cancelled;
}

bool UploadRuntime::Handle::pause(std::chrono::milliseconds duration) const {
  std::unique_lock l(state_->mutex);
  return !state_->cancel_signal.wait_for(l, duration, [&] { return state_->cancelled; });
}

void UploadRuntime::Handle::spawn(std::function<void()> task) const {
  if (cancelled()) return;
  boost::asio::post(state_->io, [state = state_, task = std::move(task)] {
    {
      std::lock_guard l(state->mutex);
      if (state->cancelled) return;
    }
    // A panicking task ends only itself; the thread serves the next one.
    try {
      task();
    } catch (...) {
      absorb_as_panic(std::current_exception());
    }
  });
}

Result<std::unique_ptr<UploadRuntime>> UploadRuntime::start(std::string thread_name,
                                                            std::size_t threads) {
  auto state = std::make_shared<State>();
  std::unique_ptr<UploadRuntime> rt(new UploadRuntime(state));
  for (std::size_t i = 0; i < threads; ++i) {
    // Each thread keeps the state alive: it may outlive a shutdown that gave up on it.
    auto thread = pm::spawn(thread_name, [state] { state->io.run(); });
    if (!thread) {
      rt->shutdown(std::chrono::milliseconds(0));
      return std::unexpected(std::move(thread.error()).context("starting " + thread_name));
    }
    state->threads.push_back(std::move(*thread));
  }
  return rt;
}

UploadRuntime::~UploadRuntime() { shutdown(std::chrono::milliseconds(5000)); }

void UploadRuntime::shutdown(std::chrono::milliseconds wait) {
  std::vector<JoinHandle> threads;
  {
    std::lock_guard l(state_->mutex);
    if (state_->shut_down) return;
    state_->shut_down = true;
    state_->cancelled = true;
    threads = std::move(state_->threads);
  }
  state_->cancel_signal.notify_all();
  state_->work.reset();
  state_->io.stop();
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (auto& t : threads) {
    while (!t.finished() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (t.finished()) {
      (void)t.join();
    } else {
      t.detach();
    }
  }
}

}  // namespace pm::evidence
