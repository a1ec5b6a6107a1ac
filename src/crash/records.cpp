#include "crash/records.h"

#include <exception>

namespace pm::crash {
namespace {

template <class To, class From>
To convert(const From& v) {
  switch (v.type()) {
    case From::value_t::object: {
      To out = To::object();
      for (auto it = v.begin(); it != v.end(); ++it) out[it.key()] = convert<To>(it.value());
      return out;
    }
    case From::value_t::array: {
      To out = To::array();
      for (const auto& e : v) out.push_back(convert<To>(e));
      return out;
    }
    case From::value_t::string: return v.template get<std::string>();
    case From::value_t::boolean: return v.template get<bool>();
    case From::value_t::number_integer: return v.template get<std::int64_t>();
    case From::value_t::number_unsigned: return v.template get<std::uint64_t>();
    case From::value_t::number_float: return v.template get<double>();
    default: return nullptr;
  }
}

nlohmann::ordered_json optional_text(const std::optional<std::string>& v) {
  if (!v) return nullptr;
  return *v;
}

}  // namespace

nlohmann::json to_sorted(const nlohmann::ordered_json& value) {
  return convert<nlohmann::json>(value);
}

nlohmann::ordered_json to_ordered(const nlohmann::json& value) {
  return convert<nlohmann::ordered_json>(value);
}

nlohmann::ordered_json to_ordered_json(const ExamContext& exam) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["exam_id"] = optional_text(exam.exam_id);
  j["secure_session_id"] = optional_text(exam.secure_session_id);
  j["space_id"] = optional_text(exam.space_id);
  j["api_origin"] = optional_text(exam.api_origin);
  j["device_fingerprint"] = optional_text(exam.device_fingerprint);
  return j;
}

nlohmann::ordered_json to_ordered_json(const CrashContext& c) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["client_version"] = c.client_version;
  j["os"] = c.os;
  j["os_version"] = c.os_version;
  j["arch"] = c.arch;
  j["hostname"] = c.hostname;
  j["cpu_count"] = c.cpu_count;
  j["total_mem_mb"] = c.total_mem_mb;
  j["avail_mem_mb"] = c.avail_mem_mb;
  j["display_count"] = c.display_count;
  j["uptime_s"] = c.uptime_s;
  j["kiosk_active"] = c.kiosk_active;
  j["exam_in_progress"] = c.exam_in_progress;
  j["shell_lockdown_active"] = c.shell_lockdown_active;
  j["exam"] = c.exam ? to_ordered_json(*c.exam) : nlohmann::ordered_json(nullptr);
  j["recent_logs"] = c.recent_logs;
  if (!c.extra.is_null()) j["extra"] = c.extra;
  return j;
}

nlohmann::ordered_json to_ordered_json(const CrashReport& r) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["schema"] = r.schema;
  j["id"] = r.id;
  j["kind"] = r.kind;
  j["severity"] = r.severity;
  j["message"] = r.message;
  if (r.stack) j["stack"] = *r.stack;
  j["occurred_at_ms"] = r.occurred_at_ms;
  j["context"] = to_ordered_json(r.context);
  return j;
}

Result<std::string> to_file_text(const CrashReport& report) {
  try {
    return to_ordered_json(report).dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  } catch (const std::exception& e) {
    return fail(e.what());
  }
}

nlohmann::json context_value(const CrashContext& context) {
  return to_sorted(to_ordered_json(context));
}

}  // namespace pm::crash
