#pragma once

#include <atomic>

namespace pm::integrity::focus {

// Whether the main window has keyboard focus (the window guard writes it).
inline std::atomic<bool> HAS_FOCUS{true};
// Whether the kiosk has put the window into full screen.
inline std::atomic<bool> FULLSCREEN{false};

}  // namespace pm::integrity::focus
