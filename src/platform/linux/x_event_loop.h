// The event loop of a connection of our own that a thread serves: every
// event goes to the handler until the wake descriptor is written.
#pragma once

#include <X11/Xlib.h>

#include <functional>

#include "core/error.h"

namespace pm::platform::x11 {

// Returns when `wake` becomes readable; fails when the connection closes or
// the wait fails.
Result<void> serve_events(Display* display, int wake, const std::function<void(XEvent&)>& on_event);

// Ends a serve_events waiting on the eventfd `wake`, from any thread.
void wake_events(int wake);

}  // namespace pm::platform::x11
