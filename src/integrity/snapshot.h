// The machine's integrity state at one moment, for the heartbeat and the
// page's pre-launch checks.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/processes.h"

namespace pm::integrity {

struct IntegritySnapshot {
  std::vector<std::string> blacklisted;  // blocked processes running, sorted, once each
  std::uint32_t display_count = 0;
  bool has_focus = false;
  bool fullscreen = false;
  bool devtools = false;  // always false
  bool vm_detected = false;
  bool screen_recording = false;
};

// What a snapshot looks at.
struct Machine {
  platform::ProcessTable* processes = nullptr;
  std::function<std::uint32_t()> display_count;
  std::function<bool()> vm_verdict;
  // Whether input injected by another program came since the last snapshot
  // (taking the answer clears it); none when empty.
  std::function<bool()> injected_input;
};

// This machine: its processes, its displays and the process-wide verdict.
Machine system_machine();

IntegritySnapshot collect_snapshot(std::vector<std::string> blacklist, const Machine& machine = system_machine());

}  // namespace pm::integrity
