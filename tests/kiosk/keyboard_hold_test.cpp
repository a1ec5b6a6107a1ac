#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "integrity/keyboard.h"
#include "integrity/snapshot.h"
#include "kiosk/keyboard_hold.h"
#include "kiosk/kiosk.h"
#include "platform/fake/processes.h"
#include "support/event_log.h"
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

// The other client holds the whole keyboard through an input-only window of
// its own before the exam, as a program that reads every key does.
class KeyboardTakenTest : public KeyboardHoldTest {
 protected:
  testing::EventLog<nlohmann::json> page;
  testing::EventLog<std::string> bursts;
  integrity::focus::FocusSink sink;
  platform::fake::FakeProcesses table;
  integrity::Machine machine{&table, [] { return 1u; }, [] { return false; }};
  Window catcher = 0;

  void SetUp() override {
    KeyboardHoldTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    integrity::focus::HAS_FOCUS = true;
    sink.emit = [this](std::string event, nlohmann::json payload) { page.record(std::move(event), std::move(payload)); };
    sink.request_screen_burst = [this](const std::string& reason) -> Result<void> {
      bursts.record(reason, reason);
      return {};
    };
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    // Off the screen, so that it covers nothing of the exam window.
    catcher = XCreateWindow(other, DefaultRootWindow(other), -10, -10, 1, 1, 0, 0, InputOnly, CopyFromParent,
                            CWOverrideRedirect, &attributes);
    XSelectInput(other, catcher, KeyPressMask);
    XMapWindow(other, catcher);
    XSync(other, False);
  }

  // The kiosk as its entry command leaves it, reporting to the sink.
  void engage() {
    ASSERT_TRUE(kiosk::enter(window));
    kiosk::keyboard_hold::report_to(window, sink);
  }

  bool hold_keyboard() {
    const int status = XGrabKeyboard(other, catcher, False, GrabModeAsync, GrabModeAsync, CurrentTime);
    XSync(other, False);
    return status == GrabSuccess;
  }

  bool snapshot_focus() { return integrity::collect_snapshot({}, machine).has_focus; }
};

TEST_F(KeyboardTakenTest, AKeyboardHeldByAnotherClientIsAFocusLossUntilTheKioskHoldsItAgain) {
  ASSERT_TRUE(hold_keyboard());
  engage();

  EXPECT_TRUE(pump_until([&] { return !snapshot_focus(); })) << "the heartbeat's focus is false";
  EXPECT_FALSE(kiosk::keyboard_hold::held(window));
  EXPECT_EQ(page.count("secure-exam://focus"), 1u);
  EXPECT_EQ(page.wait("secure-exam://focus"), (nlohmann::json{{"focus", false}}));
  EXPECT_EQ(bursts.count("focus_lost"), 1u);
  press("a b");
  EXPECT_EQ(presses_for_other(), 2) << "the keys went to the client that holds the keyboard";

  // Still kept from the exam a while later: still lost, reported once.
  ASSERT_FALSE(pump_until([&] { return kiosk::keyboard_hold::held(window); }, std::chrono::milliseconds(700)));
  EXPECT_FALSE(snapshot_focus());
  EXPECT_EQ(page.count("secure-exam://focus"), 1u);

  XUngrabKeyboard(other, CurrentTime);
  XSync(other, False);
  ASSERT_TRUE(pump_until([&] { return kiosk::keyboard_hold::held(window) && snapshot_focus(); }))
      << "the kiosk takes the keyboard back and the focus counts again";
  EXPECT_EQ(page.count("secure-exam://focus"), 2u);
  EXPECT_EQ(page.wait("secure-exam://focus", 2), (nlohmann::json{{"focus", true}}));
  EXPECT_EQ(bursts.count("focus_lost"), 1u) << "no burst for the return";
  EXPECT_FALSE(hold_keyboard()) << "the kiosk holds the keyboard now";

  ASSERT_TRUE(kiosk::leave(window));
  EXPECT_FALSE(integrity::keyboard::LOST);
}

TEST_F(KeyboardTakenTest, AKeyboardTheKioskHoldsIsNoLoss) {
  engage();
  ASSERT_TRUE(pump_until([&] { return kiosk::keyboard_hold::held(window); }));
  EXPECT_FALSE(hold_keyboard()) << "no other client can take it";
  pump_until([] { return false; }, std::chrono::milliseconds(600));
  EXPECT_TRUE(snapshot_focus());
  EXPECT_EQ(page.count("secure-exam://focus"), 0u);
  EXPECT_EQ(bursts.count("focus_lost"), 0u);
}

}  // namespace
}  // namespace pm
