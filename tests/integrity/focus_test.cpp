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
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>
#include <gdk/gdkx.h>
#include <unistd.h>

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
    if (!watch) return std::nullopt;
    auto active = (*watch)->active_app();
    return active ? std::optional(active->app_id) : std::nullopt;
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

  Window exam_xid() { return GDK_WINDOW_XID(gtk_widget_get_window(GTK_WIDGET(exam))); }

  // Another client's window at 100,100. An impostor copies everything the
  // exam says about itself (pid, class, application id), takes no keyboard
  // focus and calls itself the exam's dialog.
  Window map_window(bool override_redirect, bool impostor = false) {
    if (other == nullptr) other = XOpenDisplay(session->display_name().c_str());
    XSetWindowAttributes attrs{};
    attrs.override_redirect = override_redirect ? True : False;
    const Window w = XCreateWindow(other, DefaultRootWindow(other), 100, 100, 300, 200, 0, CopyFromParent, InputOutput,
                                   CopyFromParent, CWOverrideRedirect, &attrs);
    if (impostor) {
      XClassHint hint{const_cast<char*>("pellomarin-secure-client"), const_cast<char*>(focus::DEFAULT_APP_ID)};
      XSetClassHint(other, w, &hint);
      const long pid = ::getpid();
      XChangeProperty(other, w, XInternAtom(other, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&pid), 1);
      const std::string app_id = focus::DEFAULT_APP_ID;
      XChangeProperty(other, w, XInternAtom(other, "_GTK_APPLICATION_ID", False),
                      XInternAtom(other, "UTF8_STRING", False), 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(app_id.data()), static_cast<int>(app_id.size()));
      XWMHints hints{};
      hints.flags = InputHint;
      hints.input = False;
      XSetWMHints(other, w, &hints);
      const Atom dialog = XInternAtom(other, "_NET_WM_WINDOW_TYPE_DIALOG", False);
      XChangeProperty(other, w, XInternAtom(other, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&dialog), 1);
      XSetTransientForHint(other, w, exam_xid());
    } else {
      XClassHint hint{const_cast<char*>("term"), const_cast<char*>("org.example.term")};
      XSetClassHint(other, w, &hint);
    }
    XMapRaised(other, w);
    XFlush(other);
    return w;
  }

  // Whether `w`'s frame is stacked below the exam window's.
  bool below_exam(Display* dpy, Window w) {
    const Window mine = toplevel(dpy, exam_xid());
    const Window theirs = toplevel(dpy, w);
    const std::vector<Window> order = stacking(dpy);
    const auto pos = [&](Window x) { return std::find(order.begin(), order.end(), x) - order.begin(); };
    return pos(theirs) < pos(mine);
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
  EXPECT_TRUE(below_exam(other, term));
  EXPECT_EQ(frontmost(), std::string(focus::DEFAULT_APP_ID));
}

// What a window says about itself does not make it the exam's: the server's
// record of the connection that made it does.
TEST_F(StackingWatch, AnotherClientCopyingTheExamsIdentityIsReportedAndLowered) {
  for (const bool override_redirect : {false, true}) {
    SCOPED_TRACE(override_redirect ? "override-redirect" : "managed dialog without focus");
    start_observer(std::chrono::milliseconds(100));
    const Window impostor = map_window(override_redirect, true);
    EXPECT_EQ(rec.wait_for(1), std::vector<bool>{false});
    EXPECT_EQ(rec.wait_for_bursts(1), std::vector<std::string>{"focus_lost"});
    if (!override_redirect) {
      EXPECT_TRUE(testing::pump_until([&] { return below_exam(other, impostor); })) << "lowered under the exam";
    }
    XDestroyWindow(other, impostor);
    XFlush(other);
    EXPECT_EQ(rec.wait_for(2), (std::vector<bool>{false, true}));
    focus::observer::stop();
    session->close_windows();
    std::lock_guard l(rec.mutex);
    rec.focus_events.clear();
    rec.bursts.clear();
  }
}

