#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <numbers>
#include <thread>

#include "audio/recorder.h"
#include "crash/logger.h"
#include "evidence/records.h"
#include "ipc/audio_commands.h"
#include "ipc/system_commands.h"
#include "platform/fake/credential_store.h"
#include "platform/fake/microphone.h"
#include "support/loopback_http_server.h"
#include "support/ring_has.h"
#include "support/temp_dir.h"

namespace pm {
namespace {

using namespace std::chrono_literals;
using platform::fake::FakeDeviceScript;
using platform::fake::FakeMicrophone;

// Waits for a condition that another thread brings about.
template <class F>
bool eventually(F condition) {
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

std::vector<float> tone(std::size_t n, std::uint32_t rate) {
  std::vector<float> s(n);
  for (std::size_t i = 0; i < n; ++i) s[i] = 0.3f * static_cast<float>(std::sin(2 * std::numbers::pi * 440.0 * i / rate));
  return s;
}

// Interleaves a mono signal into two channels.
std::vector<float> stereo(const std::vector<float>& mono) {
  std::vector<float> s;
  for (float v : mono) {
    s.push_back(v);
    s.push_back(v);
  }
  return s;
}

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

struct AudioRecorderTest : ::testing::Test {
  testing::TempDir dir;
  evidence::Timing timing;

  void SetUp() override {
    // Uploads go to a closed port and fail at once, so chunks land in the queue.
    timing.attempts = 1;
    timing.first_pause = 1ms;
    timing.max_pause = 1ms;
    timing.drain_limit = 5s;
  }
  void TearDown() override { (void)audio::stop(); }

  evidence::AudioConfig config(std::uint32_t chunk_secs) const {
    evidence::AudioConfig c;
    c.session_id = "sess-1";
    c.api_origin = "http://127.0.0.1:9";
    c.graphql_path = "/graphql/query";
    c.bearer = "jwt";
    c.hmac_key = "00112233";
    c.queue_dir = dir.path() / "secure-exam-audio" / "sess-1";
    c.chunk_secs = chunk_secs;
    c.bitrate_kbps = 24;
    return c;
  }
};

TEST_F(AudioRecorderTest, StopWithoutRecorderAnswersZeros) {
  auto stats = audio::stop();
  ASSERT_TRUE(stats.has_value());
  EXPECT_EQ(evidence::stop_json(*stats, evidence::ItemNoun::Chunks).dump(),
            R"({"chunks_uploaded":0,"chunks_pending":0,"dropped_bytes":0})");
  EXPECT_EQ(evidence::status_json(audio::status(), evidence::ItemNoun::Chunks).dump(),
            R"({"recording":false,"chunks_uploaded":0,"chunks_pending":0,"dropped_bytes":0,"last_error":null})");
}

// The start answers what the capture met, so the page learns of it; no
// recorder is left behind.
TEST_F(AudioRecorderTest, StartAnswersTheDeviceError) {
  auto with = [](auto change) {
    FakeDeviceScript s;
    change(s);
    return s;
  };
  struct Case {
    FakeDeviceScript script;
    const char* error;
  } cases[] = {
      {with([](auto& s) { s.present = false; }), "no default input device"},
      {with([](auto& s) { s.config.reset(); }), "querying default input config"},
      {with([](auto& s) { s.start_error = "busy"; }), "starting input stream"},
  };
  for (const auto& c : cases) {
    FakeMicrophone mic(c.script);
    auto r = audio::start(config(30), mic, timing);
    ASSERT_FALSE(r.has_value()) << c.error;
    EXPECT_EQ(r.error().display(), c.error);
    EXPECT_EQ(evidence::status_json(audio::status(), evidence::ItemNoun::Chunks).dump(),
              R"({"recording":false,"chunks_uploaded":0,"chunks_pending":0,"dropped_bytes":0,"last_error":null})");
    auto stats = audio::stop();
    ASSERT_TRUE(stats.has_value());
    EXPECT_EQ(stats->uploaded + stats->pending, 0u);
  }
}

// A sound server that never answers holds the start no longer than the
// limit, and the capture that was still opening the device never opens a
// stream once the server does answer.
TEST_F(AudioRecorderTest, SilentSoundServerEndsTheStartAtTheLimit) {
  FakeMicrophone mic(FakeDeviceScript{.silent = true});
  auto r = audio::start(config(30), mic, timing);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().display(), "the sound server did not answer within 5 s");
  EXPECT_FALSE(audio::status().recording);
  auto stats = audio::stop();
  ASSERT_TRUE(stats.has_value());
  EXPECT_EQ(stats->uploaded + stats->pending, 0u);

  ASSERT_EQ(mic.waiting_requests(), 1);
  mic.answer();
  ASSERT_TRUE(eventually([&] { return mic.waiting_requests() == 0 && mic.devices_alive() == 0; }));
  EXPECT_EQ(mic.started_streams(), 0);
}

TEST_F(AudioRecorderTest, TheDeviceLineQuotesTheNameInDebugForm) {
  crash::init_logging();
  FakeDeviceScript script;
  script.name = "Mic \"A\"\\B\t1";
  script.config = platform::InputConfig{44100, 2, platform::SampleFormat::I16, "I16"};
  FakeMicrophone mic(script);
  ASSERT_TRUE(audio::start(config(30), mic, timing).has_value());
  EXPECT_TRUE(testing::ring_has(R"(audio device "Mic \"A\"\\B\t1": 44100 Hz, 2 ch, format I16)"));
}

TEST_F(AudioRecorderTest, ChunksAndFinalChunkReachThePipeline) {
  FakeDeviceScript script;
  script.config = platform::InputConfig{44100, 2, platform::SampleFormat::F32, "F32"};
  FakeMicrophone mic(script);
  ASSERT_TRUE(audio::start(config(2), mic, timing).has_value());
  ASSERT_TRUE(mic.wait_started(1, 10s));
  // One buffer of 3.5 s: one regular chunk of 2 s, then 1.5 s for the final chunk.
  mic.play({stereo(tone(44100 * 7 / 2, 44100))});
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(config(2).queue_dir / "000000.json"); }));

