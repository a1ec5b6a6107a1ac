// The desktop's system-wide hot keys (switching spaces, showing the desktop,
// and the like), by their numeric identifiers.
#pragma once

#include <cstdint>
#include <optional>

#include "core/error.h"

namespace pm::platform {

class SystemHotKeys {
 public:
  virtual ~SystemHotKeys() = default;
  // Whether the desktop has such hot keys at all.
  [[nodiscard]] virtual bool present() const { return true; }
  // Whether the hot key is on; nothing when its state cannot be read.
  virtual std::optional<bool> enabled(std::int32_t id) = 0;
  virtual Result<void> set_enabled(std::int32_t id, bool enabled) = 0;
};

// This desktop's hot keys. Linux desktops share no such service: there is
// nothing to read or switch (each window manager binds its own chords, which
// the kiosk's keyboard grab catches instead).
SystemHotKeys& system_hotkeys();

}  // namespace pm::platform
