#include "webcam_snapshots/recorder.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <chrono>
#include <set>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/signing.h"
#include "ipc/command_sets.h"
#include "ipc/webcam_commands.h"
#include "platform/fake/camera.h"
#include "platform/fake/credential_store.h"
#include "support/loopback_http_server.h"
#include "support/read_text.h"
#include "support/reference_hmac.h"
#include "support/temp_dir.h"

namespace pm {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using platform::fake::FakeCameras;
using platform::fake::solid_rgb_frame;
using testing::LoopbackHttpServer;
using testing::ReceivedRequest;
using testing::ScriptedResponse;
using testing::read_text;

constexpr const char* KEY = "00112233445566778899aabbccddeeff";

// Waits for a condition with a generous safety limit.
template <class F>
bool eventually(F done) {
  for (int i = 0; i < 2000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return done();
}

std::string sha256_of(const std::string& bytes) {
  unsigned char d[32];
  unsigned int n = 0;
  EVP_Digest(bytes.data(), bytes.size(), d, &n, EVP_sha256(), nullptr);
  std::string hex;
  for (unsigned i = 0; i < n; ++i) hex += fmt::format("{:02x}", d[i]);
  return hex;
}

webcam_snapshots::Timing fast_timing() {
  webcam_snapshots::Timing t;
  t.interval_second = 5ms;
  t.min_wait = 5ms;
  t.wait_step = 1ms;
  t.burst_gap = 1ms;
  t.uploads.first_pause = 1ms;
  t.uploads.max_pause = 2ms;
  t.uploads.drain_step = 2ms;
  t.uploads.shutdown_limit = 2000ms;
  return t;
}

// A GraphQL peer whose one answer serves every call of the recorder, and a
// PUT target beside it.
struct Peer {
  explicit Peer(int status = 200)
      : put({{200, "OK", ""}}),
        gql({{status, status == 200 ? "OK" : "Internal Server Error",
              json{{"data",
                    {{"issueWebcamSnapshotUpload", {{"url", put.origin() + "/put"}, {"storageKey", "k"}}},
                     {"finalizeWebcamSnapshot", true},
                     {"logSecureClientEvent", {{"id", "1"}}}}}}
                  .dump()}}) {}

  std::vector<json> calls(std::string_view operation) {
    std::vector<json> out;
    for (const auto& r : gql.requests()) {
      auto body = json::parse(r.body, nullptr, false);
      if (body.is_object() && body.value("query", "").find(operation) != std::string::npos) out.push_back(body);
    }
    return out;
  }
  std::vector<json> events(std::string_view kind) {
    std::vector<json> out;
    for (auto& c : calls("LogSecureClientEvent")) {
      if (c["variables"]["kind"] == kind) out.push_back(c["variables"]);
    }
    return out;
  }

  LoopbackHttpServer put;
  LoopbackHttpServer gql;
};

class WebcamRecorder : public ::testing::Test {
 protected:
  void SetUp() override {
    auto w = camera::spawn_worker(cameras_);
    ASSERT_TRUE(w);
    worker_.emplace(std::move(*w));
    cameras_.set_steady_frame(solid_rgb_frame(8, 8, 200, 200, 200));
  }
  void TearDown() override {
    (void)webcam_snapshots::stop();
    auto thread = std::move(worker_->thread);
    worker_.reset();
    EXPECT_TRUE(thread.join());
  }

  evidence::WebcamConfig config(const Peer& peer, std::uint32_t interval, bool burst) {
    evidence::WebcamConfig c;
    c.session_id = "sess-1";
    c.api_origin = peer.gql.origin() + "//";
    c.graphql_path = "/graphql/query";
    c.bearer = "jwt-abc";
    c.hmac_key = KEY;
    c.queue_dir = dir_.path() / "secure-exam-webcam" / "sess-1";
    c.interval_secs = interval;
    c.burst_on_critical_event = burst;
    return c;
  }
  webcam_snapshots::Options options() {
    webcam_snapshots::Options o;
    o.camera = [tx = worker_->tx] { return tx; };
    o.timing = fast_timing();
    o.jitter = [] { return 0.0; };
    return o;
  }

  FakeCameras cameras_;
  std::optional<camera::Worker> worker_;
  testing::TempDir dir_;
};

// An interval no test waits for: only bursts take snapshots.
constexpr std::uint32_t NEVER = 1000000;

TEST_F(WebcamRecorder, IdleRecorderAnswersZerosAndRefusesBursts) {
  auto stats = webcam_snapshots::stop();
  ASSERT_TRUE(stats);
  EXPECT_EQ(evidence::stop_json(*stats, evidence::ItemNoun::Snapshots).dump(),
            R"({"snapshots_uploaded":0,"snapshots_pending":0,"dropped_bytes":0})");
  EXPECT_EQ(evidence::status_json(webcam_snapshots::status(), evidence::ItemNoun::Snapshots).dump(),
            R"({"recording":false,"snapshots_uploaded":0,"snapshots_pending":0,"dropped_bytes":0,"last_error":null})");
  EXPECT_EQ(webcam_snapshots::trigger_burst().error().display(), "webcam recorder not running");
}

TEST_F(WebcamRecorder, StartOpensTheSharedCameraAndStopLeavesItOpen) {
  Peer peer;
  ASSERT_TRUE(webcam_snapshots::start(config(peer, NEVER, false), options()));
  EXPECT_EQ(cameras_.counts().opens, 1u);
  EXPECT_TRUE(std::filesystem::is_directory(dir_.path() / "secure-exam-webcam" / "sess-1"));
  EXPECT_TRUE(webcam_snapshots::status().recording);

  auto again = webcam_snapshots::start(config(peer, NEVER, false), options());
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().display(), "webcam recorder already running");
  EXPECT_EQ(cameras_.counts().opens, 1u);
  EXPECT_EQ(cameras_.counts().reads, 5u);  // the second start read nothing
  EXPECT_TRUE(webcam_snapshots::status().recording);

  ASSERT_TRUE(webcam_snapshots::stop());
  EXPECT_FALSE(webcam_snapshots::status().recording);
  EXPECT_EQ(cameras_.counts().alive, 1u);
  EXPECT_TRUE(camera::capture_frame(worker_->tx));  // still open for the page
}

TEST_F(WebcamRecorder, StartFailuresNameTheirStep) {
  Peer peer;
  cameras_.fail_open("busy");
  auto r = webcam_snapshots::start(config(peer, NEVER, false), options());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(), "opening camera for snapshot worker");
  EXPECT_EQ(r.error().chain(), "opening camera for snapshot worker: could not open camera: busy");
  EXPECT_FALSE(webcam_snapshots::status().recording);

