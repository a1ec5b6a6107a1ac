// Puts a busy desktop-like picture on the X server's root window, so that a
// capture of the real screen gives the codec detail to work on.
#pragma once

#include <cstdint>
#include <vector>

namespace pm::bench {

// Four bytes a pixel (blue, green, red, unused), rows without padding.
std::vector<std::uint8_t> desktop_picture(std::uint32_t width, std::uint32_t height);

// False when there is no X server or the picture could not be drawn.
bool paint_root_window(std::uint32_t width, std::uint32_t height);

}  // namespace pm::bench
