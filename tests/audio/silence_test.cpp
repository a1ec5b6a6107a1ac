#include <gtest/gtest.h>

#include "audio/silence.h"

namespace pm {
namespace {

// One letter per chunk: s silent (all frames), n not silent, e exactly 95 %.
std::vector<int> reports(const std::string& chunks) {
  audio::SilenceWatch watch;
  std::vector<int> at;
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    const float fraction = chunks[i] == 's' ? 1.0f : chunks[i] == 'e' ? 1425.0f / 1500.0f : 0.1f;
    if (watch.observe(fraction)) at.push_back(static_cast<int>(i));
  }
  return at;
}

TEST(AudioSilence, ReportsOncePerStretchOfFive) {
  struct Case {
    std::string chunks;
    std::vector<int> reported_at;
  };
  const Case cases[] = {
      {"ssss", {}},
      {"sssss", {4}},
      {std::string(100, 's'), {4}},
      {"sssssnsssss", {4, 10}},
      {"ssssesssss", {9}},  // 95 % is not silent and breaks the stretch
      {"ssssnssss", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(reports(c.chunks), c.reported_at) << c.chunks;
}

}  // namespace
}  // namespace pm
