// Recovery of a page whose web process died while the window is open: the
// death is filed as a crash report and the page reloaded, so the student gets
// back to the exam; a page that keeps dying is not reloaded without end, the
// window shows its own message instead and stays as it is (kiosk included).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitWebView WebKitWebView;

namespace pm::shell {

struct WebProcessWatchSettings {
  std::size_t max_reloads = 3;  // reloads within `window` before the message shows
  std::chrono::milliseconds window{std::chrono::seconds(60)};
};

// The deaths within the window; a death is answered by a reload while fewer
// than max_reloads reloads happened within it.
class ReloadBudget {
 public:
  using Clock = std::chrono::steady_clock;
  explicit ReloadBudget(WebProcessWatchSettings settings) : settings_(settings) {}

  // Records a death at `now`; true when the page may be reloaded.
  bool take(Clock::time_point now);
  // The deaths recorded within the window up to the last take().
  [[nodiscard]] std::uint32_t deaths() const { return static_cast<std::uint32_t>(deaths_.size()); }
  // The student asked to try again: the count starts afresh.
  void reset() { deaths_.clear(); }

 private:
  WebProcessWatchSettings settings_;
  std::deque<Clock::time_point> deaths_;
};

// The report's words for WebKit's termination reason.
std::string termination_reason_text(int reason);

inline constexpr const char* PAGE_STOPPED_HEADING = "The CBT screen stopped working";
inline constexpr const char* PAGE_STOPPED_TEXT =
    "It stopped several times, so it was not opened again by itself. The answers on this "
    "device are kept and the CBT is still locked. Tap Try again. If it stops again, tell your "
    "teacher.";
inline constexpr const char* TRY_AGAIN_LABEL = "Try again";
// In its place once the proctor has ended the exam; trying again then opens
// the page, which shows why.
inline constexpr const char* PAGE_TERMINATED_HEADING = "Your CBT was stopped";
inline constexpr const char* PAGE_TERMINATED_TEXT =
    "The answers on this device are kept. Go and tell your teacher now. Only your teacher can let "
    "you back in. Tap Try again to see why it was stopped.";

// Watches the view's web process for the life of the view. `window` holds the
// view as its only child; the message takes its place while shown. Main
// thread only.
void watch_web_process(GtkWindow* window, WebKitWebView* view,
                       WebProcessWatchSettings settings = {});

// The proctor ended the exam: the window's own message, when it shows in
// place of the page, says so instead. False when it does not show (the page
// hears of it). Main thread only.
bool say_page_terminated(WebKitWebView* view);

}  // namespace pm::shell
