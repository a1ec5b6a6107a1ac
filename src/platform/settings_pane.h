// Sends the user to the system settings where a device permission is given.
#pragma once

#include <string>
#include <vector>

#include "core/error.h"

namespace pm::platform {

enum class SettingsPane { Camera, Microphone, ScreenCapture };

// The fixed program and arguments that open the pane on this system.
std::vector<std::string> settings_pane_command(SettingsPane pane);

// Starts the program (found through the search path); it is reaped when it
// exits but not waited for. Only a failure to start it is an error, with the
// system's text; its exit status is not looked at.
Result<void> run_settings_opener(const std::vector<std::string>& command);

inline Result<void> open_settings_pane(SettingsPane pane) {
  return run_settings_opener(settings_pane_command(pane));
}

}  // namespace pm::platform
