#include <gtest/gtest.h>

#include <glib.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>

#include "lib/single_instance.h"
#include "support/temp_dir.h"

namespace pm {
namespace {

// flock locks belong to one open file, so a second claim from this process
// meets the first as another client would.
TEST(SingleInstance, TheSecondClaimFindsTheFirstAndItsPokeRaisesTheWindow) {
  testing::TempDir dir;
  const auto folder = dir.path() / "data";
  auto first = lib::claim_instance(folder);
  ASSERT_TRUE(first) << first.error().chain();
  ASSERT_TRUE(std::holds_alternative<lib::InstanceOwner>(*first));
  EXPECT_FALSE(lib::poke_running_instance(folder)) << "no client listens yet";

  std::atomic<int> raised{0};
  ASSERT_TRUE(lib::listen_for_second_starts(folder, [&] { ++raised; }));
  auto second = lib::claim_instance(folder);
  ASSERT_TRUE(second);
  EXPECT_TRUE(std::holds_alternative<lib::AlreadyRunning>(*second));
  ASSERT_TRUE(lib::poke_running_instance(folder));
  for (int i = 0; i < 200 && raised.load() == 0; ++i) {
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(5000);
  }
  EXPECT_EQ(raised.load(), 1);

  // Once the first lets go (its process ended), a new start owns the folder.
  ::close(std::get<lib::InstanceOwner>(*first).lock_fd);
  auto third = lib::claim_instance(folder);
  ASSERT_TRUE(third);
  EXPECT_TRUE(std::holds_alternative<lib::InstanceOwner>(*third));
}

}  // namespace
}  // namespace pm