  auto status = audio::status();
  EXPECT_TRUE(status.recording);
  auto second = audio::start(config(2), mic, timing);
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error().display(), "audio recorder already running");
  EXPECT_TRUE(audio::status().recording);

  auto stats = audio::stop();
  ASSERT_TRUE(stats.has_value());
  EXPECT_EQ(stats->pending, 0u);
  EXPECT_EQ(stats->uploaded, 0u);

  const auto q = config(2).queue_dir;
  EXPECT_EQ(read_file(q / "next_seq"), std::to_string(evidence::SEQ_BLOCK));  // the reserved block
  for (const char* stem : {"000000", "000001"}) {
    auto bytes = read_file(q / (std::string(stem) + ".opus"));
    EXPECT_EQ(bytes.substr(0, 4), "OggS") << stem;
    auto sidecar = evidence::read_sidecar(read_file(q / (std::string(stem) + ".json")), evidence::SidecarForm::StartEnd);
    ASSERT_TRUE(sidecar.has_value()) << stem;
    EXPECT_EQ(sidecar->byte_size, bytes.size());
    EXPECT_LE(sidecar->start_ms, sidecar->end_ms);
    EXPECT_EQ(sidecar->device_meta["deviceName"], "Fake Microphone");
    EXPECT_EQ(sidecar->device_meta["sampleRate"], 44100);
    EXPECT_EQ(sidecar->device_meta["channelCount"], 2);
    EXPECT_EQ(sidecar->device_meta["backend"], "pulseaudio");
    EXPECT_NEAR(sidecar->device_meta["rms"].get<double>(), 0.3 / std::sqrt(2.0), 0.02);
  }
  auto first = evidence::read_sidecar(read_file(q / "000000.json"), evidence::SidecarForm::StartEnd);
  auto final_chunk = evidence::read_sidecar(read_file(q / "000001.json"), evidence::SidecarForm::StartEnd);
  EXPECT_EQ(final_chunk->start_ms, first->end_ms);
  EXPECT_FALSE(std::filesystem::exists(q / "000002.opus"));
}

TEST_F(AudioRecorderTest, ShortRemainderIsNotAFinalChunk) {
  FakeMicrophone mic;
  ASSERT_TRUE(audio::start(config(1), mic, timing).has_value());
  ASSERT_TRUE(mic.wait_started(1, 10s));
  mic.play({tone(48000 + 47999, 48000)});
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(config(1).queue_dir / "000000.json"); }));
  ASSERT_TRUE(audio::stop().has_value());
  EXPECT_EQ(read_file(config(1).queue_dir / "next_seq"), std::to_string(evidence::SEQ_BLOCK));
  EXPECT_FALSE(std::filesystem::exists(config(1).queue_dir / "000001.opus"));
}

