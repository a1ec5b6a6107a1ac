#include "integrity/screen_record.h"

#include <gtest/gtest.h>

#include "platform/fake/processes.h"

namespace pm {
namespace {

TEST(ScreenRecord, CaptureAppsMatchWholeWords) {
  struct Case {
    const char* name;
    bool capture;
  } cases[] = {
      {"OBS Studio", true},   {"obs.app", true},      {"obs", true},          {"obs64", true},
      {"Screens for Mac", true}, {"TeamViewer", true}, {"teamviewerd", true},  {"AnyDesk", true},
      {"parsec.exe", true},   {"obsidian", false},    {"obs-websocket", false}, {"obs_x", false},
      {"kaplan", false},      {"obsé", false},        {"bash", false},        {"my obs", false},
  };
  for (const auto& c : cases) {
    platform::fake::FakeProcesses table;
    table.add("bash");
    table.add(c.name);
    EXPECT_EQ(integrity::screen_record::is_screen_recording(table), c.capture) << c.name;
  }
}

TEST(ScreenRecord, NoProcessesNoCapture) {
  platform::fake::FakeProcesses table;
  EXPECT_FALSE(integrity::screen_record::is_screen_recording(table));
}

}  // namespace
}  // namespace pm
