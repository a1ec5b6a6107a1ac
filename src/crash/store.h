// The report files in the crash directory: one "{id}.json" per pending report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "core/error.h"

namespace pm::crash {

inline constexpr const char* CRASH_DIR_NAME = "crashes";

std::filesystem::path report_path(const std::filesystem::path& dir, std::string_view id);

// Writes the text under a name that upload passes ignore, then renames it to
// "{id}.json", so a pass never reads a half-written report. An id that is not
// a plain file name (empty, or holding '/' or NUL) is refused.
Result<void> write_report_text(const std::filesystem::path& dir, std::string_view id,
                               std::string_view text);

// True for the names upload passes look at: extension exactly "json".
bool is_report_file(const std::filesystem::path& name);

// What the crash directory may hold, so that reports the server refuses, or
// a long outage, cannot fill the disk.
struct StoreLimits {
  std::size_t max_reports = 50;
  std::uintmax_t max_bytes = 8u << 20;
};

// Removes reports until the directory is within the limits: diagnostics
// first, then the other reports, oldest first within each; native crash and
// panic reports are never removed. Logs one warn line per removed report.
void enforce_store_limits(const std::filesystem::path& dir, const StoreLimits& limits = {});

}  // namespace pm::crash
