// What the desktop shows in front: which application is frontmost, which
// window that is not the exam's is shown above the exam window, and whether a
// client draws on the composite overlay. A window's maker is the X server's
// record (the connection whose resource ids it carries), never what the window
// says about itself. One connection of its own to the X display, kept for the
// watch's life.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/error.h"

namespace pm::platform {

// A window that is not the exam's, shown above the exam window and over part
// of it: another client's, or one of this process's own that does not belong
// to the exam window (a toolkit inspector).
struct CoveringWindow {
  std::uint64_t window = 0;  // the window as stacked on the root (a frame for a managed one)
  std::uint64_t client = 0;  // the application's own window inside it
  bool managed = false;      // placed by the window manager; false for override-redirect
};

// The active window's application.
struct ActiveApp {
  // Its GTK application id, else the class of its WM_CLASS; empty when no
  // window is active or the active one names no application.
  std::string app_id;
  // Made by another connection than the exam window's, whatever id it
  // claims; false when there is no exam window to compare with.
  bool other_client = false;
};

class DesktopWatch {
 public:
  // Opens the named X display ("" for $DISPLAY). `own_window` is the exam
  // window (0: none, so nothing covers it).
  static Result<std::unique_ptr<DesktopWatch>> open(const std::string& display_name, std::uint64_t own_window);
  ~DesktopWatch();
  DesktopWatch(const DesktopWatch&) = delete;
  DesktopWatch& operator=(const DesktopWatch&) = delete;

  // The active window's application; nothing when the desktop cannot tell
  // (no window manager that publishes the active window, the window vanished
  // while being read).
  std::optional<ActiveApp> active_app();

  // The topmost window shown above the exam window and overlapping it that
  // is neither the exam window nor one the exam window's connection made for
  // it (its dialogs and popups, transient for it); nothing when the exam
  // window is not shown or is on top.
  std::optional<CoveringWindow> covering_window();

  // The client (its resource base) holding the composite overlay window,
  // which is drawn over every window and is not among the root's children;
  // the compositing manager's own hold does not count. Nothing when no other
  // client holds it, or the server cannot tell (no X-Resource extension).
  std::optional<std::uint64_t> overlay_holder();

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
