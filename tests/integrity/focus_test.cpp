#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "integrity/focus.h"
#include "platform/frontmost_app.h"
#include "support/thread_count.h"
#include "support/x_session.h"
// Last: Xlib's macros (None, Bool) would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>

namespace pm {
namespace {

namespace focus = integrity::focus;
using focus::observer::change;

TEST(FocusObserver, ChangeAgainstTheLastReport) {
  const std::string own = focus::DEFAULT_APP_ID;
  struct Case {
    const char* name;
    bool last;
    std::optional<std::string> frontmost;
    std::optional<bool> report;
  };
  const Case cases[] = {
      {"own app stays focused", true, own, std::nullopt},
      {"another app takes over", true, "org.example.editor", false},
      {"another app stays frontmost", false, "org.example.editor", std::nullopt},
      {"own app comes back", false, own, true},
      {"other letter case is another app", true, "com.PelloMarin.secureclient", false},
      {"no active window is not the exam", true, "", false},
      {"desktop cannot tell: focused", true, std::nullopt, std::nullopt},
      {"desktop cannot tell after a loss: regained", false, std::nullopt, true},
  };
  for (const Case& c : cases) EXPECT_EQ(change(c.last, c.frontmost, own), c.report) << c.name;
  EXPECT_EQ(change(true, own, own, true), false) << "own app frontmost but covered by another client's window";
  EXPECT_EQ(change(false, std::nullopt, own, true), std::nullopt) << "covered stays a loss";
}

TEST(FocusObserver, OwnIdComesFromTheEnvironmentWhenValid) {
  EXPECT_EQ(focus::own_app_id(nullptr), "com.pellomarin.secureclient");
  EXPECT_EQ(focus::own_app_id("org.example.kiosk"), "org.example.kiosk");
  EXPECT_EQ(focus::own_app_id(""), "") << "set but empty still counts as set";
  EXPECT_EQ(focus::own_app_id("bad\xff"), "com.pellomarin.secureclient");
}

// Page events and burst requests, from the observer's thread.
struct Recorder {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<bool> focus_events;
  std::vector<std::string> bursts;

  focus::FocusSink sink() {
    focus::FocusSink s;
    s.emit = [this](std::string event, nlohmann::json payload) {
      std::lock_guard l(mutex);
      if (event == "secure-exam://focus") focus_events.push_back(payload.at("focus").get<bool>());
      changed.notify_all();
    };
    s.request_screen_burst = [this](const std::string& reason) -> Result<void> {
      std::lock_guard l(mutex);
      bursts.push_back(reason);
      changed.notify_all();
      return fail("screen recorder not running");
    };
    return s;
  }

  // Waits (at most ten seconds) until n burst requests have arrived.
  std::vector<std::string> wait_for_bursts(std::size_t n) {
    std::unique_lock l(mutex);
    changed.wait_for(l, std::chrono::seconds(10), [&] { return bursts.size() >= n; });
    return bursts;
  }

  // Waits (at most ten seconds) until n focus events have arrived.
  std::vector<bool> wait_for(std::size_t n) {
    std::unique_lock l(mutex);
    changed.wait_for(l, std::chrono::seconds(10), [&] { return focus_events.size() >= n; });
    return focus_events;
  }
};

class FocusObserverRun : public ::testing::Test {
 protected:
  void TearDown() override { focus::observer::stop(); }
};

TEST_F(FocusObserverRun, ReportsEachChangeOnceAndAsksForABurstOnLoss) {
  Recorder rec;
  std::mutex m;
  std::vector<std::optional<std::string>> script = {"org.example.editor", "org.example.editor", "org.example.editor",
                                                    std::string(focus::DEFAULT_APP_ID)};
  std::size_t next = 0;
  focus::observer::Options options;
  options.interval = std::chrono::milliseconds(1);
  options.query = [&]() -> std::optional<std::string> {
    std::lock_guard l(m);
    return script[std::min(next++, script.size() - 1)];
  };
  focus::HAS_FOCUS = true;
  focus::observer::start(rec.sink(), options);
  focus::observer::start(rec.sink(), options);  // already running: no second thread

  EXPECT_EQ(rec.wait_for(2), (std::vector<bool>{false, true}));
  focus::observer::stop();
  std::lock_guard l(rec.mutex);
  EXPECT_EQ(rec.focus_events, (std::vector<bool>{false, true}));
  EXPECT_EQ(rec.bursts, std::vector<std::string>{"focus_lost"});
  EXPECT_TRUE(focus::HAS_FOCUS);
}

// Another X client's window and the exam's own window, on a real window manager.
class FocusOnDesktop : public ::testing::Test {
 protected:
  testing::XSession* session = nullptr;
  Display* other = nullptr;
  Window other_window = 0;

