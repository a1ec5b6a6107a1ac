#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <thread>
#include <vector>

#include "crash/report_id.h"

namespace pm {
namespace {

TEST(ReportId, LowerCaseKindMillisAndSixteenHexDigits) {
  struct Case { const char* kind; const char* prefix; };
  const Case cases[] = {
      {"EXAM_WINDOW_DIAG", "exam_window_diag-"},
      {"native", "native-"},
      {"REACT_RENDER", "react_render-"},
      {"\xC3\x84RGER_\xC3\x9C", "\xC3\xA4rger_\xC3\xBC-"},  // Ä, Ü
  };
  const std::regex tail("-[0-9]{13}-[0-9a-f]{16}$");
  for (const auto& c : cases) {
    const auto id = crash::report_id(c.kind);
    EXPECT_EQ(id.rfind(c.prefix, 0), 0u) << id;
    EXPECT_TRUE(std::regex_search(id, tail)) << id;
  }
}

// The id names a file, so no kind can put a separator, a dot or a control
// character into it.
TEST(ReportId, KindsThatAreNotPlainNamesAreMadeSafe) {
  struct Case { std::string kind; const char* prefix; };
  const Case cases[] = {
      {"../../x", "______x-"},
      {"/tmp/evil", "_tmp_evil-"},
      {"A/B", "a_b-"},
      {"..", "__-"},
      {"", "-"},
      {"tab\there\\", "tab_here_-"},
  };
  const std::regex whole("^[a-z0-9_-]*-[0-9]{13}-[0-9a-f]{16}$");
  for (const auto& c : cases) {
    const auto id = crash::report_id(c.kind);
    EXPECT_EQ(id.rfind(c.prefix, 0), 0u) << id;
    EXPECT_TRUE(std::regex_match(id, whole)) << id;
  }
}

TEST(ReportId, IdsOfOneKindOnTwoThreadsStayApart) {
  std::vector<std::string> a, b;
  std::thread t1([&] { for (int i = 0; i < 2000; ++i) a.push_back(crash::report_id("JS_ERROR")); });
  std::thread t2([&] { for (int i = 0; i < 2000; ++i) b.push_back(crash::report_id("JS_ERROR")); });
  t1.join();
  t2.join();
  std::set<std::string> all(a.begin(), a.end());
  all.insert(b.begin(), b.end());
  EXPECT_EQ(all.size(), 4000u);
}

TEST(ReportId, TooSmallBufferWritesNothing) {
  char small[16];
  EXPECT_EQ(crash::write_report_id("native", small, sizeof small), 0u);
  char enough[64];
  const auto n = crash::write_report_id("native", enough, sizeof enough);
  EXPECT_EQ(std::string(enough).size(), n);
}

// The reference vectors of SipHash-2-4 (key 00..0f, message 00..len-1) check
// the rounds that the 1-3 form shares.
TEST(SipHash, ReferenceVectors) {
  const std::uint64_t k0 = 0x0706050403020100ULL, k1 = 0x0f0e0d0c0b0a0908ULL;
  unsigned char msg[64];
  for (int i = 0; i < 64; ++i) msg[i] = static_cast<unsigned char>(i);
  struct Case { std::size_t len; std::uint64_t expected; };
  const Case cases[] = {
      {0, 0x726fdb47dd0e0e31ULL},
      {1, 0x74f839c593dc67fdULL},
      {8, 0x93f5f5799a932462ULL},
      {15, 0xa129ca6149be45e5ULL},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(crash::siphash(k0, k1, msg, c.len, 2, 4), c.expected) << c.len;
  }
  EXPECT_NE(crash::siphash(0, 0, msg, 28, 1, 3), crash::siphash(0, 0, msg, 28, 2, 4));
}

}  // namespace
}  // namespace pm
