// JPEG encoding of 8-bit RGB pictures and decoding of JPEG data to RGB.
// Errors carry the codec's own text.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/error.h"

namespace pm::jpeg {

struct RgbImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgb;  // three bytes a pixel, row by row
};

// Baseline JPEG of an RGB picture; quality 1 to 100. The output buffer starts
// at width x height bytes.
Result<std::vector<std::uint8_t>> encode_rgb(std::span<const std::uint8_t> rgb, std::uint32_t width,
                                             std::uint32_t height, int quality);

Result<RgbImage> decode_to_rgb(std::span<const std::uint8_t> jpeg);

}  // namespace pm::jpeg
