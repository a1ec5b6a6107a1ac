#include "platform/system_hotkeys.h"

#include <map>

#include "core/mutex.h"

namespace pm::platform {
namespace {

class InProcessHotKeys final : public SystemHotKeys {
 public:
  InProcessHotKeys() {
    auto table = table_.lock();
    for (std::int32_t id : {32, 33, 36, 62, 79, 80, 81, 82, 160}) (*table)[id] = true;
  }

  std::optional<bool> enabled(std::int32_t id) override {
    auto table = table_.lock();
    auto it = table->find(id);
    if (it == table->end()) return std::nullopt;
    return it->second;
  }

  Result<void> set_enabled(std::int32_t id, bool enabled) override {
    auto table = table_.lock();
    auto it = table->find(id);
    if (it == table->end()) return failf("no system hot key {}", id);
    it->second = enabled;
    return {};
  }

 private:
  Mutex<std::map<std::int32_t, bool>> table_;
};

}  // namespace

SystemHotKeys& system_hotkeys() {
  static auto* keys = new InProcessHotKeys();
  return *keys;
}

}  // namespace pm::platform
