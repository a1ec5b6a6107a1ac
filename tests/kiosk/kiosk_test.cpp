#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "kiosk/key_filter.h"
#include "kiosk/kiosk.h"
#include "kiosk/lockdown.h"
#include "kiosk/system_hotkeys.h"
#include "kiosk/window_shell.h"
#include "platform/window_lockdown.h"
#include "support/x_session.h"

namespace pm {
namespace {

namespace ws = kiosk::window_shell;
namespace p = platform;
using testing::has_wm_state;
using testing::pump_until;

constexpr ws::Position START{100, 80};
constexpr ws::Size START_SIZE{1280, 800};
constexpr ws::Size SCREEN{1920, 1080};
constexpr unsigned long ALL_DESKTOPS = 0xFFFFFFFF;

// A real window on a server of the test's own, managed by a real window manager.
class KioskWindowTest : public ::testing::Test {
 protected:
  testing::XSession* session = nullptr;
  GtkWindow* window = nullptr;

  void SetUp() override {
    std::string why;
    session = testing::XSession::shared(why);
    if (session == nullptr) GTEST_SKIP() << why;
    window = session->new_window(static_cast<int>(START_SIZE.width), static_cast<int>(START_SIZE.height));
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(pump_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }));
    ws::set_position(window, START);
    ASSERT_TRUE(pump_until([&] { return at_start(); }));
  }

  void TearDown() override {
    if (window != nullptr) (void)kiosk::leave(window);
    if (session != nullptr) session->close_windows();
  }

  bool locked() {
    return has_wm_state(window, "_NET_WM_STATE_FULLSCREEN") && has_wm_state(window, "_NET_WM_STATE_ABOVE") &&
           ws::outer_size(window) == SCREEN && ws::outer_position(window) == ws::Position{0, 0};
  }

  bool at_start() {
    return !has_wm_state(window, "_NET_WM_STATE_FULLSCREEN") && !has_wm_state(window, "_NET_WM_STATE_ABOVE") &&
           ws::outer_size(window) == START_SIZE && ws::outer_position(window) == START;
  }
};

TEST_F(KioskWindowTest, EntryLocksTheWindowOverTheScreenAndLeavingRestoresIt) {
  ASSERT_TRUE(kiosk::enter(window));
  ASSERT_TRUE(pump_until([&] { return locked(); }));
  EXPECT_TRUE(has_wm_state(window, "_NET_WM_STATE_SKIP_TASKBAR"));
  EXPECT_TRUE(has_wm_state(window, "_NET_WM_STATE_SKIP_PAGER"));
  EXPECT_TRUE(pump_until([&] { return testing::cardinal_property(window, "_NET_WM_DESKTOP") == ALL_DESKTOPS; }));
  EXPECT_FALSE(gtk_window_get_decorated(window));
  EXPECT_FALSE(gtk_window_get_resizable(window));
  EXPECT_EQ(p::sharing_type(window), p::sharing::NONE);
  EXPECT_EQ(p::presentation_options(), 442u);
  EXPECT_EQ(p::collection_behavior(window), 273u);
  EXPECT_TRUE(kiosk::key_filter::ACTIVE);
  EXPECT_TRUE(kiosk::system_hotkeys::ACTIVE);

  ASSERT_TRUE(kiosk::leave(window));
  EXPECT_TRUE(pump_until([&] { return at_start(); }))
      << ws::outer_size(window).width << "x" << ws::outer_size(window).height << " at "
      << ws::outer_position(window).x << "," << ws::outer_position(window).y;
  EXPECT_FALSE(has_wm_state(window, "_NET_WM_STATE_SKIP_TASKBAR"));
  EXPECT_FALSE(has_wm_state(window, "_NET_WM_STATE_SKIP_PAGER"));
  EXPECT_NE(testing::cardinal_property(window, "_NET_WM_DESKTOP"), ALL_DESKTOPS);
  EXPECT_TRUE(gtk_window_get_decorated(window));
  EXPECT_TRUE(gtk_window_get_resizable(window));
  EXPECT_EQ(p::sharing_type(window), p::sharing::READ_ONLY);
  EXPECT_EQ(p::presentation_options(), 0u);
  EXPECT_FALSE(kiosk::key_filter::ACTIVE);
  EXPECT_FALSE(kiosk::system_hotkeys::ACTIVE);
  EXPECT_FALSE(kiosk::lockdown::saved());
}

