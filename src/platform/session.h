// What kind of desktop session the client runs in.
#pragma once

namespace pm::platform {

// A Wayland session (XDG_SESSION_TYPE "wayland", or WAYLAND_DISPLAY set):
// the client's window still works through XWayland, but X11 capture and the
// focus and stacking watch see only X11 windows, not other applications'.
bool wayland_session();

// Before the toolkit starts: on a Wayland session the window is opened on
// X11 (XWayland), the only display the kiosk can lock.
void open_windows_on_x11();

}  // namespace pm::platform
