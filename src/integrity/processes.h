// The exam's blocked applications: finding them among the running processes
// and closing them. Entries match case-insensitively as substrings of the
// program names; empty entries match nothing. The client's own children (the
// web view's helper processes) are part of the client: never found, never
// closed.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "platform/processes.h"

namespace pm::integrity::processes {

struct Timing {
  // How long closing waits for killed processes to go before looking again.
  std::chrono::milliseconds settle{800};
};

struct Closing {
  std::vector<std::string> closed;
  std::vector<std::string> still_running;
};

// Names of the running processes that match, sorted by bytes, each once.
std::vector<std::string> scan_blacklist(const std::vector<std::string>& blacklist,
                                        platform::ProcessTable& table = platform::system_processes());

// Kills every matching process of this program's own user but this one and
// its children, waits, and looks again; a name counts as closed when the
// second look no longer finds it. Other users' processes are left running
// (and so listed in still_running).
Closing close_blacklisted(const std::vector<std::string>& blacklist,
                          platform::ProcessTable& table = platform::system_processes(), Timing timing = {});

}  // namespace pm::integrity::processes
