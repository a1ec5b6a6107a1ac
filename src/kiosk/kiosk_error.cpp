#include "kiosk/kiosk_error.h"

#include <fmt/core.h>

namespace pm::kiosk {

std::string KioskError::display() const {
  switch (kind_) {
    case Kind::WindowNotFound: return "window not found";
    case Kind::Shell: return "gtk: " + text_;
    case Kind::Platform: return fmt::format("platform error: {}", text_);
    case Kind::SurfaceUnavailable: return "surface unavailable";
  }
  return "surface unavailable";
}

}  // namespace pm::kiosk
