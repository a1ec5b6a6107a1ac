#pragma once

#include <atomic>

namespace pm::camera {

// While set, frames captured from the camera are turned by 180 degrees.
inline std::atomic<bool> FLIP_180{false};

}  // namespace pm::camera
