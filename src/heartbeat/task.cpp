#include "heartbeat/task.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <map>
#include <thread>
#include <tuple>

#include "core/debug_list.h"
#include "core/log.h"
#include "core/log_targets.h"
#include "core/panic.h"
#include "core/runtime.h"
#include "core/time.h"
#include "heartbeat/events.h"
#include "heartbeat/payload.h"

namespace pm::heartbeat {

namespace {

using Clock = std::chrono::steady_clock;
namespace sio = net::socketio;

// What the loop and the socket handlers share.
struct Shared {
  std::shared_ptr<std::atomic<bool>> running;
  std::atomic<std::uint64_t> last_ack_ms{0};
  std::atomic<bool> connected{false};
  std::atomic<bool> termination_sent{false};
  EmitFn emit;
  Bursts bursts;
};

// Runs a job on the blocking pool and waits for its value; a job that
// panicked gives its panic message.
template <class T>
Result<T> on_blocking_pool(const Probes& probes, std::function<T()> job) {
  auto [tx, rx] = channel<Result<T>>(1);
  probes.run_blocking([tx = std::move(tx), job = std::move(job)]() mutable {
    try {
      (void)tx.send(job());
    } catch (...) {
      (void)tx.send(fail(panic_message_of(std::current_exception())));
      throw;
    }
  });
  auto r = rx.recv();
  if (!r) return std::unexpected(std::move(r.error()));
  return std::move(*r);
}

std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
  if (b != 0 && a > std::numeric_limits<std::uint64_t>::max() / b) return std::numeric_limits<std::uint64_t>::max();
  return a * b;
}

// max(interval, minimum) interval seconds; an interval too long for the
// clock waits as long as the clock can count.
Clock::duration tick_period(std::uint64_t interval_sec, const Timing& t) {
  const std::uint64_t secs = std::max(interval_sec, t.min_interval_sec);
  const auto unit = std::chrono::duration_cast<Clock::duration>(t.second).count();
  const auto cap = static_cast<std::uint64_t>(std::numeric_limits<Clock::rep>::max() / 4);
  return Clock::duration(static_cast<Clock::rep>(std::min(saturating_mul(secs, static_cast<std::uint64_t>(unit)), cap)));
}

std::map<std::string, sio::Handler, std::less<>> handlers(const std::shared_ptr<Shared>& shared) {
  std::map<std::string, sio::Handler, std::less<>> h;
  h[std::string(sio::CONNECT)] = [shared](const sio::EventData&) {
    if (!shared->connected.exchange(true)) PM_INFO(targets::HEARTBEAT, "heartbeat: connected to {}", NAMESPACE);
    shared->last_ack_ms = unix_millis();
    PM_INFO(targets::HEARTBEAT, "heartbeat: (re)connected — stale timer reset");
  };
  h[std::string(TERMINATED_EVENT)] = [shared](const sio::EventData& data) {
    shared->running->store(false);
    if (!shared->termination_sent.exchange(true)) emit_termination(shared->emit, parse_terminated(data));
  };
  h[std::string(sio::CONNECT_ERROR)] = [shared](const sio::EventData& data) {
    const std::string text = connect_error_text(data);
    PM_WARN(targets::HEARTBEAT, "heartbeat: connect_error: {}", text);
    if (shared->connected && text.find("already ended") != std::string::npos) {
      shared->running->store(false);
      if (!shared->termination_sent.exchange(true)) {
        PM_INFO(targets::HEARTBEAT, "heartbeat: session ended while offline — synthesising termination");
        emit_termination(shared->emit, {"terminated_by_proctor", std::nullopt});
      }
      return;
    }
    emit_warn(shared->emit, "Connection error: " + text);
  };
  h[std::string(WEBCAM_BURST_EVENT)] = [shared](const sio::EventData&) {
    if (!shared->bursts.webcam) return;
    if (auto r = shared->bursts.webcam(); !r) {
      PM_DEBUG(targets::HEARTBEAT, "heartbeat: webcam burst trigger failed: {}", r.error().display());
    }
  };
  return h;
}

// The per-task counters of one channel.
class Ticker {
 public:
  Ticker(const HeartbeatConfig& config, const Hooks& hooks, Shared& shared, sio::Client& client)
      : config_(config), hooks_(hooks), shared_(shared), client_(client),
        stale_threshold_ms_(saturating_mul(config.interval_sec,
                                           static_cast<std::uint64_t>(hooks.timing.stale_per_second.count()))) {}

