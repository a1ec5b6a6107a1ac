// The signed heartbeat record. The signature covers the canonical JSON of
// every field but sig.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "heartbeat/config.h"
#include "integrity/snapshot.h"

namespace pm::heartbeat {

struct HeartbeatPayload {
  std::string session_id;
  std::uint64_t ts = 0;
  bool focus = false;
  bool fullscreen = false;
  std::uint32_t screen_count = 0;
  bool devtools = false;
  std::vector<std::string> procs;
  std::string sig;
};

// Fails on a clock before 1970 or a key that is not hexadecimal.
Result<HeartbeatPayload> build_payload(const HeartbeatConfig& config, integrity::IntegritySnapshot snapshot,
                                       std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// The wire form: a generic object, keys in byte order.
nlohmann::json to_json(const HeartbeatPayload& payload);

}  // namespace pm::heartbeat
