#include "kiosk/window_watch.h"

#include <gtk/gtk.h>

#include <optional>

#include "core/log.h"
#include "core/log_targets.h"
#include "kiosk/window_shell.h"
#include "platform/window_lockdown.h"

namespace pm::kiosk::window_watch {
namespace {

namespace focus = integrity::focus;
namespace ws = window_shell;

constexpr const char* WATCH_KEY = "pm-window-watch";
// How often a displaced window is put back, at most.
constexpr guint PUT_BACK_INTERVAL_MS = 300;

struct Watch {
  focus::FocusSink sink;
  GtkWindow* window = nullptr;
  // Where the kiosk showed the window; nothing when it could not tell.
  std::optional<ws::Monitor> monitor;
  gulong state_handler = 0;
  gulong unmap_handler = 0;
  gulong configure_handler = 0;
  guint put_back_timer = 0;
  // Seen shown full screen since the start: until then the window manager
  // may still be carrying out the kiosk's own requests.
  bool settled = false;
  // A loss reported and the window not yet back.
  bool displaced = false;
};

bool hidden_now(GtkWidget* widget) {
  GdkWindow* surface = gtk_widget_get_window(widget);
  if (surface == nullptr || !gtk_widget_get_mapped(widget) || !gdk_window_is_viewable(surface) ||
      !platform::viewable(GTK_WINDOW(widget))) {
    return true;
  }
  return (gdk_window_get_state(surface) & (GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_WITHDRAWN)) != 0;
}

// Whether the window covers the kiosk's monitor exactly.
bool over_monitor(GdkWindow* surface, const std::optional<ws::Monitor>& monitor) {
  if (!monitor) return true;
  GdkRectangle frame{};
  gdk_window_get_frame_extents(surface, &frame);
  const int scale = gdk_window_get_scale_factor(surface) > 0 ? gdk_window_get_scale_factor(surface) : 1;
  return frame.x * scale == monitor->position.x && frame.y * scale == monitor->position.y &&
         static_cast<std::uint32_t>(frame.width * scale) == monitor->size.width &&
         static_cast<std::uint32_t>(frame.height * scale) == monitor->size.height;
}

bool fullscreen_now(GtkWidget* widget, const std::optional<ws::Monitor>& monitor) {
  GdkWindow* surface = gtk_widget_get_window(widget);
  return surface != nullptr && !hidden_now(widget) &&
         (gdk_window_get_state(surface) & GDK_WINDOW_STATE_FULLSCREEN) != 0 && over_monitor(surface, monitor);
}

// Mapped, on the current workspace, full screen over the kiosk's monitor,
// raised and active again.
void put_back(Watch& watch) {
  GtkWindow* window = watch.window;
  platform::map_again(window);
  gtk_window_deiconify(window);
  platform::set_collection_behavior(window, platform::collection_behavior(window));
  if (watch.monitor) ws::set_position(window, watch.monitor->position);
  gtk_window_fullscreen(window);
  gtk_window_present(window);
}

gboolean put_back_tick(gpointer data);

void update(Watch& watch) {
  GtkWidget* widget = GTK_WIDGET(watch.window);
  const bool hidden = hidden_now(widget);
  const bool fullscreen = fullscreen_now(widget, watch.monitor);
  focus::WINDOW_SHOWN_FULLSCREEN.store(fullscreen);
  if (fullscreen) watch.settled = true;
  const bool displaced = hidden || (watch.settled && !fullscreen);
  if (displaced && !watch.displaced) {
    PM_WARN(targets::KIOSK, "kiosk: the exam window was {}; putting it back", hidden ? "hidden" : "taken out of full screen");
    focus::emit_focus(watch.sink, false);
    put_back(watch);
  }
  watch.displaced = displaced;
  if (displaced && watch.put_back_timer == 0) {
    watch.put_back_timer = g_timeout_add(PUT_BACK_INTERVAL_MS, put_back_tick, &watch);
  }
}

gboolean put_back_tick(gpointer data) {
  auto& watch = *static_cast<Watch*>(data);
  if (!watch.displaced) {
    watch.put_back_timer = 0;
    return G_SOURCE_REMOVE;
  }
  put_back(watch);
  return G_SOURCE_CONTINUE;
}

gboolean on_event(GtkWidget*, GdkEvent*, gpointer data) {
  update(*static_cast<Watch*>(data));
  return FALSE;
}

}  // namespace

void start(GtkWindow* window, focus::FocusSink sink) {
  stop(window);
  auto* watch = new Watch{std::move(sink), window, ws::current_monitor(window)};
  GtkWidget* widget = GTK_WIDGET(window);
  watch->state_handler = g_signal_connect(widget, "window-state-event", G_CALLBACK(on_event), watch);
  watch->unmap_handler = g_signal_connect(widget, "unmap-event", G_CALLBACK(on_event), watch);
  watch->configure_handler = g_signal_connect(widget, "configure-event", G_CALLBACK(on_event), watch);
  g_object_set_data_full(G_OBJECT(window), WATCH_KEY, watch, [](gpointer data) {
    auto* ending = static_cast<Watch*>(data);
    if (ending->put_back_timer != 0) g_source_remove(ending->put_back_timer);
    delete ending;
  });
  update(*watch);
}

void stop(GtkWindow* window) {
  auto* watch = static_cast<Watch*>(g_object_get_data(G_OBJECT(window), WATCH_KEY));
  focus::WINDOW_SHOWN_FULLSCREEN.store(false);
  if (watch == nullptr) return;
  g_signal_handler_disconnect(window, watch->state_handler);
  g_signal_handler_disconnect(window, watch->unmap_handler);
  g_signal_handler_disconnect(window, watch->configure_handler);
  g_object_set_data(G_OBJECT(window), WATCH_KEY, nullptr);
}

}  // namespace pm::kiosk::window_watch
