// Where a socket.io channel connects: the WebSocket endpoint derived from an
// HTTP(S) origin.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/error.h"

namespace pm::net {

struct WsAddress {
  bool secure = false;  // wss (TLS) rather than ws
  std::string host;     // without brackets for IPv6 literals
  std::uint16_t port = 0;
  std::string host_header;  // what the Host header carries
  std::string target;       // path and query of the upgrade request
};

inline constexpr std::string_view DEFAULT_ENGINE_PATH = "/socket.io/";

// "http://host:port" gives ws://host:port/socket.io/?EIO=4&transport=websocket;
// an origin with a path of its own keeps that path. The channel carries the
// exam token, so plain http/ws is accepted only for a loopback host
// (check_plain_text); any other host needs https/wss, whose certificate the
// transport verifies.
Result<WsAddress> engine_address(std::string_view origin);

}  // namespace pm::net
