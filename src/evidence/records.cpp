#include "evidence/records.h"

#include "core/record_reader.h"
#include "core/record_text.h"

namespace pm::evidence {
namespace {

using Json = nlohmann::ordered_json;

std::string_view noun_text(ItemNoun noun) {
  return noun == ItemNoun::Snapshots ? "snapshots" : "chunks";
}

std::string key(ItemNoun noun, std::string_view what) {
  return std::string(noun_text(noun)) + "_" + std::string(what);
}

const record::Record<QueuedSidecar> SNAPSHOT_SIDECAR{
    "QueuedSidecar",
    {
        record::field("seq", &QueuedSidecar::seq),
        record::field("captured_ms", &QueuedSidecar::captured_ms),
        record::field("byte_size", &QueuedSidecar::byte_size),
        record::field("sha256", &QueuedSidecar::sha256),
        record::field("hmac", &QueuedSidecar::hmac),
        record::field("device_meta", &QueuedSidecar::device_meta),
    }};

const record::Record<QueuedSidecar> CHUNK_SIDECAR{
    "QueuedSidecar",
    {
        record::field("seq", &QueuedSidecar::seq),
        record::field("start_ms", &QueuedSidecar::start_ms),
        record::field("end_ms", &QueuedSidecar::end_ms),
        record::field("byte_size", &QueuedSidecar::byte_size),
        record::field("sha256", &QueuedSidecar::sha256),
        record::field("hmac", &QueuedSidecar::hmac),
        record::field("device_meta", &QueuedSidecar::device_meta),
    }};

}  // namespace

Json status_json(const QueueStatus& status, ItemNoun noun) {
  Json out = Json::object();
  out["recording"] = status.recording;
  out[key(noun, "uploaded")] = status.uploaded;
  out[key(noun, "pending")] = status.pending;
  out["dropped_bytes"] = status.dropped_bytes;
  out["last_error"] = status.last_error ? Json(*status.last_error) : Json(nullptr);
  return out;
}

Json stop_json(const StopStats& stats, ItemNoun noun) {
  Json out = Json::object();
  out[key(noun, "uploaded")] = stats.uploaded;
  out[key(noun, "pending")] = stats.pending;
  out["dropped_bytes"] = stats.dropped_bytes;
  return out;
}

Json sidecar_json(const QueuedSidecar& s, SidecarForm form) {
  Json out = Json::object();
  out["seq"] = s.seq;
  if (form == SidecarForm::CapturedAt) {
    out["captured_ms"] = s.captured_ms;
  } else {
    out["start_ms"] = s.start_ms;
    out["end_ms"] = s.end_ms;
  }
  out["byte_size"] = s.byte_size;
  out["sha256"] = s.sha256;
  out["hmac"] = s.hmac;
  out["device_meta"] = s.device_meta;
  return out;
}

std::string sidecar_text(const QueuedSidecar& sidecar, SidecarForm form) {
  return sidecar_json(sidecar, form).dump(2, ' ', false, Json::error_handler_t::replace);
}

Result<QueuedSidecar> read_sidecar(std::string_view text, SidecarForm form) {
  auto value = record::parse_text(text);
  if (!value) return std::unexpected(std::move(value.error()));
  const auto& rec = form == SidecarForm::CapturedAt ? SNAPSHOT_SIDECAR : CHUNK_SIDECAR;
  return rec.read(*value, record::MemberOrder::Text);
}

}  // namespace pm::evidence
