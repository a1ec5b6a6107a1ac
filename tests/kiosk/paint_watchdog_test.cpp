#include <gtest/gtest.h>

#include <thread>

#include "kiosk/paint_watchdog.h"

namespace pm {
namespace {

using kiosk::paint_watchdog::Timings;

// Waits (at most ten seconds) for the watchdog thread to end.
bool ends(JoinHandle& watchdog) {
  for (int i = 0; i < 1000 && !watchdog.finished(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return watchdog.finished() && watchdog.join().has_value();
}

constexpr Timings LONG{std::chrono::milliseconds(5), std::chrono::hours(1)};

TEST(PaintWatchdog, EndsWhenTheKioskIsLeft) {
  auto watchdog = kiosk::paint_watchdog::arm(LONG);
  ASSERT_TRUE(watchdog);
  EXPECT_EQ(watchdog->name(), "pm-paint-watchdog");
  kiosk::paint_watchdog::disarm();
  EXPECT_TRUE(ends(*watchdog));
}

TEST(PaintWatchdog, EndsWhenArmedAgain) {
  auto first = kiosk::paint_watchdog::arm(LONG);
  ASSERT_TRUE(first);
  auto second = kiosk::paint_watchdog::arm(LONG);
  ASSERT_TRUE(second);
  EXPECT_TRUE(ends(*first));
  EXPECT_FALSE(second->finished());
  kiosk::paint_watchdog::disarm();
  EXPECT_TRUE(ends(*second));
}

TEST(PaintWatchdog, EndsByItselfAtTheLimit) {
  auto watchdog = kiosk::paint_watchdog::arm({std::chrono::milliseconds(5), std::chrono::milliseconds(20)});
  ASSERT_TRUE(watchdog);
  EXPECT_TRUE(ends(*watchdog));
}

}  // namespace
}  // namespace pm
