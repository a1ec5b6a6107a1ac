// The configuration each recorder is started with: whom it reports to, how it
// signs, where it queues, and its own timing. Plain values: the recorder
// copies them for its worker and for every upload task.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/error.h"

namespace pm::evidence {

// The fields every recorder's configuration starts with.
struct RecorderConfig {
  std::string session_id;    // the secure session id
  std::string api_origin;    // origin of the recorder's GraphQL calls
  std::string graphql_path;  // appended to the origin as it is
  std::string bearer;        // the sign-in token of those calls
  std::string hmac_key;      // hexadecimal, signs every envelope
  std::filesystem::path queue_dir;  // data dir / queue folder name / session id
};

// A callable that any thread may call; copies of a configuration share it.
using CaptureHook = std::shared_ptr<const std::function<void()>>;

struct ScreenConfig : RecorderConfig {
  CaptureHook before_capture;  // may be empty
  CaptureHook after_capture;   // may be empty
  std::uint32_t interval_secs = 0;
};

struct WebcamConfig : RecorderConfig {
  std::uint32_t interval_secs = 0;
  bool burst_on_critical_event = false;
};

struct AudioConfig : RecorderConfig {
  std::uint32_t chunk_secs = 0;
  std::uint32_t bitrate_kbps = 0;
};

// The queue folder names under the per-application data directory.
inline constexpr const char* SCREEN_QUEUE_FOLDER = "secure-exam-screen";
inline constexpr const char* WEBCAM_QUEUE_FOLDER = "secure-exam-webcam";
inline constexpr const char* AUDIO_QUEUE_FOLDER = "secure-exam-audio";

// data_dir / folder / session_id; nothing is created. The session id comes
// from the page, so it must be one plain folder name ("..", "a/b" and the
// like are refused) and cannot steer the queue outside the data directory.
Result<std::filesystem::path> queue_dir_for(const std::filesystem::path& data_dir,
                                            std::string_view folder, std::string_view session_id);

}  // namespace pm::evidence
