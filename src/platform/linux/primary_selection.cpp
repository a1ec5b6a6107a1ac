#include "platform/primary_selection.h"

#include <X11/Xatom.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include "core/log.h"
#include "core/log_targets.h"

namespace pm::platform {
namespace {

constexpr const char* REFUSAL_KEY = "pm-primary-refused";

struct Refusal {
  GtkClipboard* clipboard = nullptr;
  gulong owner_handler = 0;
};

Refusal* refusal_of(GdkDisplay* display) {
  return static_cast<Refusal*>(g_object_get_data(G_OBJECT(display), REFUSAL_KEY));
}

// A request for PRIMARY on a refusing display is answered "no data" before
// the toolkit sees it.
GdkFilterReturn refuse_requests(GdkXEvent* native, GdkEvent*, gpointer) {
  auto* event = static_cast<XEvent*>(native);
  if (event->type != SelectionRequest || event->xselectionrequest.selection != XA_PRIMARY) return GDK_FILTER_CONTINUE;
  const XSelectionRequestEvent& request = event->xselectionrequest;
  GdkDisplay* display = gdk_x11_lookup_xdisplay(request.display);
  if (display == nullptr || refusal_of(display) == nullptr) return GDK_FILTER_CONTINUE;
  XEvent reply{};
  reply.xselection.type = SelectionNotify;
  reply.xselection.display = request.display;
  reply.xselection.requestor = request.requestor;
  reply.xselection.selection = request.selection;
  reply.xselection.target = request.target;
  reply.xselection.property = None;
  reply.xselection.time = request.time;
  gdk_x11_display_error_trap_push(display);  // the requestor may be gone
  XSendEvent(request.display, request.requestor, False, NoEventMask, &reply);
  XFlush(request.display);
  gdk_x11_display_error_trap_pop_ignored(display);
  return GDK_FILTER_REMOVE;
}

// The web view takes PRIMARY on every selection in the page; give it up
// again. Only when one of our windows owns it: giving it up is itself a change.
void on_owner_change(GtkClipboard* clipboard, GdkEvent*, gpointer) {
  GdkWindow* owner = gdk_selection_owner_get_for_display(gtk_clipboard_get_display(clipboard), GDK_SELECTION_PRIMARY);
  if (owner == nullptr || gdk_window_get_window_type(owner) == GDK_WINDOW_FOREIGN) return;
  gtk_clipboard_clear(clipboard);
}

}  // namespace

void refuse_primary_selection(GtkWindow* window) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  if (!GDK_IS_X11_DISPLAY(display) || refusal_of(display) != nullptr) return;
  static const bool filter_added = [] {
    gdk_window_add_filter(nullptr, refuse_requests, nullptr);
    return true;
  }();
  (void)filter_added;
  auto* refusal = new Refusal{gtk_clipboard_get_for_display(display, GDK_SELECTION_PRIMARY)};
  refusal->owner_handler = g_signal_connect(refusal->clipboard, "owner-change", G_CALLBACK(on_owner_change), nullptr);
  g_object_set_data_full(G_OBJECT(display), REFUSAL_KEY, refusal, [](gpointer data) {
    auto* r = static_cast<Refusal*>(data);
    g_signal_handler_disconnect(r->clipboard, r->owner_handler);
    delete r;
  });
  gtk_clipboard_clear(refusal->clipboard);
  PM_INFO(targets::KIOSK_LOCKDOWN, "kiosk(linux): the PRIMARY selection is neither kept nor served");
}

void allow_primary_selection(GtkWindow* window) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  if (refusal_of(display) == nullptr) return;
  g_object_set_data(G_OBJECT(display), REFUSAL_KEY, nullptr);
}

}  // namespace pm::platform
