// The machine's description for the device set-up and launch screens.
#pragma once

#include <cstdint>
#include <string>

#include "ipc/command.h"

namespace pm::ipc {

struct SystemInfo {
  std::string hostname;  // "unknown" when it cannot be read
  std::string os;
  std::string arch;
  std::uint32_t display_count = 1;
  bool vm_detected = false;
  std::string client_version;
};

// Never fails; the first call may wait for the virtual-machine verdict.
SystemInfo system_info();
// Keys in the order hostname, os, arch, display_count, vm_detected,
// client_version.
Json to_json(const SystemInfo& info);

}  // namespace pm::ipc
