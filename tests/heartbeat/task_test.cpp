#include "heartbeat/task.h"

#include <gtest/gtest.h>

#include <deque>
#include <mutex>

#include "core/panic.h"
#include "core/runtime.h"
#include "ipc/heartbeat_commands.h"
#include "net/socketio_peer.h"
#include "platform/fake/credential_store.h"
#include "platform/fake/processes.h"
#include "support/event_log.h"
#include "support/loopback_http_server.h"
#include "support/reference_hmac.h"

namespace pm {
namespace {

using nlohmann::json;
using testing::SocketioPeer;
using std::chrono::milliseconds;

constexpr const char* KEY_HEX = "a1b2c3d4";

// Page events as the task sent them, in order.
class PageEvents : public testing::EventLog<json> {
 public:
  heartbeat::EmitFn emit() {
    return [this](std::string event, json payload) {
      record(event, std::move(payload));
      if (on_emit) on_emit(event);
    };
  }
  std::function<void(const std::string&)> on_emit;
};

// Snapshots handed out one per tick, then a quiet machine; a null entry
// stands for a probe that panics.
class ScriptedMachine {
 public:
  void push(std::optional<integrity::IntegritySnapshot> s) {
    std::lock_guard l(mutex_);
    script_.push_back(std::move(s));
  }
  integrity::IntegritySnapshot next() {
    std::unique_lock l(mutex_);
    if (script_.empty()) return quiet();
    auto s = std::move(script_.front());
    script_.pop_front();
    l.unlock();
    if (!s) PM_PANIC("probe failed");
    return *s;
  }
  static integrity::IntegritySnapshot quiet() {
    integrity::IntegritySnapshot s;
    s.has_focus = true;
    s.display_count = 1;
    return s;
  }

 private:
  std::mutex mutex_;
  std::deque<std::optional<integrity::IntegritySnapshot>> script_;
};

class HeartbeatTask : public ::testing::Test {
 protected:
  void SetUp() override {
    auto p = SocketioPeer::start();
    ASSERT_TRUE(p) << p.error().chain();
    peer = std::move(*p);
    auto rt = runtime::Runtime::start({"hb-test", 1, 2});
    ASSERT_TRUE(rt) << rt.error().chain();
    pool = std::move(*rt);
  }

  void TearDown() override {
    if (task.joinable()) {
      running->store(false);
      stop_tx.reset();
      (void)task.join();
    }
  }

  heartbeat::HeartbeatConfig config(std::uint64_t interval_sec = 2, std::vector<std::string> blacklist = {}) {
    return {peer->origin(), "s-1", "good", KEY_HEX, std::move(blacklist), interval_sec, page.emit()};
  }

  // One interval second is 30 ms here.
  heartbeat::Hooks hooks() {
    heartbeat::Hooks h;
    h.timing.second = milliseconds(30);
    h.timing.stale_per_second = milliseconds(75);
    h.timing.failed_send_pause = milliseconds(10);
    h.timing.closing.settle = milliseconds(0);
    h.timing.channel.reconnect_min = milliseconds(20);
    h.timing.channel.reconnect_max = milliseconds(100);
    h.probes.run_blocking = [rt = pool.get()](std::function<void()> job) { rt->spawn_blocking(std::move(job)); };
    h.probes.snapshot = [this](std::vector<std::string>) { return machine.next(); };
    h.probes.close = [this](const std::vector<std::string>& list) {
      return integrity::processes::close_blacklisted(list, table, {milliseconds(0)});
    };
    h.bursts.screen = [this](std::string_view reason) -> Result<void> {
      std::lock_guard l(bursts_mutex);
      bursts.emplace_back(reason);
      return {};
    };
    return h;
  }

  void start(heartbeat::HeartbeatConfig c, heartbeat::Hooks h) {
    auto [tx, rx] = channel<heartbeat::StopSignal>(1);
    stop_tx.emplace(std::move(tx));
    auto t = spawn("hb-test-task", [this, c = std::move(c), h = std::move(h), rx = std::make_shared<Receiver<heartbeat::StopSignal>>(std::move(rx))]() mutable {
      result = heartbeat::run(std::move(c), running, std::move(*rx), std::move(h));
    });
    ASSERT_TRUE(t);
    task = std::move(*t);
  }

