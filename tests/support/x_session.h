// An X server of the test process's own (Xvfb on a free display) with a
// window manager (openbox, no key bindings), and GTK windows on it. Tests
// that read what a window manager did run on it, so that parallel test
// processes never share one. It lives until the process ends, since GTK
// cannot let go of a display cleanly.
#pragma once

#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pm::testing {

class XSession {
 public:
  // Nothing (and the reason in `why`) when Xvfb or openbox cannot start.
  static XSession* shared(std::string& why);
  XSession(const XSession&) = delete;
  XSession& operator=(const XSession&) = delete;

  [[nodiscard]] const std::string& display_name() const { return display_; }
  // GTK on this server (GTK itself is initialised on first use).
  GdkDisplay* gdk_display();
  // A plain toplevel on this server, shown at the given size.
  GtkWindow* new_window(int width, int height);
  // Destroys the windows made so far.
  void close_windows();

 private:
  XSession() = default;
  static std::unique_ptr<XSession> start(std::string& why);
  void end_after_exit();
  void end();
  std::string display_;
  int xvfb_pid_ = -1;
  int wm_pid_ = -1;
  bool ended_by_watcher_ = false;
  std::string config_dir_;
  GdkDisplay* gdk_ = nullptr;
  std::vector<GtkWindow*> windows_;
};

// Runs the GTK main loop until the condition holds or the limit passes;
// returns the condition's last value.
bool pump_until(const std::function<bool()>& condition,
                std::chrono::milliseconds limit = std::chrono::seconds(10));
// The names in the window's _NET_WM_STATE, as the window manager set them.
std::vector<std::string> wm_state(GtkWindow* window);
bool has_wm_state(GtkWindow* window, const std::string& state);
// A CARDINAL property of the window, such as _NET_WM_DESKTOP.
std::optional<unsigned long> cardinal_property(GtkWindow* window, const std::string& name);

// Runs the main loop for pending work only.
void pump();

}  // namespace pm::testing
