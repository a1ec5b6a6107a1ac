// The desktop side of the kiosk: what the window and the application looked
// like before the lockdown, the lockdown of the window's desktop settings and
// their undoing, and the capture shield around the recorder's own captures.
// Main thread only.
#pragma once

#include <cstdint>
#include <optional>

#include "kiosk/kiosk_error.h"
#include "kiosk/window_shell.h"

typedef struct _GtkWindow GtkWindow;

namespace pm::kiosk::lockdown {

// A counted reference to the window, so a saved state never dangles.
class WindowRef {
 public:
  WindowRef() = default;
  explicit WindowRef(GtkWindow* window);
  WindowRef(const WindowRef& other);
  WindowRef& operator=(const WindowRef& other);
  ~WindowRef();
  [[nodiscard]] GtkWindow* get() const { return window_; }

 private:
  GtkWindow* window_ = nullptr;
};

struct RestoreState {
  window_shell::Position position;
  window_shell::Size size;
  std::uintptr_t collection_behavior = 0;
  std::uintptr_t presentation_options = 0;
  std::uintptr_t sharing_type = 1;
  std::intptr_t level = 0;
  std::uintptr_t style_mask = 0;
  WindowRef window;
};

// Saves the state unless one saved for the same window is there already: a
// second entry would otherwise save the locked state, and leaving would keep
// the desktop locked. Returns whether it was saved.
bool save(RestoreState state);
// A copy of the saved state, for inspection.
std::optional<RestoreState> saved();

// Locks the window's desktop settings, the keyboard filter and the system
// hot keys; settings the window cannot take yet are skipped.
void apply(GtkWindow* window);

// Puts the saved state back and forgets it; nothing to do without one.
KioskResult<void> restore_state(GtkWindow* window);

// Let the recorder's own capture see the locked window, and hide it again.
// On the main thread only, like the rest of this module: the recorder's
// capture hooks post these to it.
void lift_for_capture();
void lower_after_capture();

}  // namespace pm::kiosk::lockdown