  // Ends the task through its stop signal and waits for it.
  void stop_and_join() {
    running->store(false);
    ASSERT_TRUE(stop_tx->send(heartbeat::StopSignal{}));
    ASSERT_TRUE(task.join());
  }

  std::vector<json> peer_events(const std::string& name) {
    std::vector<json> out;
    for (const auto& r : peer->records()) {
      if (r.value("ev", "") == "event" && r.value("name", "") == name) out.push_back(r["args"][0]);
    }
    return out;
  }

  std::unique_ptr<SocketioPeer> peer;
  std::unique_ptr<runtime::Runtime> pool;
  PageEvents page;
  ScriptedMachine machine;
  platform::fake::FakeProcesses table;
  std::mutex bursts_mutex;
  std::vector<std::string> bursts;
  std::shared_ptr<std::atomic<bool>> running = std::make_shared<std::atomic<bool>>(true);
  std::optional<Sender<heartbeat::StopSignal>> stop_tx;
  JoinHandle task;
  Result<void> result;
};

TEST_F(HeartbeatTask, SendsSignedHeartbeatsEachAcknowledged) {
  start(config(), hooks());
  ASSERT_TRUE(peer->wait_for(SocketioPeer::event("heartbeat"), 3));
  ASSERT_TRUE(page.wait("secure-exam://heartbeat-ack", 3));
  stop_and_join();
  EXPECT_TRUE(result);

  const auto joined = peer->wait_for(SocketioPeer::ev("connection"));
  ASSERT_TRUE(joined);
  EXPECT_EQ((*joined)["auth"], json({{"token", "good"}}));
  const auto beats = peer_events("heartbeat");
  ASSERT_GE(beats.size(), 3u);
  std::uint64_t previous_ts = 0;
  for (const auto& b : beats) {
    std::vector<std::string> keys;
    for (auto it = b.begin(); it != b.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"devtools", "focus", "fullscreen", "procs", "screenCount", "sessionId",
                                              "sig", "ts"}));
    EXPECT_EQ(b["sessionId"], "s-1");
    EXPECT_EQ(b["focus"], true);
    EXPECT_EQ(b["screenCount"], 1);
    EXPECT_EQ(b["procs"], json::array());
    const std::string text = fmt::format(
        R"({{"devtools":false,"focus":true,"fullscreen":false,"procs":[],"screenCount":1,"sessionId":"s-1","ts":{}}})",
        b["ts"].get<std::uint64_t>());
    EXPECT_EQ(b["sig"], testing::reference_hmac({0xa1, 0xb2, 0xc3, 0xd4}, text));
    EXPECT_GT(b["ts"].get<std::uint64_t>(), previous_ts);
    previous_ts = b["ts"];
  }
  const auto left = peer->wait_for(SocketioPeer::ev("disconnect"));
  ASSERT_TRUE(left);
  EXPECT_EQ((*left)["reason"], "client namespace disconnect");
}

TEST_F(HeartbeatTask, FailedSendsGoStale) {
  // interval 0: a 2-second period and a zero threshold, so every failed
  // send is stale.
  start(config(0), hooks());
  ASSERT_TRUE(page.wait("secure-exam://heartbeat-ack"));
  ASSERT_TRUE(peer->command({{"cmd", "refuse"}, {"message", "not now"}}));
  ASSERT_TRUE(peer->command({{"cmd", "disconnect"}}));
  const auto stale = page.wait("secure-exam://heartbeat-stale");
  ASSERT_TRUE(stale);
  EXPECT_EQ((*stale)["error"], "not connected: the server has not accepted the namespace join");
  EXPECT_EQ((*stale)["thresholdMs"], 0);
  EXPECT_LE((*stale)["lastAckTs"].get<std::uint64_t>(), (*stale)["ts"].get<std::uint64_t>());
  const auto warn = page.wait("secure-exam://warn");
  ASSERT_TRUE(warn);
  EXPECT_EQ((*warn)["message"], R"(Connection error: {"message":"not now"})");
  EXPECT_TRUE(running->load());
  stop_and_join();
}

