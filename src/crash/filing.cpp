#include "crash/filing.h"

#include <cmath>

#include <fmt/core.h>

#include "core/log.h"
#include "core/log_targets.h"
#include "core/time.h"
#include "crash/device_context.h"
#include "crash/report_id.h"
#include "crash/state.h"
#include "crash/store.h"
#include "crash/uploader.h"

namespace pm::crash {
namespace {

nlohmann::json text_or_null(const std::optional<std::string>& v) {
  return v ? nlohmann::json(*v) : nlohmann::json(nullptr);
}

// Set while this thread files a panic: a panic raised by the filing itself
// (no thread for the upload pass) is not filed again, which would recurse.
thread_local bool t_filing_panic = false;

}  // namespace

CrashReport make_report(ReportSpec spec) {
  CrashReport r;
  r.id = report_id(spec.kind);
  r.occurred_at_ms = unix_millis();
  r.context = gather_context(std::move(spec.extra));
  r.kind = std::move(spec.kind);
  r.severity = std::move(spec.severity);
  r.message = std::move(spec.message);
  r.stack = std::move(spec.stack);
  return r;
}

bool store_report(const CrashReport& report, const std::optional<std::filesystem::path>& dir) {
  if (!dir) {
    PM_WARN(targets::CRASH, "crash: no crash dir set; dropping {} report", report.kind);
    return false;
  }
  auto text = to_file_text(report);
  if (!text) {
    PM_WARN(targets::CRASH, "crash: failed to serialize report: {}", text.error().display());
    return false;
  }
  auto written = write_report_text(*dir, report.id, *text);
  if (!written) {
    PM_WARN(targets::CRASH, "crash: failed to persist report {}: {}", report.id,
            written.error().display());
    return false;
  }
  PM_INFO(targets::CRASH, "crash: persisted {} report {}", report.kind, report.id);
  enforce_store_limits(*dir);
  return true;
}

void record(ReportSpec spec) {
  const auto report = make_report(std::move(spec));
  std::optional<std::filesystem::path> dir;
  if (const auto* d = CRASH_DIR.get()) dir = d->path;
  store_report(report, dir);
  start_upload_pass();
}

std::string js_crash_severity(const std::string& kind) {
  if (kind == "JS_ERROR" || kind == "JS_UNHANDLED_REJECTION" || kind == "REACT_RENDER") {
    return "critical";
  }
  return "warn";
}

ReportSpec panic_spec(const std::string& message, const std::optional<std::string>& location,
                      const std::optional<std::string>& stack) {
  return {PANIC_KIND, "critical", message, stack, {{"location", text_or_null(location)}}};
}

ReportSpec js_crash_spec(const JsCrashReport& report) {
  nlohmann::json extra = nlohmann::json::object();
  extra["componentStack"] = text_or_null(report.component_stack);
  extra["js"] = report.extra ? to_sorted(*report.extra) : nlohmann::json(nullptr);
  extra["route"] = text_or_null(report.route);
  extra["userAgent"] = text_or_null(report.user_agent);
  return {report.kind, js_crash_severity(report.kind), report.message, report.stack,
          std::move(extra)};
}

ReportSpec exam_window_diag_spec(const std::string& stage, const std::string& detail) {
  return {EXAM_WINDOW_DIAG_KIND, "info", fmt::format("Exam window [{}]: {}", stage, detail),
          std::nullopt, {{"detail", detail}, {"stage", stage}}};
}

ReportSpec kiosk_entry_diag_spec(const std::string& window, std::uint32_t heal_attempts, bool ok,
                                 std::optional<float> black_fraction) {
  const std::string fraction_text =
      black_fraction ? fmt::format("{:.3f}", *black_fraction) : std::string("unavailable");
  nlohmann::json extra = nlohmann::json::object();
  if (black_fraction && std::isfinite(*black_fraction)) {
    extra["blackFraction"] = static_cast<double>(*black_fraction);
  } else {
    extra["blackFraction"] = nullptr;
  }
  extra["captureUnavailable"] = !black_fraction.has_value();
  extra["healAttempts"] = heal_attempts;
  extra["ok"] = ok;
  extra["window"] = window;
  return {KIOSK_ENTRY_DIAG_KIND, "info",
          fmt::format("Kiosk entry on '{}': blackFraction={}, healAttempts={}, ok={}.", window,
                      fraction_text, heal_attempts, ok),
          std::nullopt, std::move(extra)};
}

ReportSpec kiosk_surface_unavailable_spec() {
  return {KIOSK_SURFACE_UNAVAILABLE_KIND, "critical",
          "Kiosk entry aborted: surface stayed black through all rebuild attempts; no lockdown "
          "engaged, machine left usable, in-app retry shown.",
          std::nullopt, {{"autoRecovered", true}, {"lockdownEngaged", false}}};
}

ReportSpec web_process_terminated_spec(const std::string& reason, const std::string& page,
                                       std::uint32_t deaths, bool reloaded) {
  const std::string outcome = reloaded ? "the page was reloaded"
                                       : "the page was not reloaded again and the window shows "
                                         "its own message";
  return {WEB_PROCESS_TERMINATED_KIND, "critical",
          fmt::format("The exam page's web process ended ({}); {}.", reason, outcome),
          std::nullopt,
          {{"deaths", deaths}, {"page", page}, {"reason", reason}, {"reloaded", reloaded}}};
}

void report_panic(const std::string& message, const std::optional<std::string>& location,
                  const std::optional<std::string>& stack) {
  if (t_filing_panic) return;
  t_filing_panic = true;
  struct Reset {
    ~Reset() { t_filing_panic = false; }
  } reset;
  record(panic_spec(message, location, stack));
}

void report_js_crash(const JsCrashReport& report) { record(js_crash_spec(report)); }

void report_exam_window_diag(const std::string& stage, const std::string& detail) {
  record(exam_window_diag_spec(stage, detail));
}

void report_kiosk_entry_diag(const std::string& window, std::uint32_t heal_attempts, bool ok,
                             std::optional<float> black_fraction) {
  record(kiosk_entry_diag_spec(window, heal_attempts, ok, black_fraction));
}

void report_kiosk_surface_unavailable() { record(kiosk_surface_unavailable_spec()); }

void report_web_process_terminated(const std::string& reason, const std::string& page,
                                   std::uint32_t deaths, bool reloaded) {
  record(web_process_terminated_spec(reason, page, deaths, reloaded));
}

}  // namespace pm::crash
