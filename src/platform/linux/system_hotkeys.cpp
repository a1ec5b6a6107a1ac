#include "platform/system_hotkeys.h"

namespace pm::platform {
namespace {

class NoHotKeys final : public SystemHotKeys {
 public:
  [[nodiscard]] bool present() const override { return false; }
  std::optional<bool> enabled(std::int32_t) override { return std::nullopt; }
  Result<void> set_enabled(std::int32_t id, bool) override { return failf("no system hot key {}", id); }
};

}  // namespace

SystemHotKeys& system_hotkeys() {
  static auto* keys = new NoHotKeys();
  return *keys;
}

}  // namespace pm::platform
