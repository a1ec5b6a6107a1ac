// While the kiosk is engaged, what the window manager really does with the
// exam window: whether it is shown full screen over its monitor (the
// heartbeat's reading); hiding it (show desktop, another workspace,
// minimising, unmapping) or taking it out of full screen or off its monitor
// is a focus loss each time, and the window is put back until it is shown
// full screen again. Main thread only.
#pragma once

#include "integrity/focus.h"

typedef struct _GtkWindow GtkWindow;

namespace pm::kiosk::window_watch {

// Reads the window's state now and follows it until stop().
void start(GtkWindow* window, integrity::focus::FocusSink sink);
// Stops following; the window counts as not shown full screen.
void stop(GtkWindow* window);

}  // namespace pm::kiosk::window_watch
