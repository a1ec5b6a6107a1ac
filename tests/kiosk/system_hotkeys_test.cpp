#include <gtest/gtest.h>

#include "crash/logger.h"
#include "kiosk/system_hotkeys.h"
#include "platform/fake/system_hotkeys.h"
#include "support/ring_has.h"

namespace pm {
namespace {

using Pairs = std::vector<std::pair<std::int32_t, bool>>;
using kiosk::system_hotkeys::IDS;

class SystemHotKeysTest : public ::testing::Test {
 protected:
  platform::fake::FakeSystemHotKeys keys;
  void SetUp() override { crash::init_logging(); }
  void TearDown() override { kiosk::system_hotkeys::release(keys); }
};

TEST_F(SystemHotKeysTest, SwitchesEveryKeyOffAndPutsBackWhatWasThere) {
  keys.states[33] = false;  // off before the exam
  kiosk::system_hotkeys::apply(keys);
  for (std::int32_t id : IDS) EXPECT_FALSE(keys.states.at(id)) << id;
  const Pairs saved = kiosk::system_hotkeys::saved();
  ASSERT_EQ(saved.size(), IDS.size());
  EXPECT_EQ(saved[0], (std::pair<std::int32_t, bool>{32, true}));
  EXPECT_EQ(saved[1], (std::pair<std::int32_t, bool>{33, false}));
  EXPECT_TRUE(testing::ring_has("hotkeys(linux): symbolic hot keys disabled (9 keys)"));

  kiosk::system_hotkeys::release(keys);
  EXPECT_FALSE(keys.states.at(33));
  for (std::int32_t id : IDS) {
    if (id != 33) {
      EXPECT_TRUE(keys.states.at(id)) << id;
    }
  }
  EXPECT_TRUE(kiosk::system_hotkeys::saved().empty());
  EXPECT_TRUE(testing::ring_has("hotkeys(linux): symbolic hot keys restored"));
}

TEST_F(SystemHotKeysTest, KeyWhoseStateCannotBeReadIsLeftAlone) {
  keys.unreadable = {62};
  kiosk::system_hotkeys::apply(keys);
  for (const auto& [id, on] : keys.changes) EXPECT_NE(id, 62);
  EXPECT_EQ(kiosk::system_hotkeys::saved().size(), IDS.size() - 1);
  EXPECT_TRUE(testing::ring_has("hotkeys(linux): state of 62 unreadable; left as it is"));
  kiosk::system_hotkeys::release(keys);
  for (const auto& [id, on] : keys.changes) EXPECT_NE(id, 62);
  EXPECT_FALSE(keys.states.contains(62)) << "never touched, so never left off";
}

TEST_F(SystemHotKeysTest, RefusedChangesAreLoggedAndTheRestGoOn) {
  keys.refusing = {36};
  kiosk::system_hotkeys::apply(keys);
  EXPECT_TRUE(testing::ring_has("hotkeys(linux): disable 36 failed: hot key 36 refused the change"));
  EXPECT_FALSE(keys.states.at(160));
  kiosk::system_hotkeys::release(keys);
  EXPECT_TRUE(testing::ring_has("hotkeys(linux): restore 36=true failed: hot key 36 refused the change"));
  EXPECT_TRUE(keys.states.at(160));
}

TEST_F(SystemHotKeysTest, SecondApplyAndReleaseWithoutApplyDoNothing) {
  kiosk::system_hotkeys::release(keys);
  EXPECT_TRUE(keys.changes.empty());
  kiosk::system_hotkeys::apply(keys);
  const auto after_first = keys.changes.size();
  keys.states[32] = true;  // switched on again behind the kiosk's back
  kiosk::system_hotkeys::apply(keys);
  EXPECT_EQ(keys.changes.size(), after_first);
  EXPECT_EQ(kiosk::system_hotkeys::saved().front(), (std::pair<std::int32_t, bool>{32, true}));
}

// This desktop has no hot keys of its own to switch off: the log says so and
// claims no disabled keys.
TEST(DesktopHotKeys, ApplyAndReleaseSayWhatReallyHappened) {
  crash::init_logging();
  platform::SystemHotKeys& desktop = platform::system_hotkeys();
  kiosk::system_hotkeys::apply(desktop);
  EXPECT_TRUE(kiosk::system_hotkeys::ACTIVE);
  EXPECT_TRUE(kiosk::system_hotkeys::saved().empty());
  EXPECT_TRUE(testing::ring_has("hotkeys(linux): this desktop has no system hot keys to switch off; its chords are "
                                "caught by the kiosk's keyboard grab"));
  EXPECT_FALSE(testing::ring_has("symbolic hot keys disabled"));
  kiosk::system_hotkeys::release(desktop);
  EXPECT_FALSE(kiosk::system_hotkeys::ACTIVE);
  EXPECT_TRUE(testing::ring_has("hotkeys(linux): no system hot keys were switched off; nothing to restore"));
  EXPECT_FALSE(testing::ring_has("symbolic hot keys restored"));
}

}  // namespace
}  // namespace pm
