#include "platform/displays.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>

namespace pm::platform {

// A connection of our own: the probe may run off the main thread, where the
// toolkit's connection must not be used.
Result<std::uint32_t> active_display_count() {
  Display* dpy = XOpenDisplay(nullptr);
  if (dpy == nullptr) return fail("cannot open the X display");
  int event_base = 0, error_base = 0;
  if (!XRRQueryExtension(dpy, &event_base, &error_base)) {
    XCloseDisplay(dpy);
    return fail("the X server has no RandR extension");
  }
  int count = 0;
  XRRMonitorInfo* monitors = XRRGetMonitors(dpy, DefaultRootWindow(dpy), True, &count);
  if (monitors != nullptr) XRRFreeMonitors(monitors);
  XCloseDisplay(dpy);
  if (monitors == nullptr || count < 0) return fail("listing the monitors failed");
  return std::min(static_cast<std::uint32_t>(count), MAX_DISPLAYS);
}

}  // namespace pm::platform
