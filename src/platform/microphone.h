// The system's microphone: the default input device, its default input
// configuration and an input stream that hands every delivered buffer to a
// data callback on the audio system's own thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <variant>

#include "core/error.h"

namespace pm::platform {

// The backend that every device description names.
inline constexpr const char* AUDIO_BACKEND = "pulseaudio";

// The longest any one wait on the sound server lasts: a server that takes the
// connection and then stays silent must not hold a caller.
inline constexpr std::chrono::seconds SOUND_SERVER_LIMIT{5};
inline std::string sound_server_silent_text() {
  return "the sound server did not answer within " + std::to_string(SOUND_SERVER_LIMIT.count()) + " s";
}

enum class SampleFormat { I16, U16, F32, Other };

struct InputConfig {
  std::uint32_t sample_rate = 0;
  std::uint16_t channels = 0;
  SampleFormat format = SampleFormat::F32;
  std::string format_name;  // "I16", "F32", or the system's own name
};

// One delivered buffer: the interleaved samples of one system callback.
using InputBuffer =
    std::variant<std::span<const std::int16_t>, std::span<const std::uint16_t>, std::span<const float>>;

using DataCallback = std::function<void(const InputBuffer&)>;
// A runtime error of the stream, such as the device going away.
using ErrorCallback = std::function<void(const std::string& text)>;

// Capture runs from start() until the stream is dropped.
class InputStream {
 public:
  virtual ~InputStream() = default;
  virtual Result<void> start() = 0;
};

class InputDevice {
 public:
  virtual ~InputDevice() = default;
  virtual Result<std::string> name() = 0;
  virtual Result<InputConfig> default_input_config() = 0;
  // Builds a stream at the given configuration with the system's default
  // buffer size. When the device stops being available the stream pauses and
  // calls on_error once with the device-not-available text.
  virtual Result<std::unique_ptr<InputStream>> build_input_stream(const InputConfig& config,
                                                                  DataCallback on_data,
                                                                  ErrorCallback on_error) = 0;
};

class Microphone {
 public:
  virtual ~Microphone() = default;
  // Nothing when the system has no default input device; an error when the
  // sound server does not answer.
  virtual Result<std::unique_ptr<InputDevice>> default_input_device() = 0;
};

// The machine's own microphone (never destroyed).
Microphone& system_microphone();

// "not_determined", "restricted", "denied" or "authorized".
std::string microphone_permission();

}  // namespace pm::platform