TEST_F(AudioRecorderTest, FiveSilentChunksAreReportedOnce) {
  testing::LoopbackHttpServer server({{200, "OK", R"({"data":{"logSecureClientEvent":{"id":"1"}}})"}});
  auto c = config(1);
  c.api_origin = server.origin();
  FakeMicrophone mic;
  ASSERT_TRUE(audio::start(c, mic, timing).has_value());
  ASSERT_TRUE(mic.wait_started(1, 10s));
  // Six seconds of digital silence: six silent chunks, the fifth reported.
  mic.play({std::vector<float>(48000 * 6, 0.0f)});
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(c.queue_dir / "000005.json"); }));
  ASSERT_TRUE(audio::stop().has_value());
  std::vector<nlohmann::json> events;
  for (const auto& r : server.requests()) {
    auto body = nlohmann::json::parse(r.body, nullptr, false);
    if (body.is_object() && body["variables"].contains("kind")) events.push_back(body["variables"]);
  }
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["kind"], "AUDIO_SILENT");
  EXPECT_EQ(events[0]["severity"], "warn");
  EXPECT_EQ(events[0]["secureSessionId"], "sess-1");
  EXPECT_EQ(events[0]["metadata"], nlohmann::json::parse(R"({"consecutiveSilentChunks":5,"rms":0.0})"));
}

// Uploads still pausing between attempts when the drain gives up are cut off
// by the shutdown: neither uploaded nor queued, and counted as pending, the
// final chunk like every other.
// Chunks whose uploads the stop cuts off stay counted and wait in the queue
// for the next start of the session.
TEST_F(AudioRecorderTest, UploadsCutOffAtStopStayPendingInTheQueue) {
  timing.attempts = 5;
  timing.first_pause = std::chrono::hours(1);
  timing.drain_limit = 300ms;
  FakeMicrophone mic;
  ASSERT_TRUE(audio::start(config(1), mic, timing).has_value());
  ASSERT_TRUE(mic.wait_started(1, 10s));
  // One buffer: a chunk of 1 s is cut at once, 1.2 s remain for the final chunk.
  mic.play({tone(48000 * 22 / 10, 48000)});
  ASSERT_TRUE(eventually([] { return audio::status().pending == 1; }));
  auto stats = audio::stop();
  ASSERT_TRUE(stats.has_value());
  EXPECT_EQ(stats->uploaded, 0u);
  EXPECT_EQ(stats->pending, 2u);
  EXPECT_EQ(read_file(config(1).queue_dir / "next_seq"), std::to_string(evidence::SEQ_BLOCK));
  for (const char* name : {"000000.opus", "000000.json", "000001.opus", "000001.json"}) {
    EXPECT_TRUE(eventually([&] { return std::filesystem::exists(config(1).queue_dir / name); })) << name;
  }
}

TEST_F(AudioRecorderTest, ChunkLengthZeroIsRefused) {
  FakeMicrophone mic;
  auto r = audio::start(config(0), mic, timing);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().display(), "audio chunk length must be at least 1 second");
  EXPECT_FALSE(audio::status().recording);
}

TEST_F(AudioRecorderTest, QueueFolderThatCannotBeMadeFailsTheStart) {
  std::ofstream(dir.path() / "file") << "x";
  auto c = config(30);
  c.queue_dir = dir.path() / "file" / "sess-1";
  FakeMicrophone mic;
  auto r = audio::start(c, mic, timing);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().display(), "creating audio queue dir at \"" + c.queue_dir.string() + "\"");
}

struct AudioCommandsTest : AudioRecorderTest {
  platform::fake::FakeCredentialStore backend;
  token::TokenStore tokens{backend};
  ipc::StartAudioRequest req{"sess-2", 30, 32, "http://127.0.0.1:9", "/graphql/query", "jwt"};
  // Outlives the recorder, which TearDown stops.
  FakeMicrophone mic;

  void SetUp() override {
    AudioRecorderTest::SetUp();
    ::setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
  }
};

TEST_F(AudioCommandsTest, StartNeedsTheStoredKey) {
  auto r = ipc::start_audio_recording(tokens, req, mic);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().display(), "No matching entry found in secure storage");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "com.pellomarin.secureclient"));
  EXPECT_FALSE(audio::status().recording);
}

TEST_F(AudioCommandsTest, StartBuildsTheSessionQueueAndRefusesASecond) {
  ASSERT_TRUE(tokens.store_hmac_key("abcd").has_value());
  ASSERT_TRUE(ipc::start_audio_recording(tokens, req, mic).has_value());
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "com.pellomarin.secureclient" / "secure-exam-audio" / "sess-2"));
  auto again = ipc::start_audio_recording(tokens, req, mic);
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().display(), "audio recorder already running");
}

TEST(SystemInfoCommand, KeysInOrder) {
  auto j = ipc::to_json(ipc::system_info());
  std::vector<std::string> keys;
  for (const auto& [k, v] : j.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"hostname", "os", "arch", "display_count", "vm_detected", "client_version"}));
  EXPECT_EQ(j["os"], "linux");
  EXPECT_EQ(j["client_version"], "0.1.20");
  EXPECT_FALSE(j["hostname"].get<std::string>().empty());
  EXPECT_GE(j["display_count"].get<std::uint32_t>(), 1u);
}

}  // namespace
}  // namespace pm
