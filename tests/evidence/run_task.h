// Runs one of the pipeline's coroutines on an upload runtime and waits for
// its result, as a test's thread needs it.
#pragma once

#include <future>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include "evidence/upload_runtime.h"

namespace pm::testing {

template <class T>
evidence::Task<void> deliver(evidence::Task<T> task, std::promise<T>* out) {
  out->set_value(co_await std::move(task));
}

template <class T>
T run_task(const evidence::UploadRuntime::Handle& runtime, evidence::Task<T> task) {
  std::promise<T> result;
  auto got = result.get_future();
  boost::asio::co_spawn(runtime.executor(), deliver(std::move(task), &result), boost::asio::detached);
  return got.get();
}

}  // namespace pm::testing
