// What the heartbeat tells the server (integrity events) and the page
// (termination, warnings), and how it reads the server's notices.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "heartbeat/config.h"
#include "net/socketio_client.h"

namespace pm::heartbeat {

inline constexpr std::string_view NAMESPACE = "/secure-exam/student";
inline constexpr std::string_view HEARTBEAT_EVENT = "heartbeat";
inline constexpr std::string_view INTEGRITY_EVENT = "integrity-event";
inline constexpr std::string_view TERMINATED_EVENT = "terminated";
inline constexpr std::string_view WEBCAM_BURST_EVENT = "webcam:burst";

inline constexpr std::string_view PAGE_ACK = "secure-exam://heartbeat-ack";
inline constexpr std::string_view PAGE_STALE = "secure-exam://heartbeat-stale";
inline constexpr std::string_view PAGE_BLOCKED_APP_CLOSED = "secure-exam://blocked-app-closed";
inline constexpr std::string_view PAGE_TERMINATED = "secure-exam://terminated";
inline constexpr std::string_view PAGE_WARN = "secure-exam://warn";

struct Termination {
  std::string reason;
  std::optional<std::string> detail;
};

// The reason and the session named by a "terminated" notice.
Termination parse_terminated(const net::socketio::EventData& data);
// A connection error as one text: each value's JSON joined by spaces.
std::string connect_error_text(const net::socketio::EventData& data);

// Sends {type, severity, metadata} and waits; a failure is logged.
void emit_integrity_event(net::socketio::Client& client, std::string type, std::string severity,
                          nlohmann::json metadata);
void emit_termination(const EmitFn& emit, const Termination& termination);
void emit_warn(const EmitFn& emit, std::string message);

}  // namespace pm::heartbeat
