// What the microphone's buffers become: 32-bit floats, and for the recorder
// one mono value per frame.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/microphone.h"

namespace pm::audio {

inline float sample_to_float(std::int16_t s) { return static_cast<float>(s) / 32768.0f; }
inline float sample_to_float(std::uint16_t s) { return static_cast<float>(static_cast<int>(s) - 32768) / 32768.0f; }
inline float sample_to_float(float s) { return s; }

// Every sample converted, all channels alike.
std::vector<float> to_float(const platform::InputBuffer& buffer);

// One value per whole interleaved frame, the mean of its channels; a partial
// frame at the end is dropped. With fewer than two channels the samples pass.
std::vector<float> mix_to_mono(std::span<const float> samples, std::uint16_t channels);

// The recorder's buffer for one delivered buffer: converted, then mixed.
std::vector<float> recorder_buffer(const platform::InputBuffer& buffer, std::uint16_t channels);

}  // namespace pm::audio
