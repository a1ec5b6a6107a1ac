// What the camera worker does to a decoded RGB picture before encoding it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace pm::camera {

// The three-byte pixels in reverse order (pixel k of n at n - 1 - k, each
// pixel's bytes in their order): a row-by-row picture turned by 180 degrees.
std::vector<std::uint8_t> rotated_180(std::span<const std::uint8_t> rgb);

// rotated_180 while FLIP_180 is set, else the bytes unchanged.
std::vector<std::uint8_t> maybe_rotate_180(std::vector<std::uint8_t> rgb);

// Mean of 299 R + 587 G + 114 B over every 4th pixel from the first,
// divided by 1000: 0 to 255. Pictures under one pixel give 0.
float mean_luma(std::span<const std::uint8_t> rgb);

}  // namespace pm::camera
