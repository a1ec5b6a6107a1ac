#include "evidence/upload_runtime.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <vector>

#include <boost/asio/async_result.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/panic.h"
#include "core/thread.h"
#include "evidence/attempt.h"
#include "net/http_multi.h"

namespace pm::evidence {

namespace asio = boost::asio;

struct UploadRuntime::State {
  State(std::string name, RuntimeLimits limits)
      : thread_name(std::move(name)), free_turns(limits.max_attempts), work(asio::make_work_guard(io)),
        http(net::MultiClient::create(io.get_executor())) {}

  std::string thread_name;
  asio::io_context io;

  std::mutex mutex;  // guards what follows it
  bool cancelled = false;
  std::size_t free_turns;
  std::deque<std::move_only_function<void(bool)>> waiting;  // for a turn, first come first served
  std::set<asio::steady_timer*> timers;                    // pauses in progress
  std::size_t tasks = 0;
  std::condition_variable tasks_ended;

  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
  std::shared_ptr<net::MultiClient> http;
  std::vector<JoinHandle> threads;

  void give_back_turn() {
    std::move_only_function<void(bool)> next;
    {
      std::lock_guard l(mutex);
      if (waiting.empty() || cancelled) {
        ++free_turns;
        return;
      }
      next = std::move(waiting.front());
      waiting.pop_front();
    }
    next(true);
  }
};

namespace {

// Completes an awaiting coroutine on its own executor, never inline.
template <class Handler, class... Args>
void complete(Handler handler, Args... args) {
  auto executor = asio::get_associated_executor(handler);
  asio::post(executor, [handler = std::move(handler), ... args = std::move(args)]() mutable {
    std::move(handler)(std::move(args)...);
  });
}

}  // namespace

UploadRuntime::Turn::~Turn() {
  if (state_) state_->give_back_turn();
}

UploadRuntime::Turn& UploadRuntime::Turn::operator=(Turn&& other) noexcept {
  if (this != &other) {
    if (state_) state_->give_back_turn();
    state_ = std::move(other.state_);
  }
  return *this;
}

bool UploadRuntime::Handle::cancelled() const {
  std::lock_guard l(state_->mutex);
  return state_->cancelled;
}

asio::io_context::executor_type UploadRuntime::Handle::executor() const { return state_->io.get_executor(); }

Task<bool> UploadRuntime::Handle::pause(std::chrono::milliseconds duration) const {
  auto state = state_;
  asio::steady_timer timer(state->io, duration);
  // The wait starts and the shutdown cancels under the same lock, so a
  // shutdown never misses a pause that is about to begin.
  co_await asio::async_initiate<decltype(asio::use_awaitable), void()>(
      [&](auto handler) {
        std::lock_guard l(state->mutex);
        if (state->cancelled) return complete(std::move(handler));
        state->timers.insert(&timer);
        timer.async_wait([handler = std::move(handler)](boost::system::error_code) mutable {
          complete(std::move(handler));
        });
      },
      asio::use_awaitable);
  std::lock_guard l(state->mutex);
  state->timers.erase(&timer);
  co_return !state->cancelled;
}

Task<std::optional<UploadRuntime::Turn>> UploadRuntime::Handle::turn() const {
  auto state = state_;
  const bool given = co_await asio::async_initiate<decltype(asio::use_awaitable), void(bool)>(
      [&](auto handler) {
        std::unique_lock l(state->mutex);
        if (state->cancelled) {
          l.unlock();
          return complete(std::move(handler), false);
        }
        if (state->free_turns > 0) {
          --state->free_turns;
          l.unlock();
          return complete(std::move(handler), true);
        }
        state->waiting.emplace_back(
            [handler = std::move(handler)](bool ok) mutable { complete(std::move(handler), ok); });
      },
      asio::use_awaitable);
  if (!given) co_return std::nullopt;
  co_return Turn(state);
}

Task<Result<net::HttpResponse>> UploadRuntime::Handle::send(net::HttpRequest request,
                                                            std::chrono::milliseconds timeout) const {
  auto state = state_;
  auto answer = co_await asio::async_initiate<decltype(asio::use_awaitable), void(Result<net::HttpResponse>)>(
      [&](auto handler) {
        state->http->start(std::move(request), timeout,
                           [handler = std::move(handler)](Result<net::HttpResponse> answer) mutable {
                             complete(std::move(handler), std::move(answer));
                           });
      },
      asio::use_awaitable);
  co_return answer;
}

bool UploadRuntime::Handle::spawn(Task<void> task) const {
  {
    std::lock_guard l(state_->mutex);
    if (state_->cancelled) return false;
    ++state_->tasks;
  }
  asio::co_spawn(state_->io, std::move(task), [state = state_](std::exception_ptr error) {
    // A panicking task ends only itself.
    if (error) absorb_as_panic(error);
    std::lock_guard l(state->mutex);
    --state->tasks;
    state->tasks_ended.notify_all();
  });
  return true;
}

Result<std::unique_ptr<UploadRuntime>> UploadRuntime::start(std::string thread_name, RuntimeLimits limits) {
  auto state = std::make_shared<State>(std::move(thread_name), limits);
  std::unique_ptr<UploadRuntime> runtime(new UploadRuntime(state));
  for (std::size_t i = 0; i < limits.threads; ++i) {
    auto thread = pm::spawn(state->thread_name, [state] { state->io.run(); });
    if (!thread) return std::unexpected(std::move(thread.error()));
    state->threads.push_back(std::move(*thread));
  }
  return runtime;
}

UploadRuntime::~UploadRuntime() { shutdown(std::chrono::milliseconds(5000)); }

void UploadRuntime::shutdown(std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  std::deque<std::move_only_function<void(bool)>> refused;
  {
    std::lock_guard l(state_->mutex);
    if (state_->cancelled) return;
    state_->cancelled = true;
    for (auto* timer : state_->timers) timer->cancel();
    refused.swap(state_->waiting);
  }
  for (auto& waiter : refused) waiter(false);
  state_->http->close(CANCELLED);
  {
    std::unique_lock l(state_->mutex);
    state_->tasks_ended.wait_until(l, deadline, [&] { return state_->tasks == 0; });
  }
  state_->work.reset();
  state_->io.stop();
  for (auto& t : state_->threads) (void)t.join_until(deadline);
  state_->threads.clear();
}

}  // namespace pm::evidence
