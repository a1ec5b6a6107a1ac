#include "heartbeat/events.h"

#include "core/log.h"
#include "core/log_targets.h"

namespace pm::heartbeat {

Termination parse_terminated(const net::socketio::EventData& data) {
  Termination t{"terminated", std::nullopt};
  if (data.binary || data.args.empty()) return t;
  const auto& first = data.args.front();
  if (!first.is_object()) return t;
  if (const auto r = first.find("reason"); r != first.end() && r->is_string()) t.reason = r->get<std::string>();
  if (const auto s = first.find("secureSessionId"); s != first.end() && s->is_string()) {
    t.detail = "session=" + s->get<std::string>();
  }
  return t;
}

std::string connect_error_text(const net::socketio::EventData& data) {
  if (data.binary) return "binary connect_error";
  std::string text;
  for (const auto& value : data.args) {
    if (!text.empty()) text += ' ';
    text += value.dump();
  }
  return text;
}

void emit_integrity_event(net::socketio::Client& client, std::string type, std::string severity,
                          nlohmann::json metadata) {
  nlohmann::json event{{"metadata", std::move(metadata)}, {"severity", std::move(severity)}, {"type", std::move(type)}};
  if (auto sent = client.emit(INTEGRITY_EVENT, {std::move(event)}); !sent) {
    PM_WARN(targets::HEARTBEAT, "heartbeat: integrity-event emit failed: {}", sent.error().display());
  }
}

void emit_termination(const EmitFn& emit, const Termination& termination) {
  nlohmann::json detail = termination.detail ? nlohmann::json(*termination.detail) : nlohmann::json(nullptr);
  emit(std::string(PAGE_TERMINATED), {{"detail", std::move(detail)}, {"reason", termination.reason}});
}

void emit_warn(const EmitFn& emit, std::string message) {
  emit(std::string(PAGE_WARN), {{"message", std::move(message)}});
}

}  // namespace pm::heartbeat
