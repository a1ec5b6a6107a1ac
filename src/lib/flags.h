#pragma once

#include <atomic>

namespace pm {

// Set by kiosk entry, cleared by kiosk exit; while set the main window
// refuses to close.
inline std::atomic<bool> EXAM_IN_PROGRESS{false};

}  // namespace pm
