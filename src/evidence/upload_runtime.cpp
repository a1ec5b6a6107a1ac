#include "evidence/upload_runtime.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "core/panic.h"
#include "core/thread.h"

namespace pm::evidence {

struct UploadRuntime::State {
  std::string thread_name;
  std::mutex mutex;
  std::condition_variable cancel_signal;
  bool cancelled = false;
  std::vector<JoinHandle> threads;  // tasks not yet reaped
};

namespace {

// A panicking task ends only itself.
void run_task(const std::function<void()>& task) {
  try {
    task();
  } catch (...) {
    absorb_as_panic(std::current_exception());
  }
}

}  // namespace

bool UploadRuntime::Handle::cancelled() const {
  std::lock_guard l(state_->mutex);
  return state_->cancelled;
}

bool UploadRuntime::Handle::pause(std::chrono::milliseconds duration) const {
  std::unique_lock l(state_->mutex);
  return !state_->cancel_signal.wait_for(l, duration, [&] { return state_->cancelled; });
}

void UploadRuntime::Handle::spawn(std::function<void()> task) const {
  std::vector<JoinHandle> ended;
  {
    std::lock_guard l(state_->mutex);
    if (state_->cancelled) return;
    auto& threads = state_->threads;
    for (auto it = threads.begin(); it != threads.end();) {
      if (it->finished()) {
        ended.push_back(std::move(*it));
        it = threads.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& t : ended) (void)t.join();

  auto shared_task = std::make_shared<std::function<void()>>(std::move(task));
  auto thread = pm::spawn(state_->thread_name, [state = state_, shared_task] {
    {
      std::lock_guard l(state->mutex);
      if (state->cancelled) return;
    }
    run_task(*shared_task);
  });
  if (!thread) {
    // Better a late item than a lost one.
    run_task(*shared_task);
    return;
  }
  std::lock_guard l(state_->mutex);
  if (state_->cancelled) {
    thread->detach();  // it sees the cancellation and ends at once
  } else {
    state_->threads.push_back(std::move(*thread));
  }
}

Result<std::unique_ptr<UploadRuntime>> UploadRuntime::start(std::string thread_name) {
  auto state = std::make_shared<State>();
  state->thread_name = std::move(thread_name);
  return std::unique_ptr<UploadRuntime>(new UploadRuntime(std::move(state)));
}

UploadRuntime::~UploadRuntime() { shutdown(std::chrono::milliseconds(5000)); }

void UploadRuntime::shutdown(std::chrono::milliseconds wait) {
  std::vector<JoinHandle> threads;
  {
    std::lock_guard l(state_->mutex);
    if (state_->cancelled) return;
    state_->cancelled = true;
    threads = std::move(state_->threads);
  }
  state_->cancel_signal.notify_all();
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
