// Filing of crash and diagnostic reports: each becomes one report file with
// the device context, followed by a background upload pass.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "crash/records.h"

namespace pm::crash {

inline constexpr const char* PANIC_KIND = "NATIVE_PANIC";
inline constexpr const char* EXAM_WINDOW_DIAG_KIND = "EXAM_WINDOW_DIAG";
inline constexpr const char* KIOSK_ENTRY_DIAG_KIND = "KIOSK_ENTRY_DIAG";
inline constexpr const char* KIOSK_SURFACE_UNAVAILABLE_KIND = "KIOSK_SURFACE_UNAVAILABLE";
inline constexpr const char* WEB_PROCESS_TERMINATED_KIND = "WEB_PROCESS_TERMINATED";

// What a report maker asks to file.
struct ReportSpec {
  std::string kind;
  std::string severity;
  std::string message;
  std::optional<std::string> stack;
  nlohmann::json extra;  // a generic map: keys in byte order
};

// Builds the report (identifier, time, gathered context) without filing it.
CrashReport make_report(ReportSpec spec);

// Writes the report into dir, or drops it with a warning when there is none.
// Every failure is logged; true when the file was written.
bool store_report(const CrashReport& report, const std::optional<std::filesystem::path>& dir);

// Files one report into the crash directory and starts an upload pass.
void record(ReportSpec spec);

// The critical report of a panic. Before the crash directory is set
// (start-up) the report is dropped with a warning.
void report_panic(const std::string& message, const std::optional<std::string>& location,
                  const std::optional<std::string>& stack);

// The page's own kinds "JS_ERROR", "JS_UNHANDLED_REJECTION" and
// "REACT_RENDER" are critical; any other kind is a warning.
std::string js_crash_severity(const std::string& kind);

ReportSpec panic_spec(const std::string& message, const std::optional<std::string>& location,
                      const std::optional<std::string>& stack);
ReportSpec js_crash_spec(const JsCrashReport& report);
ReportSpec exam_window_diag_spec(const std::string& stage, const std::string& detail);
ReportSpec kiosk_entry_diag_spec(const std::string& window, std::uint32_t heal_attempts, bool ok,
                                 std::optional<float> black_fraction);
ReportSpec kiosk_surface_unavailable_spec();
// The page's web process ended while the window was open: `reason` names why
// ("crashed", "exceeded memory limit", "terminated"), `deaths` counts the
// deaths within the reload window, and `reloaded` says whether the page was
// loaded again or the window's own message shown in its place.
ReportSpec web_process_terminated_spec(const std::string& reason, const std::string& page,
                                       std::uint32_t deaths, bool reloaded);

// Each files its spec through record().
void report_js_crash(const JsCrashReport& report);
void report_exam_window_diag(const std::string& stage, const std::string& detail);
void report_kiosk_entry_diag(const std::string& window, std::uint32_t heal_attempts, bool ok,
                             std::optional<float> black_fraction);
void report_kiosk_surface_unavailable();
void report_web_process_terminated(const std::string& reason, const std::string& page,
                                   std::uint32_t deaths, bool reloaded);

}  // namespace pm::crash
