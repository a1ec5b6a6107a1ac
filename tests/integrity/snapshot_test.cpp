#include "integrity/snapshot.h"

#include <gtest/gtest.h>

#include "integrity/focus.h"
#include "platform/fake/processes.h"

namespace pm {
namespace {

TEST(IntegritySnapshot, GathersEveryProbe) {
  platform::fake::FakeProcesses table;
  table.add("Discord");
  table.add("OBS Studio");
  integrity::Machine machine{&table, [] { return 3u; }, [] { return true; }};
  integrity::focus::HAS_FOCUS = false;
  integrity::focus::FULLSCREEN = true;
  integrity::focus::WINDOW_SHOWN_FULLSCREEN = true;
  const auto s = integrity::collect_snapshot({"discord"}, machine);
  integrity::focus::HAS_FOCUS = true;
  integrity::focus::FULLSCREEN = false;
  integrity::focus::WINDOW_SHOWN_FULLSCREEN = false;
  EXPECT_EQ(s.blacklisted, std::vector<std::string>{"Discord"});
  EXPECT_EQ(s.display_count, 3u);
  EXPECT_FALSE(s.has_focus);
  EXPECT_TRUE(s.fullscreen);
  EXPECT_FALSE(s.devtools);
  EXPECT_TRUE(s.vm_detected);
  EXPECT_TRUE(s.screen_recording);
}

// Each listing reads several files of every process on the machine, every
// heartbeat: the probes of one snapshot share one.
TEST(IntegritySnapshot, ListsTheProcessesOnceForEveryProbe) {
  struct CountingTable : platform::fake::FakeProcesses {
    int lists = 0;
    std::vector<platform::ProcessEntry> list() override {
      ++lists;
      return FakeProcesses::list();
    }
  } table;
  table.add("Discord");
  table.add("obs");
  integrity::Machine machine{&table, [] { return 1u; }, [] { return false; }};
  const auto s = integrity::collect_snapshot({"discord"}, machine);
  EXPECT_EQ(s.blacklisted, std::vector<std::string>{"Discord"});
  EXPECT_TRUE(s.screen_recording);
  EXPECT_EQ(table.lists, 1);
}

// The kiosk's flag alone does not make the window full screen: the window
// manager may have hidden it or taken it out of full screen.
TEST(IntegritySnapshot, FullScreenOnlyWhileTheWindowReallyIs) {
  platform::fake::FakeProcesses table;
  integrity::Machine machine{&table, [] { return 1u; }, [] { return false; }};
  integrity::focus::FULLSCREEN = true;
  integrity::focus::WINDOW_SHOWN_FULLSCREEN = false;
  EXPECT_FALSE(integrity::collect_snapshot({}, machine).fullscreen);
  integrity::focus::FULLSCREEN = false;
  integrity::focus::WINDOW_SHOWN_FULLSCREEN = true;
  EXPECT_FALSE(integrity::collect_snapshot({}, machine).fullscreen);
  integrity::focus::WINDOW_SHOWN_FULLSCREEN = false;
}

TEST(IntegritySnapshot, QuietMachine) {
  platform::fake::FakeProcesses table;
  table.add("bash");
  integrity::Machine machine{&table, [] { return 1u; }, [] { return false; }};
  const auto s = integrity::collect_snapshot({"discord"}, machine);
  EXPECT_TRUE(s.blacklisted.empty());
  EXPECT_TRUE(s.has_focus);
  EXPECT_FALSE(s.fullscreen);
  EXPECT_FALSE(s.vm_detected);
  EXPECT_FALSE(s.screen_recording);
}

}  // namespace
}  // namespace pm
