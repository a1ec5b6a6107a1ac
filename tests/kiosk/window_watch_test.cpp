#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdio>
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
  // What the heartbeat would read at each focus event.
  struct Loss {
    bool has_focus;
    bool shown_fullscreen;
  };
  std::vector<Loss> losses;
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
      if (event == "secure-exam://focus") {
        losses.push_back({payload.at("focus").get<bool>(), focus::WINDOW_SHOWN_FULLSCREEN.load()});
      }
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

  unsigned long exam_xid() { return GDK_WINDOW_XID(gtk_widget_get_window(GTK_WIDGET(window))); }

  void run(const std::string& action) {
    const std::string command = "DISPLAY=" + session->display_name() + " " + action;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }

  // Shown on the current desktop (the X server's view, not the toolkit's),
  // full screen over the monitor at its origin, and the active window.
  bool put_back() {
    if (!snapshot_fullscreen()) return false;
    Display* dpy = GDK_WINDOW_XDISPLAY(gtk_widget_get_window(GTK_WIDGET(window)));
    XWindowAttributes a{};
    if (XGetWindowAttributes(dpy, exam_xid(), &a) == 0 || a.map_state != IsViewable) return false;
    int x = -1, y = -1;
    Window child = 0;
    XTranslateCoordinates(dpy, exam_xid(), DefaultRootWindow(dpy), 0, 0, &x, &y, &child);
    if (x != 0 || y != 0 || a.width != 1920 || a.height != 1080) return false;
    FILE* active = ::popen(("DISPLAY=" + session->display_name() + " xdotool getactivewindow").c_str(), "r");
    unsigned long id = 0;
    const bool read = active != nullptr && std::fscanf(active, "%lu", &id) == 1;
    if (active != nullptr) ::pclose(active);
    return read && id == exam_xid();
  }
};

// Each way another client (as wmctrl and xdotool do) can have the exam
// hidden or shrunk is one more focus loss with its burst, reported while the
// window is not shown full screen, and the window is put back each time.
TEST_F(KioskWindowWatchTest, AHiddenOrShrunkExamIsReportedEachTimeAndPutBack) {
  if (std::system("command -v wmctrl >/dev/null") != 0) GTEST_SKIP() << "no wmctrl";
  engage();
  run("wmctrl -n 2");
  const struct {
    const char* name;
    std::vector<std::string> actions;
  } cases[] = {
      {"minimised", {"xdotool windowminimize {}"}},
      {"unmapped", {"xdotool windowunmap {}"}},
      {"moved to another desktop", {"wmctrl -i -r {} -t 1"}},
      {"taken out of full screen", {"wmctrl -i -r {} -b remove,fullscreen"}},
      {"taken out of full screen and moved", {"wmctrl -i -r {} -b remove,fullscreen", "xdotool windowmove {} 300 200"}},
  };
  std::size_t n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ++n;
    for (const auto& action : c.actions) run(fmt::format(fmt::runtime(action), exam_xid()));
    EXPECT_TRUE(testing::pump_until([&] {
      std::lock_guard l(mutex);
      return losses.size() == n && bursts.size() == n;
    })) << losses.size() << " losses";
    {
      std::lock_guard l(mutex);
      if (losses.size() == n) {
        EXPECT_FALSE(losses.back().has_focus);
        EXPECT_FALSE(losses.back().shown_fullscreen);
      }
    }
    EXPECT_TRUE(testing::pump_until([&] { return put_back(); })) << "the exam is not back";
  }
  std::lock_guard l(mutex);
  EXPECT_EQ(bursts, std::vector<std::string>(std::size(cases), "focus_lost"));
}

}  // namespace
}  // namespace pm