  cameras_.fail_open(std::nullopt);
  auto c = config(peer, NEVER, false);
  std::ofstream(dir_.path() / "plain-file") << "x";
  c.queue_dir = dir_.path() / "plain-file" / "sess-1";
  r = webcam_snapshots::start(c, options());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(), "creating webcam queue dir at \"" + c.queue_dir.string() + "\"");
  EXPECT_EQ(cameras_.counts().alive, 1u);  // the camera stays open
  EXPECT_EQ(webcam_snapshots::trigger_burst().error().display(), "webcam recorder not running");
}

TEST_F(WebcamRecorder, BurstsGiveOneOrThreeSignedSnapshots) {
  for (bool series : {false, true}) {
    Peer peer;
    auto c = config(peer, NEVER, series);
    std::filesystem::remove_all(c.queue_dir);
    ASSERT_TRUE(webcam_snapshots::start(c, options()));
    ASSERT_TRUE(webcam_snapshots::trigger_burst());
    const std::size_t shots = series ? 3 : 1;
    ASSERT_TRUE(eventually([&] { return webcam_snapshots::status().uploaded == shots; })) << series;
    auto stats = webcam_snapshots::stop();
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->uploaded, shots);
    EXPECT_EQ(stats->pending, 0u);
    EXPECT_EQ(read_text(c.queue_dir / "next_seq"), std::to_string(evidence::SEQ_BLOCK));  // the reserved block

    std::set<std::string> put_hashes;
    for (const auto& r : peer.put.requests()) {
      EXPECT_EQ(r.method, "PUT");
      EXPECT_EQ(r.headers.at("content-type"), "image/jpeg");
      EXPECT_EQ(r.headers.count("authorization"), 0u);
      put_hashes.insert(sha256_of(r.body));
    }
    const auto issues = peer.calls("IssueWebcamSnapshotUpload");
    ASSERT_EQ(issues.size(), shots);
    std::set<int> seqs;
    const auto key = *decode_hex(KEY);
    for (const auto& call : issues) {
      const auto& v = call["variables"];
      seqs.insert(v["seq"].get<int>());
      EXPECT_EQ(v["secureSessionId"], "sess-1");
      EXPECT_TRUE(put_hashes.count(v["sha256"].get<std::string>()));
      const std::string envelope = fmt::format(
          R"({{"byteSize":{},"capturedAtMs":{},"secureSessionId":"sess-1","seq":{},"sha256":"{}"}})",
          v["byteSize"].get<std::uint64_t>(), v["capturedAtMs"].get<std::uint64_t>(), v["seq"].get<int>(),
          v["sha256"].get<std::string>());
      EXPECT_EQ(v["hmac"], testing::reference_hmac(std::vector<unsigned char>(key.begin(), key.end()), envelope));
      EXPECT_EQ(v["deviceMeta"]["width"], 8);
      EXPECT_EQ(v["deviceMeta"]["height"], 8);
      EXPECT_EQ(v["deviceMeta"]["lumaMean"], 200.0);
    }
    EXPECT_EQ(seqs, (series ? std::set<int>{0, 1, 2} : std::set<int>{0}));
    EXPECT_EQ(peer.calls("FinalizeWebcamSnapshot").size(), shots);
    for (const auto& r : peer.gql.requests()) {
      EXPECT_EQ(r.target, "/graphql/query");
      EXPECT_EQ(r.headers.at("authorization"), "Bearer jwt-abc");
    }
  }
}

