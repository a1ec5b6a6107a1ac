#include "kiosk/kiosk.h"

#include "core/log.h"
#include "kiosk/key_filter.h"
#include "kiosk/keyboard_hold.h"
#include "kiosk/lockdown.h"
#include "core/log_targets.h"
#include "kiosk/system_hotkeys.h"
#include "kiosk/window_shell.h"
#include "platform/primary_selection.h"
#include "platform/window_lockdown.h"

namespace pm::kiosk {
namespace {

namespace ws = window_shell;
namespace p = pm::platform;

constexpr ws::Size ORDINARY_MIN_SIZE{1024, 700};

KioskResult<void> shell_step(Result<void> step) {
  if (!step) return std::unexpected(KioskError::shell(step.error()));
  return {};
}

lockdown::RestoreState read_state(GtkWindow* window) {
  lockdown::RestoreState state;
  state.position = ws::outer_position(window);
  state.size = ws::outer_size(window);
  state.presentation_options = p::presentation_options();
  if (p::native_surface(window) == p::Surface::Ready) {
    state.collection_behavior = p::collection_behavior(window);
    state.sharing_type = p::sharing_type(window);
    state.level = p::window_level(window);
    state.style_mask = p::style_mask(window);
  }
  state.window = lockdown::WindowRef(window);
  return state;
}

KioskResult<void> cover_monitor(GtkWindow* window, const std::optional<ws::Monitor>& monitor) {
  if (!monitor) return {};
  if (auto r = shell_step(ws::set_size(window, monitor->size)); !r) return r;
  ws::set_position(window, monitor->position);
  const ws::SizeLimit exact{monitor->size, ws::Unit::Physical};
  if (auto r = shell_step(ws::set_min_size(window, exact)); !r) return r;
  return shell_step(ws::set_max_size(window, exact));
}

KioskResult<void> lock(GtkWindow* window, MonitorOf monitor_of) {
  // The monitor is read and its size checked before the window changes: a
  // monitor without a usable size leaves the window as it was. Taking the
  // decorations off and putting them back would have the window manager
  // re-frame the window and move it by its frame, some time after the
  // position has been restored.
  std::optional<ws::Monitor> monitor = monitor_of(window);
  if (monitor) {
    if (auto r = shell_step(ws::check_size(window, monitor->size)); !r) return r;
  }
  ws::set_decorations(window, false);
  ws::set_resizable(window, false);
  if (auto r = cover_monitor(window, monitor); !r) return r;
  ws::set_always_on_top(window, true);
  ws::set_skip_taskbar(window, true);
  lockdown::apply(window);
  ws::set_focus(window);
  return {};
}

}  // namespace

KioskResult<void> enter(GtkWindow* window, MonitorOf monitor_of) {
  lockdown::RestoreState state = read_state(window);
  switch (p::native_surface(window)) {
    case p::Surface::Missing: return std::unexpected(KioskError::surface_unavailable());
    case p::Surface::Foreign:
      return std::unexpected(KioskError::platform("the window is not on an X11 display"));
    case p::Surface::Ready: break;
  }
  lockdown::save(std::move(state));

  auto locked = lock(window, monitor_of);
  if (!locked) {
    // A half-locked window is neither usable nor safe to save again.
    if (auto left = leave(window); !left) {
      PM_WARN(pm::targets::KIOSK_LOCKDOWN, "kiosk: undoing the failed entry: {}", left.error().display());
    }
  }
  return locked;
}

KioskResult<void> leave(GtkWindow* window) {
  system_hotkeys::release();
  key_filter::uninstall();
  key_filter::detach(window);
  keyboard_hold::release(window);
  p::allow_primary_selection(window);
  ws::set_always_on_top(window, false);
  ws::set_skip_taskbar(window, false);
  ws::set_decorations(window, true);
  ws::set_resizable(window, true);
  if (auto r = shell_step(ws::set_min_size(window, ws::SizeLimit{ORDINARY_MIN_SIZE, ws::Unit::Logical})); !r) {
    return r;
  }
  if (auto r = shell_step(ws::set_max_size(window, std::nullopt)); !r) return r;
  return lockdown::restore_state(window);
}

}  // namespace pm::kiosk
