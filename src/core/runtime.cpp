#include "core/runtime.h"

#include <boost/asio/post.hpp>

#include "core/log.h"
#include "core/log_targets.h"
#include "core/panic.h"

namespace pm::runtime {
namespace {

// Keeps a panicking task from taking its worker thread down with it.
std::function<void()> contained(std::function<void()> body) {
  return [body = std::move(body)] {
    try {
      body();
    } catch (...) {
      absorb_as_panic(std::current_exception());
    }
  };
}

Result<void> serve(std::vector<JoinHandle>& threads, boost::asio::io_context& context,
                   const std::string& name, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    auto thread = pm::spawn(name, [&context] { context.run(); });
    if (!thread) return std::unexpected(std::move(thread.error()).context("starting " + name));
    threads.push_back(std::move(*thread));
  }
  return {};
}

}  // namespace

Runtime::Runtime()
    : io_work_(boost::asio::make_work_guard(io_)),
      blocking_work_(boost::asio::make_work_guard(blocking_)) {}

Result<std::unique_ptr<Runtime>> Runtime::start(Options options) {
  std::unique_ptr<Runtime> rt(new Runtime());
  if (auto r = serve(rt->threads_, rt->io_, options.name + "-worker", options.workers); !r) {
    return std::unexpected(std::move(r.error()));
  }
  if (auto r = serve(rt->threads_, rt->blocking_, options.name + "-blocking", options.blocking); !r) {
    return std::unexpected(std::move(r.error()));
  }
  return rt;
}

Runtime::~Runtime() { stop_and_join(); }

void Runtime::stop_and_join() {
  io_work_.reset();
  blocking_work_.reset();
  io_.stop();
  blocking_.stop();
  for (auto& t : threads_) {
    if (auto r = t.join(); !r) PM_WARN(targets::LIB, "runtime: {}", r.error().display());
  }
  threads_.clear();
}

void Runtime::spawn(std::function<void()> task) { boost::asio::post(io_, contained(std::move(task))); }

void Runtime::spawn_blocking(std::function<void()> job) {
  boost::asio::post(blocking_, contained(std::move(job)));
}

Runtime& shared() {
  static Runtime* rt = [] {
    auto started = Runtime::start(Options{});
    if (!started) PM_PANIC("could not start the shared runtime: {}", started.error().chain());
    return started->release();
  }();
  return *rt;
}

}  // namespace pm::runtime
