// A socket.io client: Engine.IO v4 over WebSocket only, one namespace, events
// out without acknowledgements, events in delivered to handlers.
//
// connect() makes the first connection and sends the namespace join with the
// auth object; the server's answer arrives later as the "connect" or
// "connect_error" event. From connect() on, a failed first attempt, a
// refused join and every loss (also a disconnect by the server) are followed
// by new attempts, without limit, spaced from reconnect_min doubling up to
// reconnect_max, until disconnect(). Events are written only while the
// namespace has accepted the join.
//
// Handlers run on the client's own thread ("socketio"); they must be quick
// and must not call the client's blocking methods.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "core/thread.h"

namespace pm::net::socketio {

struct Timing {
  std::chrono::milliseconds reconnect_min{1000};
  std::chrono::milliseconds reconnect_max{5000};
  // Resolving, connecting, TLS, the upgrade and the server's open packet.
  std::chrono::milliseconds open_limit{20000};
  // The closing handshake of disconnect().
  std::chrono::milliseconds close_limit{2000};
  std::size_t max_message_bytes = 16u << 20;
};

// Events the client itself raises from the server's answer to the join.
inline constexpr std::string_view CONNECT = "connect";
inline constexpr std::string_view CONNECT_ERROR = "connect_error";

struct EventData {
  std::vector<nlohmann::json> args;
  bool binary = false;  // the event carried binary attachments
};
using Handler = std::function<void(const EventData&)>;

struct Options {
  std::string origin;  // http(s)://host[:port][/engine-path]
  std::string nsp = "/";
  nlohmann::json auth;  // sent with every join; null sends none
  std::map<std::string, Handler, std::less<>> handlers;
  Timing timing;
};

class Client {
 public:
  // Checks the origin and starts the client's thread; nothing connects yet.
  static Result<std::unique_ptr<Client>> create(Options options);
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // The first attempt's outcome; after a failure the client goes on trying
  // in the background.
  Result<void> connect();
  // Waits until the event is written; fails while the join is not accepted.
  Result<void> emit(std::string_view event, std::vector<nlohmann::json> args);
  // Leaves the namespace, closes the connection and stops reconnecting.
  Result<void> disconnect();

  struct Impl;

 private:
  explicit Client(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
  JoinHandle thread_;
};

}  // namespace pm::net::socketio
