#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/settings_pane.h"
#include "support/read_text.h"
#include "support/temp_dir.h"

namespace pm {
namespace {

TEST(SettingsPane, OnlyAFailedStartIsAnError) {
  EXPECT_TRUE(platform::run_settings_opener({"true"}).has_value());
  EXPECT_TRUE(platform::run_settings_opener({"false"}).has_value());
  auto missing = platform::run_settings_opener({"/nonexistent/settings-program", "camera"});
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().display(), "No such file or directory");
}

// The settings program is the settings window itself and runs until the
// student closes it; the command (on the main thread) must not wait for that.
TEST(SettingsPane, ReturnsWhileTheSettingsWindowStaysOpen) {
  testing::TempDir dir;
  const auto release = dir.path() / "release";
  const auto finished = dir.path() / "finished";
  // Gives up by itself after about ten seconds so that a wrong wait ends too.
  const std::string script = "i=0; while [ ! -e '" + release.string() + "' ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done; "
                             "if [ -e '" + release.string() + "' ]; then echo released; else echo gave-up; fi > '" +
                             finished.string() + "'";
  ASSERT_TRUE(platform::run_settings_opener({"sh", "-c", script}).has_value());
  EXPECT_FALSE(std::filesystem::exists(finished)) << testing::read_text(finished);
  std::ofstream(release) << "";
  for (int i = 0; i < 400 && testing::read_text(finished).empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(testing::read_text(finished), "released\n");
}

}  // namespace
}  // namespace pm
