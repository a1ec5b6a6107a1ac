#include "kiosk/keyboard_hold.h"

#include <gtk/gtk.h>

#include <optional>

#include "core/log.h"
#include "core/log_targets.h"
#include "integrity/keyboard.h"

namespace pm::kiosk::keyboard_hold {
namespace {

constexpr const char* HOLD_KEY = "pm-keyboard-hold";

struct Hold {
  GtkWindow* window = nullptr;
  guint timer = 0;
  gulong unmap_handler = 0;
  gulong state_handler = 0;
  bool held_once = false;
  bool refusal_logged = false;
  // Whether another client keeps the keyboard from the shown window.
  bool kept_from_us = false;
  std::optional<integrity::focus::FocusSink> sink;
};

void note(Hold& hold, bool kept_from_us) {
  hold.kept_from_us = kept_from_us;
  if (hold.sink) integrity::keyboard::report(*hold.sink, kept_from_us);
}

GdkSeat* seat_of(GtkWindow* window) { return gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(window))); }

const char* status_text(GdkGrabStatus status) {
  switch (status) {
    case GDK_GRAB_SUCCESS: return "taken";
    case GDK_GRAB_ALREADY_GRABBED: return "another client holds the keyboard";
    case GDK_GRAB_INVALID_TIME: return "invalid time";
    case GDK_GRAB_NOT_VIEWABLE: return "the window is not shown";
    case GDK_GRAB_FROZEN: return "the keyboard is frozen by another grab";
    case GDK_GRAB_FAILED: return "refused";
  }
  return "refused";
}

// The server lets Ctrl+Alt+F1…F12 switch virtual terminals before any
// client sees the keys; no grab stops that. Said once per process.
void log_terminal_switch_once(GtkWindow* window) {
  static bool logged = false;
  if (logged) return;
  GdkKeymapKey* keys = nullptr;
  gint n = 0;
  GdkKeymap* keymap = gdk_keymap_get_for_display(gtk_widget_get_display(GTK_WIDGET(window)));
  if (gdk_keymap_get_entries_for_keyval(keymap, GDK_KEY_Switch_VT_1, &keys, &n) && n > 0) {
    PM_WARN(pm::targets::KIOSK_KEY_FILTER,
            "kiosk(linux): the X server switches virtual terminals (Ctrl+Alt+F1…F12) itself; the kiosk cannot stop that");
  }
  g_free(keys);
  logged = true;
}

void grab(Hold& hold) {
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(hold.window));
  GdkSeat* seat = seat_of(hold.window);
  if (surface != nullptr && gdk_display_device_is_grabbed(gtk_widget_get_display(GTK_WIDGET(hold.window)),
                                                         gdk_seat_get_keyboard(seat))) {
    note(hold, false);
    return;
  }
  const GdkGrabStatus status =
      surface == nullptr ? GDK_GRAB_NOT_VIEWABLE
                         : gdk_seat_grab(seat, surface, GDK_SEAT_CAPABILITY_KEYBOARD, TRUE, nullptr, nullptr, nullptr,
                                         nullptr);
  if (status == GDK_GRAB_SUCCESS) {
    if (!hold.held_once) PM_INFO(pm::targets::KIOSK_KEY_FILTER, "kiosk(linux): keyboard held by the exam window");
    hold.held_once = true;
    hold.refusal_logged = false;
    note(hold, false);
    return;
  }
  // A hidden window is the window watch's loss to report.
  if (status != GDK_GRAB_NOT_VIEWABLE) note(hold, true);
  if (!hold.refusal_logged) {
    PM_WARN(pm::targets::KIOSK_KEY_FILTER, "kiosk(linux): keyboard not held ({}); trying again", status_text(status));
    hold.refusal_logged = true;
  }
}

// The server ends the grab when the window stops being shown, but the
// toolkit still counts it as held: let it go there too, so that it is taken
// again once the window is back.
void forget_when_hidden(GtkWidget* widget, bool hidden) {
  if (hidden) gdk_seat_ungrab(gdk_display_get_default_seat(gtk_widget_get_display(widget)));
}

gboolean on_unmap(GtkWidget* widget, GdkEvent*, gpointer) {
  forget_when_hidden(widget, true);
  return FALSE;
}

gboolean on_state(GtkWidget* widget, GdkEventWindowState* event, gpointer) {
  forget_when_hidden(widget, (event->new_window_state & (GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_WITHDRAWN)) != 0);
  return FALSE;
}

Hold* hold_of(GtkWindow* window) { return static_cast<Hold*>(g_object_get_data(G_OBJECT(window), HOLD_KEY)); }

}  // namespace

void take(GtkWindow* window, Timings timings) {
  if (hold_of(window) != nullptr) return;
  auto* hold = new Hold{window};
  hold->unmap_handler = g_signal_connect(window, "unmap-event", G_CALLBACK(on_unmap), nullptr);
  hold->state_handler = g_signal_connect(window, "window-state-event", G_CALLBACK(on_state), nullptr);
  g_object_set_data_full(G_OBJECT(window), HOLD_KEY, hold, [](gpointer data) {
    auto* h = static_cast<Hold*>(data);
    if (h->timer != 0) g_source_remove(h->timer);
    for (gulong handler : {h->unmap_handler, h->state_handler}) {
      if (g_signal_handler_is_connected(h->window, handler)) g_signal_handler_disconnect(h->window, handler);
    }
    delete h;
  });
  log_terminal_switch_once(window);
  grab(*hold);
  hold->timer = g_timeout_add(static_cast<guint>(timings.recheck.count()), +[](gpointer data) -> gboolean {
    grab(*static_cast<Hold*>(data));
    return G_SOURCE_CONTINUE;
  }, hold);
}

void report_to(GtkWindow* window, integrity::focus::FocusSink sink) {
  Hold* hold = hold_of(window);
  if (hold == nullptr) return;
  hold->sink = std::move(sink);
  note(*hold, hold->kept_from_us);
}

void release(GtkWindow* window) {
  integrity::keyboard::LOST.store(false);
  if (hold_of(window) == nullptr) return;
  g_object_set_data(G_OBJECT(window), HOLD_KEY, nullptr);  // stops the timer
  gdk_seat_ungrab(seat_of(window));
}

bool held(GtkWindow* window) {
  return gdk_display_device_is_grabbed(gtk_widget_get_display(GTK_WIDGET(window)),
                                       gdk_seat_get_keyboard(seat_of(window)));
}

}  // namespace pm::kiosk::keyboard_hold
