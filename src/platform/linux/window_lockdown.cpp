#include "platform/window_lockdown.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <atomic>

namespace pm::platform {
namespace {

// What X11 cannot report back, kept on the window object itself so it goes
// with the window.
struct Kept {
  std::uintptr_t collection = 0;
  std::uintptr_t sharing = sharing::READ_ONLY;
  std::intptr_t level = NORMAL_LEVEL;
};

constexpr const char* KEPT_KEY = "pm-lockdown-kept";

Kept& kept(GtkWindow* window) {
  auto* k = static_cast<Kept*>(g_object_get_data(G_OBJECT(window), KEPT_KEY));
  if (k == nullptr) {
    k = new Kept();
    g_object_set_data_full(G_OBJECT(window), KEPT_KEY, k,
                           [](gpointer p) { delete static_cast<Kept*>(p); });
  }
  return *k;
}

std::atomic<std::uintptr_t> PRESENTATION{0};

}  // namespace

Surface native_surface(GtkWindow* window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  if (gdk == nullptr) return Surface::Missing;
  return GDK_IS_X11_WINDOW(gdk) ? Surface::Ready : Surface::Foreign;
}

std::string display_name(GtkWindow* window) {
  const char* name = gdk_display_get_name(gtk_widget_get_display(GTK_WIDGET(window)));
  return name != nullptr ? name : "";
}

std::uint64_t native_window_id(GtkWindow* window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  return gdk != nullptr && GDK_IS_X11_WINDOW(gdk) ? GDK_WINDOW_XID(gdk) : 0;
}

bool viewable(GtkWindow* window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  if (gdk == nullptr || !GDK_IS_X11_WINDOW(gdk)) return false;
  gdk_x11_display_error_trap_push(gdk_window_get_display(gdk));
  XWindowAttributes attributes{};
  const bool read = XGetWindowAttributes(GDK_WINDOW_XDISPLAY(gdk), GDK_WINDOW_XID(gdk), &attributes) != 0;
  gdk_x11_display_error_trap_pop_ignored(gdk_window_get_display(gdk));
  return read && attributes.map_state == IsViewable;
}

void map_again(GtkWindow* window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  if (gdk == nullptr || !GDK_IS_X11_WINDOW(gdk)) return;
  XMapRaised(GDK_WINDOW_XDISPLAY(gdk), GDK_WINDOW_XID(gdk));
  XFlush(GDK_WINDOW_XDISPLAY(gdk));
}

std::uintptr_t collection_behavior(GtkWindow* window) { return kept(window).collection; }

void set_collection_behavior(GtkWindow* window, std::uintptr_t bits) {
  kept(window).collection = bits;
  if (bits & collection::JOIN_ALL_SPACES) {
    gtk_window_stick(window);
  } else {
    gtk_window_unstick(window);
  }
  gtk_window_set_skip_pager_hint(window, (bits & collection::STATIONARY) ? TRUE : FALSE);
}

std::uintptr_t presentation_options() { return PRESENTATION.load(); }

void set_presentation_options(GtkWindow* shown_in, std::uintptr_t bits) {
  PRESENTATION.store(bits);
  if (bits & (presentation::HIDE_DOCK | presentation::HIDE_MENU_BAR)) {
    gtk_window_fullscreen(shown_in);
  } else {
    gtk_window_unfullscreen(shown_in);
  }
}

std::uintptr_t sharing_type(GtkWindow* window) { return kept(window).sharing; }

void set_sharing_type(GtkWindow* window, std::uintptr_t type) { kept(window).sharing = type; }

std::intptr_t window_level(GtkWindow* window) { return kept(window).level; }

void set_window_level(GtkWindow* window, std::intptr_t level) {
  kept(window).level = level;
  gtk_window_set_keep_above(window, level > NORMAL_LEVEL ? TRUE : FALSE);
}

std::uintptr_t style_mask(GtkWindow* window) {
  std::uintptr_t bits = 0;
  if (gtk_window_get_decorated(window)) bits |= style::TITLED | style::CLOSABLE | style::MINIATURIZABLE;
  if (gtk_window_get_resizable(window)) bits |= style::RESIZABLE;
  return bits;
}

void set_style_mask(GtkWindow* window, std::uintptr_t bits) {
  gtk_window_set_decorated(window, (bits & style::TITLED) ? TRUE : FALSE);
  gtk_window_set_resizable(window, (bits & style::RESIZABLE) ? TRUE : FALSE);
}

}  // namespace pm::platform
