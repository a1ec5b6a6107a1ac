#include "integrity/processes.h"

#include <algorithm>
#include <thread>

#include "core/log.h"
#include "core/log_targets.h"
#include "core/unicode.h"

namespace pm::integrity::processes {

namespace {

// An empty entry would be part of every name and close every process.
std::vector<std::string> lowered_entries(const std::vector<std::string>& blacklist) {
  std::vector<std::string> out;
  for (const auto& entry : blacklist) {
    if (!entry.empty()) out.push_back(unicode::lower(unicode::valid_utf8(entry)));
  }
  return out;
}

bool matches(const std::string& lowered_name, const std::vector<std::string>& entries) {
  return std::any_of(entries.begin(), entries.end(),
                     [&](const std::string& e) { return lowered_name.find(e) != std::string::npos; });
}

}  // namespace

std::vector<std::string> scan_blacklist(const std::vector<std::string>& blacklist, platform::ProcessTable& table) {
  const auto entries = lowered_entries(blacklist);
  if (entries.empty()) return {};
  const int self = table.own_pid();
  std::vector<std::string> found;
  for (const auto& p : table.list()) {
    if (p.ppid == self) continue;  // the client's own helpers
    std::string name = unicode::valid_utf8(p.name);
    if (matches(unicode::lower(name), entries)) found.push_back(std::move(name));
  }
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return found;
}

Closing close_blacklisted(const std::vector<std::string>& blacklist, platform::ProcessTable& table, Timing timing) {
  const auto before = scan_blacklist(blacklist, table);
  if (before.empty()) return {};
  const auto entries = lowered_entries(blacklist);
  const int self = table.own_pid();
  const long own_user = table.own_uid();
  for (const auto& p : table.list()) {
    if (p.pid == self || p.ppid == self) continue;
    const std::string lowered = unicode::lower(unicode::valid_utf8(p.name));
    if (!matches(lowered, entries)) continue;
    // Another user's process (or one whose user is unknown) is never
    // signalled: it stays listed in still_running.
    if (p.uid != own_user || !table.kill(p.pid)) {
      PM_WARN(targets::PROCESSES, "integrity: could not close blocked app {} (pid {})", lowered, p.pid);
    }
  }
  std::this_thread::sleep_for(timing.settle);
  Closing out;
  out.still_running = scan_blacklist(blacklist, table);
  for (const auto& name : before) {
    if (std::find(out.still_running.begin(), out.still_running.end(), name) == out.still_running.end()) {
      out.closed.push_back(name);
    }
  }
  return out;
}

}  // namespace pm::integrity::processes
