// Log targets of the network clients.
#pragma once

#include <string_view>

namespace pm::net::targets {
inline constexpr std::string_view SOCKETIO = "pellomarin_secure_client_lib::net::socketio";
}  // namespace pm::net::targets