  void tick() {
    const auto& probes = hooks_.probes;
    auto snapshot = on_blocking_pool<integrity::IntegritySnapshot>(
        probes, [snap = probes.snapshot, list = config_.blacklist] { return snap(list); });
    if (!snapshot) {
      PM_WARN(targets::HEARTBEAT, "heartbeat: integrity collect panicked: {}", snapshot.error().display());
      return;
    }
    if (!snapshot->blacklisted.empty() && close_rounds_ < hooks_.timing.max_close_rounds) close_pass(*snapshot);
    report_finding(snapshot->vm_detected, vm_last_tick_, "VM_DETECTED", "vm_detected");
    report_finding(snapshot->screen_recording, recording_last_tick_, "SCREEN_RECORDING_DETECTED",
                   "screen_recording_detected");
    send(std::move(*snapshot));
  }

 private:
  void close_pass(integrity::IntegritySnapshot& snapshot) {
    const auto& probes = hooks_.probes;
    auto closing = on_blocking_pool<integrity::processes::Closing>(
        probes, [close = probes.close, list = config_.blacklist] { return close(list); });
    if (!closing) {
      PM_WARN(targets::HEARTBEAT, "heartbeat: closing blocked apps panicked: {}", closing.error().display());
      closing = integrity::processes::Closing{{}, snapshot.blacklisted};
    }
    const std::uint32_t max = hooks_.timing.max_close_rounds;
    if (!closing->closed.empty()) {
      ++close_rounds_;
      PM_INFO(targets::HEARTBEAT, "heartbeat: closed blocked app(s) {} ({}/{})", debug_list(closing->closed),
              close_rounds_, max);
      emit_integrity_event(client_, "BLOCKED_APP_CLOSED", "warn",
                           {{"count", close_rounds_},
                            {"max", max},
                            {"procs", closing->closed},
                            {"stillRunning", closing->still_running}});
      shared_.emit(std::string(PAGE_BLOCKED_APP_CLOSED),
                   {{"lastWarning", close_rounds_ + 1 > max}, {"procs", closing->closed}});
    }
    snapshot.blacklisted = std::move(closing->still_running);
  }

  void report_finding(bool seen, bool& last_tick, const char* type, std::string_view burst) {
    if (seen) {
      emit_integrity_event(client_, type, "critical", nlohmann::json::object());
      if (!last_tick && hooks_.bursts.screen) (void)hooks_.bursts.screen(burst);
    }
    last_tick = seen;
  }

  void send(integrity::IntegritySnapshot snapshot) {
    auto payload = build_payload(config_, std::move(snapshot));
    if (!payload) {
      PM_WARN(targets::HEARTBEAT, "heartbeat: build_payload failed: {}", payload.error().display());
      return;
    }
    const std::uint64_t tick_time_ms = unix_millis();
    auto sent = client_.emit(HEARTBEAT_EVENT, {to_json(*payload)});
    if (sent) {
      shared_.last_ack_ms = tick_time_ms;
      shared_.emit(std::string(PAGE_ACK), {{"ts", tick_time_ms}});
      return;
    }
    PM_WARN(targets::HEARTBEAT, "heartbeat: emit failed: {}", sent.error().display());
    const std::uint64_t last = shared_.last_ack_ms.load();
    const std::uint64_t since = tick_time_ms > last ? tick_time_ms - last : 0;
    if (since >= stale_threshold_ms_) {
      shared_.emit(std::string(PAGE_STALE), {{"error", sent.error().display()},
                                             {"lastAckTs", last},
                                             {"thresholdMs", stale_threshold_ms_},
                                             {"ts", tick_time_ms}});
    }
    std::this_thread::sleep_for(hooks_.timing.failed_send_pause);
  }

