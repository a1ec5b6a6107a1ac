// One WebSocket connection (ws or wss) driven from an io_context's thread.
// Every call and every completion happens on that thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "core/error.h"
#include "net/ws_address.h"

namespace boost::asio {
class io_context;
}

namespace pm::net {

struct WsFrame {
  std::string data;
  bool binary = false;
};

class WsTransport {
 public:
  using Done = std::function<void(Result<void>)>;
  using Received = std::function<void(Result<WsFrame>)>;

  virtual ~WsTransport() = default;
  // Resolves, connects, runs TLS (certificate and host name checked) and the
  // upgrade, all within `limit`.
  virtual void async_open(std::chrono::milliseconds limit, Done done) = 0;
  // One message; only one read may be outstanding.
  virtual void async_read(Received done) = 0;
  // One message; only one write may be outstanding.
  virtual void async_write(std::string data, bool binary, Done done) = 0;
  // The closing handshake, within the limit given to async_open.
  virtual void async_close(Done done) = 0;
  // Drops the connection at once; outstanding operations fail.
  virtual void abort() = 0;
};

std::shared_ptr<WsTransport> make_ws_transport(boost::asio::io_context& io, WsAddress address,
                                               std::size_t max_message_bytes);

}  // namespace pm::net
