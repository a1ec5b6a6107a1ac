// Kiosk entry and exit for one window: full screen on its monitor, above
// every other window, on every workspace, out of the taskbar and pager, not
// resizable, with the keyboard filter and the system hot keys off; and back.
// Main thread only.
#pragma once

#include <optional>

#include "kiosk/kiosk_error.h"
#include "kiosk/window_shell.h"

typedef struct _GtkWindow GtkWindow;

namespace pm::kiosk {

// Where the window is to be shown full screen.
using MonitorOf = std::optional<window_shell::Monitor> (*)(GtkWindow* window);

// Saves the window's state (unless an earlier entry saved it) and locks it
// over the monitor `monitor_of` names. A failure part-way is undone as by
// leave(): the window is restored from the saved state, which is dropped.
KioskResult<void> enter(GtkWindow* window, MonitorOf monitor_of = window_shell::current_monitor);

// Unlocks the window and restores the saved state; without one, only makes
// the window an ordinary one again (decorated, resizable, not above, in the
// taskbar, at least 1024 x 700).
KioskResult<void> leave(GtkWindow* window);

}  // namespace pm::kiosk
