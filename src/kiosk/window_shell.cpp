#include "kiosk/window_shell.h"

#include <gtk/gtk.h>

#include <climits>

namespace pm::kiosk::window_shell {
namespace {

int scale_of(GtkWindow* window) {
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window));
  return scale > 0 ? scale : 1;
}

// GTK takes sizes in logical pixels as positive ints.
Result<std::pair<int, int>> to_logical(GtkWindow* window, Size size, Unit unit) {
  const std::uint32_t scale = unit == Unit::Physical ? static_cast<std::uint32_t>(scale_of(window)) : 1;
  const std::uint32_t w = (size.width + scale - 1) / scale;
  const std::uint32_t h = (size.height + scale - 1) / scale;
  if (w == 0 || h == 0 || w > INT_MAX || h > INT_MAX) {
    return failf("window size {}x{} out of range", size.width, size.height);
  }
  return std::pair<int, int>(static_cast<int>(w), static_cast<int>(h));
}

// Both limits go to the toolkit in one call, so each is kept on the window.
struct Limits {
  std::optional<std::pair<int, int>> min;
  std::optional<std::pair<int, int>> max;
};

constexpr const char* LIMITS_KEY = "pm-window-shell-limits";

Limits& limits_of(GtkWindow* window) {
  auto* l = static_cast<Limits*>(g_object_get_data(G_OBJECT(window), LIMITS_KEY));
  if (l == nullptr) {
    l = new Limits();
    g_object_set_data_full(G_OBJECT(window), LIMITS_KEY, l,
                           [](gpointer p) { delete static_cast<Limits*>(p); });
  }
  return *l;
}

void apply_limits(GtkWindow* window, const Limits& limits) {
  GdkGeometry hints{};
  int mask = 0;
  if (limits.min) {
    hints.min_width = limits.min->first;
    hints.min_height = limits.min->second;
    mask |= GDK_HINT_MIN_SIZE;
  }
  if (limits.max) {
    hints.max_width = limits.max->first;
    hints.max_height = limits.max->second;
    mask |= GDK_HINT_MAX_SIZE;
  }
  gtk_window_set_geometry_hints(window, nullptr, &hints, static_cast<GdkWindowHints>(mask));
}

Result<void> set_limit(GtkWindow* window, std::optional<SizeLimit> limit, bool is_min) {
  std::optional<std::pair<int, int>> logical;
  if (limit) {
    auto l = to_logical(window, limit->size, limit->unit);
    if (!l) return std::unexpected(l.error());
    logical = *l;
  }
  Limits& limits = limits_of(window);
  (is_min ? limits.min : limits.max) = logical;
  apply_limits(window, limits);
  return {};
}

}  // namespace

Position outer_position(GtkWindow* window) {
  int x = 0, y = 0;
  gtk_window_get_position(window, &x, &y);
  const int scale = scale_of(window);
  return {x * scale, y * scale};
}

Size outer_size(GtkWindow* window) {
  int w = 0, h = 0;
  gtk_window_get_size(window, &w, &h);
  const int scale = scale_of(window);
  return {static_cast<std::uint32_t>(w * scale), static_cast<std::uint32_t>(h * scale)};
}

void set_decorations(GtkWindow* window, bool decorated) {
  gtk_window_set_decorated(window, decorated ? TRUE : FALSE);
}

void set_resizable(GtkWindow* window, bool resizable) {
  gtk_window_set_resizable(window, resizable ? TRUE : FALSE);
}

std::optional<Monitor> current_monitor(GtkWindow* window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  if (gdk == nullptr) return std::nullopt;
  GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_window_get_display(gdk), gdk);
  if (monitor == nullptr) return std::nullopt;
  GdkRectangle area{};
  gdk_monitor_get_geometry(monitor, &area);
  const int scale = gdk_monitor_get_scale_factor(monitor) > 0 ? gdk_monitor_get_scale_factor(monitor) : 1;
  return Monitor{{area.x * scale, area.y * scale},
                 {static_cast<std::uint32_t>(area.width * scale),
                  static_cast<std::uint32_t>(area.height * scale)}};
}

void set_position(GtkWindow* window, Position position) {
  const int scale = scale_of(window);
  gtk_window_move(window, position.x / scale, position.y / scale);
}

Result<void> set_size(GtkWindow* window, Size size) {
  auto logical = to_logical(window, size, Unit::Physical);
  if (!logical) return std::unexpected(logical.error());
  gtk_window_resize(window, logical->first, logical->second);
  return {};
}

Result<void> check_size(GtkWindow* window, Size size) {
  if (auto logical = to_logical(window, size, Unit::Physical); !logical) return std::unexpected(logical.error());
  return {};
}

Result<void> set_min_size(GtkWindow* window, std::optional<SizeLimit> limit) {
  return set_limit(window, limit, true);
}

Result<void> set_max_size(GtkWindow* window, std::optional<SizeLimit> limit) {
  return set_limit(window, limit, false);
}

void set_always_on_top(GtkWindow* window, bool on_top) {
  gtk_window_set_keep_above(window, on_top ? TRUE : FALSE);
}

void set_skip_taskbar(GtkWindow* window, bool skip) {
  gtk_window_set_skip_taskbar_hint(window, skip ? TRUE : FALSE);
}

void set_focus(GtkWindow* window) { gtk_window_present(window); }

}  // namespace pm::kiosk::window_shell
