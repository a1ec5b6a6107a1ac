#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <future>
#include <thread>

#include "mic_probe/level.h"
#include "mic_probe/probe.h"
#include "platform/fake/microphone.h"

namespace pm {
namespace {

using namespace std::chrono_literals;
using platform::fake::FakeDeviceScript;
using platform::fake::FakeMicrophone;

TEST(MicProbeLevel, SmoothsTowardsTheReading) {
  struct Case {
    std::vector<float> buffer;
    std::vector<float> levels;  // from 0, after each of the buffers in turn
  };
  const Case cases[] = {
      {std::vector<float>(256, 1.0f), {0.4f, 0.64f, 0.784f}},
      {{1.0f, -1.0f, 1.0f, -1.0f}, {0.4f, 0.64f}},
      {std::vector<float>(64, 0.25f), {0.4f, 0.64f, 0.784f}},
      {std::vector<float>(64, 0.1f), {0.16f, 0.256f}},
      {std::vector<float>(64, 0.05f), {0.08f, 0.128f}},
      {{0.0f, 0.2f, 0.0f, 0.2f}, {0.4f * std::min(1.0f, 4.0f * std::sqrt(0.02f))}},  // silent left, tone right
  };
  for (const auto& c : cases) {
    float level = 0.0f;
    for (float expected : c.levels) {
      level = mic_probe::next_level(level, c.buffer);
      EXPECT_NEAR(level, expected, 1e-6) << c.buffer.size();
    }
  }
  EXPECT_NEAR(mic_probe::next_level(1.0f, std::vector<float>(32, 0.0f)), 0.6f, 1e-7);
  EXPECT_FLOAT_EQ(mic_probe::next_level(0.3f, {}), 0.3f);
}

struct MicProbeTest : ::testing::Test {
  void TearDown() override { mic_probe::stop(); }
};

TEST_F(MicProbeTest, StartFailuresAnswerTheProbeText) {
  struct Case {
    FakeDeviceScript script;
    const char* error;
  };
  auto with = [](auto change) {
    FakeDeviceScript s;
    change(s);
    return s;
  };
  const Case cases[] = {
      {with([](auto& s) { s.present = false; }), "no default input device"},
      {with([](auto& s) { s.config.reset(); }), "querying default input config"},
      {with([](auto& s) { s.config = platform::InputConfig{48000, 1, platform::SampleFormat::Other, "I32"}; }),
       "unsupported sample format: I32"},
      {with([](auto& s) { s.build_error = "no memory"; }), "building input stream"},
      {with([](auto& s) { s.start_error = "busy"; }), "starting input stream"},
  };
  for (const auto& c : cases) {
    FakeMicrophone mic(c.script);
    auto r = mic_probe::start(mic);
    ASSERT_FALSE(r.has_value()) << c.error;
    EXPECT_EQ(r.error().display(), c.error);
  }
}

TEST_F(MicProbeTest, SilentSoundServerEndsTheStartAtTheLimit) {
  FakeMicrophone mic(FakeDeviceScript{.silent = true});
  // The fake server never answers by itself: only the start's own limit ends the wait.
  auto starting = std::async(std::launch::async, [&] { return mic_probe::start(mic); });
  if (starting.wait_for(30s) != std::future_status::ready) {
    mic.answer();  // lets the start go, so that the test ends
    FAIL() << "the start waited on the silent sound server past its limit";
  }
  auto r = starting.get();
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().display(), "the sound server did not answer within 5 s");
  ASSERT_EQ(mic.waiting_requests(), 1);
  mic.answer();
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while ((mic.waiting_requests() != 0 || mic.devices_alive() != 0) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(mic.devices_alive(), 0);
  EXPECT_EQ(mic.started_streams(), 0);
  // The next start is not barred by the one that gave up.
  FakeMicrophone working;
  ASSERT_TRUE(mic_probe::start(working).has_value());
  EXPECT_EQ(working.running_streams(), 1);
}

TEST_F(MicProbeTest, RunsOnceAndEndsAtZero) {
  FakeMicrophone mic;
  ASSERT_TRUE(mic_probe::start(mic).has_value());
  ASSERT_TRUE(mic_probe::start(mic).has_value());
  EXPECT_EQ(mic.running_streams(), 1);

  mic.play({std::vector<float>(480, 0.5f), std::vector<float>(480, -0.5f), std::vector<float>(480, 0.5f)});
  ASSERT_TRUE(mic.wait_played(5s));
  EXPECT_NEAR(mic_probe::level(), 0.784f, 1e-6);

  mic_probe::stop();
  EXPECT_EQ(mic_probe::level(), 0.0f);
}

TEST_F(MicProbeTest, IntegerSamplesCountAllChannels) {
  FakeDeviceScript script;
  script.config = platform::InputConfig{44100, 2, platform::SampleFormat::I16, "I16"};
  FakeMicrophone mic(script);
  ASSERT_TRUE(mic_probe::start(mic).has_value());
  mic.play({std::vector<std::int16_t>{0, 8192, 0, 8192}});
  ASSERT_TRUE(mic.wait_played(5s));
  // rms of (0, 0.25, 0, 0.25) is 0.1768; the reading 0.7071 weighs 0.4.
  EXPECT_NEAR(mic_probe::level(), 0.4f * 4.0f * std::sqrt(0.03125f), 1e-6);
}

TEST_F(MicProbeTest, StopWithoutProbeSetsZero) {
  mic_probe::set_level(0.5f);
  mic_probe::stop();
  EXPECT_EQ(mic_probe::level(), 0.0f);
}

}  // namespace
}  // namespace pm
