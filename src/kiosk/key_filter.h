// The keyboard and gesture filter of the kiosk: which input events are kept
// from every application, the system-wide grabs that enforce it on a thread
// of its own, and the same rule on the exam window's own key handling.
#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "platform/key_grabs.h"

typedef struct _GtkWindow GtkWindow;

namespace pm::kiosk::key_filter {

enum class EventKind {
  KeyDown,
  ModifiersChanged,
  RotateGesture,
  BeginGesture,
  EndGesture,
  Gesture,
  MagnifyGesture,
  SwipeGesture,
  SmartMagnifyGesture,
};

struct InputEvent {
  EventKind kind = EventKind::KeyDown;
  platform::Key key = platform::Key::Other;
  platform::Modifiers modifiers;
};

// True when the event must reach no application: every gesture; Command with
// H, Q, M, Tab or Space; Command and Shift with 3, 4 or 5. Other modifiers
// held as well change nothing.
bool swallows(const InputEvent& event);

// Every key chord that swallows() keeps away, for the system-wide grabs.
std::vector<platform::Chord> swallowed_chords();

struct Timings {
  // How long kiosk entry waits for the filter thread to report.
  std::chrono::milliseconds install_limit{3000};
};

// True from the start of an installation until removal or a failed start.
inline std::atomic<bool> ACTIVE{false};

// Starts the filter thread on the named display and waits (at most the
// limit) until it holds its grabs or has failed; failures are only logged.
void install(const std::string& display_name, Timings timings = {});
// Ends the filter thread and releases its grabs; nothing when none runs.
void uninstall();

// The same rule in the window's own key handling, for presses that reach it.
void attach(GtkWindow* window);
void detach(GtkWindow* window);

}  // namespace pm::kiosk::key_filter
