// The keyboard and gesture filter of the kiosk: which input events are kept
// from every application, the system-wide grabs that enforce it on a thread
// of its own, and the same rule on the exam window's own key handling.
#pragma once

#include <atomic>
#include <chrono>
#include <span>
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

// One row of a chord table: the key with these modifiers held; with
// `more_modifiers` other modifiers held as well still match.
struct TableChord {
  platform::Key key;
  platform::Modifiers modifiers;
  bool more_modifiers;
};

namespace table {
using platform::Key;
inline constexpr platform::Modifiers CMD{.command = true};
inline constexpr platform::Modifiers CMD_SHIFT{.command = true, .shift = true};
inline constexpr platform::Modifiers NONE{};
inline constexpr platform::Modifiers ALT{.option = true};
inline constexpr platform::Modifiers ALT_SHIFT{.shift = true, .option = true};
inline constexpr platform::Modifiers CTRL_ALT{.option = true, .control = true};
inline constexpr platform::Modifiers CTRL_ALT_SHIFT{.shift = true, .option = true, .control = true};
}  // namespace table

// The Command chords of the macOS desktop (Command is Super): hide, quit,
// minimise, switch applications, the launcher, and the three screenshots.
inline constexpr TableChord COMMAND_CHORDS[] = {
    {table::Key::H, table::CMD, true},          {table::Key::Q, table::CMD, true},
    {table::Key::M, table::CMD, true},          {table::Key::Tab, table::CMD, true},
    {table::Key::Space, table::CMD, true},      {table::Key::Digit3, table::CMD_SHIFT, true},
    {table::Key::Digit4, table::CMD_SHIFT, true}, {table::Key::Digit5, table::CMD_SHIFT, true},
};

// The Linux desktops' own chords for the same actions: switching windows
// (Alt+Tab, Alt+Esc, Ctrl+Alt+Tab), closing (Alt+F4), the window menu
// (Alt+Space), the launchers and run dialogs (Super, Alt+F1, Alt+F2),
// everything on Super (show desktop, minimise, Super+letters and digits),
// workspaces (Ctrl+Alt+arrows, with Shift to take the window along, and
// Shift+Alt+arrows), log-out and force quit (Ctrl+Alt+Delete, Ctrl+Alt+Esc),
// a terminal (Ctrl+Alt+T) and the screenshots (Print with any modifiers).
inline constexpr TableChord DESKTOP_CHORDS[] = {
    {table::Key::Tab, table::ALT, false},          {table::Key::Tab, table::ALT_SHIFT, false},
    {table::Key::Tab, table::CTRL_ALT, false},     {table::Key::Tab, table::CTRL_ALT_SHIFT, false},
    {table::Key::Escape, table::ALT, false},       {table::Key::Escape, table::ALT_SHIFT, false},
    {table::Key::Escape, table::CTRL_ALT, false},  {table::Key::F4, table::ALT, false},
    {table::Key::F1, table::ALT, false},           {table::Key::F2, table::ALT, false},
    {table::Key::Space, table::ALT, false},        {table::Key::Super, table::NONE, true},
    {table::Key::Any, table::CMD, true},           {table::Key::Left, table::CTRL_ALT, true},
    {table::Key::Right, table::CTRL_ALT, true},    {table::Key::Up, table::CTRL_ALT, true},
    {table::Key::Down, table::CTRL_ALT, true},     {table::Key::Left, table::ALT_SHIFT, false},
    {table::Key::Right, table::ALT_SHIFT, false},  {table::Key::Up, table::ALT_SHIFT, false},
    {table::Key::Down, table::ALT_SHIFT, false},   {table::Key::Delete, table::CTRL_ALT, false},
    {table::Key::T, table::CTRL_ALT, false},       {table::Key::Print, table::NONE, true},
};

// Whether the event matches a row of the table.
bool matches(std::span<const TableChord> rows, const InputEvent& event);

// True when the event must reach no application: every gesture, and every
// key press that COMMAND_CHORDS or DESKTOP_CHORDS name.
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
