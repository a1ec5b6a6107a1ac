// The bodies of the commands enter_kiosk, leave_kiosk and set_focus_observer:
// the kiosk and its process-wide flags, the focus observer, the paint
// watchdog and the kiosk's crash reports. An error's display text is the
// command's reply. Main thread only.
#pragma once

#include <string>

#include "core/error.h"
#include "integrity/focus.h"

typedef struct _GtkWindow GtkWindow;

namespace pm::kiosk {

// The window a command acts on and where the focus observer's events go.
struct Target {
  GtkWindow* window = nullptr;
  std::string label;
  integrity::focus::FocusSink sink;
};

// The client window with that label; nothing when there is none.
std::optional<Target> target_of(const std::string& label);

// Fails with "SURFACE_UNAVAILABLE" (after filing its report) when the window
// cannot be locked yet, else with the kiosk error's text; either way the
// flags are cleared again.
Result<void> enter_kiosk(const Target& target);
Result<void> enter_kiosk(const std::string& label);

// Clears the flags first, then unlocks the window.
Result<void> leave_kiosk(GtkWindow* window);
Result<void> leave_kiosk(const std::string& label);

// Starts the focus observer for the calling window, or stops it.
void set_focus_observer(bool enabled, const std::string& label);

}  // namespace pm::kiosk
