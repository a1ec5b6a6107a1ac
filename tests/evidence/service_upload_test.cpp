// Uploads through the pipeline to the real local exam service, which rebuilds
// every envelope and checks its signature with the session's key.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "evidence/pipeline.h"
#include "platform/fake/screen_source.h"
#include "screen_snapshots/recorder.h"
#include "support/exam_service.h"
#include "support/temp_dir.h"

namespace pm {
namespace {

using testing::ExamService;

evidence::Timing fast() {
  evidence::Timing t;
  t.first_pause = std::chrono::milliseconds(1);
  t.max_pause = std::chrono::milliseconds(4);
  t.drain_step = std::chrono::milliseconds(5);
  return t;
}

class EvidenceServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ExamService::installed()) GTEST_SKIP() << "the exam service's packages are not installed (npm --prefix service ci)";
    auto started = ExamService::start();
    ASSERT_TRUE(started) << started.error().chain();
    service = std::move(*started);
    auto launched = service->launch_exam();
    ASSERT_TRUE(launched) << launched.error().chain();
    launch = *launched;
  }
  void TearDown() override { (void)screen_snapshots::stop(); }

  template <class Config>
  Config config_of(const std::string& folder) {
    Config c;
    c.session_id = launch.secure_session_id;
    c.api_origin = service->origin() + "/";
    c.graphql_path = "/graphql/query";
    c.bearer = launch.jwt;
    c.hmac_key = launch.hmac_key;
    c.queue_dir = dir.path() / folder / launch.secure_session_id;
    std::filesystem::create_directories(c.queue_dir);
    return c;
  }

  // The service's record of one item, or null when it has none.
  nlohmann::json stored(const std::string& kind, int seq) {
    auto evidence = service->control("GET", "evidence?sessionId=" + launch.secure_session_id);
    EXPECT_TRUE(evidence) << evidence.error().chain();
    if (!evidence) return nullptr;
    for (const auto& item : *evidence) {
      if (item["kind"] == kind && item["seq"] == seq) return item;
    }
    return nullptr;
  }

  void expect_stored(const std::string& kind, int seq, const std::string& bytes) {
    const auto item = stored(kind, seq);
    ASSERT_FALSE(item.is_null()) << kind << " " << seq << " never reached the service";
    EXPECT_EQ(item["signature"], "ok") << item.dump();
    EXPECT_EQ(item["finalized"], true) << item.dump();
    EXPECT_EQ(item["byteSize"], bytes.size());
    EXPECT_EQ(item["received"]["byteSize"], bytes.size());
    EXPECT_EQ(item["received"]["sha256"], evidence::sha256_hex(bytes));
  }

  std::unique_ptr<ExamService> service;
  testing::SecureLaunch launch;
  testing::TempDir dir;
};

