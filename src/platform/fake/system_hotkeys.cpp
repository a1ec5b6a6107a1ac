#include "platform/fake/system_hotkeys.h"

namespace pm::platform::fake {

std::optional<bool> FakeSystemHotKeys::enabled(std::int32_t id) {
  if (unreadable.contains(id)) return std::nullopt;
  auto it = states.find(id);
  return it != states.end() ? it->second : true;
}

Result<void> FakeSystemHotKeys::set_enabled(std::int32_t id, bool enabled) {
  if (refusing.contains(id)) return failf("hot key {} refused the change", id);
  changes.emplace_back(id, enabled);
  states[id] = enabled;
  return {};
}

}  // namespace pm::platform::fake
