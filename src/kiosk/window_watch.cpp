#include "kiosk/window_watch.h"

#include <gtk/gtk.h>

namespace pm::kiosk::window_watch {
namespace {

namespace focus = integrity::focus;

constexpr const char* WATCH_KEY = "pm-window-watch";

struct Watch {
  focus::FocusSink sink;
  gulong state_handler = 0;
  gulong unmap_handler = 0;
  bool hidden = false;
};

bool hidden_now(GtkWidget* widget) {
  GdkWindow* surface = gtk_widget_get_window(widget);
  if (surface == nullptr || !gtk_widget_get_mapped(widget) || !gdk_window_is_viewable(surface)) return true;
  return (gdk_window_get_state(surface) & (GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_WITHDRAWN)) != 0;
}

bool fullscreen_now(GtkWidget* widget) {
  GdkWindow* surface = gtk_widget_get_window(widget);
  return surface != nullptr && !hidden_now(widget) &&
         (gdk_window_get_state(surface) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
}

void update(GtkWidget* widget, Watch& watch, bool hidden) {
  focus::WINDOW_SHOWN_FULLSCREEN.store(!hidden && fullscreen_now(widget));
  if (hidden && !watch.hidden) focus::emit_focus(watch.sink, false);
  watch.hidden = hidden;
}

gboolean on_state(GtkWidget* widget, GdkEventWindowState* event, gpointer data) {
  const bool hidden = !gtk_widget_get_mapped(widget) ||
                      (event->new_window_state & (GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_WITHDRAWN)) != 0;
  update(widget, *static_cast<Watch*>(data), hidden);
  return FALSE;
}

gboolean on_unmap(GtkWidget* widget, GdkEvent*, gpointer data) {
  update(widget, *static_cast<Watch*>(data), true);
  return FALSE;
}

}  // namespace

void start(GtkWindow* window, focus::FocusSink sink) {
  stop(window);
  auto* watch = new Watch{std::move(sink)};
  GtkWidget* widget = GTK_WIDGET(window);
  watch->hidden = hidden_now(widget);
  focus::WINDOW_SHOWN_FULLSCREEN.store(fullscreen_now(widget));
  watch->state_handler = g_signal_connect(widget, "window-state-event", G_CALLBACK(on_state), watch);
  watch->unmap_handler = g_signal_connect(widget, "unmap-event", G_CALLBACK(on_unmap), watch);
  g_object_set_data_full(G_OBJECT(window), WATCH_KEY, watch, [](gpointer data) { delete static_cast<Watch*>(data); });
}

void stop(GtkWindow* window) {
  auto* watch = static_cast<Watch*>(g_object_get_data(G_OBJECT(window), WATCH_KEY));
  focus::WINDOW_SHOWN_FULLSCREEN.store(false);
  if (watch == nullptr) return;
  g_signal_handler_disconnect(window, watch->state_handler);
  g_signal_handler_disconnect(window, watch->unmap_handler);
  g_object_set_data(G_OBJECT(window), WATCH_KEY, nullptr);
}

}  // namespace pm::kiosk::window_watch