TEST_F(EvidenceServiceTest, ScreenRecorderSnapshotIsStoredWithItsSignatureVerified) {
  auto screens = std::make_shared<platform::fake::FakeScreens>(platform::fake::FakeScreens::Script{
      true, {{"main", 0, 0, 320, 200, true}}, {platform::fake::solid_image(320, 200, 90, 140, 200)}});
  auto cfg = config_of<evidence::ScreenConfig>("secure-exam-screen");
  cfg.interval_secs = 3600;  // only the burst below captures
  screen_snapshots::Options options;
  options.screens = screens;
  options.step = std::chrono::milliseconds(5);
  options.upload = fast();
  ASSERT_TRUE(screen_snapshots::start(cfg, options));
  ASSERT_TRUE(screen_snapshots::trigger_burst("focus_lost"));
  for (int i = 0; i < 2000 && screens->captured().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_FALSE(screens->captured().empty()) << "the burst was never captured";
  auto stats = screen_snapshots::stop();
  ASSERT_TRUE(stats) << stats.error().chain();
  EXPECT_EQ(stats->uploaded, 1U);
  EXPECT_EQ(stats->pending, 0U);

  const auto item = stored("screen", 0);
  ASSERT_FALSE(item.is_null()) << "the snapshot never reached the service";
  EXPECT_EQ(item["signature"], "ok") << item.dump();
  EXPECT_EQ(item["finalized"], true) << item.dump();
  EXPECT_EQ(item["deviceMeta"]["reason"], "focus_lost");
  EXPECT_EQ(item["deviceMeta"]["width"], 320);
  EXPECT_EQ(item["received"]["byteSize"], item["byteSize"]);
  EXPECT_EQ(item["received"]["sha256"], item["sha256"]);
  EXPECT_EQ(item["received"]["contentType"], "image/jpeg");
}

TEST_F(EvidenceServiceTest, EveryKindsEnvelopeVerifies) {
  struct Case {
    const evidence::Kind* kind;
    std::string name;
    evidence::UploadItem item;
  };
  Case cases[] = {
      {&evidence::SCREEN, "screen",
       {"screen-bytes", 4, 1700000000123, 0, 0, evidence::screen_device_meta(1600, 900, std::nullopt)}},
      {&evidence::WEBCAM, "webcam",
       {"webcam-bytes", 12, 1700000000456, 0, 0, evidence::webcam_device_meta(640, 480, 117.25F)}},
      {&evidence::AUDIO, "audio",
       {"OggS-audio-bytes", 3, 0, 1700000000000, 1700000030000,
        evidence::audio_device_meta("Mic \"1\"", 44100, 2, "pulseaudio", 0.0123F)}},
  };
  for (auto& c : cases) {
    auto cfg = config_of<evidence::RecorderConfig>(std::string(c.kind->queue_folder));
    // As the recorder's counter leaves it: past every item sent here.
    std::ofstream(cfg.queue_dir / "next_seq") << 100;
    auto runtime = evidence::UploadRuntime::start("test-upload");
    ASSERT_TRUE(runtime);
    evidence::UploadShared shared;
    const std::string bytes = c.item.bytes;
    const int seq = c.item.seq;
    evidence::spawn_upload(*c.kind, cfg, std::move(c.item), (*runtime)->handle(), shared, fast());
    evidence::drain_pending(shared, fast());
    EXPECT_EQ(shared.uploaded->load(), 1U) << c.name << ": " << shared.last_error_copy().value_or("");
    expect_stored(c.name, seq, bytes);
    EXPECT_FALSE(std::filesystem::exists(cfg.queue_dir / evidence::item_file_name(seq, "json"))) << c.name;
  }
}

TEST_F(EvidenceServiceTest, QueuedItemIsReplayedWithItsStoredSignature) {
  auto cfg = config_of<evidence::RecorderConfig>("secure-exam-webcam");
  ASSERT_TRUE(service->control("POST", "faults",
                               {{"target", "IssueWebcamSnapshotUpload"},
                                {"count", 5},
                                {"action", {{"type", "http"}, {"status", 502}}}}));
  const std::string bytes = "webcam-jpeg-bytes";
  {
    auto runtime = evidence::UploadRuntime::start("test-upload");
    ASSERT_TRUE(runtime);
    evidence::UploadItem item{bytes, 7, 1700000000789, 0, 0, evidence::webcam_device_meta(640, 480, 3.5F)};
    evidence::UploadShared failed;
    evidence::spawn_upload(evidence::WEBCAM, cfg, std::move(item), (*runtime)->handle(), failed, fast());
    evidence::drain_pending(failed, fast());
    EXPECT_EQ(failed.last_error_copy(), "snapshot 7 upload failed: graphql status 502 Bad Gateway");
  }
  ASSERT_TRUE(std::filesystem::exists(cfg.queue_dir / "000007.jpg"));
  ASSERT_TRUE(std::filesystem::exists(cfg.queue_dir / "000007.json"));
  EXPECT_TRUE(stored("webcam", 7).is_null());

  auto runtime = evidence::UploadRuntime::start("test-upload");
  ASSERT_TRUE(runtime);
  evidence::UploadShared shared;
  ASSERT_TRUE(evidence::replay_queue_dir(evidence::WEBCAM, cfg, (*runtime)->handle(), shared, fast()));
  evidence::drain_pending(shared, fast());
  EXPECT_EQ(shared.uploaded->load(), 1U) << shared.last_error_copy().value_or("");
  expect_stored("webcam", 7, bytes);
  EXPECT_EQ(stored("webcam", 7)["deviceMeta"]["lumaMean"], 3.5);
  EXPECT_FALSE(std::filesystem::exists(cfg.queue_dir / "000007.jpg"));
  EXPECT_FALSE(std::filesystem::exists(cfg.queue_dir / "000007.json"));
}

}  // namespace
}  // namespace pm
