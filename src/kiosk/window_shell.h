// The window operations the kiosk needs from the toolkit, in physical pixels
// unless a size limit says logical. Main thread only.
#pragma once

#include <cstdint>
#include <optional>

#include "core/error.h"

typedef struct _GtkWindow GtkWindow;

namespace pm::kiosk::window_shell {

struct Position {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const Position&, const Position&) = default;
};

struct Size {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

struct Monitor {
  Position position;
  Size size;
};

enum class Unit { Physical, Logical };

struct SizeLimit {
  Size size;
  Unit unit = Unit::Physical;
};

// Where the window manager placed the window (its frame's corner) and the
// window's own size: the pair that set_position and set_size take back, so a
// saved geometry is restored exactly.
Position outer_position(GtkWindow* window);
Size outer_size(GtkWindow* window);

void set_decorations(GtkWindow* window, bool decorated);
void set_resizable(GtkWindow* window, bool resizable);
// The monitor that shows most of the window; nothing before it is shown.
std::optional<Monitor> current_monitor(GtkWindow* window);
void set_position(GtkWindow* window, Position position);
Result<void> set_size(GtkWindow* window, Size size);
// Whether set_size would take the size, without touching the window.
Result<void> check_size(GtkWindow* window, Size size);
Result<void> set_min_size(GtkWindow* window, std::optional<SizeLimit> limit);
Result<void> set_max_size(GtkWindow* window, std::optional<SizeLimit> limit);
void set_always_on_top(GtkWindow* window, bool on_top);
void set_skip_taskbar(GtkWindow* window, bool skip);
void set_focus(GtkWindow* window);

}  // namespace pm::kiosk::window_shell
