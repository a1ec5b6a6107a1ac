#include "kiosk/commands.h"

#include <gtk/gtk.h>

#include "crash/filing.h"
#include "crash/state.h"
#include "integrity/remote_input.h"
#include "kiosk/keyboard_hold.h"
#include "kiosk/kiosk.h"
#include "kiosk/paint_watchdog.h"
#include "kiosk/window_watch.h"
#include "lib/flags.h"
#include "platform/window_lockdown.h"
#include "screen_snapshots/recorder.h"
#include "shell/window.h"

namespace pm::kiosk {
namespace {

namespace focus = integrity::focus;

void clear_flags(GtkWindow* window) {
  window_watch::stop(window);
  integrity::remote_input::stop();
  EXAM_IN_PROGRESS.store(false);
  crash::KIOSK_ACTIVE.store(false);
  focus::FULLSCREEN.store(false);
  focus::observer::stop();
}

void start_observer(const Target& target) {
  focus::observer::Options options;
  options.display_name = platform::display_name(target.window);
  options.own_window = platform::native_window_id(target.window);
  focus::observer::start(target.sink, std::move(options));
}

}  // namespace

std::optional<Target> target_of(const std::string& label) {
  shell::MainWindow* window = shell::MainWindow::find(label);
  if (window == nullptr) return std::nullopt;
  shell::Bridge* bridge = &window->bridge();
  Target target;
  target.window = GTK_WINDOW(window->widget());
  target.label = label;
  target.sink.emit = [bridge](std::string event, nlohmann::json payload) {
    bridge->emit(std::move(event), std::move(payload));
  };
  target.sink.request_screen_burst = screen_snapshots::trigger_burst;
  return target;
}

Result<void> enter_kiosk(const Target& target) {
  focus::FULLSCREEN.store(true);
  start_observer(target);
  EXAM_IN_PROGRESS.store(true);
  crash::KIOSK_ACTIVE.store(true);
  auto entered = enter(target.window);
  if (!entered) {
    if (entered.error().kind() == KioskError::Kind::SurfaceUnavailable) {
      crash::report_kiosk_surface_unavailable();
      clear_flags(target.window);
      return fail("SURFACE_UNAVAILABLE");
    }
    clear_flags(target.window);
    return fail(entered.error().display());
  }
  window_watch::start(target.window, target.sink);
  keyboard_hold::report_to(target.window, target.sink);
  integrity::remote_input::start(platform::display_name(target.window));
  (void)paint_watchdog::arm();  // dropped: the watchdog ends by itself
  crash::report_kiosk_entry_diag(target.label, 0, true, std::nullopt);
  return {};
}

Result<void> enter_kiosk(const std::string& label) {
  auto target = target_of(label);
  if (!target) return fail(KioskError::window_not_found().display());
  return enter_kiosk(*target);
}

Result<void> leave_kiosk(GtkWindow* window) {
  paint_watchdog::disarm();
  clear_flags(window);
  if (auto left = leave(window); !left) return fail(left.error().display());
  return {};
}

Result<void> leave_kiosk(const std::string& label) {
  auto target = target_of(label);
  if (!target) return fail(KioskError::window_not_found().display());
  return leave_kiosk(target->window);
}

void set_focus_observer(bool enabled, const std::string& label) {
  if (!enabled) {
    focus::observer::stop();
    return;
  }
  if (auto target = target_of(label)) {
    start_observer(*target);
  } else {
    focus::observer::start({nullptr, screen_snapshots::trigger_burst});
  }
}

}  // namespace pm::kiosk