TEST_F(WebcamRecorder, TheIntervalKeepsNumberingFromNextSeq) {
  Peer peer;
  auto c = config(peer, 1, false);
  std::filesystem::create_directories(c.queue_dir);
  std::ofstream(c.queue_dir / "next_seq") << "  41\n";
  ASSERT_TRUE(webcam_snapshots::start(c, options()));
  ASSERT_TRUE(eventually([&] { return webcam_snapshots::status().uploaded >= 3; }));
  auto stats = webcam_snapshots::stop();
  ASSERT_TRUE(stats);
  std::set<int> seqs;
  for (const auto& call : peer.calls("IssueWebcamSnapshotUpload")) seqs.insert(call["variables"]["seq"].get<int>());
  ASSERT_GE(seqs.size(), 3u);
  EXPECT_EQ(*seqs.begin(), 41);
  EXPECT_EQ(*seqs.rbegin(), 41 + static_cast<int>(seqs.size()) - 1);  // consecutive
  const int reserved = std::stoi(read_text(c.queue_dir / "next_seq"));
  EXPECT_GT(reserved, *seqs.rbegin());  // past every number handed out
  EXPECT_LE(reserved, *seqs.rbegin() + evidence::SEQ_BLOCK);
}

TEST_F(WebcamRecorder, DarkSnapshotsAreReportedOnce) {
  Peer peer;
  cameras_.set_steady_frame(solid_rgb_frame(8, 8, 0, 0, 0));
  ASSERT_TRUE(webcam_snapshots::start(config(peer, 1, false), options()));
  ASSERT_TRUE(eventually([&] { return webcam_snapshots::status().uploaded >= 7; }));
  ASSERT_TRUE(webcam_snapshots::stop());
  const auto blacked = peer.events("WEBCAM_BLACKED");
  ASSERT_EQ(blacked.size(), 1u);
  EXPECT_EQ(blacked[0]["severity"], "warn");
  EXPECT_EQ(blacked[0]["secureSessionId"], "sess-1");
  EXPECT_EQ(blacked[0]["metadata"].dump(),
            R"({"consecutiveDarkSnapshots":5,"darkInWindow":5,"lumaMean":0.0,"windowSize":5})");
}

