#include <gtest/gtest.h>

#include <cstdlib>

#include "config/generated_source.h"
#include "core/panic.h"
#include "lib/app.h"
#include "support/temp_dir.h"

namespace pm {
namespace {

config::GeneratedSource broken_source() {
  static const unsigned char blob[] = {0};
  return config::GeneratedSource{
      .app_json = R"({"productName":"only this"})",
      .content_security_policy = "",
      .grants_json = "{}",
      .known_shell_commands_json = "[]",
      .global_script_hashes_json = "[]",
      .page_script_hashes_json = "{}",
      .assets = {},
      .blob = blob,
      .window_icon_offset = 0,
      .window_icon_size = 0,
  };
}

// Runs start-up the way main does: a panic that leaves run ends with 101.
// Each run has a data folder of its own: a client holds its folder for its
// life, so two of these tests side by side on one folder would meet as an
// already open client.
int run_like_main(const config::GeneratedSource& source) {
  char name[] = "pellomarin-secure-client";
  char* argv[] = {name, nullptr};
  testing::TempDir data_home;
  setenv("XDG_DATA_HOME", data_home.path().c_str(), 1);
  try {
    return lib::run(1, argv, source);
  } catch (...) {
    absorb_as_panic(std::current_exception());
    return PANIC_EXIT_STATUS;
  }
}

TEST(StartupDeathTest, ConfigurationThreadPanicEndsWith101AndOneLine) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(run_like_main(broken_source())), ::testing::ExitedWithCode(101),
              "dropping NATIVE_PANIC report.*thread 'pm-context' panicked at "
              ".*generated application context panicked during creation");
}

TEST(StartupDeathTest, NoDisplayPanicsWithTheRunningError) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        std::exit(run_like_main(config::generated_source()));
      },
      ::testing::ExitedWithCode(101), "error while running pellomarin-secure-client: ");
}

}  // namespace
}  // namespace pm
