// The system hot keys the kiosk switches off while it is engaged, and puts
// back as they were.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/system_hotkeys.h"

namespace pm::kiosk::system_hotkeys {

inline constexpr std::array<std::int32_t, 9> IDS = {32, 33, 62, 36, 160, 79, 81, 80, 82};

// True from apply() until release().
inline std::atomic<bool> ACTIVE{false};

// Saves the state of each hot key and switches it off. A key whose state
// cannot be read is left alone: saving a guess would leave it off for good.
void apply(platform::SystemHotKeys& keys = platform::system_hotkeys());
// Puts every saved key back to its saved state.
void release(platform::SystemHotKeys& keys = platform::system_hotkeys());

// What apply() saved, in the order handled.
std::vector<std::pair<std::int32_t, bool>> saved();

}  // namespace pm::kiosk::system_hotkeys
