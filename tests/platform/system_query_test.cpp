#include <gtest/gtest.h>

#include "platform/os.h"
#include "platform/system_query.h"

namespace pm {
namespace {

TEST(SystemQuery, ParsesMeminfo) {
  struct Case { const char* text; std::uint64_t total; std::uint64_t avail; };
  const Case cases[] = {
      {"MemTotal:       16384 kB\nMemFree:   100 kB\nMemAvailable:    8192 kB\n", 16384ull * 1024, 8192ull * 1024},
      {"MemTotal: 2048 kB", 2048ull * 1024, 0},
      {"garbage\nMemAvailable: x kB\n", 0, 0},
      {"", 0, 0},
  };
  for (const auto& c : cases) {
    const auto m = platform::parse_meminfo(c.text);
    EXPECT_EQ(m.total_bytes, c.total) << c.text;
    EXPECT_EQ(m.avail_bytes, c.avail) << c.text;
  }
}

TEST(SystemQuery, ParsesOsRelease) {
  struct Case {
    const char* text;
    std::optional<std::string> pretty;
    std::optional<std::string> version;
  };
  const Case cases[] = {
      {"PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian\"\nVERSION_ID=\"12\"\n",
       "Debian GNU/Linux 12 (bookworm)", "12"},
      {"# comment\nVERSION_ID=3.19\n", std::nullopt, "3.19"},
      {"PRETTY_NAME='Single quoted'\n", "Single quoted", std::nullopt},
      {"PRETTY_NAME=\"Say \\\"hi\\\"\"\n", "Say \"hi\"", std::nullopt},
      {"PRETTY_NAME=\nVERSION_ID=\"\"\n", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto r = platform::parse_os_release(c.text);
    EXPECT_EQ(r.pretty_name, c.pretty) << c.text;
    EXPECT_EQ(r.version_id, c.version) << c.text;
  }
}

TEST(SystemQuery, ReadsThisMachine) {
  const auto q = platform::query_system();
  EXPECT_GT(q.total_mem_bytes, 0u);
  EXPECT_GT(q.avail_mem_bytes, 0u);
  EXPECT_GT(q.uptime_s, 0u);
  EXPECT_TRUE(q.long_os_version || q.os_version);
  EXPECT_GT(platform::cpu_count(), 0u);
  ASSERT_TRUE(platform::host_name());
  EXPECT_FALSE(platform::host_name()->empty());
  EXPECT_STREQ(platform::OS_NAME, "linux");
}

}  // namespace
}  // namespace pm
