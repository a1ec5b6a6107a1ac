#include "kiosk/key_filter.h"

#include <gtk/gtk.h>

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
    case GDK_KEY_Tab: case GDK_KEY_ISO_Left_Tab: return Key::Tab;
    case GDK_KEY_space: return Key::Space;
    case GDK_KEY_3: return Key::Digit3;
    case GDK_KEY_4: return Key::Digit4;
    case GDK_KEY_5: return Key::Digit5;
    case GDK_KEY_6: return Key::Digit6;
    default: return Key::Other;
  }
}

std::string chord_name(const platform::Chord& chord) {
  static constexpr const char* NAMES[] = {"H", "Q", "M", "Tab", "Space", "3", "4", "5", "6", "?"};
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

bool swallows(const InputEvent& event) {
  if (is_gesture(event.kind)) return true;
  const Modifiers& m = event.modifiers;
  switch (event.key) {
    case Key::H: case Key::Q: case Key::M: case Key::Tab: case Key::Space:
      return m.command;
    case Key::Digit3: case Key::Digit4: case Key::Digit5:
      return m.command && m.shift;
    case Key::Digit6: case Key::Other:
      return false;
  }
  return false;
}

std::vector<platform::Chord> swallowed_chords() {
  std::vector<platform::Chord> chords;
  for (Key key : {Key::H, Key::Q, Key::M, Key::Tab, Key::Space, Key::Digit3, Key::Digit4,
                  Key::Digit5, Key::Digit6}) {
    for (unsigned bits = 0; bits < 16; ++bits) {
      const Modifiers m{(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0, (bits & 8) != 0};
      if (swallows({EventKind::KeyDown, key, m})) chords.push_back({key, m});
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
  for (const auto& chord : (*grabs)->refused()) {
    PM_WARN(pm::targets::KIOSK_KEY_FILTER, "kiosk(linux): {} is held by another client and stays usable",
            chord_name(chord));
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
