#include "camera/picture.h"

#include <cstddef>

#include "camera/flip.h"

namespace pm::camera {

std::vector<std::uint8_t> rotated_180(std::span<const std::uint8_t> rgb) {
  std::vector<std::uint8_t> out(rgb.size(), 0);
  const std::size_t n = rgb.size() / 3;
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t to = (n - 1 - k) * 3;
    out[to] = rgb[k * 3];
    out[to + 1] = rgb[k * 3 + 1];
    out[to + 2] = rgb[k * 3 + 2];
  }
  return out;
}

std::vector<std::uint8_t> maybe_rotate_180(std::vector<std::uint8_t> rgb) {
  if (!FLIP_180.load(std::memory_order_relaxed)) return rgb;
  return rotated_180(rgb);
}

float mean_luma(std::span<const std::uint8_t> rgb) {
  if (rgb.size() < 3) return 0.0f;
  constexpr std::size_t STEP = 12;  // every 4th three-byte pixel
  const std::size_t last = STEP * ((rgb.size() - 3) / STEP);
  std::uint64_t sum = 0;
  for (std::size_t at = 0; at <= last; at += STEP) {
    sum += 299ull * rgb[at] + 587ull * rgb[at + 1] + 114ull * rgb[at + 2];
  }
  const std::uint64_t count = (rgb.size() - 3) / STEP + 1;
  return static_cast<float>(static_cast<double>(sum) / static_cast<double>(count) / 1000.0);
}

}  // namespace pm::camera