// This process's own windows: one the toolkit shows for the exam window
// (transient for it, as its dialogs and tooltips are, or its drag icon) is
// the exam's; any other, such as the toolkit's inspector, covers the exam
// like another client's and is lowered.
TEST_F(StackingWatch, OwnWindowsCountOnlyWhenTheyBelongToTheExamWindow) {
  start_observer(std::chrono::milliseconds(100));
  GtkWindow* dialog = session->new_window(300, 200);
  gtk_window_set_transient_for(dialog, exam);
  gtk_window_present(dialog);
  // As the toolkit shows its drag icon during a drag inside the page.
  auto* drag_icon = GTK_WINDOW(gtk_window_new(GTK_WINDOW_POPUP));
  gtk_window_set_type_hint(drag_icon, GDK_WINDOW_TYPE_HINT_DND);
  gtk_window_set_default_size(drag_icon, 64, 64);
  gtk_window_move(drag_icon, 200, 200);
  gtk_widget_show_all(GTK_WIDGET(drag_icon));
  testing::pump_until([] { return false; }, std::chrono::milliseconds(800));
  {
    std::lock_guard l(rec.mutex);
    EXPECT_TRUE(rec.focus_events.empty()) << "the exam window's own dialog and drag icon are no loss";
  }
  gtk_widget_destroy(GTK_WIDGET(dialog));
  gtk_widget_destroy(GTK_WIDGET(drag_icon));

  GtkWindow* inspector = session->new_window(600, 400);
  gtk_window_present(inspector);
  ASSERT_TRUE(testing::pump_until([&] {
    std::lock_guard l(rec.mutex);
    return rec.focus_events.size() >= 1;
  }));
  EXPECT_EQ(rec.wait_for_bursts(1), std::vector<std::string>{"focus_lost"});
  Window inspector_xid = GDK_WINDOW_XID(gtk_widget_get_window(GTK_WIDGET(inspector)));
  EXPECT_TRUE(testing::pump_until([&] { return below_exam(GDK_WINDOW_XDISPLAY(gtk_widget_get_window(GTK_WIDGET(exam))),
                                                          inspector_xid); }))
      << "lowered under the exam";
}

// The composite overlay is drawn over every window and is not among the
// root's children: a client holding it is a loss, the compositing manager's
// own hold is not.
TEST_F(StackingWatch, AClientHoldingTheCompositeOverlayIsAFocusLoss) {
  start_observer(std::chrono::milliseconds(50));
  Display* manager = XOpenDisplay(session->display_name().c_str());
  ASSERT_NE(manager, nullptr);
  const Window selection_owner = XCreateSimpleWindow(manager, DefaultRootWindow(manager), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(manager, XInternAtom(manager, "_NET_WM_CM_S0", False), selection_owner, CurrentTime);
  XCompositeGetOverlayWindow(manager, DefaultRootWindow(manager));
  XSync(manager, False);
  testing::pump_until([] { return false; }, std::chrono::milliseconds(500));
  {
    std::lock_guard l(rec.mutex);
    EXPECT_TRUE(rec.focus_events.empty()) << "the compositing manager's overlay is no loss";
  }

  other = XOpenDisplay(session->display_name().c_str());
  ASSERT_NE(other, nullptr);
  const Window overlay = XCompositeGetOverlayWindow(other, DefaultRootWindow(other));
  GC gc = XCreateGC(other, overlay, 0, nullptr);
  XSetForeground(other, gc, 0xff0000);
  XFillRectangle(other, overlay, gc, 0, 0, 800, 100);  // a banner over the exam
  XSync(other, False);
  EXPECT_EQ(rec.wait_for(1), std::vector<bool>{false});
  EXPECT_EQ(rec.wait_for_bursts(1), std::vector<std::string>{"focus_lost"});
  XFreeGC(other, gc);
  XCompositeReleaseOverlayWindow(other, DefaultRootWindow(other));
  XSync(other, False);
  EXPECT_EQ(rec.wait_for(2), (std::vector<bool>{false, true}));
  XCloseDisplay(manager);
}

TEST_F(FocusOnDesktop, TheActiveWindowsMakerIsTheServersRecord) {
  ASSERT_NE(session->gdk_display(), nullptr);
  gdk_set_program_class(focus::DEFAULT_APP_ID);
  GtkWindow* exam = session->new_window(400, 300);
  ASSERT_NE(exam, nullptr);
  const Window exam_xid = GDK_WINDOW_XID(gtk_widget_get_window(GTK_WIDGET(exam)));
  auto watch = platform::DesktopWatch::open(session->display_name(), exam_xid);
  ASSERT_TRUE(watch);
  ASSERT_TRUE(testing::pump_until([&] {
    auto active = (*watch)->active_app();
    return active && active->app_id == focus::DEFAULT_APP_ID && !active->other_client;
  }));

  other = XOpenDisplay(session->display_name().c_str());
  ASSERT_NE(other, nullptr);
  other_window = XCreateSimpleWindow(other, DefaultRootWindow(other), 50, 50, 300, 200, 0, 0, 0);
  XClassHint hint{const_cast<char*>("pellomarin-secure-client"), const_cast<char*>(focus::DEFAULT_APP_ID)};
  XSetClassHint(other, other_window, &hint);
  XMapWindow(other, other_window);
  XFlush(other);
  EXPECT_TRUE(testing::pump_until([&] {
    auto active = (*watch)->active_app();
    return active && active->app_id == focus::DEFAULT_APP_ID && active->other_client;
  })) << "the copied class is read, and the window is still another client's";
}

}  // namespace
}  // namespace pm