TEST_F(HeartbeatTask, StaleOnlyOnceTheThresholdHasPassed) {
  // interval 2: threshold 2 x 75 ms; the period is 60 ms, so the first
  // failed sends are not yet stale.
  start(config(2), hooks());
  ASSERT_TRUE(page.wait("secure-exam://heartbeat-ack"));
  ASSERT_TRUE(peer->command({{"cmd", "refuse"}, {"message", "not now"}}));
  ASSERT_TRUE(peer->command({{"cmd", "disconnect"}}));
  const auto stale = page.wait("secure-exam://heartbeat-stale");
  ASSERT_TRUE(stale);
  stop_and_join();
  EXPECT_EQ((*stale)["thresholdMs"], 150);
  EXPECT_GE((*stale)["ts"].get<std::uint64_t>() - (*stale)["lastAckTs"].get<std::uint64_t>(), 150u);
}

TEST_F(HeartbeatTask, ServerTerminationIsReportedOnceAndEndsTheTask) {
  start(config(), hooks());
  ASSERT_TRUE(page.wait("secure-exam://heartbeat-ack"));
  const json notice = {{"reason", "proctor_ended"}, {"secureSessionId", "s-1"}};
  ASSERT_TRUE(peer->command({{"cmd", "emit"}, {"event", "terminated"}, {"args", {notice}}}));
  ASSERT_TRUE(peer->command({{"cmd", "emit"}, {"event", "terminated"}, {"args", {notice}}}));
  const auto terminated = page.wait("secure-exam://terminated");
  ASSERT_TRUE(terminated);
  EXPECT_EQ(terminated->dump(), R"({"detail":"session=s-1","reason":"proctor_ended"})");
  // The task ends by itself at its next tick.
  ASSERT_TRUE(task.join());
  EXPECT_TRUE(result);
  EXPECT_FALSE(running->load());
  EXPECT_EQ(page.count("secure-exam://terminated"), 1u);
  ASSERT_TRUE(peer->wait_for(SocketioPeer::ev("disconnect")));
}

TEST_F(HeartbeatTask, SessionEndedWhileOfflineTerminates) {
  start(config(), hooks());
  ASSERT_TRUE(page.wait("secure-exam://heartbeat-ack"));
  ASSERT_TRUE(peer->command({{"cmd", "refuse"}, {"message", "session already ended"}}));
  ASSERT_TRUE(peer->command({{"cmd", "disconnect"}}));
  const auto terminated = page.wait("secure-exam://terminated");
  ASSERT_TRUE(terminated);
  EXPECT_EQ(terminated->dump(), R"({"detail":null,"reason":"terminated_by_proctor"})");
  ASSERT_TRUE(task.join());
  EXPECT_FALSE(running->load());
  EXPECT_EQ(page.count("secure-exam://warn"), 0u);
}

TEST_F(HeartbeatTask, SessionEndedBeforeAnyConnectionOnlyWarns) {
  ASSERT_TRUE(peer->command({{"cmd", "refuse"}, {"message", "session already ended"}}));
  start(config(), hooks());
  const auto warn = page.wait("secure-exam://warn");
  ASSERT_TRUE(warn);
  EXPECT_EQ((*warn)["message"], R"(Connection error: {"message":"session already ended"})");
  EXPECT_TRUE(running->load());
  stop_and_join();
  EXPECT_EQ(page.count("secure-exam://terminated"), 0u);
}

// A join the service refuses (not for a session that ended) is tried again
// with the channel's own back-off of 1 to 5 s, so heartbeats go on once the
// service takes joins again; no termination comes of it.
TEST_F(HeartbeatTask, ARefusedJoinIsRetriedUntilHeartbeatsArrive) {
  ASSERT_TRUE(peer->command({{"cmd", "refuse"}, {"message", "service starting"}}));
  auto h = hooks();
  h.timing.channel = {};  // the back-off the client really uses
  start(config(2), std::move(h));
  const auto warn = page.wait("secure-exam://warn");
  ASSERT_TRUE(warn);
  EXPECT_EQ((*warn)["message"], R"(Connection error: {"message":"service starting"})");
  ASSERT_TRUE(peer->command({{"cmd", "accept"}}));
  ASSERT_TRUE(peer->wait_for(SocketioPeer::ev("connection"))) << "the join was never tried again";
  ASSERT_TRUE(peer->wait_for(SocketioPeer::event("heartbeat")));
  ASSERT_TRUE(page.wait("secure-exam://heartbeat-ack"));
  EXPECT_TRUE(running->load());
  EXPECT_EQ(page.count("secure-exam://terminated"), 0u);
  stop_and_join();
}

