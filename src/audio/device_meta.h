// The description of the device the recorder captures from, published by the
// capture thread before any buffer reaches the encoder.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/mutex.h"

namespace pm::audio {

struct DeviceMeta {
  std::string device_name;  // "unknown" when the system gives no name
  std::uint32_t sample_rate = 0;
  std::uint16_t channel_count = 0;
  std::string backend;
};

// Empty until the first capture start; each start replaces it, nothing
// empties it again.
Mutex<std::optional<DeviceMeta>>& DEVICE_META();

}  // namespace pm::audio