TEST_F(KioskWindowTest, EnteringTwiceKeepsTheStateFromBeforeTheLockdown) {
  ASSERT_TRUE(kiosk::enter(window));
  ASSERT_TRUE(pump_until([&] { return locked(); }));
  ASSERT_TRUE(kiosk::enter(window));

  auto saved = kiosk::lockdown::saved();
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->size, START_SIZE);
  EXPECT_EQ(saved->position, START);
  EXPECT_EQ(saved->style_mask, p::style::TITLED | p::style::CLOSABLE | p::style::MINIATURIZABLE | p::style::RESIZABLE);
  EXPECT_EQ(saved->level, p::NORMAL_LEVEL);
  EXPECT_EQ(saved->sharing_type, p::sharing::READ_ONLY);

  ASSERT_TRUE(kiosk::leave(window));
  EXPECT_TRUE(pump_until([&] { return at_start(); }))
      << ws::outer_size(window).width << "x" << ws::outer_size(window).height << " at "
      << ws::outer_position(window).x << "," << ws::outer_position(window).y << " fullscreen "
      << has_wm_state(window, "_NET_WM_STATE_FULLSCREEN") << " above " << has_wm_state(window, "_NET_WM_STATE_ABOVE");
  EXPECT_TRUE(gtk_window_get_decorated(window));
  EXPECT_EQ(p::sharing_type(window), p::sharing::READ_ONLY);
}

// A monitor that reports no size, as an output does while it is unplugged.
std::optional<ws::Monitor> empty_monitor(GtkWindow*) { return ws::Monitor{{300, 200}, {0, 0}}; }

TEST_F(KioskWindowTest, FailedEntryRestoresTheWindowAndALaterEntryRoundTrips) {
  // The window manager re-frames a window whose decorations change, and moves
  // it when it does so after the restore: a failed entry must not touch them.
  int decoration_changes = 0;
  const gulong handler = g_signal_connect(window, "notify::decorated",
                                          G_CALLBACK(+[](GObject*, GParamSpec*, gpointer data) {
                                            ++*static_cast<int*>(data);
                                          }),
                                          &decoration_changes);
  auto entered = kiosk::enter(window, empty_monitor);
  g_signal_handler_disconnect(window, handler);
  EXPECT_EQ(decoration_changes, 0);
  ASSERT_FALSE(entered);
  EXPECT_EQ(entered.error().display(), "gtk: window size 0x0 out of range");
  EXPECT_FALSE(kiosk::lockdown::saved());
  EXPECT_TRUE(gtk_window_get_decorated(window));
  EXPECT_TRUE(gtk_window_get_resizable(window));
  EXPECT_TRUE(pump_until([&] { return at_start(); }))
      << ws::outer_size(window).width << "x" << ws::outer_size(window).height << " at "
      << ws::outer_position(window).x << "," << ws::outer_position(window).y;

  ASSERT_TRUE(kiosk::enter(window));
  ASSERT_TRUE(pump_until([&] { return locked(); }));
  ASSERT_TRUE(kiosk::leave(window));
  EXPECT_TRUE(pump_until([&] { return at_start(); }))
      << ws::outer_size(window).width << "x" << ws::outer_size(window).height << " at "
      << ws::outer_position(window).x << "," << ws::outer_position(window).y << " fullscreen "
      << has_wm_state(window, "_NET_WM_STATE_FULLSCREEN") << " above " << has_wm_state(window, "_NET_WM_STATE_ABOVE");
  EXPECT_TRUE(gtk_window_get_decorated(window));
  EXPECT_TRUE(gtk_window_get_resizable(window));
}

