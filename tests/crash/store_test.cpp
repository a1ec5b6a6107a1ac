#include <gtest/gtest.h>

#include <string>

#include "crash/store.h"
#include "support/read_text.h"
#include "support/temp_dir.h"

namespace pm {
namespace {

TEST(CrashStore, IdThatIsNotAPlainFileNameIsRefused) {
  testing::TempDir root;
  const auto dir = root.path() / "one" / "crashes";
  std::filesystem::create_directories(dir);
  const std::string ids[] = {"", "../x", "a/b", (root.path() / "abs").string(),
                             std::string("cut\0off", 7)};
  for (const auto& id : ids) {
    const auto written = crash::write_report_text(dir, id, "{}");
    ASSERT_FALSE(written) << id;
    EXPECT_NE(written.error().display().find("is not a plain file name"), std::string::npos)
        << written.error().display();
  }
  for (const auto& e : std::filesystem::recursive_directory_iterator(root.path())) {
    EXPECT_FALSE(e.is_regular_file()) << e.path();
  }

  ASSERT_TRUE(crash::write_report_text(dir, "native-1-ab", "{}"));
  EXPECT_EQ(testing::read_text(dir / "native-1-ab.json"), "{}");
}

}  // namespace
}  // namespace pm
