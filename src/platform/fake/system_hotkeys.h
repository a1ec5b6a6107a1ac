// Scriptable hot keys for tests: states to start from, ids whose state cannot
// be read, ids that refuse to change, and every change made.
#pragma once

#include <map>
#include <set>
#include <utility>
#include <vector>

#include "platform/system_hotkeys.h"

namespace pm::platform::fake {

class FakeSystemHotKeys final : public SystemHotKeys {
 public:
  std::map<std::int32_t, bool> states;
  std::set<std::int32_t> unreadable;
  std::set<std::int32_t> refusing;
  std::vector<std::pair<std::int32_t, bool>> changes;

  std::optional<bool> enabled(std::int32_t id) override;
  Result<void> set_enabled(std::int32_t id, bool enabled) override;
};

}  // namespace pm::platform::fake
