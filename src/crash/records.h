// The records of crash reporting and their JSON forms: the file form
// (pretty), the value form sent to the server, and the readers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/error.h"

namespace pm::crash {

inline constexpr std::uint32_t REPORT_SCHEMA = 1;

// The page's exam identity; every member optional.
struct ExamContext {
  std::optional<std::string> exam_id;
  std::optional<std::string> secure_session_id;
  std::optional<std::string> space_id;
  std::optional<std::string> api_origin;
  std::optional<std::string> device_fingerprint;

  friend bool operator==(const ExamContext&, const ExamContext&) = default;
};

// A crash the page reports.
struct JsCrashReport {
  std::string kind;
  std::string message;
  std::optional<std::string> stack;
  std::optional<std::string> component_stack;
  std::optional<std::string> route;
  std::optional<std::string> user_agent;
  std::optional<nlohmann::ordered_json> extra;  // never holds null

  friend bool operator==(const JsCrashReport&, const JsCrashReport&) = default;
};

// The machine and application state a report carries.
struct CrashContext {
  std::string client_version;
  std::string os;
  std::string os_version;
  std::string arch;
  std::string hostname;
  std::uint64_t cpu_count = 0;
  std::uint64_t total_mem_mb = 0;
  std::uint64_t avail_mem_mb = 0;
  std::uint32_t display_count = 0;
  std::uint64_t uptime_s = 0;
  bool kiosk_active = false;
  bool exam_in_progress = false;
  bool shell_lockdown_active = false;
  std::optional<ExamContext> exam;
  std::vector<std::string> recent_logs;
  nlohmann::ordered_json extra;  // null: left out

  friend bool operator==(const CrashContext&, const CrashContext&) = default;
};

struct CrashReport {
  std::uint32_t schema = REPORT_SCHEMA;
  std::string id;
  std::string kind;
  std::string severity;
  std::string message;
  std::optional<std::string> stack;  // absent: the key is left out
  std::uint64_t occurred_at_ms = 0;
  CrashContext context;

  friend bool operator==(const CrashReport&, const CrashReport&) = default;
};

// Declared member order.
nlohmann::ordered_json to_ordered_json(const ExamContext& exam);
nlohmann::ordered_json to_ordered_json(const CrashContext& context);
nlohmann::ordered_json to_ordered_json(const CrashReport& report);

// The file form: two-blank indentation, no final line break. Invalid UTF-8
// in a text is written as U+FFFD rather than losing the report.
Result<std::string> to_file_text(const CrashReport& report);

// The context as the server receives it (a generic map: keys in byte order).
nlohmann::json context_value(const CrashContext& context);

// Between the two JSON flavours, keeping each object's iteration order.
nlohmann::json to_sorted(const nlohmann::ordered_json& value);
nlohmann::ordered_json to_ordered(const nlohmann::json& value);

}  // namespace pm::crash