  void SetUp() override {
    std::string why;
    session = testing::XSession::shared(why);
    if (session == nullptr) GTEST_SKIP() << why;
  }
  void TearDown() override {
    focus::observer::stop();
    if (other != nullptr) XCloseDisplay(other);
    if (session != nullptr) session->close_windows();
  }

  void open_other_app() {
    other = XOpenDisplay(session->display_name().c_str());
    ASSERT_NE(other, nullptr);
    other_window = XCreateSimpleWindow(other, DefaultRootWindow(other), 50, 50, 300, 200, 0, 0, 0);
    XClassHint hint{const_cast<char*>("editor"), const_cast<char*>("org.example.editor")};
    XSetClassHint(other, other_window, &hint);
    XMapWindow(other, other_window);
    XFlush(other);
  }

  std::optional<std::string> frontmost() {
    auto watch = platform::DesktopWatch::open(session->display_name(), 0);
    return watch ? (*watch)->frontmost_app_id() : std::nullopt;
  }
};

TEST_F(FocusOnDesktop, AnotherClientTakingFocusIsReportedAndTheReturnToo) {
  ASSERT_NE(session->gdk_display(), nullptr);  // GTK's start-up sets its own class
  gdk_set_program_class(focus::DEFAULT_APP_ID);
  GtkWindow* exam = session->new_window(800, 600);
  ASSERT_NE(exam, nullptr);
  ASSERT_TRUE(testing::pump_until([&] { return frontmost() == std::string(focus::DEFAULT_APP_ID); }))
      << frontmost().value_or("(none)");

  Recorder rec;
  focus::observer::Options options;
  options.display_name = session->display_name();
  options.interval = std::chrono::milliseconds(20);
  focus::observer::start(rec.sink(), options);

  open_other_app();
  ASSERT_TRUE(testing::pump_until([&] { return frontmost() == std::string("org.example.editor"); }));
  EXPECT_EQ(rec.wait_for(1), std::vector<bool>{false});
  EXPECT_FALSE(focus::HAS_FOCUS);

  gtk_window_present_with_time(exam, GDK_CURRENT_TIME);
  ASSERT_TRUE(testing::pump_until([&] { return frontmost() == std::string(focus::DEFAULT_APP_ID); }));
  EXPECT_EQ(rec.wait_for(2), (std::vector<bool>{false, true}));
  EXPECT_TRUE(focus::HAS_FOCUS);
  std::lock_guard l(rec.mutex);
  EXPECT_EQ(rec.bursts, std::vector<std::string>{"focus_lost"});
}

// The stop wakes the thread from its wait and ends it, so no observer is
// left reading the display while the process ends; a later start runs again.
TEST_F(FocusOnDesktop, StopEndsTheThreadInItsWaitAndALaterStartRunsAgain) {
  for (const bool desktop : {true, false}) {
    SCOPED_TRACE(desktop ? "watching the desktop" : "an injected query");
    std::atomic<int> queries{0};
    focus::observer::Options options;
    options.interval = std::chrono::hours(1);
    if (desktop) {
      options.display_name = session->display_name();
    } else {
      options.query = [&]() -> std::optional<std::string> {
        ++queries;
        return std::nullopt;
      };
    }
    Recorder rec;
    for (int round = 1; round <= 2; ++round) {
      focus::observer::start(rec.sink(), options);
      // Into the hour-long wait: after its query, or after opening the display.
      for (int i = 0; i < 500 && queries < round && !desktop; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      if (desktop) std::this_thread::sleep_for(std::chrono::milliseconds(200));
      EXPECT_EQ(queries, desktop ? 0 : round);
      EXPECT_EQ(testing::threads_named("pm-focus-observer"), 1);
      focus::observer::stop();
      EXPECT_EQ(testing::threads_named("pm-focus-observer"), 0) << "round " << round;
    }
  }
}

TEST(FrontmostApp, UnreachableDisplayIsAnError) {
  EXPECT_FALSE(platform::DesktopWatch::open(":9999", 0));
}

// The stacking order of the root's children, bottom to top, as seen by `dpy`.
std::vector<Window> stacking(Display* dpy) {
  Window root = 0, parent = 0;
  Window* kids = nullptr;
  unsigned int n = 0;
  XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &kids, &n);
  std::vector<Window> out(kids, kids + n);
  if (kids != nullptr) XFree(kids);
  return out;
}

// The root's child that holds `w`.
Window toplevel(Display* dpy, Window w) {
  for (;;) {
    Window root = 0, parent = 0;
    Window* kids = nullptr;
    unsigned int n = 0;
    if (XQueryTree(dpy, w, &root, &parent, &kids, &n) == 0) return 0;
    if (kids != nullptr) XFree(kids);
    if (parent == root) return w;
    w = parent;
  }
}

// Another client maps a window over the exam window while the observer runs.
class StackingWatch : public FocusOnDesktop {
 protected:
  GtkWindow* exam = nullptr;
  Recorder rec;

