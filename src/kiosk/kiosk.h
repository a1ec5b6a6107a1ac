// Kiosk entry and exit for one window: full screen on its monitor, above
// every other window, on every workspace, out of the taskbar and pager, not
// resizable, with the keyboard filter and the system hot keys off; and back.
// Main thread only.
#pragma once

#include "kiosk/kiosk_error.h"

typedef struct _GtkWindow GtkWindow;

namespace pm::kiosk {

// Saves the window's state (unless an earlier entry saved it) and locks it.
// A failure part-way leaves what was changed and the saved state, so a later
// leave() still restores the window.
KioskResult<void> enter(GtkWindow* window);

// Unlocks the window and restores the saved state; without one, only makes
// the window an ordinary one again (decorated, resizable, not above, in the
// taskbar, at least 1024 x 700).
KioskResult<void> leave(GtkWindow* window);

}  // namespace pm::kiosk
