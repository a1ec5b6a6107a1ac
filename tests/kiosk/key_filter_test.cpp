#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "kiosk/key_filter.h"
#include "platform/key_grabs.h"
#include "support/x_session.h"

namespace pm {
namespace {

using kiosk::key_filter::EventKind;
using kiosk::key_filter::InputEvent;
using platform::Key;
using platform::Modifiers;

constexpr Modifiers NONE{};
constexpr Modifiers CMD{.command = true};
constexpr Modifiers CMD_SHIFT{.command = true, .shift = true};
constexpr Modifiers CMD_OPTION{.command = true, .option = true};
constexpr Modifiers CMD_CTRL_OPTION{.command = true, .option = true, .control = true};
constexpr Modifiers SHIFT{.shift = true};
constexpr Modifiers CTRL{.control = true};

struct Case {
  const char* name;
  InputEvent event;
  bool swallowed;
};

// The macOS table on its own, as the Command chords are named there.
TEST(KeyFilter, CommandTable) {
  const Case cases[] = {
      {"cmd+H", {EventKind::KeyDown, Key::H, CMD}, true},
      {"cmd+Q", {EventKind::KeyDown, Key::Q, CMD}, true},
      {"cmd+M", {EventKind::KeyDown, Key::M, CMD}, true},
      {"cmd+Tab", {EventKind::KeyDown, Key::Tab, CMD}, true},
      {"cmd+Space", {EventKind::KeyDown, Key::Space, CMD}, true},
      {"cmd+option+H", {EventKind::KeyDown, Key::H, CMD_OPTION}, true},
      {"cmd+ctrl+option+Q", {EventKind::KeyDown, Key::Q, CMD_CTRL_OPTION}, true},
      {"cmd+shift+Tab", {EventKind::KeyDown, Key::Tab, CMD_SHIFT}, true},
      {"cmd+shift+3", {EventKind::KeyDown, Key::Digit3, CMD_SHIFT}, true},
      {"cmd+shift+4", {EventKind::KeyDown, Key::Digit4, CMD_SHIFT}, true},
      {"cmd+shift+5", {EventKind::KeyDown, Key::Digit5, CMD_SHIFT}, true},
      {"cmd+shift+6 passes", {EventKind::KeyDown, Key::Digit6, CMD_SHIFT}, false},
      {"cmd+3 passes", {EventKind::KeyDown, Key::Digit3, CMD}, false},
      {"cmd+5 passes", {EventKind::KeyDown, Key::Digit5, CMD}, false},
      {"shift+3 passes", {EventKind::KeyDown, Key::Digit3, SHIFT}, false},
      {"Q alone passes", {EventKind::KeyDown, Key::Q, NONE}, false},
      {"ctrl+Q passes", {EventKind::KeyDown, Key::Q, CTRL}, false},
      {"cmd+other key passes", {EventKind::KeyDown, Key::Other, CMD}, false},
      {"releasing command passes", {EventKind::ModifiersChanged, Key::Other, NONE}, false},
      {"pressing command passes", {EventKind::ModifiersChanged, Key::Other, CMD}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kiosk::key_filter::matches(kiosk::key_filter::COMMAND_CHORDS, c.event), c.swallowed) << c.name;
  }
}

constexpr Modifiers ALT{.option = true};
constexpr Modifiers ALT_SHIFT{.shift = true, .option = true};
constexpr Modifiers CTRL_ALT{.option = true, .control = true};
constexpr Modifiers CTRL_ALT_SHIFT{.shift = true, .option = true, .control = true};
constexpr Modifiers CTRL_SHIFT{.shift = true, .control = true};

// What the filter keeps from every application on this desktop: the Command
// chords and the Linux desktops' own chords for the same actions, while the
// keys the exam page needs pass.
TEST(KeyFilter, DecisionTable) {
  const Case cases[] = {
      {"rotate gesture", {EventKind::RotateGesture, Key::Other, NONE}, true},
      {"begin gesture", {EventKind::BeginGesture, Key::Other, NONE}, true},
      {"end gesture", {EventKind::EndGesture, Key::Other, NONE}, true},
      {"gesture", {EventKind::Gesture, Key::Other, NONE}, true},
      {"magnify gesture", {EventKind::MagnifyGesture, Key::Other, NONE}, true},
      {"swipe gesture", {EventKind::SwipeGesture, Key::Other, NONE}, true},
      {"smart magnify gesture", {EventKind::SmartMagnifyGesture, Key::Other, NONE}, true},
      {"cmd+Q", {EventKind::KeyDown, Key::Q, CMD}, true},
      {"cmd+shift+4", {EventKind::KeyDown, Key::Digit4, CMD_SHIFT}, true},
      {"alt+Tab", {EventKind::KeyDown, Key::Tab, ALT}, true},
      {"alt+shift+Tab", {EventKind::KeyDown, Key::Tab, ALT_SHIFT}, true},
      {"ctrl+alt+Tab", {EventKind::KeyDown, Key::Tab, CTRL_ALT}, true},
      {"super+Tab", {EventKind::KeyDown, Key::Tab, CMD}, true},
      {"alt+Esc", {EventKind::KeyDown, Key::Escape, ALT}, true},
      {"ctrl+alt+Esc", {EventKind::KeyDown, Key::Escape, CTRL_ALT}, true},
      {"alt+F4", {EventKind::KeyDown, Key::F4, ALT}, true},
      {"alt+F1", {EventKind::KeyDown, Key::F1, ALT}, true},
      {"alt+F2", {EventKind::KeyDown, Key::F2, ALT}, true},
      {"alt+Space", {EventKind::KeyDown, Key::Space, ALT}, true},
      {"super alone", {EventKind::KeyDown, Key::Super, NONE}, true},
      {"super+letter", {EventKind::KeyDown, Key::Other, CMD}, true},
      {"super+6", {EventKind::KeyDown, Key::Digit6, CMD_SHIFT}, true},
      {"ctrl+alt+Right", {EventKind::KeyDown, Key::Right, CTRL_ALT}, true},
      {"ctrl+alt+shift+Left", {EventKind::KeyDown, Key::Left, CTRL_ALT_SHIFT}, true},
      {"shift+alt+Up", {EventKind::KeyDown, Key::Up, ALT_SHIFT}, true},
      {"ctrl+alt+Delete", {EventKind::KeyDown, Key::Delete, CTRL_ALT}, true},
      {"ctrl+alt+T", {EventKind::KeyDown, Key::T, CTRL_ALT}, true},
      {"Print", {EventKind::KeyDown, Key::Print, NONE}, true},
      {"shift+Print", {EventKind::KeyDown, Key::Print, SHIFT}, true},
      {"alt+Print", {EventKind::KeyDown, Key::Print, ALT}, true},
      {"ctrl+shift+Print", {EventKind::KeyDown, Key::Print, CTRL_SHIFT}, true},
      {"Tab passes", {EventKind::KeyDown, Key::Tab, NONE}, false},
      {"shift+Tab passes", {EventKind::KeyDown, Key::Tab, SHIFT}, false},
      {"Escape passes", {EventKind::KeyDown, Key::Escape, NONE}, false},
      {"Space passes", {EventKind::KeyDown, Key::Space, NONE}, false},
      {"an arrow passes", {EventKind::KeyDown, Key::Right, NONE}, false},
      {"shift+arrow passes", {EventKind::KeyDown, Key::Left, SHIFT}, false},
      {"ctrl+arrow passes", {EventKind::KeyDown, Key::Left, CTRL}, false},
      {"a letter passes", {EventKind::KeyDown, Key::T, NONE}, false},
      {"ctrl+T passes", {EventKind::KeyDown, Key::T, CTRL}, false},
      {"a digit passes", {EventKind::KeyDown, Key::Digit3, NONE}, false},
      {"Delete passes", {EventKind::KeyDown, Key::Delete, NONE}, false},
      {"F2 passes", {EventKind::KeyDown, Key::F2, NONE}, false},
      {"ctrl+alt+shift+F9 (the emergency chord) passes", {EventKind::KeyDown, Key::Other, CTRL_ALT_SHIFT}, false},
      {"ctrl+shift+I passes to the page's own lockdown", {EventKind::KeyDown, Key::Other, CTRL_SHIFT}, false},
      {"alt+shift+Tab+ctrl is still ctrl+alt+shift+Tab", {EventKind::KeyDown, Key::Tab, CTRL_ALT_SHIFT}, true},
      {"releasing super passes", {EventKind::ModifiersChanged, Key::Other, NONE}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kiosk::key_filter::swallows(c.event), c.swallowed) << c.name;
  }
}

TEST(KeyFilter, GrabListHoldsExactlyTheSwallowedChords) {
  const auto chords = kiosk::key_filter::swallowed_chords();
  auto has = [&](Key k, Modifiers m) {
    return std::find(chords.begin(), chords.end(), platform::Chord{k, m}) != chords.end();
  };
  EXPECT_TRUE(has(Key::Q, CMD));
  EXPECT_TRUE(has(Key::Q, CMD_CTRL_OPTION));
  EXPECT_TRUE(has(Key::Tab, CMD_SHIFT));
  EXPECT_TRUE(has(Key::Digit4, CMD_SHIFT));
  EXPECT_TRUE(has(Key::Tab, ALT));
  EXPECT_TRUE(has(Key::Any, CMD_SHIFT));
  EXPECT_TRUE(has(Key::Print, CTRL_SHIFT));
  EXPECT_FALSE(has(Key::Q, CTRL));
  EXPECT_FALSE(has(Key::Tab, NONE));
  EXPECT_FALSE(has(Key::Escape, NONE));
  // Each chord once, and every chord the filter swallows for a named key.
  for (std::size_t i = 0; i < chords.size(); ++i) {
    for (std::size_t j = i + 1; j < chords.size(); ++j) EXPECT_FALSE(chords[i] == chords[j]) << i << " " << j;
  }
  for (int k = 0; k < static_cast<int>(Key::Other); ++k) {
    for (unsigned bits = 0; bits < 16; ++bits) {
      const Modifiers m{(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0, (bits & 8) != 0};
      const Key key = static_cast<Key>(k);
      if (kiosk::key_filter::swallows({EventKind::KeyDown, key, m})) {
        EXPECT_TRUE(has(key, m) || (m.command && has(Key::Any, m))) << k << " " << bits;
      } else {
        EXPECT_FALSE(has(key, m)) << k << " " << bits;
      }
    }
  }
}

class KeyFilterOnDisplay : public ::testing::Test {
 protected:
  testing::XSession* session = nullptr;
  void SetUp() override {
    std::string why;
    session = testing::XSession::shared(why);
    if (session == nullptr) GTEST_SKIP() << why;
  }
  void TearDown() override {
    kiosk::key_filter::uninstall();
    if (session != nullptr) session->close_windows();
  }

  // Whether another client could take the chord now.
  bool free_for_others(platform::Chord chord) {
    auto other = platform::KeyGrabs::open(session->display_name(), {chord});
    EXPECT_TRUE(other) << other.error().display();
    return other && (*other)->refused().empty();
  }
};

TEST_F(KeyFilterOnDisplay, HoldsTheChordsSystemWideUntilUninstalled) {
  ASSERT_TRUE(free_for_others({Key::Q, CMD}));
  kiosk::key_filter::install(session->display_name());
  ASSERT_TRUE(kiosk::key_filter::ACTIVE);
  EXPECT_FALSE(free_for_others({Key::Q, CMD}));
  EXPECT_FALSE(free_for_others({Key::Tab, CMD_OPTION}));
  EXPECT_FALSE(free_for_others({Key::Digit3, CMD_SHIFT}));
  EXPECT_FALSE(free_for_others({Key::Tab, ALT}));
  EXPECT_FALSE(free_for_others({Key::Print, NONE}));
  EXPECT_FALSE(free_for_others({Key::Right, CTRL_ALT}));
  EXPECT_TRUE(free_for_others({Key::Digit3, SHIFT}));
  EXPECT_TRUE(free_for_others({Key::Tab, NONE}));

  kiosk::key_filter::install(session->display_name());  // already running: nothing
  EXPECT_FALSE(free_for_others({Key::Q, CMD}));

  kiosk::key_filter::uninstall();
  EXPECT_FALSE(kiosk::key_filter::ACTIVE);
  EXPECT_TRUE(free_for_others({Key::Q, CMD}));
  EXPECT_TRUE(free_for_others({Key::Digit3, CMD_SHIFT}));
  kiosk::key_filter::uninstall();  // not running: nothing
}

TEST_F(KeyFilterOnDisplay, UnreachableDisplayLeavesTheFilterOff) {
  kiosk::key_filter::install(":9999");
  EXPECT_FALSE(kiosk::key_filter::ACTIVE);
}

// Sends a key press with the given modifiers to the window, as the toolkit would.
bool reaches_window(GtkWindow* window, guint keyval, guint state) {
  static bool reached = false;
  reached = false;
  static bool connected = false;
  if (!connected) {
    g_signal_connect(window, "key-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventKey*, gpointer) -> gboolean {
                       reached = true;
                       return TRUE;
                     }),
                     nullptr);
    connected = true;
  }
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  GdkKeymapKey* keys = nullptr;
  gint n = 0;
  EXPECT_TRUE(gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &n));
  GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
  event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(window))));
  event->key.keyval = keyval;
  event->key.hardware_keycode = n > 0 ? keys[0].keycode : 0;
  event->key.state = state;
  gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
  g_free(keys);
  gtk_widget_event(GTK_WIDGET(window), event);
  gdk_event_free(event);
  return reached;
}

