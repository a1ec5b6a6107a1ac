#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "kiosk/keyboard_hold.h"
#include "kiosk/kiosk.h"
#include "support/x_session.h"
// Last: Xlib's macros (None, Bool) would break the headers above.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace pm {
namespace {

using testing::pump_until;

// The exam window in the kiosk, another client on the same server that holds
// Alt+Tab as a window manager does, and keys pressed through the server.
class KeyboardHoldTest : public ::testing::Test {
 protected:
  testing::XSession* session = nullptr;
  GtkWindow* window = nullptr;
  Display* other = nullptr;
  std::vector<guint> pressed;

  void SetUp() override {
    std::string why;
    session = testing::XSession::shared(why);
    if (session == nullptr) GTEST_SKIP() << why;
    if (std::system("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "no xdotool";
    window = session->new_window(800, 600);
    ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }));
    other = XOpenDisplay(session->display_name().c_str());
    ASSERT_NE(other, nullptr);
    const Window root = DefaultRootWindow(other);
    XGrabKey(other, XKeysymToKeycode(other, XK_Tab), Mod1Mask, root, False, GrabModeAsync, GrabModeAsync);
    XSync(other, False);
  }

  void TearDown() override {
    if (window != nullptr) (void)kiosk::leave(window);
    if (other != nullptr) XCloseDisplay(other);
    if (session != nullptr) session->close_windows();
  }

  void record_keys() {
    g_signal_connect(window, "key-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventKey* event, gpointer data) {
                       static_cast<std::vector<guint>*>(data)->push_back(gdk_keyval_to_lower(event->keyval));
                       return FALSE;
                     }),
                     &pressed);
  }

  void press(const std::string& keys) {
    const std::string command = "DISPLAY=" + session->display_name() + " xdotool key " + keys;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }

  bool got(guint keyval) {
    return pump_until([&] {
      for (guint k : pressed) {
        if (k == keyval) return true;
      }
      return false;
    });
  }

  // Whether the other client could take the whole keyboard now.
  bool others_can_grab() {
    const int status = XGrabKeyboard(other, DefaultRootWindow(other), False, GrabModeAsync, GrabModeAsync, CurrentTime);
    if (status == GrabSuccess) XUngrabKeyboard(other, CurrentTime);
    XSync(other, False);
    return status == GrabSuccess;
  }

  // The key presses the other client received.
  int presses_for_other() {
    XSync(other, False);
    int presses = 0;
    while (XPending(other) > 0) {
      XEvent event;
      XNextEvent(other, &event);
      if (event.type == KeyPress) ++presses;
    }
    return presses;
  }
};

TEST_F(KeyboardHoldTest, TheKioskHoldsTheKeyboardSoOnlyThePageGetsKeys) {
  press("alt+Tab");
  EXPECT_EQ(presses_for_other(), 1) << "before the kiosk, the chord goes to the client that grabbed it";
  ASSERT_TRUE(others_can_grab());

  ASSERT_TRUE(kiosk::enter(window));
  ASSERT_TRUE(pump_until([&] { return kiosk::keyboard_hold::held(window); }));
  record_keys();
  EXPECT_FALSE(others_can_grab());

  press("alt+Tab");
  press("k");
  ASSERT_TRUE(got(GDK_KEY_k)) << "a letter still reaches the window";
  EXPECT_EQ(presses_for_other(), 0) << "the chord no longer reaches the client that grabbed it";
  for (guint k : pressed) EXPECT_NE(k, static_cast<guint>(GDK_KEY_Tab)) << "Alt+Tab is kept from the page too";
  press("Tab");
  EXPECT_TRUE(got(GDK_KEY_Tab)) << "Tab alone reaches the page";

  // Hidden, the window loses the grab; shown again, it takes it back.
  gtk_window_iconify(window);
  ASSERT_TRUE(pump_until([&] { return others_can_grab(); })) << "held while hidden: " << kiosk::keyboard_hold::held(window);
  gtk_window_deiconify(window);
  gtk_window_present(window);
  ASSERT_TRUE(pump_until([&] { return kiosk::keyboard_hold::held(window) && !others_can_grab(); }));

  ASSERT_TRUE(kiosk::leave(window));
  EXPECT_TRUE(pump_until([&] { return others_can_grab(); }));
  press("alt+Tab");
  EXPECT_EQ(presses_for_other(), 1) << "after the kiosk, the chord is the other client's again";
}

}  // namespace
}  // namespace pm
