// Log targets of the kiosk's parts.
#pragma once

#include <string_view>

namespace pm::kiosk::targets {
inline constexpr std::string_view LOCKDOWN = "pellomarin_secure_client_lib::kiosk::lockdown";
inline constexpr std::string_view KEY_FILTER = "pellomarin_secure_client_lib::kiosk::key_filter";
inline constexpr std::string_view SYSTEM_HOTKEYS =
    "pellomarin_secure_client_lib::kiosk::system_hotkeys";
}  // namespace pm::kiosk::targets