TEST_F(KeyFilterOnDisplay, WindowOwnKeyHandlingFollowsTheTable) {
  GtkWindow* window = session->new_window(400, 300);
  ASSERT_TRUE(testing::pump_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }));
  kiosk::key_filter::attach(window);
  EXPECT_FALSE(reaches_window(window, GDK_KEY_q, GDK_MOD4_MASK));
  EXPECT_FALSE(reaches_window(window, GDK_KEY_numbersign, GDK_MOD4_MASK | GDK_SHIFT_MASK)) << "Super+Shift+3";
  EXPECT_FALSE(reaches_window(window, GDK_KEY_3, GDK_MOD4_MASK)) << "Super+3";
  EXPECT_FALSE(reaches_window(window, GDK_KEY_Tab, GDK_MOD1_MASK)) << "Alt+Tab";
  EXPECT_FALSE(reaches_window(window, GDK_KEY_F4, GDK_MOD1_MASK)) << "Alt+F4";
  EXPECT_FALSE(reaches_window(window, GDK_KEY_Print, 0));
  // What the desktop sends for these chords: the key's symbol at the level
  // the held modifiers pick, not the symbol printed on the key.
  EXPECT_FALSE(reaches_window(window, GDK_KEY_ISO_Left_Tab, GDK_MOD1_MASK | GDK_SHIFT_MASK)) << "Alt+Shift+Tab";
  EXPECT_FALSE(reaches_window(window, GDK_KEY_ISO_Left_Tab, GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_SHIFT_MASK))
      << "Ctrl+Alt+Shift+Tab";
  EXPECT_FALSE(reaches_window(window, GDK_KEY_Sys_Req, GDK_MOD1_MASK)) << "Alt+Print";
  EXPECT_TRUE(reaches_window(window, GDK_KEY_ISO_Left_Tab, GDK_SHIFT_MASK)) << "Shift+Tab moves the focus back";
  EXPECT_TRUE(reaches_window(window, GDK_KEY_3, 0));
  EXPECT_TRUE(reaches_window(window, GDK_KEY_a, 0));
  EXPECT_TRUE(reaches_window(window, GDK_KEY_Tab, 0));
  EXPECT_TRUE(reaches_window(window, GDK_KEY_F9, GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_SHIFT_MASK));
  kiosk::key_filter::detach(window);
  EXPECT_TRUE(reaches_window(window, GDK_KEY_q, GDK_MOD4_MASK));
}

}  // namespace
}  // namespace pm
