// Whether a screen-capturing or remote-control application is running.
#pragma once

#include <array>
#include <string_view>

#include "platform/processes.h"

namespace pm::integrity::screen_record {

inline constexpr std::array<std::string_view, 16> CAPTURE_APPS = {
    "obs",       "obs64",      "screenflow",  "screenflick",     "camtasia", "kap",
    "recordit",  "gyroflow",   "anydesk",     "teamviewer",      "teamviewerd",
    "screens for mac",         "splashtop",   "parsec",          "jump desktop", "remotix"};

// A name is one of the applications when it starts with the entry and the
// entry is not followed by a word character: "obs studio" and "obs.app" are
// OBS, "obsidian" and "obs-cli" are not.
bool names_capture_app(std::string_view lowered_name);

bool is_screen_recording(platform::ProcessTable& table = platform::system_processes());

}  // namespace pm::integrity::screen_record
