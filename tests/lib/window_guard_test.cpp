#include <gtest/gtest.h>

#include "crash/logger.h"
#include "integrity/focus.h"
#include "lib/flags.h"
#include "lib/window_guard.h"

namespace pm {
namespace {

struct Sent {
  std::string event;
  nlohmann::json payload;
};

class WindowGuardTest : public ::testing::Test {
 protected:
  std::vector<Sent> sent;
  std::vector<std::string> bursts;
  lib::WindowGuard guard;
  void SetUp() override {
    crash::init_logging();
    guard.emit = [this](std::string e, nlohmann::json p) { sent.push_back({std::move(e), std::move(p)}); };
    EXAM_IN_PROGRESS = false;
    integrity::focus::HAS_FOCUS = true;
  }
  void TearDown() override { EXAM_IN_PROGRESS = false; }
};

TEST_F(WindowGuardTest, FocusLossClearsTheFlagEmitsAndAsksForABurst) {
  guard.request_screen_burst = [this](const std::string& r) -> Result<void> {
    bursts.push_back(r);
    return fail("screen recorder not running");
  };
  EXPECT_FALSE(guard.on_event(shell::WindowEvent::FocusLost));
  EXPECT_FALSE(integrity::focus::HAS_FOCUS);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].event, "secure-exam://focus");
  EXPECT_EQ(sent[0].payload.dump(), R"({"focus":false})");
  EXPECT_EQ(bursts, std::vector<std::string>{"focus_lost"});

  EXPECT_FALSE(guard.on_event(shell::WindowEvent::FocusGained));
  EXPECT_TRUE(integrity::focus::HAS_FOCUS);
  EXPECT_EQ(sent.size(), 1u) << "regaining focus emits nothing";
}

TEST_F(WindowGuardTest, CloseIsPreventedOnlyDuringAnExam) {
  EXPECT_FALSE(guard.on_event(shell::WindowEvent::CloseRequested));
  EXPECT_TRUE(sent.empty());

  EXAM_IN_PROGRESS = true;
  EXPECT_TRUE(guard.on_event(shell::WindowEvent::CloseRequested));
  EXPECT_TRUE(guard.on_event(shell::WindowEvent::CloseRequested));
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].event, "secure-exam://close-attempt");
  EXPECT_GT(sent[0].payload.at("ts").get<std::uint64_t>(), 1'600'000'000'000u);
  int warns = 0;
  for (const auto& line : crash::recent_logs()) {
    if (line.ends_with("[WARN] pellomarin_secure_client_lib: close requested during exam \u2014 prevented")) ++warns;
  }
  EXPECT_GE(warns, 2);
}

}  // namespace
}  // namespace pm
