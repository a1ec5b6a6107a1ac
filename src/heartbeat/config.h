// What a heartbeat task is given: the channel's configuration, the way to
// reach the page, and what it looks at and asks of others on each tick.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "integrity/processes.h"
#include "integrity/snapshot.h"
#include "net/socketio_client.h"

namespace pm::heartbeat {

// Sends one page event ("secure-exam://..."); a failure is ignored.
using EmitFn = std::function<void(std::string event, nlohmann::json payload)>;

struct HeartbeatConfig {
  std::string api_origin;
  std::string session_id;
  std::string token;     // the exam launch token, the channel's auth
  std::string hmac_key;  // hexadecimal, signs the payload
  std::vector<std::string> blacklist;
  std::uint64_t interval_sec = 0;  // as requested, not clamped
  EmitFn emit;
};

struct Timing {
  std::chrono::milliseconds second{1000};  // the length of one interval second
  std::uint64_t min_interval_sec = 2;      // shorter intervals tick at this one
  std::chrono::milliseconds stale_per_second{2500};  // staleness threshold per interval second
  std::chrono::milliseconds failed_send_pause{500};
  std::chrono::milliseconds late_tolerance{5};  // a tick later than this is overdue
  std::uint32_t max_close_rounds = 3;
  integrity::processes::Timing closing;
  net::socketio::Timing channel;
};

// Burst requests to the recorders; an empty one is not asked.
struct Bursts {
  std::function<Result<void>(std::string_view reason)> screen;
  std::function<Result<void>()> webcam;
};

// The tick's two blocking jobs and where they run.
struct Probes {
  std::function<integrity::IntegritySnapshot(std::vector<std::string>)> snapshot;
  std::function<integrity::processes::Closing(const std::vector<std::string>&)> close;
  std::function<void(std::function<void()>)> run_blocking;
};

// This machine's probes on the shared runtime's blocking pool.
Probes system_probes();

struct Hooks {
  Probes probes = system_probes();
  Bursts bursts;
  Timing timing;
};

}  // namespace pm::heartbeat
