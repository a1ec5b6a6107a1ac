#include "platform/system_query.h"

#include <glib.h>
#include <sched.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <charconv>
#include <thread>

#include "core/files.h"

namespace pm::platform {
namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Removes one pair of surrounding quotes and the shell escapes inside them.
std::string unquote(std::string_view v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
    const char q = v.front();
    v = v.substr(1, v.size() - 2);
    std::string out;
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (q == '"' && v[i] == '\\' && i + 1 < v.size()) ++i;
      out.push_back(v[i]);
    }
    return out;
  }
  return std::string(v);
}

template <class F>
void for_each_line(std::string_view text, F&& f) {
  while (!text.empty()) {
    const auto nl = text.find('\n');
    f(text.substr(0, nl));
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
}

}  // namespace

MemInfo parse_meminfo(std::string_view text) {
  MemInfo info;
  for_each_line(text, [&](std::string_view line) {
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return;
    const auto key = line.substr(0, colon);
    auto value = trim(line.substr(colon + 1));
    std::uint64_t kb = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), kb);
    if (ec != std::errc()) return;
    if (key == "MemTotal") info.total_bytes = kb * 1024;
    if (key == "MemAvailable") info.avail_bytes = kb * 1024;
  });
  return info;
}

OsRelease parse_os_release(std::string_view text) {
  OsRelease r;
  for_each_line(text, [&](std::string_view line) {
    line = trim(line);
    if (line.empty() || line.front() == '#') return;
    const auto eq = line.find('=');
    if (eq == std::string_view::npos) return;
    const auto key = line.substr(0, eq);
    auto value = unquote(line.substr(eq + 1));
    if (value.empty()) return;
    if (key == "PRETTY_NAME") r.pretty_name = std::move(value);
    if (key == "VERSION_ID") r.version_id = std::move(value);
  });
  return r;
}

SystemQuery query_system() {
  SystemQuery q;
  if (auto text = read_file("/proc/meminfo")) {
    const auto mem = parse_meminfo(*text);
    q.total_mem_bytes = mem.total_bytes;
    q.avail_mem_bytes = mem.avail_bytes;
  }
  struct sysinfo si {};
  if (::sysinfo(&si) == 0 && si.uptime > 0) q.uptime_s = static_cast<std::uint64_t>(si.uptime);
  auto os = read_file("/etc/os-release");
  if (!os) os = read_file("/usr/lib/os-release");
  if (os) {
    auto rel = parse_os_release(*os);
    q.long_os_version = std::move(rel.pretty_name);
    q.os_version = std::move(rel.version_id);
  }
  return q;
}

std::optional<std::string> host_name() {
  char buf[256] = {0};
  if (::gethostname(buf, sizeof buf - 1) != 0) return std::nullopt;
  std::string name(buf);
  if (!g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr)) return std::nullopt;
  return name;
}

std::uint64_t cpu_count() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<std::uint64_t>(n);
  }
  return std::thread::hardware_concurrency();
}

}  // namespace pm::platform
