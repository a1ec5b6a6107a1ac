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

TEST(KeyFilter, DecisionTable) {
  const Case cases[] = {
      {"rotate gesture", {EventKind::RotateGesture, Key::Other, NONE}, true},
      {"begin gesture", {EventKind::BeginGesture, Key::Other, NONE}, true},
      {"end gesture", {EventKind::EndGesture, Key::Other, NONE}, true},
      {"gesture", {EventKind::Gesture, Key::Other, NONE}, true},
      {"magnify gesture", {EventKind::MagnifyGesture, Key::Other, NONE}, true},
      {"swipe gesture", {EventKind::SwipeGesture, Key::Other, NONE}, true},
      {"smart magnify gesture", {EventKind::SmartMagnifyGesture, Key::Other, NONE}, true},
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
  EXPECT_FALSE(has(Key::Digit4, CMD));
  EXPECT_FALSE(has(Key::Digit6, CMD_SHIFT));
  EXPECT_FALSE(has(Key::Q, CTRL));
  // Five keys with Command and any of Shift, Option, Control; three with
  // Command and Shift and any of Option, Control.
  EXPECT_EQ(chords.size(), 5u * 8 + 3u * 4);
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
  EXPECT_TRUE(free_for_others({Key::Digit3, CMD}));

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

// Sends a key press with Super held to the window, as the toolkit would.
bool reaches_window(GtkWindow* window, guint keyval, bool shift) {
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
  event->key.state = GDK_MOD4_MASK | (shift ? GDK_SHIFT_MASK : 0);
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
  EXPECT_FALSE(reaches_window(window, GDK_KEY_q, false));
  EXPECT_FALSE(reaches_window(window, GDK_KEY_numbersign, true)) << "Super+Shift+3";
  EXPECT_TRUE(reaches_window(window, GDK_KEY_3, false));
  EXPECT_TRUE(reaches_window(window, GDK_KEY_a, false));
  kiosk::key_filter::detach(window);
  EXPECT_TRUE(reaches_window(window, GDK_KEY_q, false));
}

}  // namespace
}  // namespace pm
