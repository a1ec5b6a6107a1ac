// System queries: memory, OS version, uptime, host name, processors.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pm::platform {

struct SystemQuery {
  std::uint64_t total_mem_bytes = 0;
  std::uint64_t avail_mem_bytes = 0;
  std::uint64_t uptime_s = 0;
  std::optional<std::string> long_os_version;  // "Debian GNU/Linux 12 (bookworm)"
  std::optional<std::string> os_version;       // "12"
};

// A fresh query; figures that cannot be read stay 0 or absent.
SystemQuery query_system();

// The host name when it can be read and is valid UTF-8.
std::optional<std::string> host_name();

// Logical processors available to this process; 0 when the system does not tell.
std::uint64_t cpu_count();

struct MemInfo {
  std::uint64_t total_bytes = 0;
  std::uint64_t avail_bytes = 0;
};
// Reads "MemTotal" and "MemAvailable" (kB) of a /proc/meminfo text.
MemInfo parse_meminfo(std::string_view text);

struct OsRelease {
  std::optional<std::string> pretty_name;
  std::optional<std::string> version_id;
};
// Reads PRETTY_NAME and VERSION_ID of an os-release text, quotes removed.
OsRelease parse_os_release(std::string_view text);

}  // namespace pm::platform
