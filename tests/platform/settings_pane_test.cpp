#include <gtest/gtest.h>

#include "platform/settings_pane.h"

namespace pm {
namespace {

TEST(SettingsPane, OnlyAFailedStartIsAnError) {
  EXPECT_TRUE(platform::run_settings_opener({"true"}).has_value());
  EXPECT_TRUE(platform::run_settings_opener({"false"}).has_value());
  auto missing = platform::run_settings_opener({"/nonexistent/settings-program", "camera"});
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().display(), "No such file or directory");
}

}  // namespace
}  // namespace pm
