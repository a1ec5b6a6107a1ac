#include "integrity/displays.h"

#include "core/log.h"
#include "core/log_targets.h"
#include "platform/displays.h"

namespace pm::integrity::displays {

std::uint32_t count() {
  auto n = platform::active_display_count();
  if (!n) {
    PM_WARN(targets::DISPLAYS, "displays: enumeration failed: {}", n.error().display());
    return 1;
  }
  return *n;
}

}  // namespace pm::integrity::displays
