#include "crash/readers.h"

#include "core/record_text.h"

namespace pm::crash {

using record::field;

const record::Record<ExamContext>& exam_context_record() {
  // Every member may be missing, from an object and from an array's end.
  static const auto* r = new record::Record<ExamContext>(
      "ExamContext", {
                         field("exam_id", &ExamContext::exam_id).defaulted(),
                         field("secure_session_id", &ExamContext::secure_session_id).defaulted(),
                         field("space_id", &ExamContext::space_id).defaulted(),
                         field("api_origin", &ExamContext::api_origin).defaulted(),
                         field("device_fingerprint", &ExamContext::device_fingerprint).defaulted(),
                     });
  return *r;
}

const record::Record<JsCrashReport>& js_crash_report_record() {
  static const auto* r = new record::Record<JsCrashReport>(
      "JsCrashReport", {
                           field("kind", &JsCrashReport::kind),
                           field("message", &JsCrashReport::message),
                           field("stack", &JsCrashReport::stack),
                           field("component_stack", &JsCrashReport::component_stack),
                           field("route", &JsCrashReport::route),
                           field("user_agent", &JsCrashReport::user_agent),
                           field("extra", &JsCrashReport::extra),
                       });
  return *r;
}

const record::Record<CrashContext>& crash_context_record() {
  static const auto* r = new record::Record<CrashContext>(
      "CrashContext",
      {
          field("client_version", &CrashContext::client_version),
          field("os", &CrashContext::os),
          field("os_version", &CrashContext::os_version),
          field("arch", &CrashContext::arch),
          field("hostname", &CrashContext::hostname),
          field("cpu_count", &CrashContext::cpu_count),
          field("total_mem_mb", &CrashContext::total_mem_mb),
          field("avail_mem_mb", &CrashContext::avail_mem_mb),
          field("display_count", &CrashContext::display_count),
          field("uptime_s", &CrashContext::uptime_s),
          field("kiosk_active", &CrashContext::kiosk_active),
          field("exam_in_progress", &CrashContext::exam_in_progress),
          field("shell_lockdown_active", &CrashContext::shell_lockdown_active),
          field("exam", &CrashContext::exam, exam_context_record()),
          field("recent_logs", &CrashContext::recent_logs),
          field("extra", &CrashContext::extra).defaulted(),
      });
  return *r;
}

const record::Record<CrashReport>& crash_report_record() {
  static const auto* r = new record::Record<CrashReport>(
      "CrashReport", {
                         field("schema", &CrashReport::schema),
                         field("id", &CrashReport::id),
                         field("kind", &CrashReport::kind),
                         field("severity", &CrashReport::severity),
                         field("message", &CrashReport::message),
                         field("stack", &CrashReport::stack),
                         field("occurred_at_ms", &CrashReport::occurred_at_ms),
                         field("context", &CrashReport::context, crash_context_record()),
                     });
  return *r;
}

Result<CrashReport> read_report_text(std::string_view text) {
  auto value = record::parse_text(text);
  if (!value) return std::unexpected(std::move(value.error()));
  return crash_report_record().read(*value, record::MemberOrder::Text);
}

}  // namespace pm::crash
