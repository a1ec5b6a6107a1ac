// The page's integrity probes: snapshot, scan, closing, displays, capture
// applications and the virtual-machine verdict.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "integrity/processes.h"
#include "integrity/snapshot.h"
#include "ipc/command.h"

namespace pm::ipc {

// The snapshot as the page reads it.
struct IntegritySnapshotOut {
  bool focus = false;
  bool fullscreen = false;
  std::uint32_t screen_count = 0;
  bool devtools = false;
  bool vm_detected = false;
  std::vector<std::string> blacklisted_procs;
  bool screen_recording = false;
};

IntegritySnapshotOut snapshot_out(integrity::IntegritySnapshot snapshot);
// Keys in the order focus, fullscreen, screen_count, devtools, vm_detected,
// blacklisted_procs, screen_recording.
Json to_json(const IntegritySnapshotOut& out);

IntegritySnapshotOut snapshot_integrity(std::vector<std::string> blacklist,
                                        const integrity::Machine& machine = integrity::system_machine());
// Closes the blocked applications and answers the names still running.
std::vector<std::string> close_blocked_processes(const std::vector<std::string>& blacklist,
                                                 platform::ProcessTable& table = platform::system_processes(),
                                                 integrity::processes::Timing timing = {});
std::vector<std::string> scan_processes(const std::vector<std::string>& blacklist,
                                        platform::ProcessTable& table = platform::system_processes());

// snapshot_integrity, close_blocked_processes, scan_processes,
// detect_displays, detect_screen_recording, detect_virtual_machine.
void register_probe_commands(CommandTable& table);

}  // namespace pm::ipc
