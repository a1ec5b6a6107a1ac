// Which application is frontmost on the desktop.
#pragma once

#include <optional>
#include <string>

namespace pm::platform {

// The application id of the active window (its GTK application id, else the
// class of its WM_CLASS), on the named X display ("" for $DISPLAY). An empty
// text when no window is active or the active one names no application;
// nothing when the desktop cannot tell (no display, no window manager that
// publishes the active window, the window vanished while being read).
std::optional<std::string> frontmost_app_id(const std::string& display_name);

}  // namespace pm::platform