  const HeartbeatConfig& config_;
  const Hooks& hooks_;
  Shared& shared_;
  sio::Client& client_;
  const std::uint64_t stale_threshold_ms_;
  std::uint32_t close_rounds_ = 0;
  bool vm_last_tick_ = false;
  bool recording_last_tick_ = false;
};

// Waits for the next tick; false when the stop signal changed first.
bool wait_for_tick(Receiver<StopSignal>& stop, Clock::time_point& next_due, Clock::duration period,
                   const Timing& timing) {
  const auto now = Clock::now();
  if (now < next_due) {
    auto r = stop.recv_timeout(next_due - now);
    if (!r || r->has_value()) return false;
  } else if (auto r = stop.try_recv(); !r || r->has_value()) {
    return false;
  }
  const auto fired = Clock::now();
  next_due = fired > next_due + timing.late_tolerance ? fired + period : next_due + period;
  return true;
}

}  // namespace

Probes system_probes() {
  return Probes{
      [](std::vector<std::string> list) { return integrity::collect_snapshot(std::move(list)); },
      [](const std::vector<std::string>& list) { return integrity::processes::close_blacklisted(list); },
      [](std::function<void()> job) { runtime::shared().spawn_blocking(std::move(job)); },
  };
}

Result<void> run(HeartbeatConfig config, std::shared_ptr<std::atomic<bool>> running, Receiver<StopSignal> stop,
                 Hooks hooks) {
  auto shared = std::make_shared<Shared>();
  shared->running = running;
  shared->last_ack_ms = unix_millis();
  shared->emit = config.emit;
  shared->bursts = hooks.bursts;

  sio::Options options;
  options.origin = config.api_origin;
  options.nsp = std::string(NAMESPACE);
  options.auth = {{"token", config.token}};
  options.handlers = handlers(shared);
  options.timing = hooks.timing.channel;
  auto client = sio::Client::create(std::move(options));
  if (!client) return std::unexpected(std::move(client.error()));
  if (auto connected = (*client)->connect(); !connected) {
    PM_WARN(targets::HEARTBEAT, "heartbeat: first connection failed: {}; retrying", connected.error().display());
  }

  const auto period = tick_period(config.interval_sec, hooks.timing);
  auto next_due = Clock::now() + period;
  Ticker ticker(config, hooks, *shared, **client);
  while (running->load()) {
    if (!wait_for_tick(stop, next_due, period, hooks.timing)) break;
    if (!running->load()) break;
    ticker.tick();
  }
  (void)(*client)->disconnect();
  return {};
}

Result<void> spawn(HeartbeatConfig config, std::shared_ptr<std::atomic<bool>> running, Receiver<StopSignal> stop,
                   Hooks hooks) {
  auto state = std::make_shared<std::tuple<HeartbeatConfig, std::shared_ptr<std::atomic<bool>>, Receiver<StopSignal>, Hooks>>(
      std::move(config), std::move(running), std::move(stop), std::move(hooks));
  auto thread = pm::spawn("heartbeat", [state] {
    auto& [config, running, stop, hooks] = *state;
    if (auto r = run(std::move(config), std::move(running), std::move(stop), std::move(hooks)); !r) {
      PM_ERROR(targets::HEARTBEAT, "heartbeat: client exited with error: {}", r.error().display());
    }
  });
  if (!thread) return std::unexpected(std::move(thread.error()).context("starting the heartbeat task"));
  thread->detach();
  return {};
}

}  // namespace pm::heartbeat
