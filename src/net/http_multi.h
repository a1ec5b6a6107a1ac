// HTTP on libcurl's multi interface, driven by a Boost.Asio executor: any
// number of transfers share the executor's threads, none of them holds a
// thread while it waits for the network, and every transfer in flight can
// be ended at once.
//
//   auto http = net::MultiClient::create(io.get_executor());
//   http->start(request, 15s, [](Result<net::HttpResponse> answer) { ... });
//   http->close("upload cancelled");   // ends every transfer, refuses new ones
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include <boost/asio/io_context.hpp>

#include "core/error.h"
#include "net/http_client.h"

namespace pm::net {

class MultiClient {
 public:
  using Executor = boost::asio::io_context::executor_type;
  // Called exactly once, on one of the executor's threads.
  using Done = std::move_only_function<void(Result<HttpResponse>)>;

  static std::shared_ptr<MultiClient> create(Executor executor);
  MultiClient(const MultiClient&) = delete;
  MultiClient& operator=(const MultiClient&) = delete;
  ~MultiClient();

  // Sends the request with a limit on its whole run (as HttpClient does);
  // the same answers and error texts.
  void start(HttpRequest request, std::chrono::milliseconds timeout, Done done);
  // Ends every transfer in flight with the reason as its error; transfers
  // started later fail with it at once.
  void close(std::string reason);

  struct State;

 private:
  explicit MultiClient(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

// One request on a private executor driven by the calling thread, for
// callers that wait for their answer anyway.
Result<HttpResponse> send_now(HttpRequest request, std::chrono::milliseconds timeout);

}  // namespace pm::net
