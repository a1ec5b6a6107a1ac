// The failures of kiosk entry and exit.
#pragma once

#include <expected>
#include <string>

#include "core/error.h"

namespace pm::kiosk {

class KioskError {
 public:
  enum class Kind { WindowNotFound, Shell, Platform, SurfaceUnavailable };

  static KioskError window_not_found() { return KioskError(Kind::WindowNotFound, {}); }
  // A window-shell error keeps its own display text.
  static KioskError shell(const Error& error) { return KioskError(Kind::Shell, error.display()); }
  static KioskError platform(std::string text) { return KioskError(Kind::Platform, std::move(text)); }
  static KioskError surface_unavailable() { return KioskError(Kind::SurfaceUnavailable, {}); }

  [[nodiscard]] Kind kind() const { return kind_; }
  // "window not found", "gtk: …", "platform error: …", "surface unavailable".
  [[nodiscard]] std::string display() const;

 private:
  KioskError(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}
  Kind kind_;
  std::string text_;
};

template <class T = void>
using KioskResult = std::expected<T, KioskError>;

}  // namespace pm::kiosk
