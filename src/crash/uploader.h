// Upload passes: each stored report is sent with ReportSecureClientCrash and
// removed once the server accepts it. A failed upload ends the pass; the
// report waits for the next one (next start, or the next stored report).
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/error.h"
#include "crash/records.h"

namespace pm::crash {

inline constexpr const char* API_ORIGIN_ENV = "PM_API_ORIGIN";
inline constexpr const char* GRAPHQL_PATH = "/graphql/query";
inline constexpr const char* REPORT_MUTATION =
    "mutation ReportSecureClientCrash($input: SecureClientCrashInput!) {\n"
    "  reportSecureClientCrash(input: $input) { id }\n"
    "}";

struct UploadSettings {
  std::string default_origin;  // the build's API origin
  std::chrono::milliseconds timeout = std::chrono::seconds(20);
};

// The exam context's api_origin, else PM_API_ORIGIN (read now; empty counts
// as set), else the default.
std::string report_api_origin(const CrashReport& report, std::string_view default_origin);
// origin without trailing "/", then "/graphql/query".
std::string graphql_url(std::string_view origin);
// {"query": ..., "variables": {"input": ...}}, keys in byte order.
nlohmann::json upload_body(const CrashReport& report);

// Sends one report; the error is the failure text of the warn line.
Result<void> upload_report(const CrashReport& report, const UploadSettings& settings);

// One pass over dir.
void flush_dir(const std::filesystem::path& dir, const UploadSettings& settings);

// Remembers the build's default API origin for passes over the crash
// directory; the first value stays.
void set_default_api_origin(std::string origin);

// One pass over the crash directory; returns at once when it is unset.
void flush_pending();

// Runs flush_pending on a short-lived detached thread.
void start_upload_pass();

}  // namespace pm::crash
