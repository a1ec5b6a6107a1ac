#include "heartbeat/payload.h"

#include "core/canonical_json.h"
#include "core/signing.h"
#include "core/time.h"

namespace pm::heartbeat {

namespace {

nlohmann::json signed_fields(const HeartbeatPayload& p) {
  return nlohmann::json{{"devtools", p.devtools},       {"focus", p.focus},    {"fullscreen", p.fullscreen},
                        {"procs", p.procs},             {"screenCount", p.screen_count},
                        {"sessionId", p.session_id},    {"ts", p.ts}};
}

}  // namespace

Result<HeartbeatPayload> build_payload(const HeartbeatConfig& config, integrity::IntegritySnapshot snapshot,
                                       std::chrono::system_clock::time_point now) {
  if (now.time_since_epoch().count() < 0) return fail("system clock is before the Unix epoch");
  HeartbeatPayload p;
  p.session_id = config.session_id;
  p.ts = unix_millis_of(now);
  p.focus = snapshot.has_focus;
  p.fullscreen = snapshot.fullscreen;
  p.screen_count = snapshot.display_count;
  p.devtools = snapshot.devtools;
  p.procs = std::move(snapshot.blacklisted);
  auto sig = sign_with_hmac_key(config.hmac_key, canonical_json(signed_fields(p)));
  if (!sig) return std::unexpected(std::move(sig.error()));
  p.sig = std::move(*sig);
  return p;
}

nlohmann::json to_json(const HeartbeatPayload& payload) {
  nlohmann::json out = signed_fields(payload);
  out["sig"] = payload.sig;
  return out;
}

}  // namespace pm::heartbeat