  void start_observer(std::chrono::milliseconds interval) {
    ASSERT_NE(session->gdk_display(), nullptr);
    gdk_set_program_class(focus::DEFAULT_APP_ID);
    exam = session->new_window(1900, 1040);  // wherever the window manager puts another window, it overlaps
    ASSERT_NE(exam, nullptr);
    ASSERT_TRUE(testing::pump_until([&] { return frontmost() == std::string(focus::DEFAULT_APP_ID); }));
    focus::observer::Options options;
    options.display_name = session->display_name();
    options.own_window = GDK_WINDOW_XID(gtk_widget_get_window(GTK_WIDGET(exam)));
    options.interval = interval;
    focus::observer::start(rec.sink(), options);
  }

  Window map_window(bool override_redirect) {
    if (other == nullptr) other = XOpenDisplay(session->display_name().c_str());
    XSetWindowAttributes attrs{};
    attrs.override_redirect = override_redirect ? True : False;
    const Window w = XCreateWindow(other, DefaultRootWindow(other), 100, 100, 300, 200, 0, CopyFromParent, InputOutput,
                                   CopyFromParent, CWOverrideRedirect, &attrs);
    XClassHint hint{const_cast<char*>("term"), const_cast<char*>("org.example.term")};
    XSetClassHint(other, w, &hint);
    XMapRaised(other, w);
    XFlush(other);
    return w;
  }
};

TEST_F(StackingWatch, AWindowDrawnOverTheExamIsAFocusLossAtOnce) {
  // Polls an hour apart: only the watch of the stacking can see the window.
  start_observer(std::chrono::hours(1));
  const Window popup = map_window(true);
  EXPECT_EQ(rec.wait_for(1), std::vector<bool>{false});
  EXPECT_FALSE(focus::HAS_FOCUS);
  EXPECT_EQ(rec.wait_for_bursts(1), std::vector<std::string>{"focus_lost"});
  XUnmapWindow(other, popup);
  XFlush(other);
  EXPECT_EQ(rec.wait_for(2), (std::vector<bool>{false, true}));
  EXPECT_TRUE(focus::HAS_FOCUS);
}

TEST_F(StackingWatch, AManagedWindowOverTheExamIsReportedAndLoweredBelowIt) {
  start_observer(std::chrono::milliseconds(100));
  const Window term = map_window(false);
  EXPECT_EQ(rec.wait_for(1), std::vector<bool>{false});
  EXPECT_EQ(rec.wait_for_bursts(1), std::vector<std::string>{"focus_lost"});
  // Lowered under the exam window, which is active again.
  EXPECT_EQ(rec.wait_for(2), (std::vector<bool>{false, true}));
  const Window mine = toplevel(other, GDK_WINDOW_XID(gtk_widget_get_window(GTK_WIDGET(exam))));
  const Window theirs = toplevel(other, term);
  const std::vector<Window> order = stacking(other);
  const auto pos = [&](Window w) { return std::find(order.begin(), order.end(), w) - order.begin(); };
  EXPECT_LT(pos(theirs), pos(mine));
  EXPECT_EQ(frontmost(), std::string(focus::DEFAULT_APP_ID));
}

}  // namespace
}  // namespace pm