TEST_F(HeartbeatTask, StopWhileWaitingEndsAtOnce) {
  auto h = hooks();
  start(config(100000), h);  // the first tick would be an hour away
  ASSERT_TRUE(peer->wait_for(SocketioPeer::ev("connection")));
  stop_and_join();
  EXPECT_TRUE(result);
  EXPECT_TRUE(peer_events("heartbeat").empty());
  ASSERT_TRUE(peer->wait_for(SocketioPeer::ev("disconnect")));
}

// The server is not up when the heartbeat starts: the task keeps trying,
// its ticks find no connection and go stale, and once the server is there
// it goes on as after any connection.
TEST_F(HeartbeatTask, FirstConnectionIsRetriedUntilTheServerIsUp) {
  auto c = config(2);
  peer.reset();
  const auto port = testing::closed_loopback_port();
  c.api_origin = "http://127.0.0.1:" + std::to_string(port);
  start(std::move(c), hooks());
  const auto stale = page.wait("secure-exam://heartbeat-stale");
  ASSERT_TRUE(stale) << "no stale event while the server is away";
  EXPECT_EQ((*stale)["error"], "not connected: the server has not accepted the namespace join");
  EXPECT_EQ((*stale)["thresholdMs"], 150);
  EXPECT_TRUE(running->load());
  EXPECT_EQ(page.count("secure-exam://heartbeat-ack"), 0u);

  auto p = SocketioPeer::start({"--port", std::to_string(port)});
  ASSERT_TRUE(p) << p.error().chain();
  peer = std::move(*p);
  ASSERT_TRUE(peer->wait_for(SocketioPeer::ev("connection")));
  ASSERT_TRUE(page.wait("secure-exam://heartbeat-ack"));
  const auto beat = peer->wait_for(SocketioPeer::event("heartbeat"));
  ASSERT_TRUE(beat);
  const json payload = (*beat)["args"][0];
  json signed_part = payload;
  signed_part.erase("sig");
  EXPECT_EQ(payload["sig"], testing::reference_hmac({0xa1, 0xb2, 0xc3, 0xd4}, signed_part.dump()));
  stop_and_join();
  EXPECT_TRUE(result);
}

TEST_F(HeartbeatTask, ClosesBlockedAppsForThreeCountedPasses) {
  table.add("Chat");
  const int stuck = table.add("chatd");
  table.make_unkillable(stuck);
  // Each closed Chat comes back, as a student might restart it.
  page.on_emit = [this](const std::string& event) {
    if (event == "secure-exam://blocked-app-closed") table.add("Chat");
  };
  auto h = hooks();
  h.probes.snapshot = [this](std::vector<std::string> list) {
    integrity::Machine m{&table, [] { return 1u; }, [] { return false; }};
    return integrity::collect_snapshot(std::move(list), m);
  };
  start(config(2, {"chat"}), h);
  // Three counted passes, then heartbeats that only report.
  ASSERT_TRUE(page.wait("secure-exam://blocked-app-closed", 3));
  ASSERT_TRUE(peer->wait_for(SocketioPeer::event("heartbeat"), 5));
  stop_and_join();

  EXPECT_EQ(page.count("secure-exam://blocked-app-closed"), 3u);
  for (std::size_t i = 1; i <= 3; ++i) {
    const auto closed = page.wait("secure-exam://blocked-app-closed", i);
    EXPECT_EQ(closed->dump(), fmt::format(R"({{"lastWarning":{},"procs":["Chat"]}})", i == 3));
  }
  const auto events = peer_events("integrity-event");
  ASSERT_EQ(events.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(events[i].dump(),
              fmt::format(R"({{"metadata":{{"count":{},"max":3,"procs":["Chat"],"stillRunning":["chatd"]}},)"
                          R"("severity":"warn","type":"BLOCKED_APP_CLOSED"}})",
                          i + 1));
  }
  const auto beats = peer_events("heartbeat");
  EXPECT_EQ(beats[0]["procs"], json::array({"chatd"}));
  EXPECT_EQ(beats.back()["procs"], json::array({"Chat", "chatd"}));
  // Attempts that closed nothing (chatd alone) do not count.
  EXPECT_GE(table.killed().size(), 4u);
}

