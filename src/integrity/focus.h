// Focus state of the exam client: whether its window has keyboard focus and
// whether it is the frontmost application of the desktop, and the observer
// that watches the latter while the kiosk is engaged.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/error.h"

namespace pm::integrity::focus {

// Whether the main window has keyboard focus (the window guard writes it).
inline std::atomic<bool> HAS_FOCUS{true};
// Whether the kiosk has put the window into full screen.
inline std::atomic<bool> FULLSCREEN{false};
// Whether the exam window is really shown full screen now: not hidden, and
// full screen over the kiosk's monitor (kept by the kiosk).
inline std::atomic<bool> WINDOW_SHOWN_FULLSCREEN{false};

inline constexpr const char* DEFAULT_APP_ID = "com.pellomarin.secureclient";

// Where focus changes go.
struct FocusSink {
  // Sends a page event; failures are ignored.
  std::function<void(std::string event, nlohmann::json payload)> emit;
  // Asks the screen recorder for a burst; empty until a screen recorder exists.
  std::function<Result<void>(const std::string& reason)> request_screen_burst;
};

// Records the state in HAS_FOCUS, tells the page and, on a loss, asks for a
// screen burst (its failure is dropped).
void emit_focus(const FocusSink& sink, bool has_focus);

// The client's own application id: the value of PM_BUNDLE_ID when it is set
// and valid UTF-8 (empty counts as set), else DEFAULT_APP_ID.
std::string own_app_id(const char* env_value);

namespace observer {

// True while an observer should run; cleared to stop it.
inline std::atomic<bool> ACTIVE{false};

struct Options {
  std::string display_name;  // "" for $DISPLAY
  // The exam window, watched for other clients' windows shown above it (0: none).
  std::uint64_t own_window = 0;
  std::chrono::milliseconds interval{500};
  // The frontmost application's id; the desktop's by default.
  std::function<std::optional<std::string>()> query;
};

// The focus to report after one query, or nothing when it has not changed
// from `last`. Nothing known about the frontmost application counts as
// focused; anything not the exam's in front of the exam window does not
// (`covered`).
std::optional<bool> change(bool last, const std::optional<std::string>& frontmost,
                           const std::string& own_id, bool covered = false);

// Starts the observer thread unless one is active: it queries at once, then
// every interval and whenever the desktop's stacking changes, and reports
// every change through the sink. It keeps one connection to the display for
// its life. A window shown above the exam window that is not the exam's
// (another client's, or this process's own other than the exam window's
// dialogs and popups) is a loss; a managed one is lowered again and the exam
// window made active. A client drawing on the composite overlay, and another
// client's window being active whatever id it claims, are losses too. A
// thread that was stopped but has not noticed yet ends when a new one starts.
void start(FocusSink sink, Options options = {});
// Wakes the thread and waits for it to end (at most two seconds, then it is
// left to end at its next poll); HAS_FOCUS keeps its value.
void stop();

}  // namespace observer
}  // namespace pm::integrity::focus
