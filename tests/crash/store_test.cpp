#include <gtest/gtest.h>

#include <set>
#include <string>

#include <fmt/core.h>

#include "crash/filing.h"
#include "crash/logger.h"
#include "crash/records.h"
#include "crash/store.h"
#include "support/file_mode.h"
#include "support/read_text.h"
#include "support/ring_has.h"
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

// A report tells of the student's machine and exam: the user's only,
// whatever the umask.
TEST(CrashStore, ReportsAreTheUsersOnly) {
  testing::TempDir root;
  testing::UmaskGuard permissive;
  ASSERT_TRUE(crash::write_report_text(root.path(), "panic-1-ab", "{}"));
  EXPECT_EQ(testing::mode_of(root.path() / "panic-1-ab.json"), 0600);
}

std::set<std::string> stored_ids(const std::filesystem::path& dir) {
  std::set<std::string> ids;
  for (const auto& e : std::filesystem::directory_iterator(dir)) ids.insert(e.path().stem().string());
  return ids;
}

// A full store makes room for new reports by dropping diagnostics, oldest
// first, then other reports; native crash and panic reports stay.
TEST(CrashStore, StaysWithinItsCapKeepingNativeAndPanicReports) {
  crash::init_logging();
  testing::TempDir dir;
  const std::string pad(1000, 'x');
  std::vector<std::string> diags;
  for (int i = 0; i < 55; ++i) {
    diags.push_back(fmt::format("exam_window_diag-{}-00000000000000{:02x}", 1700000000000 + i, i));
    ASSERT_TRUE(crash::write_report_text(dir.path(), diags.back(), pad));
  }
  const std::string kept[] = {"native_crash-1600000000000-aaaaaaaaaaaaaaaa",
                              "native_panic-1600000000001-bbbbbbbbbbbbbbbb"};
  for (const auto& id : kept) ASSERT_TRUE(crash::write_report_text(dir.path(), id, pad));
  const std::string js = "js_error-1600000000002-cccccccccccccccc";
  ASSERT_TRUE(crash::write_report_text(dir.path(), js, pad));

  // Filing one more report: 59 on disk, 50 allowed.
  auto report = crash::make_report({"JS_ERROR", "critical", "boom", std::nullopt, nlohmann::json::object()});
  ASSERT_TRUE(crash::store_report(report, dir.path()));
  auto ids = stored_ids(dir.path());
  EXPECT_EQ(ids.size(), 50u);
  for (const auto& id : kept) EXPECT_TRUE(ids.contains(id)) << id;
  EXPECT_TRUE(ids.contains(js));
  EXPECT_TRUE(ids.contains(report.id));
  for (int i = 0; i < 9; ++i) {
    EXPECT_FALSE(ids.contains(diags[i])) << diags[i];
    EXPECT_TRUE(testing::ring_has("crash: dropped report " + diags[i] + " to keep the store within 50 reports"))
        << diags[i];
  }
  for (std::size_t i = 9; i < diags.size(); ++i) EXPECT_TRUE(ids.contains(diags[i])) << diags[i];

  // By bytes: with no diagnostics left to drop, the oldest other report goes.
  const auto new_size = std::filesystem::file_size(crash::report_path(dir.path(), report.id));
  crash::enforce_store_limits(dir.path(), {1000, 2 * pad.size() + new_size});
  ids = stored_ids(dir.path());
  for (const auto& id : kept) EXPECT_TRUE(ids.contains(id)) << id;
  EXPECT_FALSE(ids.contains(js));
  EXPECT_EQ(ids.size(), 3u);
  EXPECT_TRUE(ids.contains(report.id));

  // Native and panic reports stay even over the cap.
  crash::enforce_store_limits(dir.path(), {1, 1});
  EXPECT_EQ(stored_ids(dir.path()), (std::set<std::string>{kept[0], kept[1]}));
}

}  // namespace
}  // namespace pm