TEST_F(HeartbeatTask, FindingsAreReportedEveryTickAndBurstOnTheirRise) {
  auto vm = ScriptedMachine::quiet();
  vm.vm_detected = true;
  auto recording = ScriptedMachine::quiet();
  recording.screen_recording = true;
  machine.push(vm);            // rise: burst
  machine.push(std::nullopt);  // a failed probe keeps the finding
  machine.push(vm);            // still seen: no burst
  machine.push(recording);     // vm gone, recording rises
  machine.push(vm);            // vm rises again
  start(config(), hooks());
  ASSERT_TRUE(peer->wait_for(SocketioPeer::event("heartbeat"), 5));
  stop_and_join();

  std::vector<std::string> types;
  for (const auto& e : peer_events("integrity-event")) {
    EXPECT_EQ(e["severity"], "critical");
    EXPECT_EQ(e["metadata"], json::object());
    types.push_back(e["type"]);
  }
  EXPECT_EQ(std::vector<std::string>(types.begin(), types.begin() + 4),
            (std::vector<std::string>{"VM_DETECTED", "VM_DETECTED", "SCREEN_RECORDING_DETECTED", "VM_DETECTED"}));
  std::lock_guard l(bursts_mutex);
  EXPECT_EQ(bursts, (std::vector<std::string>{"vm_detected", "screen_recording_detected", "vm_detected"}));
}

TEST_F(HeartbeatTask, WebcamBurstRequestsReachTheRecorder) {
  std::atomic<int> asked{0};
  auto h = hooks();
  h.bursts.webcam = [&asked]() -> Result<void> {
    ++asked;
    return fail("webcam recorder not running");
  };
  start(config(), h);
  ASSERT_TRUE(page.wait("secure-exam://heartbeat-ack"));
  ASSERT_TRUE(peer->command({{"cmd", "emit"}, {"event", "webcam:burst"}, {"args", json::array()}}));
  ASSERT_TRUE(peer->command({{"cmd", "emit"}, {"event", "terminated"}, {"args", json::array()}}));
  ASSERT_TRUE(page.wait("secure-exam://terminated"));
  EXPECT_EQ(asked.load(), 1);
  ASSERT_TRUE(task.join());
}

// The commands: credentials first, then the slot.
TEST_F(HeartbeatTask, StartAndStopCommandsKeepOneTask) {
  platform::fake::FakeCredentialStore backend;
  token::TokenStore tokens(backend);
  ipc::AppState state;
  ipc::StartHeartbeatRequest req{peer->origin(), "s-1", 2, {}};

  auto missing = ipc::start_heartbeat(req, state, page.emit(), tokens, hooks());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().display(), "No matching entry found in secure storage");
  EXPECT_FALSE(state.heartbeat.lock()->has_value());

  ASSERT_TRUE(tokens.store("good"));
  ASSERT_TRUE(tokens.store_hmac_key(KEY_HEX));
  ASSERT_TRUE(ipc::start_heartbeat(req, state, page.emit(), tokens, hooks()));
  ASSERT_TRUE(peer->wait_for(SocketioPeer::ev("connection")));
  const auto first_running = (*state.heartbeat.lock())->running;

  // A second start replaces the first, which leaves.
  ASSERT_TRUE(ipc::start_heartbeat(req, state, page.emit(), tokens, hooks()));
  EXPECT_FALSE(first_running->load());
  ASSERT_TRUE(peer->wait_for(SocketioPeer::ev("connection"), 2));
  ASSERT_TRUE(peer->wait_for(SocketioPeer::ev("disconnect")));

  ASSERT_TRUE(ipc::stop_heartbeat(state));
  EXPECT_FALSE(state.heartbeat.lock()->has_value());
  ASSERT_TRUE(peer->wait_for(SocketioPeer::ev("disconnect"), 2));
  EXPECT_TRUE(ipc::stop_heartbeat(state));
}

}  // namespace
}  // namespace pm