// The single-precision luma reaches the peer widened to a double, digit for
// digit: 12.42f is 12.420000076293945.
TEST_F(WebcamRecorder, LumaMeanIsTheWidenedFloat) {
  Peer peer;
  cameras_.set_steady_frame(solid_rgb_frame(8, 8, 20, 10, 5));
  ASSERT_TRUE(webcam_snapshots::start(config(peer, 1, false), options()));
  ASSERT_TRUE(eventually([&] { return webcam_snapshots::status().uploaded >= 5; }));
  ASSERT_TRUE(webcam_snapshots::stop());
  std::size_t issues = 0, blacked = 0;
  for (const auto& r : peer.gql.requests()) {
    if (r.body.find("IssueWebcamSnapshotUpload") != std::string::npos) {
      ++issues;
      EXPECT_NE(r.body.find(R"("deviceMeta":{"deviceName":"linux:default-camera","height":8,"lumaMean":12.420000076293945,"width":8})"),
                std::string::npos)
          << r.body;
    }
    if (r.body.find("WEBCAM_BLACKED") != std::string::npos) {
      ++blacked;
      EXPECT_NE(r.body.find(R"("lumaMean":12.420000076293945)"), std::string::npos) << r.body;
    }
  }
  EXPECT_GE(issues, 5u);
  EXPECT_EQ(blacked, 1u);
}

TEST_F(WebcamRecorder, ALostCameraIsReportedOnEveryCycle) {
  Peer peer;
  auto c = config(peer, 1, true);
  ASSERT_TRUE(webcam_snapshots::start(c, options()));
  ASSERT_TRUE(camera::close(worker_->tx));  // the page closes the shared camera
  ASSERT_TRUE(webcam_snapshots::trigger_burst());
  ASSERT_TRUE(eventually([&] { return peer.events("CAMERA_DEVICE_LOST").size() >= 3; }));
  const auto status = webcam_snapshots::status();
  EXPECT_TRUE(status.recording);
  EXPECT_EQ(status.last_error, "capture: camera is not open");
  ASSERT_TRUE(webcam_snapshots::stop());
  for (const auto& e : peer.events("CAMERA_DEVICE_LOST")) {
    EXPECT_EQ(e["severity"], "critical");
    EXPECT_EQ(e["metadata"].dump(), R"({"error":"capture: camera is not open"})");
  }
  EXPECT_TRUE(peer.calls("IssueWebcamSnapshotUpload").empty());
  EXPECT_FALSE(std::filesystem::exists(c.queue_dir / "next_seq"));
}

TEST_F(WebcamRecorder, FailedUploadsWaitOnDiskAndAreReplayedAtTheNextStart) {
  auto c = [&] {
    Peer down(500);
    auto cfg = config(down, NEVER, false);
    EXPECT_TRUE(webcam_snapshots::start(cfg, options()));
    EXPECT_TRUE(webcam_snapshots::trigger_burst());
    EXPECT_TRUE(eventually([] { return webcam_snapshots::status().last_error.has_value(); }));
    auto stats = webcam_snapshots::stop();
    EXPECT_TRUE(stats && stats->uploaded == 0 && stats->pending == 0);
    EXPECT_EQ(down.calls("IssueWebcamSnapshotUpload").size(), 5u);
    return cfg;
  }();
  ASSERT_TRUE(std::filesystem::exists(c.queue_dir / "000000.jpg"));
  auto sidecar = json::parse(read_text(c.queue_dir / "000000.json"));
  EXPECT_EQ(sidecar["seq"], 0);
  EXPECT_EQ(sidecar["byte_size"], std::filesystem::file_size(c.queue_dir / "000000.jpg"));
  EXPECT_EQ(sidecar["device_meta"]["deviceName"], "linux:default-camera");
  // A stray upper-case item is not ours to replay.
  std::filesystem::copy_file(c.queue_dir / "000000.jpg", c.queue_dir / "000009.JPG");

  Peer up;
  auto again = config(up, NEVER, false);
  ASSERT_TRUE(webcam_snapshots::start(again, options()));
  ASSERT_TRUE(eventually([] { return webcam_snapshots::status().uploaded == 1; }));
  ASSERT_TRUE(webcam_snapshots::stop());
  EXPECT_FALSE(std::filesystem::exists(c.queue_dir / "000000.jpg"));
  EXPECT_FALSE(std::filesystem::exists(c.queue_dir / "000000.json"));
  EXPECT_TRUE(std::filesystem::exists(c.queue_dir / "000009.JPG"));
  const auto replayed = up.calls("IssueWebcamSnapshotUpload");
  ASSERT_EQ(replayed.size(), 1u);
  EXPECT_EQ(replayed[0]["variables"]["hmac"], sidecar["hmac"]);
  EXPECT_EQ(replayed[0]["variables"]["sha256"], sidecar["sha256"]);
}

