#include "platform/session.h"

#include <cstdlib>
#include <string_view>

namespace pm::platform {

bool wayland_session() {
  const char* type = std::getenv("XDG_SESSION_TYPE");
  const char* display = std::getenv("WAYLAND_DISPLAY");
  return (type != nullptr && std::string_view(type) == "wayland") || (display != nullptr && *display != '\0');
}

void open_windows_on_x11() {
  if (wayland_session()) ::setenv("GDK_BACKEND", "x11", 1);
}

}  // namespace pm::platform
