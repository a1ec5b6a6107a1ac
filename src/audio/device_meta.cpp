#include "audio/device_meta.h"

namespace pm::audio {

Mutex<std::optional<DeviceMeta>>& DEVICE_META() {
  static auto* meta = new Mutex<std::optional<DeviceMeta>>();
  return *meta;
}

}  // namespace pm::audio
