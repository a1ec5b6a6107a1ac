#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "crash/logger.h"
#include "crash/state.h"
#include "integrity/focus.h"
#include "integrity/remote_input.h"
#include "kiosk/commands.h"
#include "kiosk/kiosk.h"
#include "lib/flags.h"
#include "lib/window_guard.h"
#include "support/ring_has.h"
#include "support/x_session.h"
// Last: Xlib's macros (None, Bool, Always) would break the headers above.
#include <gdk/gdkx.h>

namespace pm {
namespace {

namespace focus = integrity::focus;

struct Events {
  std::mutex mutex;
  std::vector<std::pair<std::string, nlohmann::json>> sent;
  void add(std::string e, nlohmann::json p) {
    std::lock_guard l(mutex);
    sent.emplace_back(std::move(e), std::move(p));
  }
  std::size_t count(const std::string& name) {
    std::lock_guard l(mutex);
    std::size_t n = 0;
    for (const auto& [e, p] : sent) n += e == name;
    return n;
  }
};

bool all_flags(bool value) {
  return EXAM_IN_PROGRESS == value && crash::KIOSK_ACTIVE == value && focus::FULLSCREEN == value &&
         focus::observer::ACTIVE == value;
}

class KioskCommandsTest : public ::testing::Test {
 protected:
  testing::XSession* session = nullptr;
  GtkWindow* window = nullptr;
  Events events;
  kiosk::Target target;

  void SetUp() override {
    crash::init_logging();
    std::string why;
    session = testing::XSession::shared(why);
    if (session == nullptr) GTEST_SKIP() << why;
    window = session->new_window(1280, 800);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(testing::pump_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }));
    target.window = window;
    target.label = "main";
    target.sink.emit = [this](std::string e, nlohmann::json p) { events.add(std::move(e), std::move(p)); };
  }

  void TearDown() override {
    if (window != nullptr) (void)kiosk::leave_kiosk(window);
    if (session != nullptr) session->close_windows();
  }
};

TEST_F(KioskCommandsTest, EntrySetsTheFlagsAndLeavingClearsThemFirst) {
  ASSERT_TRUE(all_flags(false));
  ASSERT_TRUE(kiosk::enter_kiosk(target));
  EXPECT_TRUE(all_flags(true));
  EXPECT_TRUE(testing::ring_has("dropping KIOSK_ENTRY_DIAG report")) << "filed (no crash dir in tests)";
  EXPECT_TRUE(testing::pump_until([] { return integrity::remote_input::watching(); }))
      << "injected input is watched during the exam";

  ASSERT_TRUE(kiosk::leave_kiosk(window));
  EXPECT_TRUE(all_flags(false));
  EXPECT_FALSE(integrity::remote_input::watching());
}

TEST_F(KioskCommandsTest, WindowWithoutSurfaceFailsWithTheFixedTextAndClearsTheFlags) {
  auto* hidden = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_screen(hidden, gdk_display_get_default_screen(session->gdk_display()));
  kiosk::Target hidden_target = target;
  hidden_target.window = hidden;
  auto entered = kiosk::enter_kiosk(hidden_target);
  ASSERT_FALSE(entered);
  EXPECT_EQ(entered.error().display(), "SURFACE_UNAVAILABLE");
  EXPECT_TRUE(testing::ring_has("dropping KIOSK_SURFACE_UNAVAILABLE report"));
  EXPECT_TRUE(all_flags(false));
  gtk_widget_destroy(GTK_WIDGET(hidden));
}

TEST_F(KioskCommandsTest, UnknownWindowLabelIsWindowNotFound) {
  auto entered = kiosk::enter_kiosk("no-such-window");
  ASSERT_FALSE(entered);
  EXPECT_EQ(entered.error().display(), "window not found");
  EXPECT_TRUE(all_flags(false));
  auto left = kiosk::leave_kiosk("no-such-window");
  ASSERT_FALSE(left);
  EXPECT_EQ(left.error().display(), "window not found");
}

// Asks the window manager to close the window, as its close button does.
void request_close(GtkWindow* window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  Display* dpy = GDK_WINDOW_XDISPLAY(gdk);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = GDK_WINDOW_XID(gdk);
  event.xclient.message_type = XInternAtom(dpy, "_NET_CLOSE_WINDOW", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = CurrentTime;
  event.xclient.data.l[1] = 2;  // from a pager or task bar
  XSendEvent(dpy, DefaultRootWindow(dpy), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(dpy);
}

TEST_F(KioskCommandsTest, CloseDuringTheExamIsRefusedWithOneCloseAttempt) {
  lib::WindowGuard guard;
  guard.emit = target.sink.emit;
  static lib::WindowGuard* current = nullptr;
  current = &guard;
  g_signal_connect(window, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) -> gboolean {
                     return current->on_event(shell::WindowEvent::CloseRequested) ? TRUE : FALSE;
                   }),
                   nullptr);
  bool destroyed = false;
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer flag) { *static_cast<bool*>(flag) = true; }),
                   &destroyed);

  ASSERT_TRUE(kiosk::enter_kiosk(target));
  request_close(window);
  ASSERT_TRUE(testing::pump_until([&] { return events.count("secure-exam://close-attempt") >= 1; }));
  // A second request is answered on its own; the first produced exactly one event.
  request_close(window);
  ASSERT_TRUE(testing::pump_until([&] { return events.count("secure-exam://close-attempt") >= 2; }));
  EXPECT_EQ(events.count("secure-exam://close-attempt"), 2u);
  EXPECT_FALSE(destroyed);
  EXPECT_TRUE(gtk_widget_get_mapped(GTK_WIDGET(window)));

  ASSERT_TRUE(kiosk::leave_kiosk(window));
  g_object_ref(window);  // still ours to inspect after the close
  request_close(window);
  EXPECT_TRUE(testing::pump_until([&] { return destroyed; }));
  EXPECT_EQ(events.count("secure-exam://close-attempt"), 2u);
  g_object_unref(window);
  window = nullptr;
}

}  // namespace
}  // namespace pm
