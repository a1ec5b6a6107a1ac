// A scripted microphone for tests: a device with a given name and
// configuration whose started streams play the buffers a test hands over, on
// a thread of their own that stands for the audio system's thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/microphone.h"

namespace pm::platform::fake {

// Owned samples in one of the three accepted formats.
using Samples = std::variant<std::vector<std::int16_t>, std::vector<std::uint16_t>, std::vector<float>>;

struct FakeDeviceScript {
  bool present = true;
  std::optional<std::string> name = "Fake Microphone";  // nothing: the name cannot be read
  std::optional<InputConfig> config = InputConfig{48000, 1, SampleFormat::F32, "F32"};  // nothing: query fails
  std::optional<std::string> build_error;
  std::optional<std::string> start_error;
  // A sound server that takes the connection and stays silent: asking for
  // the device waits until answer() (or the microphone's end).
  bool silent = false;
};

class FakeMicrophone : public Microphone {
 public:
  explicit FakeMicrophone(FakeDeviceScript script = {});
  ~FakeMicrophone() override;
  FakeMicrophone(const FakeMicrophone&) = delete;
  FakeMicrophone& operator=(const FakeMicrophone&) = delete;

  Result<std::unique_ptr<InputDevice>> default_input_device() override;

  // Queues buffers for the streams that run now or start later; each running
  // stream plays every buffer once, in order.
  void play(std::vector<Samples> buffers);
  // Waits until `count` streams have started in all; false after the timeout.
  bool wait_started(int count, std::chrono::milliseconds timeout);
  // Waits until every running stream has played every queued buffer.
  bool wait_played(std::chrono::milliseconds timeout);
  // Takes the device away: running streams report it once and play no more.
  void disconnect();
  [[nodiscard]] int running_streams() const;
  // Lets the silent server answer the requests that wait on it.
  void answer();
  // Devices handed out and not yet dropped, and requests still waiting for
  // the silent server.
  [[nodiscard]] int devices_alive() const;
  [[nodiscard]] int waiting_requests() const;
  [[nodiscard]] int started_streams() const;

  struct State;  // shared with the streams

 private:
  std::shared_ptr<State> state_;
  FakeDeviceScript script_;
};

}  // namespace pm::platform::fake
