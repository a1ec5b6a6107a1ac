#include "kiosk/system_hotkeys.h"

#include "core/log.h"
#include "core/mutex.h"
#include "core/panic.h"
#include "core/log_targets.h"

namespace pm::kiosk::system_hotkeys {
namespace {

using Saved = std::vector<std::pair<std::int32_t, bool>>;

Mutex<Saved>& saved_keys() {
  static auto* s = new Mutex<Saved>();
  return *s;
}

Mutex<Saved>::Guard lock_saved() {
  auto guard = saved_keys().lock();
  if (guard.poisoned()) PM_PANIC("kiosk: saved hot keys poisoned");
  return guard;
}

}  // namespace

void apply(platform::SystemHotKeys& keys) {
  if (ACTIVE.exchange(true)) return;
  if (!keys.present()) {
    PM_INFO(pm::targets::KIOSK_SYSTEM_HOTKEYS,
            "hotkeys(linux): this desktop has no system hot keys to switch off; its chords are caught by the "
            "kiosk's keyboard grab");
    return;
  }
  Saved found;
  for (std::int32_t id : IDS) {
    std::optional<bool> enabled = keys.enabled(id);
    if (!enabled) {
      PM_WARN(pm::targets::KIOSK_SYSTEM_HOTKEYS, "hotkeys(linux): state of {} unreadable; left as it is", id);
      continue;
    }
    found.emplace_back(id, *enabled);
    if (auto off = keys.set_enabled(id, false); !off) {
      PM_WARN(pm::targets::KIOSK_SYSTEM_HOTKEYS, "hotkeys(linux): disable {} failed: {}", id, off.error().display());
    }
  }
  const std::size_t count = found.size();
  *lock_saved() = std::move(found);
  PM_INFO(pm::targets::KIOSK_SYSTEM_HOTKEYS, "hotkeys(linux): symbolic hot keys disabled ({} keys)", count);
}

void release(platform::SystemHotKeys& keys) {
  if (!ACTIVE.exchange(false)) return;
  if (!keys.present()) {
    PM_INFO(pm::targets::KIOSK_SYSTEM_HOTKEYS, "hotkeys(linux): no system hot keys were switched off; nothing to restore");
    return;
  }
  Saved taken;
  {
    auto saved = lock_saved();
    taken = std::exchange(*saved, {});
  }
  for (const auto& [id, enabled] : taken) {
    if (auto back = keys.set_enabled(id, enabled); !back) {
      PM_WARN(pm::targets::KIOSK_SYSTEM_HOTKEYS, "hotkeys(linux): restore {}={} failed: {}", id, enabled,
              back.error().display());
    }
  }
  PM_INFO(pm::targets::KIOSK_SYSTEM_HOTKEYS, "hotkeys(linux): symbolic hot keys restored");
}

Saved saved() { return *lock_saved(); }

}  // namespace pm::kiosk::system_hotkeys
