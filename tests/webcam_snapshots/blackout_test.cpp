#include "webcam_snapshots/blackout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "webcam_snapshots/worker.h"

namespace pm {
namespace {

using webcam_snapshots::BlackoutWatch;

constexpr float D = 3.0f;    // dark
constexpr float B = 120.0f;  // bright

// "index:kind meta" for every event the sequence brings.
std::vector<std::string> events_of(const std::vector<float>& lumas, BlackoutWatch& watch) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < lumas.size(); ++i) {
    if (auto e = watch.observe(lumas[i])) {
      out.push_back(std::to_string(i) + ":" + std::string(e->kind) + " " + std::string(e->severity) + " " +
                    e->metadata.dump());
    }
  }
  return out;
}

TEST(WebcamBlackout, EpisodesBeginAndEndByTheRules) {
  const std::string blacked5 =
      R"(WEBCAM_BLACKED warn {"consecutiveDarkSnapshots":5,"darkInWindow":5,"lumaMean":3.0,"windowSize":5})";
  struct Case {
    const char* name;
    std::vector<float> lumas;
    std::vector<std::string> events;
  } cases[] = {
      {"five dark in a row", {D, D, D, D, D, D}, {"4:" + blacked5}},
      {"four dark are not enough", {D, D, D, D, B, B, B}, {}},
      {"alternating: the eighth holds 4 of 8",
       {D, B, D, B, D, B, D, B},
       {R"(7:WEBCAM_BLACKED warn {"consecutiveDarkSnapshots":0,"darkInWindow":4,"lumaMean":120.0,"windowSize":8})"}},
      {"three bright in a row clear it",
       {D, D, D, D, D, B, B, B},
       {"4:" + blacked5, R"(7:WEBCAM_BLACKED_CLEARED info {"lumaMean":120.0})"}},
      {"a dark one resets the bright run",
       {D, D, D, D, D, B, D, B, B, B},
       {"4:" + blacked5, R"(9:WEBCAM_BLACKED_CLEARED info {"lumaMean":120.0})"}},
      {"25 is bright", {25.0f, 25.0f, 25.0f, 25.0f, 25.0f, 25.0f, 25.0f, 25.0f}, {}},
      {"just under 25 is dark",
       {24.99f, 24.99f, 24.99f, 24.99f, 24.99f},
       {R"(4:WEBCAM_BLACKED warn {"consecutiveDarkSnapshots":5,"darkInWindow":5,"lumaMean":24.989999771118164,"windowSize":5})"}},
      {"NaN is not dark and has no luma", {NAN, NAN, NAN, NAN, NAN, NAN}, {}},
      {"an episode begun on a bright one clears on the next bright one",
       {D, D, D, D, B, B, B, B, B},
       {R"(7:WEBCAM_BLACKED warn {"consecutiveDarkSnapshots":0,"darkInWindow":4,"lumaMean":120.0,"windowSize":8})",
        R"(8:WEBCAM_BLACKED_CLEARED info {"lumaMean":120.0})"}},
  };
  for (const auto& c : cases) {
    BlackoutWatch watch;
    EXPECT_EQ(events_of(c.lumas, watch), c.events) << c.name;
  }
}

TEST(WebcamBlackout, AClearedEpisodeStartsFromAnEmptyWindow) {
  BlackoutWatch watch;
  (void)events_of({D, D, D, D, D, B, B, B}, watch);
  EXPECT_FALSE(watch.flagged());
  EXPECT_EQ(watch.window_size(), 0u);
  // Four dark among the next seven: the window is not yet full.
  EXPECT_TRUE(events_of({D, B, D, B, D, B, D}, watch).empty());
  EXPECT_EQ(events_of({B}, watch).size(), 1u);
  EXPECT_TRUE(watch.flagged());
}

TEST(WebcamBlackout, NonFiniteLumaIsNull) {
  BlackoutWatch watch;
  (void)events_of({D, D, D, D}, watch);
  auto e = watch.observe(-INFINITY);  // dark, not finite
  ASSERT_TRUE(e);
  EXPECT_TRUE(e->metadata["lumaMean"].is_null());
}

TEST(WebcamWait, IntervalIsJitteredAndNeverUnderASecond) {
  struct Case {
    std::uint32_t interval;
    double jitter;
    long long ms;
  } cases[] = {
      {0, 0.0, 1000},   {1, 0.0, 1000},   {1, -0.2, 1000},   {1, 0.1, 1100},
      {12, -0.2, 9600}, {12, 0.0, 12000}, {12, 0.1999, 14398}, {4294967295u, 0.0, 4294967295000LL},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(webcam_snapshots::wait_before_snapshot(c.interval, c.jitter).count(), c.ms)
        << c.interval << " " << c.jitter;
  }
  for (int i = 0; i < 2000; ++i) {
    const double j = webcam_snapshots::draw_jitter();
    ASSERT_GE(j, -0.2);
    ASSERT_LT(j, 0.2);
  }
}

}  // namespace
}  // namespace pm
