#include "audio/samples.h"

namespace pm::audio {

std::vector<float> to_float(const platform::InputBuffer& buffer) {
  return std::visit(
      [](auto samples) {
        std::vector<float> out;
        out.reserve(samples.size());
        for (auto s : samples) out.push_back(sample_to_float(s));
        return out;
      },
      buffer);
}

std::vector<float> mix_to_mono(std::span<const float> samples, std::uint16_t channels) {
  if (channels < 2) return {samples.begin(), samples.end()};
  const std::size_t frames = samples.size() / channels;
  std::vector<float> out;
  out.reserve(frames);
  for (std::size_t f = 0; f < frames; ++f) {
    float sum = -0.0f;
    for (std::size_t c = 0; c < channels; ++c) sum += samples[f * channels + c];
    out.push_back(sum / static_cast<float>(channels));
  }
  return out;
}

std::vector<float> recorder_buffer(const platform::InputBuffer& buffer, std::uint16_t channels) {
  auto converted = to_float(buffer);
  if (channels < 2) return converted;
  return mix_to_mono(converted, channels);
}

}  // namespace pm::audio
