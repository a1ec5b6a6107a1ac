// The log target of each module, its path in the host library.
#pragma once

#include <string_view>

namespace pm::targets {
inline constexpr std::string_view LIB = "pellomarin_secure_client_lib";
inline constexpr std::string_view IPC = "pellomarin_secure_client_lib::ipc";
inline constexpr std::string_view TOKEN = "pellomarin_secure_client_lib::token";
inline constexpr std::string_view CRASH = "pellomarin_secure_client_lib::crash";
inline constexpr std::string_view HEARTBEAT = "pellomarin_secure_client_lib::heartbeat";
inline constexpr std::string_view KIOSK = "pellomarin_secure_client_lib::kiosk";
inline constexpr std::string_view KIOSK_PAINT_WATCHDOG =
    "pellomarin_secure_client_lib::kiosk::paint_watchdog";
inline constexpr std::string_view DISPLAYS = "pellomarin_secure_client_lib::integrity::displays";
inline constexpr std::string_view FOCUS = "pellomarin_secure_client_lib::integrity::focus";
inline constexpr std::string_view PROCESSES = "pellomarin_secure_client_lib::integrity::processes";
inline constexpr std::string_view SCREEN_RECORD =
    "pellomarin_secure_client_lib::integrity::screen_record";
inline constexpr std::string_view VM_DETECT = "pellomarin_secure_client_lib::integrity::vm_detect";
inline constexpr std::string_view SCREEN_SNAPSHOTS = "pellomarin_secure_client_lib::screen_snapshots";
inline constexpr std::string_view WEBCAM_SNAPSHOTS = "pellomarin_secure_client_lib::webcam_snapshots";
inline constexpr std::string_view CAMERA = "pellomarin_secure_client_lib::camera";
inline constexpr std::string_view AUDIO = "pellomarin_secure_client_lib::audio";
inline constexpr std::string_view MIC_PROBE = "pellomarin_secure_client_lib::mic_probe";
inline constexpr std::string_view SHELL = "pellomarin_secure_client_lib::shell";
inline constexpr std::string_view KIOSK_LOCKDOWN = "pellomarin_secure_client_lib::kiosk::lockdown";
inline constexpr std::string_view KIOSK_KEY_FILTER = "pellomarin_secure_client_lib::kiosk::key_filter";
inline constexpr std::string_view KIOSK_SYSTEM_HOTKEYS =
    "pellomarin_secure_client_lib::kiosk::system_hotkeys";
inline constexpr std::string_view SOCKETIO = "pellomarin_secure_client_lib::net::socketio";
}  // namespace pm::targets
