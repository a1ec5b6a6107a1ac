// The real microphone path: a user-mode PulseAudio with a sine source as the
// default input, read through the recorder's capture and the level probe.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "audio/capture.h"
#include "audio/device_meta.h"
#include "audio/recorder.h"
#include "core/thread.h"
#include "ipc/audio_commands.h"
#include "ipc/command.h"
#include "ipc/command_sets.h"
#include "platform/fake/credential_store.h"
#include "mic_probe/level.h"
#include "mic_probe/probe.h"
#include "support/temp_dir.h"

extern char** environ;

namespace pm {
namespace {

using namespace std::chrono_literals;

// Sets variables for a test and puts the old values back at its end.
class ScopedEnv {
 public:
  ScopedEnv(std::initializer_list<std::pair<const char*, std::optional<std::string>>> values) {
    for (const auto& [name, value] : values) {
      const char* old = ::getenv(name);
      saved_.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
      if (value) ::setenv(name, value->c_str(), 1);
      else ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    for (const auto& [name, value] : saved_) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

class PulseDaemon {
 public:
  explicit PulseDaemon(const std::filesystem::path& dir)
      : dir_(dir),
        env_({{"XDG_RUNTIME_DIR", (dir / "run").string()}, {"HOME", (dir / "home").string()}, {"PULSE_SERVER", {}}}) {
    std::filesystem::create_directories(dir / "run");
    std::filesystem::create_directories(dir / "home");
    std::filesystem::permissions(dir / "run", std::filesystem::perms::owner_all);
    std::ofstream(dir / "default.pa") << "load-module module-native-protocol-unix auth-anonymous=1\n"
                                         "load-module module-null-sink sink_name=out\n"
                                         "load-module module-sine-source source_name=sine rate=44100 frequency=440\n"
                                         "set-default-source sine\n";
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
  ScopedEnv env_;
  pid_t pid_ = 0;
  bool started_ = false;
};

// A sound server that takes every connection and never says a word.
class SilentSoundServer {
 public:
  explicit SilentSoundServer(const std::filesystem::path& socket_path) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, socket_path.c_str(), sizeof addr.sun_path - 1);
    listening_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(fd_, 16) == 0;
    if (listening_) thread_ = std::thread([this] { serve(); });
  }
  ~SilentSoundServer() {
    done_ = true;
    if (thread_.joinable()) thread_.join();
    for (int c : clients_) ::close(c);
    if (fd_ >= 0) ::close(fd_);
  }
  SilentSoundServer(const SilentSoundServer&) = delete;
  SilentSoundServer& operator=(const SilentSoundServer&) = delete;
  [[nodiscard]] bool listening() const { return listening_; }
  [[nodiscard]] int accepted() const { return accepted_; }

 private:
  void serve() {
    while (!done_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      clients_.push_back(c);  // held open, never read, never answered
      ++accepted_;
    }
  }

  int fd_ = -1;
  bool listening_ = false;
  std::atomic<bool> done_{false};
  std::atomic<int> accepted_{0};
  std::vector<int> clients_;
  std::thread thread_;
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

  auto queue = audio::sample_queue();
  ASSERT_TRUE(queue.has_value());
  auto [sample_tx, sample_rx] = std::move(*queue);
  auto [stop_tx, stop_rx] = channel<audio::StopSignal>();
  auto [ready_tx, ready_rx] = channel<audio::CaptureReady>();
  auto result = std::make_shared<Result<void>>();
  auto thread = spawn("audio-capture", [tx = std::make_shared<audio::SampleProducer>(std::move(sample_tx)),
                                        rx = std::make_shared<Receiver<audio::StopSignal>>(std::move(stop_rx)),
                                        ready = std::move(ready_tx), result]() mutable {
    *result = audio::run_capture(platform::system_microphone(), std::move(*tx), *rx, ready);
  });
  ASSERT_TRUE(thread.has_value());
  auto ready = ready_rx.recv_timeout(10s);
  ASSERT_TRUE(ready.has_value() && ready->has_value() && !**ready) << "the stream did not start";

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

// A sound server that takes the connection and stays silent, and the
// settings that send this process's sound clients to it.
class HungSoundServer : public ::testing::Test {
 protected:
  testing::TempDir dir;
  bool folders = std::filesystem::create_directories(dir.path() / "home") &&
                 std::filesystem::create_directories(dir.path() / "run");
  SilentSoundServer server{dir.path() / "native"};
  ScopedEnv env{{"PULSE_SERVER", "unix:" + (dir.path() / "native").string()},
                {"HOME", (dir.path() / "home").string()},
                {"XDG_RUNTIME_DIR", (dir.path() / "run").string()},
                {"XDG_DATA_HOME", dir.path().string()}};
  void SetUp() override {
    ASSERT_TRUE(folders);
    ASSERT_TRUE(server.listening());
  }
};

// The connection's own limit, with no command's limit around it: opening the
// device gives up on a server that takes the connection and stays silent.
TEST_F(HungSoundServer, TheConnectionGivesUpAtTheLimit) {
  // A thread of its own, so that a wait without end fails the test instead
  // of holding it; the server's end then lets the thread go.
  using Opened = Result<std::unique_ptr<platform::InputDevice>>;
  auto answer = std::make_shared<std::promise<Opened>>();
  auto opened = answer->get_future();
  std::thread([answer] { answer->set_value(platform::system_microphone().default_input_device()); }).detach();
  ASSERT_EQ(opened.wait_for(30s), std::future_status::ready) << "the connection waited past its limit";
  auto device = opened.get();
  ASSERT_FALSE(device.has_value());
  EXPECT_EQ(device.error().display(), "the sound server did not answer within 5 s");
  EXPECT_GE(server.accepted(), 1);
}

// Every command that reaches the sound server answers within the limit, with
// the limit's text, when the server takes the connection and stays silent.
TEST_F(HungSoundServer, CommandsAnswerWithinTheLimit) {
  const std::string silent = "the sound server did not answer within 5 s";

  ipc::CommandTable table;
  ipc::register_mic_probe_commands(table);
  ipc::register_audio_commands(table);
  ipc::AppState state;
  auto run = [&](const char* name) {
    ipc::Call call{name, ipc::Call::Body::Object, nlohmann::json::object(), "main"};
    ipc::Args args(call, state);
    return table.find(name)->handler(args);
  };

  auto probe = run("mic_probe_start");
  ASSERT_FALSE(probe.has_value());
  EXPECT_EQ(probe.error().display(), silent);
  EXPECT_GE(server.accepted(), 1);
  EXPECT_EQ(run("mic_probe_level")->dump(), "0.0");

  platform::fake::FakeCredentialStore backend;
  token::TokenStore tokens{backend};
  ASSERT_TRUE(tokens.store_hmac_key("abcd").has_value());
  ipc::StartAudioRequest req{"sess-silent", 30, 32, "http://127.0.0.1:9", "/graphql/query", "jwt"};
  auto started = ipc::start_audio_recording(tokens, req, platform::system_microphone());
  ASSERT_FALSE(started.has_value());
  EXPECT_EQ(started.error().display(), silent);

  auto stopped = run("stop_audio_recording");
  ASSERT_TRUE(stopped.has_value());
  EXPECT_EQ(stopped->dump(), R"({"chunks_uploaded":0,"chunks_pending":0,"dropped_bytes":0})");
  EXPECT_EQ(run("audio_queue_status")->dump(),
            R"({"recording":false,"chunks_uploaded":0,"chunks_pending":0,"dropped_bytes":0,"last_error":null})");
}

}  // namespace
}  // namespace pm
