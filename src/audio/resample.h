// Linear resampling of one capture buffer to the encoder's 48 kHz. Each
// buffer stands alone: nothing carries over from the buffer before.
#pragma once

#include <cstdint>
#include <vector>

namespace pm::audio {

inline constexpr std::uint32_t TARGET_RATE = 48000;

// Output length: n × 48000 / rate, rounded half away from zero. An empty
// buffer, or one already at 48 kHz, comes back unchanged.
std::vector<float> resample_linear(std::vector<float> input, std::uint32_t rate);

}  // namespace pm::audio
