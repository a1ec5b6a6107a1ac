#include "kiosk/lockdown.h"

#include <gtk/gtk.h>

#include "core/log.h"
#include "core/mutex.h"
#include "core/panic.h"
#include "kiosk/key_filter.h"
#include "kiosk/keyboard_hold.h"
#include "core/log_targets.h"
#include "kiosk/system_hotkeys.h"
#include "platform/primary_selection.h"
#include "platform/window_lockdown.h"

namespace pm::kiosk::lockdown {
namespace {

namespace p = pm::platform;

constexpr std::uintptr_t KIOSK_COLLECTION =
    p::collection::JOIN_ALL_SPACES | p::collection::STATIONARY | p::collection::FULL_SCREEN_AUXILIARY;
constexpr std::uintptr_t KIOSK_PRESENTATION =
    p::presentation::HIDE_DOCK | p::presentation::HIDE_MENU_BAR | p::presentation::DISABLE_APP_MENU |
    p::presentation::DISABLE_PROCESS_SWITCHING | p::presentation::DISABLE_SESSION_TERMINATION |
    p::presentation::DISABLE_HIDE_APPLICATION;

Mutex<std::optional<RestoreState>>& restore() {
  static auto* r = new Mutex<std::optional<RestoreState>>();
  return *r;
}

Mutex<std::optional<RestoreState>>::Guard lock_restore() {
  auto guard = restore().lock();
  if (guard.poisoned()) PM_PANIC("kiosk: saved window state poisoned");
  return guard;
}

bool surface_ready(GtkWindow* window) {
  return window != nullptr && p::native_surface(window) == p::Surface::Ready;
}

void set_shield(std::uintptr_t sharing) {
  WindowRef window;
  {
    auto state = lock_restore();
    if (!state->has_value()) return;
    window = (*state)->window;
  }
  if (surface_ready(window.get())) p::set_sharing_type(window.get(), sharing);
}

}  // namespace

WindowRef::WindowRef(GtkWindow* window) : window_(window) {
  if (window_ != nullptr) g_object_ref(window_);
}
WindowRef::WindowRef(const WindowRef& other) : WindowRef(other.window_) {}
WindowRef& WindowRef::operator=(const WindowRef& other) {
  if (this != &other) {
    WindowRef copy(other);
    std::swap(window_, copy.window_);
  }
  return *this;
}
WindowRef::~WindowRef() {
  if (window_ != nullptr) g_object_unref(window_);
}

bool save(RestoreState state) {
  std::optional<RestoreState> replaced;  // let go of after the lock: it may hold a window's last reference
  {
    auto saved = lock_restore();
    if (saved->has_value() && (*saved)->window.get() == state.window.get()) {
      PM_INFO(pm::targets::KIOSK_LOCKDOWN, "kiosk: entered again; keeping the state saved before the lockdown");
      return false;
    }
    replaced = std::exchange(*saved, std::move(state));
  }
  return true;
}

std::optional<RestoreState> saved() { return *lock_restore(); }

void apply(GtkWindow* window) {
  if (surface_ready(window)) {
    p::set_collection_behavior(window, KIOSK_COLLECTION);
    p::set_presentation_options(window, KIOSK_PRESENTATION);
    p::set_sharing_type(window, p::sharing::NONE);
    p::set_window_level(window, p::SHIELDING_LEVEL);
    p::set_style_mask(window, p::style_mask(window) & ~p::style::RESIZABLE);
    PM_INFO(pm::targets::KIOSK_LOCKDOWN,
            "kiosk(linux): shield_level={} window_level_now={} style_mask_now={:#x} presentation_opts={:#x}",
            p::SHIELDING_LEVEL, p::window_level(window), p::style_mask(window), p::presentation_options());
  }
  key_filter::install(p::display_name(window));
  key_filter::attach(window);
  keyboard_hold::take(window);
  p::refuse_primary_selection(window);
  system_hotkeys::apply();
}

namespace {

// A window manager that puts back its own pre-full-screen geometry when the
// window leaves full screen can do so after our resize has landed; the saved
// geometry is set once more when the window reports it has left full screen.
struct PendingGeometry {
  window_shell::Size size;
  window_shell::Position position;
  gulong handler = 0;
};

gboolean on_left_fullscreen(GtkWidget* widget, GdkEventWindowState* event, gpointer data) {
  auto* pending = static_cast<PendingGeometry*>(data);
  if ((event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0) return FALSE;
  auto* window = GTK_WINDOW(widget);
  (void)window_shell::set_size(window, pending->size);
  window_shell::set_position(window, pending->position);
  g_signal_handler_disconnect(widget, pending->handler);
  return FALSE;
}

void reapply_once_out_of_fullscreen(GtkWindow* window, window_shell::Size size, window_shell::Position position) {
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  if (surface == nullptr || (gdk_window_get_state(surface) & GDK_WINDOW_STATE_FULLSCREEN) == 0) return;
  auto* pending = new PendingGeometry{size, position};
  pending->handler = g_signal_connect_data(
      window, "window-state-event", G_CALLBACK(on_left_fullscreen), pending,
      [](gpointer data, GClosure*) { delete static_cast<PendingGeometry*>(data); }, GConnectFlags{});
}

}  // namespace

KioskResult<void> restore_state(GtkWindow* window) {
  std::optional<RestoreState> state = std::exchange(*lock_restore(), std::nullopt);
  if (!state) return {};
  p::set_presentation_options(window, state->presentation_options);
  if (surface_ready(window)) {
    p::set_collection_behavior(window, state->collection_behavior);
    p::set_sharing_type(window, state->sharing_type);
    p::set_style_mask(window, state->style_mask);
    p::set_window_level(window, state->level);
  }
  if (auto sized = window_shell::set_size(window, state->size); !sized) {
    return std::unexpected(KioskError::shell(sized.error()));
  }
  window_shell::set_position(window, state->position);
  reapply_once_out_of_fullscreen(window, state->size, state->position);
  return {};
}

void lift_for_capture() { set_shield(p::sharing::READ_ONLY); }

void lower_after_capture() { set_shield(p::sharing::NONE); }

}  // namespace pm::kiosk::lockdown
