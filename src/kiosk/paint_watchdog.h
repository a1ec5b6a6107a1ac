// A short-lived watcher armed by kiosk entry: it waits a few seconds, ending
// early when the kiosk is left or entered again, and then ends quietly.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>

#include "core/thread.h"

namespace pm::kiosk::paint_watchdog {

struct Timings {
  std::chrono::milliseconds step{200};
  std::chrono::milliseconds limit{3000};
};

// Moves on with every arming and every kiosk exit.
inline std::atomic<std::uint64_t> GENERATION{0};

// Starts the watcher thread "pm-paint-watchdog"; the caller may join the
// handle or drop it (the thread is then detached). Nothing when the thread
// cannot be started (logged).
std::optional<JoinHandle> arm(Timings timings = {});

// Ends a waiting watcher at its next step.
void disarm();

}  // namespace pm::kiosk::paint_watchdog
