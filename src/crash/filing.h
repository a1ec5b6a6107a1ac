// Filing of crash and diagnostic reports.
#pragma once

#include <optional>
#include <string>

namespace pm::crash {

inline constexpr const char* PANIC_KIND = "NATIVE_PANIC";

// Files the critical report of a panic. Before the crash directory is set
// (start-up) the report is dropped with a warning.
void report_panic(const std::string& message, const std::optional<std::string>& location,
                  const std::optional<std::string>& stack);

}  // namespace pm::crash
