#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) would break its headers.
#include <X11/Xlib.h>

#include <cstdlib>
#include <string>

#include "integrity/displays.h"
#include "platform/displays.h"

namespace pm {
namespace {

// The suite runs under an Xvfb with one screen; a second monitor is added with
// xrandr --setmonitor. The connection held here keeps a server without
// -noreset from resetting (and forgetting the monitor) between clients.
TEST(Displays, CountsMonitorsOfTheRunningXServer) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display";
  Display* keep = XOpenDisplay(nullptr);
  ASSERT_NE(keep, nullptr);
  auto n = platform::active_display_count();
  ASSERT_TRUE(n) << n.error().display();
  EXPECT_EQ(*n, integrity::displays::count());
  EXPECT_GE(*n, 1u);

  const std::string add = "xrandr --setmonitor pm-second 960/254x1080/286+960+0 none >/dev/null 2>&1";
  if (std::system(add.c_str()) != 0) GTEST_SKIP() << "xrandr --setmonitor unavailable";
  auto two = platform::active_display_count();
  (void)std::system("xrandr --delmonitor pm-second >/dev/null 2>&1");
  XCloseDisplay(keep);
  ASSERT_TRUE(two);
  EXPECT_EQ(*two, *n + 1);
}

TEST(Displays, UnreachableDisplayCountsAsOne) {
  const char* old = std::getenv("DISPLAY");
  const std::string saved = old != nullptr ? old : "";
  setenv("DISPLAY", ":9999", 1);
  EXPECT_FALSE(platform::active_display_count());
  EXPECT_EQ(integrity::displays::count(), 1u);
  if (old != nullptr) setenv("DISPLAY", saved.c_str(), 1); else unsetenv("DISPLAY");
}

}  // namespace
}  // namespace pm
