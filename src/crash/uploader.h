// Upload passes: each stored report is sent with ReportSecureClientCrash and
// removed once the server accepts it. When the server cannot be reached, is
// failing (5xx) or asks for a pause (429), the pass ends and the report waits
// for the next one (next start, or the next stored report). A report the
// server refuses for good (another status, GraphQL errors, an unreadable
// answer) stays on disk and is skipped for the rest of the run, so it never
// holds back the reports behind it.
#pragma once

#include <atomic>
#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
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

// Why one upload failed: the text of the warn line, and whether the failure
// ends the pass (the service is out of reach or asks to wait).
struct UploadFailure {
  std::string text;
  bool ends_pass = false;
};

// Sends one report.
std::expected<void, UploadFailure> upload_report(const CrashReport& report, const UploadSettings& settings);

// One pass over dir.
void flush_dir(const std::filesystem::path& dir, const UploadSettings& settings);

// Remembers the build's default API origin for passes over the crash
// directory; the first value stays.
void set_default_api_origin(std::string origin);

// Runs passes one at a time: a pass asked for while another runs makes the
// running one go over the directory once more instead of running beside it
// (two passes side by side would send the same report twice).
class PassGate {
 public:
  void run(const std::function<void()>& pass);

 private:
  std::atomic<bool> running_{false};
  std::atomic<bool> requested_{false};
};

// One pass over the crash directory; returns at once when it is unset.
void flush_pending();

// Runs flush_pending on a short-lived detached thread.
void start_upload_pass();
// Joins the passes still running by the deadline; false when one was still
// busy then (it is left to end with the process).
bool join_upload_passes(std::chrono::steady_clock::time_point deadline);

}  // namespace pm::crash
