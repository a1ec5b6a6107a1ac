// Active displays as the window system reports them.
#pragma once

#include <cstdint>

#include "core/error.h"

namespace pm::platform {

inline constexpr std::uint32_t MAX_DISPLAYS = 16;

// How many active displays there are (at most MAX_DISPLAYS).
Result<std::uint32_t> active_display_count();

}  // namespace pm::platform
