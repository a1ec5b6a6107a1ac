#include "ipc/heartbeat_commands.h"

#include "heartbeat/task.h"
#include "net/http_client.h"
#include "screen_snapshots/recorder.h"
#include "webcam_snapshots/recorder.h"

namespace pm::ipc {

namespace {

constexpr const char* POISONED = "state poisoned";

void signal_stop(heartbeat::HeartbeatHandle& handle) {
  handle.running->store(false);
  if (!handle.stop.is_closed()) (void)handle.stop.try_send(heartbeat::StopSignal{});
}

}  // namespace

Result<void> start_heartbeat(const StartHeartbeatRequest& req, AppState& state, heartbeat::EmitFn emit,
                             token::TokenStore& tokens, heartbeat::Hooks hooks) {
  auto token = tokens.load();
  if (!token) return std::unexpected(std::move(token.error()));
  auto key = tokens.load_hmac_key();
  if (!key) return std::unexpected(std::move(key.error()));
  // Refused here, not only by the channel, so the page hears of it at once.
  if (auto allowed = net::check_request_address(req.api_origin); !allowed) return std::unexpected(std::move(allowed.error()));

  heartbeat::HeartbeatConfig config{req.api_origin, req.session_id, std::move(*token), std::move(*key),
                                    req.blacklist,  req.interval_sec, std::move(emit)};
  auto running = std::make_shared<std::atomic<bool>>(true);
  auto [stop_tx, stop_rx] = channel<heartbeat::StopSignal>(1);
  if (auto r = heartbeat::spawn(std::move(config), running, std::move(stop_rx), std::move(hooks)); !r) return r;

  heartbeat::HeartbeatHandle handle{running, std::move(stop_tx)};
  auto slot = state.heartbeat.lock();
  if (slot.poisoned()) return fail(POISONED);
  if (slot->has_value()) signal_stop(**slot);
  *slot = std::move(handle);
  return {};
}

Result<void> stop_heartbeat(AppState& state) {
  auto slot = state.heartbeat.lock();
  if (slot.poisoned()) return fail(POISONED);
  if (slot->has_value()) {
    signal_stop(**slot);
    slot->reset();
  }
  return {};
}

void register_heartbeat_commands(CommandTable& table, heartbeat::EmitFn emit) {
  table.add("start_heartbeat", Runs::Task, [emit](Args& args) -> Result<Json> {
    auto req = args.record("req", START_HEARTBEAT_REQUEST);
    if (!req) return std::unexpected(std::move(req.error()));
    heartbeat::Hooks hooks;
    hooks.bursts.screen = [](std::string_view reason) {
      return screen_snapshots::trigger_burst(std::string(reason));
    };
    hooks.bursts.webcam = webcam_snapshots::trigger_burst;
    return reply_of(start_heartbeat(*req, args.state(), emit, token::tokens(), std::move(hooks)));
  });
  table.add("stop_heartbeat", Runs::Main, [](Args& args) -> Result<Json> {
    return reply_of(stop_heartbeat(args.state()));
  });
}

}  // namespace pm::ipc
