#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "integrity/focus.h"
#include "integrity/snapshot.h"
#include "kiosk/kiosk.h"
#include "kiosk/window_watch.h"
#include "platform/fake/processes.h"
#include "support/x_session.h"
// Last: Xlib's macros would break the headers above.
#include <gdk/gdkx.h>

namespace pm {
namespace {

namespace focus = integrity::focus;

// The exam window in the kiosk on a real window manager, which then hides it
// or takes it out of full screen at another client's request.
class KioskWindowWatchTest : public ::testing::Test {
 protected:
  testing::XSession* session = nullptr;
  GtkWindow* window = nullptr;
  focus::FocusSink sink;
  std::mutex mutex;
  std::vector<bool> focus_events;
  std::vector<std::string> bursts;
  platform::fake::FakeProcesses table;
  integrity::Machine machine{&table, [] { return 1u; }, [] { return false; }};

  void SetUp() override {
    std::string why;
    session = testing::XSession::shared(why);
    if (session == nullptr) GTEST_SKIP() << why;
    if (std::system("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "no xdotool";
    window = session->new_window(1280, 800);
    ASSERT_TRUE(testing::pump_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }));
    sink.emit = [this](std::string event, nlohmann::json payload) {
      std::lock_guard l(mutex);
      if (event == "secure-exam://focus") focus_events.push_back(payload.at("focus").get<bool>());
    };
    sink.request_screen_burst = [this](const std::string& reason) -> Result<void> {
      std::lock_guard l(mutex);
      bursts.push_back(reason);
      return {};
    };
  }

  void TearDown() override {
    if (window != nullptr) {
      kiosk::window_watch::stop(window);
      focus::FULLSCREEN = false;
      (void)kiosk::leave(window);
    }
    if (session != nullptr) session->close_windows();
  }

  // The kiosk as its entry command leaves it: locked, flagged and watched.
  void engage() {
    ASSERT_TRUE(kiosk::enter(window));
    focus::FULLSCREEN = true;
    kiosk::window_watch::start(window, sink);
    ASSERT_TRUE(testing::pump_until([&] { return snapshot_fullscreen(); }));
  }

  bool snapshot_fullscreen() { return integrity::collect_snapshot({}, machine).fullscreen; }

  bool lost_once() {
    std::lock_guard l(mutex);
    return focus_events.size() == 1 && !focus_events[0] && bursts == std::vector<std::string>{"focus_lost"};
  }

  void window_manager(const std::string& action) {
    const std::string command = "DISPLAY=" + session->display_name() + " xdotool " + action + " " +
                                std::to_string(GDK_WINDOW_XID(gtk_widget_get_window(GTK_WIDGET(window))));
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
};

TEST_F(KioskWindowWatchTest, HidingTheWindowIsAFocusLossAndNotFullScreen) {
  engage();
  window_manager("windowminimize");
  EXPECT_TRUE(testing::pump_until([&] { return !snapshot_fullscreen() && lost_once(); }));
  EXPECT_FALSE(focus::HAS_FOCUS);

}

TEST_F(KioskWindowWatchTest, TheWindowManagerEndingFullScreenShowsInTheSnapshot) {
  engage();
  // Another client asks the window manager to take the window out of full screen.
  Display* dpy = XOpenDisplay(session->display_name().c_str());
  ASSERT_NE(dpy, nullptr);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = GDK_WINDOW_XID(gtk_widget_get_window(GTK_WIDGET(window)));
  e.xclient.message_type = XInternAtom(dpy, "_NET_WM_STATE", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = 0;  // remove
  e.xclient.data.l[1] = static_cast<long>(XInternAtom(dpy, "_NET_WM_STATE_FULLSCREEN", False));
  e.xclient.data.l[3] = 2;
  XSendEvent(dpy, DefaultRootWindow(dpy), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  XSync(dpy, False);
  XCloseDisplay(dpy);
  EXPECT_TRUE(testing::pump_until([&] { return !snapshot_fullscreen(); }));
  std::lock_guard l(mutex);
  EXPECT_TRUE(focus_events.empty()) << "still shown: no focus loss";
}

}  // namespace
}  // namespace pm
