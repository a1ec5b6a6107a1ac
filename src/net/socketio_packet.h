// The text forms of Engine.IO v4 and Socket.IO v5 packets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/error.h"

namespace pm::net::socketio {

// Engine.IO packet types, the first character of every text frame.
enum class EngineType : char {
  Open = '0',
  Close = '1',
  Ping = '2',
  Pong = '3',
  Message = '4',
  Upgrade = '5',
  Noop = '6',
};

// Socket.IO packet types, the first character of an Engine.IO message.
enum class PacketType : char {
  Connect = '0',
  Disconnect = '1',
  Event = '2',
  Ack = '3',
  ConnectError = '4',
  BinaryEvent = '5',
  BinaryAck = '6',
};

struct Packet {
  PacketType type = PacketType::Event;
  std::string nsp = "/";
  std::size_t attachments = 0;  // binary frames that follow the packet
  std::optional<std::uint64_t> ack_id;
  std::optional<nlohmann::json> data;
};

// What the server's open packet says about keeping the connection alive.
struct OpenInfo {
  std::uint64_t ping_interval_ms = 0;
  std::uint64_t ping_timeout_ms = 0;
};

// The Engine.IO message text (with its leading '4') of a packet.
std::string encode(const Packet& packet);
// A Socket.IO packet from the text after the Engine.IO '4'.
Result<Packet> decode(std::string_view text);
// The server's open packet from the text after the Engine.IO '0'.
Result<OpenInfo> decode_open(std::string_view text);

}  // namespace pm::net::socketio
