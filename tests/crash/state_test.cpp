#include <gtest/gtest.h>


#include "crash/state.h"

namespace pm {
namespace {

using crash::ExamContext;

TEST(ExamIdentity, StoredWholeAndClearedWithoutIds) {
  struct Case {
    const char* name;
    ExamContext set;
    std::optional<ExamContext> stored;
  };
  const ExamContext full{"e", "s", "sp", "http://o", "fp"};
  const Case cases[] = {
      {"full identity", full, full},
      {"exam id alone replaces the whole identity", {"e2", {}, {}, {}, {}},
       ExamContext{"e2", {}, {}, {}, {}}},
      {"origin and fingerprint only clear it", {{}, {}, {}, "http://o", "fp"}, std::nullopt},
      {"space id alone", {{}, {}, "sp", {}, {}}, ExamContext{{}, {}, "sp", {}, {}}},
      {"nothing clears it", {}, std::nullopt},
  };
  for (const auto& c : cases) {
    crash::set_exam_context(c.set);
    EXPECT_EQ(crash::exam_context(), c.stored) << c.name;
  }
}

TEST(CrashDirCell, FirstValueStays) {
  crash::CrashDir cell;
  EXPECT_EQ(cell.get(), nullptr);
  EXPECT_TRUE(cell.set("/tmp/a/crashes"));
  EXPECT_FALSE(cell.set("/tmp/b/crashes"));
  ASSERT_NE(cell.get(), nullptr);
  EXPECT_EQ(cell.get()->path, "/tmp/a/crashes");
  EXPECT_STREQ(cell.get()->text.c_str(), "/tmp/a/crashes");
}

}  // namespace
}  // namespace pm
