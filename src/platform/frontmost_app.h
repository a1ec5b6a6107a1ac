// What the desktop shows in front: which application is frontmost, and which
// window of another client is shown above the exam window. One connection of
// its own to the X display, kept for the watch's life.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/error.h"

namespace pm::platform {

// A window of another client shown above the exam window and over part of it.
struct CoveringWindow {
  std::uint64_t window = 0;  // the window as stacked on the root (a frame for a managed one)
  std::uint64_t client = 0;  // the application's own window inside it
  bool managed = false;      // placed by the window manager; false for override-redirect
};

class DesktopWatch {
 public:
  // Opens the named X display ("" for $DISPLAY). `own_window` is the exam
  // window (0: none, so nothing covers it).
  static Result<std::unique_ptr<DesktopWatch>> open(const std::string& display_name, std::uint64_t own_window);
  ~DesktopWatch();
  DesktopWatch(const DesktopWatch&) = delete;
  DesktopWatch& operator=(const DesktopWatch&) = delete;

  // The application id of the active window (its GTK application id, else
  // the class of its WM_CLASS). An empty text when no window is active or the
  // active one names no application; nothing when the desktop cannot tell
  // (no window manager that publishes the active window, the window vanished
  // while being read).
  std::optional<std::string> frontmost_app_id();

  // The topmost window of another client that is shown above the exam window
  // and overlaps it; nothing when the exam window is not shown or is on top.
  std::optional<CoveringWindow> covering_window();

  // Asks the window manager to put a managed window at the bottom and to
  // make the exam window active again.
  void lower_below_own(const CoveringWindow& covering);

  // Waits until the limit passes, the desktop's stacking or active window
  // changes, or `wake_fd` (when not -1) becomes readable, whichever comes
  // first.
  void wait(std::chrono::milliseconds limit, int wake_fd = -1);

 private:
  struct Impl;
  explicit DesktopWatch(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace pm::platform
