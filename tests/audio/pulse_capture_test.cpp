// The real microphone path: a user-mode PulseAudio with a sine source as the
// default input, read through the recorder's capture and the level probe.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "audio/capture.h"
#include "audio/device_meta.h"
#include "core/thread.h"
#include "mic_probe/level.h"
#include "mic_probe/probe.h"
#include "support/temp_dir.h"

extern char** environ;

namespace pm {
namespace {

using namespace std::chrono_literals;

class PulseDaemon {
 public:
  explicit PulseDaemon(const std::filesystem::path& dir) : dir_(dir) {
    std::filesystem::create_directories(dir / "run");
    std::filesystem::create_directories(dir / "home");
    std::filesystem::permissions(dir / "run", std::filesystem::perms::owner_all);
    std::ofstream(dir / "default.pa") << "load-module module-native-protocol-unix auth-anonymous=1\n"
                                         "load-module module-null-sink sink_name=out\n"
                                         "load-module module-sine-source source_name=sine rate=44100 frequency=440\n"
                                         "set-default-source sine\n";
    for (const char* name : {"XDG_RUNTIME_DIR", "HOME", "PULSE_SERVER"}) {
      const char* v = ::getenv(name);
      saved_.emplace_back(name, v != nullptr ? std::optional<std::string>(v) : std::nullopt);
    }
    ::setenv("XDG_RUNTIME_DIR", (dir / "run").c_str(), 1);
    ::setenv("HOME", (dir / "home").c_str(), 1);
    ::unsetenv("PULSE_SERVER");
    const std::string config = (dir / "default.pa").string();
    std::vector<std::string> args = {"pulseaudio", "-n", "-F", config, "--daemonize=no", "--exit-idle-time=-1",
                                     "--disable-shm=yes", "--log-target=stderr", "--log-level=error"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    started_ = posix_spawnp(&pid_, "pulseaudio", nullptr, nullptr, argv.data(), environ) == 0;
  }
  ~PulseDaemon() {
    if (started_) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
    for (const auto& [name, value] : saved_) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
  }
  bool wait_ready() {
    const auto socket = dir_ / "run" / "pulse" / "native";
    for (int i = 0; i < 500 && started_; ++i) {
      if (std::filesystem::exists(socket)) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

 private:
  std::filesystem::path dir_;
  pid_t pid_ = 0;
  bool started_ = false;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

bool pulseaudio_installed() {
  const char* path = ::getenv("PATH");
  std::string p = path != nullptr ? path : "";
  std::size_t start = 0;
  while (start <= p.size()) {
    auto end = p.find(':', start);
    auto dir = p.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (std::filesystem::exists(std::filesystem::path(dir) / "pulseaudio")) return true;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return false;
}

TEST(PulseCapture, SineSourceReachesTheRecorderAndTheProbe) {
  if (!pulseaudio_installed()) GTEST_SKIP() << "the pulseaudio program is not installed";
  testing::TempDir dir;
  PulseDaemon daemon(dir.path());
  ASSERT_TRUE(daemon.wait_ready());

  auto [sample_tx, sample_rx] = channel<audio::SampleBuffer>();
  auto [stop_tx, stop_rx] = channel<audio::StopSignal>();
  auto stop_box = std::make_shared<Receiver<audio::StopSignal>>(std::move(stop_rx));
  auto result = std::make_shared<Result<void>>();
  auto thread = spawn("audio-capture", [tx = std::move(sample_tx), stop_box, result]() mutable {
    *result = audio::run_capture(platform::system_microphone(), std::move(tx), std::move(*stop_box));
  });
  ASSERT_TRUE(thread.has_value());

  std::vector<float> got;
  while (got.size() < 44100) {
    auto b = sample_rx.recv_timeout(10s);
    ASSERT_TRUE(b.has_value() && b->has_value()) << "no buffer from the sine source";
    got.insert(got.end(), (*b)->begin(), (*b)->end());
  }
  (void)stop_tx.send({});
  ASSERT_TRUE(thread->join().has_value());
  ASSERT_TRUE(result->has_value()) << result->error().chain();

  {
    auto meta = audio::DEVICE_META().lock();
    ASSERT_TRUE(meta->has_value());
    EXPECT_EQ((*meta)->sample_rate, 44100u);
    EXPECT_EQ((*meta)->backend, "pulseaudio");
    EXPECT_FALSE((*meta)->device_name.empty());
  }
  int crossings = 0;
  for (std::size_t i = 1; i < 44100; ++i) {
    if (got[i - 1] < 0 && got[i] >= 0) ++crossings;
  }
  EXPECT_NEAR(crossings, 440, 3);

  ASSERT_TRUE(mic_probe::start().has_value());
  for (int i = 0; i < 500 && mic_probe::level() < 0.1f; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_GT(mic_probe::level(), 0.1f);
  mic_probe::stop();
  EXPECT_EQ(mic_probe::level(), 0.0f);
}

}  // namespace
}  // namespace pm
