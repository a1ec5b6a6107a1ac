#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "integrity/focus.h"
#include "integrity/keyboard.h"
#include "integrity/snapshot.h"
#include "kiosk/keyboard_hold.h"
#include "kiosk/kiosk.h"
#include "platform/fake/processes.h"
#include "support/x_session.h"
// Last: Xlib's macros (None, Bool) would break the headers above.
#include <X11/Xlib.h>

namespace pm {
namespace {

using testing::pump_until;
namespace focus = integrity::focus;

// Another client on the exam's server that holds the whole keyboard through
// an input-only window of its own, as a program that reads every key does.
class KeyboardTakenTest : public ::testing::Test {
 protected:
  testing::XSession* session = nullptr;
  GtkWindow* window = nullptr;
  focus::FocusSink sink;
  std::mutex mutex;
  std::vector<bool> focus_events;
  std::vector<std::string> bursts;
  platform::fake::FakeProcesses table;
  integrity::Machine machine{&table, [] { return 1u; }, [] { return false; }};
  Display* other = nullptr;
  Window catcher = 0;

  void SetUp() override {
    std::string why;
    session = testing::XSession::shared(why);
    if (session == nullptr) GTEST_SKIP() << why;
    if (std::system("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "no xdotool";
    window = session->new_window(1280, 800);
    ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }));
    sink.emit = [this](std::string event, nlohmann::json payload) {
      std::lock_guard l(mutex);
      if (event == "secure-exam://focus") focus_events.push_back(payload.at("focus").get<bool>());
    };
    sink.request_screen_burst = [this](const std::string& reason) -> Result<void> {
      std::lock_guard l(mutex);
      bursts.push_back(reason);
      return {};
    };
    focus::HAS_FOCUS = true;

    other = XOpenDisplay(session->display_name().c_str());
    ASSERT_NE(other, nullptr);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    // Off the screen, so that it covers nothing of the exam window.
    catcher = XCreateWindow(other, DefaultRootWindow(other), -10, -10, 1, 1, 0, 0, InputOnly, CopyFromParent,
                            CWOverrideRedirect, &attributes);
    XSelectInput(other, catcher, KeyPressMask);
    XMapWindow(other, catcher);
    XSync(other, False);
  }

  void TearDown() override {
    if (window != nullptr) (void)kiosk::leave(window);
    if (other != nullptr) XCloseDisplay(other);
    if (session != nullptr) session->close_windows();
  }

  bool grab_keyboard() {
    const int status = XGrabKeyboard(other, catcher, False, GrabModeAsync, GrabModeAsync, CurrentTime);
    XSync(other, False);
    return status == GrabSuccess;
  }

  // The kiosk as its entry command leaves it, reporting to the sink.
  void engage() {
    ASSERT_TRUE(kiosk::enter(window));
    kiosk::keyboard_hold::report_to(window, sink);
  }

  bool snapshot_focus() { return integrity::collect_snapshot({}, machine).has_focus; }

  std::vector<bool> events() {
    std::lock_guard l(mutex);
    return focus_events;
  }
  std::vector<std::string> burst_requests() {
    std::lock_guard l(mutex);
    return bursts;
  }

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

TEST_F(KeyboardTakenTest, AKeyboardHeldByAnotherClientIsAFocusLossUntilTheKioskHoldsItAgain) {
  ASSERT_TRUE(grab_keyboard()) << "the other client takes the keyboard before the exam";
  engage();

  EXPECT_TRUE(pump_until([&] { return !snapshot_focus(); })) << "the heartbeat's focus is false";
  EXPECT_FALSE(kiosk::keyboard_hold::held(window));
  EXPECT_EQ(events(), std::vector<bool>{false});
  EXPECT_EQ(burst_requests(), std::vector<std::string>{"focus_lost"});
  const std::string type = "DISPLAY=" + session->display_name() + " xdotool type ab";
  ASSERT_EQ(std::system(type.c_str()), 0);
  EXPECT_EQ(presses_for_other(), 2) << "the keys went to the client that holds the keyboard";

  // Still kept from the exam a while later: reported once, still lost.
  ASSERT_FALSE(pump_until([&] { return kiosk::keyboard_hold::held(window); }, std::chrono::milliseconds(700)));
  EXPECT_FALSE(snapshot_focus());
  EXPECT_EQ(events().size(), 1u);

  XUngrabKeyboard(other, CurrentTime);
  XSync(other, False);
  ASSERT_TRUE(pump_until([&] { return kiosk::keyboard_hold::held(window) && snapshot_focus(); }))
      << "the kiosk takes the keyboard back and the focus counts again";
  EXPECT_EQ(events(), (std::vector<bool>{false, true}));
  EXPECT_EQ(burst_requests().size(), 1u) << "no burst for the return";
  EXPECT_FALSE(grab_keyboard()) << "the kiosk holds the keyboard now";

  ASSERT_TRUE(kiosk::leave(window));
  EXPECT_FALSE(integrity::keyboard::LOST);
}

TEST_F(KeyboardTakenTest, AKeyboardTheKioskHoldsIsNoLoss) {
  engage();
  ASSERT_TRUE(pump_until([&] { return kiosk::keyboard_hold::held(window); }));
  EXPECT_FALSE(grab_keyboard()) << "no other client can take it";
  pump_until([] { return false; }, std::chrono::milliseconds(600));
  EXPECT_TRUE(snapshot_focus());
  EXPECT_TRUE(events().empty());
  EXPECT_TRUE(burst_requests().empty());
}

}  // namespace
}  // namespace pm
