// The report files in the crash directory: one "{id}.json" per pending report.
#pragma once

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

}  // namespace pm::crash