TEST_F(WebcamRecorder, CommandsReadTheKeyAndAnswerTheirRecords) {
  platform::fake::FakeCredentialStore backend;
  token::TokenStore tokens(backend);
  Peer peer;
  ipc::StartWebcamSnapshotsRequest req{"sess-2", NEVER, true, peer.gql.origin(), "/graphql/query", "jwt"};
  auto data_dir = [this]() -> Result<std::filesystem::path> { return dir_.path(); };

  auto r = ipc::start_webcam_snapshots(req, tokens, data_dir, options());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(), "No matching entry found in secure storage");
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "secure-exam-webcam"));
  EXPECT_EQ(cameras_.counts().opens, 0u);

  ASSERT_TRUE(tokens.store_hmac_key(KEY));
  req.secureSessionId = "../escape";
  r = ipc::start_webcam_snapshots(req, tokens, data_dir, options());
  ASSERT_FALSE(r);
  EXPECT_EQ(cameras_.counts().opens, 0u);

  req.secureSessionId = "sess-2";
  ASSERT_TRUE(ipc::start_webcam_snapshots(req, tokens, data_dir, options()));
  EXPECT_TRUE(std::filesystem::is_directory(dir_.path() / "secure-exam-webcam" / "sess-2"));
  EXPECT_EQ(ipc::start_webcam_snapshots(req, tokens, data_dir, options()).error().display(),
            "webcam recorder already running");

  ipc::CommandTable table;
  ipc::register_webcam_commands(table);
  ipc::AppState state;
  auto run = [&](const char* command) {
    ipc::Call call{command, ipc::Call::Body::Object, ipc::Json::object(), "main"};
    ipc::Args a(call, state);
    // The stop drains uploads off the main thread; the others answer on it.
    EXPECT_EQ(table.find(command)->runs,
              std::string_view(command) == "stop_webcam_snapshots" ? ipc::Runs::Thread : ipc::Runs::Main);
    auto reply = table.find(command)->handler(a);
    return reply ? reply->dump() : "error: " + reply.error().display();
  };
  EXPECT_EQ(run("webcam_trigger_burst"), "null");
  ASSERT_TRUE(eventually([] { return webcam_snapshots::status().uploaded == 3; }));
  EXPECT_EQ(run("webcam_queue_status"),
            R"({"recording":true,"snapshots_uploaded":3,"snapshots_pending":0,"dropped_bytes":0,"last_error":null})");
  EXPECT_EQ(run("stop_webcam_snapshots"), R"({"snapshots_uploaded":3,"snapshots_pending":0,"dropped_bytes":0})");
  EXPECT_EQ(run("stop_webcam_snapshots"), R"({"snapshots_uploaded":0,"snapshots_pending":0,"dropped_bytes":0})");
  EXPECT_EQ(run("webcam_trigger_burst"), "error: webcam recorder not running");
  EXPECT_EQ(run("start_webcam_snapshots"),
            "error: invalid args `req` for command `start_webcam_snapshots`: command start_webcam_snapshots missing "
            "required key req");
}

}  // namespace
}  // namespace pm
