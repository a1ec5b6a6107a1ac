// The event loop of a connection of our own that a thread serves: every
// event goes to the handler until the wake descriptor is written.
#pragma once

#include <X11/Xlib.h>

#include <functional>
#include <string>

#include "core/error.h"

namespace pm::platform::x11 {

// A connection of our own to `display_name` ($DISPLAY when empty).
Result<Display*> open_display(const std::string& display_name);

// A connection for a thread to serve, and the eventfd that ends its
// serve_events; the caller closes both.
struct Served {
  Display* display = nullptr;
  int wake = -1;
};
Result<Served> open_served(const std::string& display_name);

// Returns when `wake` becomes readable; fails when the connection closes or
// the wait fails.
Result<void> serve_events(Display* display, int wake, const std::function<void(XEvent&)>& on_event);

// Ends a serve_events waiting on the eventfd `wake`, from any thread.
void wake_events(int wake);

}  // namespace pm::platform::x11
