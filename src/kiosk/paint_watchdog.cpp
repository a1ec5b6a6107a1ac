#include "kiosk/paint_watchdog.h"

#include <thread>

#include "core/log.h"
#include "core/log_targets.h"

namespace pm::kiosk::paint_watchdog {

std::optional<JoinHandle> arm(Timings timings) {
  const std::uint64_t armed = GENERATION.fetch_add(1) + 1;
  auto thread = spawn("pm-paint-watchdog", [armed, timings] {
    for (auto waited = std::chrono::milliseconds(0); waited < timings.limit; waited += timings.step) {
      std::this_thread::sleep_for(timings.step);
      if (GENERATION.load() != armed) return;
    }
  });
  if (!thread) {
    PM_WARN(targets::KIOSK_PAINT_WATCHDOG, "kiosk: failed to spawn paint watchdog: {}", thread.error().display());
    return std::nullopt;
  }
  return std::move(*thread);
}

void disarm() { GENERATION.fetch_add(1); }

}  // namespace pm::kiosk::paint_watchdog
