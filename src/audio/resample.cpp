#include "audio/resample.h"

#include <cmath>

namespace pm::audio {

std::vector<float> resample_linear(std::vector<float> input, std::uint32_t rate) {
  const std::size_t n = input.size();
  if (n == 0 || rate == TARGET_RATE || rate == 0) return input;
  const double ratio = static_cast<double>(TARGET_RATE) / static_cast<double>(rate);
  const auto m = static_cast<std::size_t>(std::round(static_cast<double>(n) * ratio));
  std::vector<float> out;
  out.reserve(m);
  for (std::size_t i = 0; i < m; ++i) {
    const double p = static_cast<double>(i) / ratio;
    auto k = static_cast<std::size_t>(std::floor(p));
    if (k >= n) k = n - 1;
    const float a = input[k];
    const float b = k + 1 < n ? input[k + 1] : a;
    const auto f = static_cast<float>(p - static_cast<double>(k));
    out.push_back((b - a) * f + a);
  }
  return out;
}

}  // namespace pm::audio