TEST_F(KioskWindowTest, LeavingWithoutEntryOnlyMakesTheWindowOrdinary) {
  gtk_window_set_decorated(window, FALSE);
  gtk_window_set_resizable(window, FALSE);
  gtk_window_set_keep_above(window, TRUE);
  ASSERT_TRUE(pump_until([&] { return has_wm_state(window, "_NET_WM_STATE_ABOVE"); }));

  ASSERT_TRUE(kiosk::leave(window));
  EXPECT_TRUE(pump_until([&] { return !has_wm_state(window, "_NET_WM_STATE_ABOVE"); }));
  EXPECT_TRUE(gtk_window_get_decorated(window));
  EXPECT_TRUE(gtk_window_get_resizable(window));
  EXPECT_EQ(ws::outer_size(window), START_SIZE);
}

TEST_F(KioskWindowTest, HandlersTheToolkitRunsDuringTheRestoreMayUseTheLockdown) {
  ASSERT_TRUE(kiosk::enter(window));
  // Putting the pager hint back notifies at once, from inside the restore.
  struct Seen {
    int calls = 0;
    bool state_saved = true;
  } seen;
  const gulong handler = g_signal_connect(
      window, "notify::skip-pager-hint", G_CALLBACK(+[](GObject*, GParamSpec*, gpointer data) {
        auto* s = static_cast<Seen*>(data);
        ++s->calls;
        s->state_saved = kiosk::lockdown::saved().has_value();
      }),
      &seen);
  ASSERT_TRUE(kiosk::leave(window));
  g_signal_handler_disconnect(window, handler);
  EXPECT_EQ(seen.calls, 1);
  EXPECT_FALSE(seen.state_saved);
}

TEST_F(KioskWindowTest, CaptureShieldActsOnlyWhileEngaged) {
  ASSERT_TRUE(kiosk::enter(window));
  kiosk::lockdown::lift_for_capture();
  EXPECT_EQ(p::sharing_type(window), p::sharing::READ_ONLY);
  kiosk::lockdown::lower_after_capture();
  EXPECT_EQ(p::sharing_type(window), p::sharing::NONE);

  ASSERT_TRUE(kiosk::leave(window));
  kiosk::lockdown::lower_after_capture();
  EXPECT_EQ(p::sharing_type(window), p::sharing::READ_ONLY) << "no saved state: the shield does nothing";
}

TEST_F(KioskWindowTest, WindowNotShownYetIsSurfaceUnavailableAndChangesNothing) {
  auto* hidden = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_screen(hidden, gdk_display_get_default_screen(session->gdk_display()));
  auto entered = kiosk::enter(hidden);
  ASSERT_FALSE(entered);
  EXPECT_EQ(entered.error().kind(), kiosk::KioskError::Kind::SurfaceUnavailable);
  EXPECT_EQ(entered.error().display(), "surface unavailable");
  EXPECT_FALSE(kiosk::lockdown::saved());
  EXPECT_TRUE(gtk_window_get_decorated(hidden));
  EXPECT_FALSE(kiosk::key_filter::ACTIVE);
  gtk_widget_destroy(GTK_WIDGET(hidden));
}

TEST(KioskError, DisplayTexts) {
  EXPECT_EQ(kiosk::KioskError::window_not_found().display(), "window not found");
  EXPECT_EQ(kiosk::KioskError::shell(Error("window size 0x0 out of range")).display(),
            "gtk: window size 0x0 out of range");
  EXPECT_EQ(kiosk::KioskError::platform("no X11").display(), "platform error: no X11");
  EXPECT_EQ(kiosk::KioskError::surface_unavailable().display(), "surface unavailable");
}

}  // namespace
}  // namespace pm
