#include "kiosk/key_filter.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "core/channel.h"
#include "core/log.h"
#include "core/mutex.h"
#include "core/panic.h"
#include "core/thread.h"
#include "core/log_targets.h"

namespace pm::kiosk::key_filter {
namespace {

using platform::Key;
using platform::KeyGrabs;
using platform::Modifiers;

bool is_gesture(EventKind kind) { return kind != EventKind::KeyDown && kind != EventKind::ModifiersChanged; }

// The filter thread's answer to install(): who answers first wins, so a
// thread that opens its grabs after install() gave up closes them again.
enum Phase : int { WAITING, READY, ABANDONED };

struct Running {
  std::shared_ptr<KeyGrabs> grabs;
  JoinHandle thread;
};

Mutex<std::optional<Running>>& handle() {
  static auto* h = new Mutex<std::optional<Running>>();
  return *h;
}

constexpr const char* HANDLER_KEY = "pm-key-filter-handler";

Key key_of(guint keyval) {
  switch (gdk_keyval_to_lower(keyval)) {
    case GDK_KEY_h: return Key::H;
    case GDK_KEY_q: return Key::Q;
    case GDK_KEY_m: return Key::M;
    case GDK_KEY_t: return Key::T;
    case GDK_KEY_Tab: case GDK_KEY_ISO_Left_Tab: return Key::Tab;
    case GDK_KEY_space: return Key::Space;
    case GDK_KEY_Escape: return Key::Escape;
    case GDK_KEY_Delete: case GDK_KEY_KP_Delete: return Key::Delete;
    case GDK_KEY_Print: case GDK_KEY_Sys_Req: return Key::Print;
    case GDK_KEY_F1: return Key::F1;
    case GDK_KEY_F2: return Key::F2;
    case GDK_KEY_F4: return Key::F4;
    case GDK_KEY_Left: case GDK_KEY_KP_Left: return Key::Left;
    case GDK_KEY_Right: case GDK_KEY_KP_Right: return Key::Right;
    case GDK_KEY_Up: case GDK_KEY_KP_Up: return Key::Up;
    case GDK_KEY_Down: case GDK_KEY_KP_Down: return Key::Down;
    case GDK_KEY_3: return Key::Digit3;
    case GDK_KEY_4: return Key::Digit4;
    case GDK_KEY_5: return Key::Digit5;
    case GDK_KEY_6: return Key::Digit6;
    case GDK_KEY_Super_L: case GDK_KEY_Super_R: return Key::Super;
    default: return Key::Other;
  }
}

std::string chord_name(const platform::Chord& chord) {
  static constexpr const char* NAMES[] = {"H", "Q", "M", "T", "Tab", "Space", "Escape", "Delete", "Print",
                                          "F1", "F2", "F4", "Left", "Right", "Up", "Down", "3", "4",
                                          "5", "6", "Super", "?", "any key"};
  std::string name;
  if (chord.modifiers.command) name += "Super+";
  if (chord.modifiers.control) name += "Ctrl+";
  if (chord.modifiers.option) name += "Alt+";
  if (chord.modifiers.shift) name += "Shift+";
  return name + NAMES[static_cast<int>(chord.key)];
}

gboolean on_key_press(GtkWidget* widget, GdkEventKey* event, gpointer) {
  GdkKeymap* keymap = gdk_keymap_get_for_display(gtk_widget_get_display(widget));
  // The key as printed on it, whatever Shift makes of it (Shift+3 is "#").
  guint keyval = event->keyval;
  gdk_keymap_translate_keyboard_state(keymap, event->hardware_keycode, static_cast<GdkModifierType>(0),
                                      event->group, &keyval, nullptr, nullptr, nullptr);
  auto state = static_cast<GdkModifierType>(event->state);
  gdk_keymap_add_virtual_modifiers(keymap, &state);
  InputEvent input;
  input.kind = event->is_modifier ? EventKind::ModifiersChanged : EventKind::KeyDown;
  input.key = key_of(keyval);
  input.modifiers.command = (state & GDK_SUPER_MASK) != 0;
  input.modifiers.shift = (state & GDK_SHIFT_MASK) != 0;
  input.modifiers.option = (state & GDK_MOD1_MASK) != 0;
  input.modifiers.control = (state & GDK_CONTROL_MASK) != 0;
  return swallows(input) ? TRUE : FALSE;
}

void serve(const std::string& display_name, std::shared_ptr<std::atomic<int>> phase,
           Sender<Result<std::shared_ptr<KeyGrabs>>> reply) {
  auto opened = KeyGrabs::open(display_name, swallowed_chords());
  if (!opened) {
    (void)reply.send(std::unexpected(opened.error()));
    return;
  }
  std::shared_ptr<KeyGrabs> grabs = std::move(*opened);
  int waiting = WAITING;
  if (!phase->compare_exchange_strong(waiting, READY)) return;  // install() gave up
  (void)reply.send(grabs);
  if (auto served = grabs->serve(); !served) {
    PM_WARN(pm::targets::KIOSK_KEY_FILTER, "kiosk(linux): hotkey tap ended: {}", served.error().display());
  }
}

constexpr const char* GAVE_UP = "gave up waiting";

// The filter thread's answer; an error when the channel closed without one,
// or GAVE_UP when the limit passed before the thread held its grabs.
Result<Result<std::shared_ptr<KeyGrabs>>> receive_answer(
    Receiver<Result<std::shared_ptr<KeyGrabs>>>& rx, std::atomic<int>& phase, const Timings& timings) {
  auto answer = rx.recv_timeout(timings.install_limit);
  if (!answer) return std::unexpected(answer.error());
  if (answer->has_value()) return std::move(**answer);
  int waiting = WAITING;
  if (phase.compare_exchange_strong(waiting, ABANDONED)) return fail(GAVE_UP);
  return rx.recv();  // the thread holds its grabs and is answering now
}

}  // namespace

bool matches(std::span<const TableChord> rows, const InputEvent& event) {
  if (event.kind != EventKind::KeyDown) return false;
  const Modifiers& m = event.modifiers;
  const auto covers = [&m](const Modifiers& row) {
    return (!row.command || m.command) && (!row.shift || m.shift) && (!row.option || m.option) &&
           (!row.control || m.control);
  };
  for (const TableChord& row : rows) {
    if (row.key != Key::Any && row.key != event.key) continue;
    if (row.more_modifiers ? covers(row.modifiers) : row.modifiers == m) return true;
  }
  return false;
}

bool swallows(const InputEvent& event) {
  if (is_gesture(event.kind)) return true;
  return matches(COMMAND_CHORDS, event) || matches(DESKTOP_CHORDS, event);
}

std::vector<platform::Chord> swallowed_chords() {
  std::vector<platform::Chord> chords;
  const auto add = [&chords](platform::Chord chord) {
    if (std::find(chords.begin(), chords.end(), chord) == chords.end()) chords.push_back(chord);
  };
  for (std::span<const TableChord> rows : {std::span<const TableChord>(COMMAND_CHORDS),
                                           std::span<const TableChord>(DESKTOP_CHORDS)}) {
    for (const TableChord& row : rows) {
      for (unsigned bits = 0; bits < 16; ++bits) {
        const Modifiers m{(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0, (bits & 8) != 0};
        if (m == row.modifiers || (row.more_modifiers && matches(std::span(&row, 1), {EventKind::KeyDown, row.key, m}))) {
          add({row.key, m});
        }
      }
    }
  }
  return chords;
}

void install(const std::string& display_name, Timings timings) {
  if (ACTIVE.exchange(true)) return;
  auto [tx, rx] = channel<Result<std::shared_ptr<KeyGrabs>>>(1);
  auto phase = std::make_shared<std::atomic<int>>(WAITING);
  auto thread = spawn("pm-key-filter", [display_name, phase, tx = std::move(tx)]() mutable {
    serve(display_name, phase, std::move(tx));
  });
  if (!thread) {
    ACTIVE.store(false);
    PM_WARN(pm::targets::KIOSK_KEY_FILTER, "kiosk(linux): hotkey tap not installed: {}", thread.error().display());
    return;
  }
  auto answer = receive_answer(rx, *phase, timings);
  if (!answer) {
    ACTIVE.store(false);
    if (answer.error().display() == GAVE_UP) {
      thread->detach();
      PM_WARN(pm::targets::KIOSK_KEY_FILTER, "kiosk(linux): hotkey tap not installed: no answer within {} ms",
              timings.install_limit.count());
      return;
    }
    (void)thread->join();
    PM_WARN(pm::targets::KIOSK_KEY_FILTER, "kiosk(linux): hotkey tap thread crashed: {}", answer.error().display());
    return;
  }
  Result<std::shared_ptr<KeyGrabs>>& grabs = *answer;
  if (!grabs) {
    ACTIVE.store(false);
    (void)thread->join();
    PM_WARN(pm::targets::KIOSK_KEY_FILTER, "kiosk(linux): hotkey tap not installed: {}", grabs.error().display());
    return;
  }
  if (!(*grabs)->refused().empty()) {
    std::string names;
    for (const auto& chord : (*grabs)->refused()) names += (names.empty() ? "" : ", ") + chord_name(chord);
    PM_WARN(pm::targets::KIOSK_KEY_FILTER,
            "kiosk(linux): chords another client grabbed first, caught only while the keyboard is held: {}", names);
  }
  {
    auto slot = handle().lock();
    if (slot.poisoned()) PM_PANIC("kiosk: key filter handle poisoned");
    *slot = Running{std::move(*grabs), std::move(*thread)};
  }
  PM_INFO(pm::targets::KIOSK_KEY_FILTER, "kiosk(linux): hotkey tap installed");
}

void uninstall() {
  if (!ACTIVE.exchange(false)) return;
  std::optional<Running> running;
  {
    auto slot = handle().lock();
    if (slot.poisoned()) PM_PANIC("kiosk: key filter handle poisoned");
    running = std::exchange(*slot, std::nullopt);
  }
  if (!running) return;
  running->grabs->stop();
  if (auto joined = running->thread.join(); !joined) {
    PM_WARN(pm::targets::KIOSK_KEY_FILTER, "kiosk(linux): hotkey tap thread failed: {}", joined.error().display());
  }
}

void attach(GtkWindow* window) {
  if (g_object_get_data(G_OBJECT(window), HANDLER_KEY) != nullptr) return;
  const gulong id = g_signal_connect(window, "key-press-event", G_CALLBACK(on_key_press), nullptr);
  g_object_set_data(G_OBJECT(window), HANDLER_KEY, reinterpret_cast<gpointer>(id));
}

void detach(GtkWindow* window) {
  const auto id = reinterpret_cast<gulong>(g_object_get_data(G_OBJECT(window), HANDLER_KEY));
  if (id == 0) return;
  g_signal_handler_disconnect(window, id);
  g_object_set_data(G_OBJECT(window), HANDLER_KEY, nullptr);
}

}  // namespace pm::kiosk::key_filter
