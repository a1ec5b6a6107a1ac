#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "audio/resample.h"

namespace pm {
namespace {

using audio::resample_linear;

TEST(AudioResample, OutputLength) {
  struct Case {
    std::size_t in;
    std::uint32_t rate;
    std::size_t out;
  };
  const Case cases[] = {{441, 44100, 480}, {512, 44100, 557}, {3, 32000, 5}, {1, 22050, 2},
                        {1, 8000, 6},      {512, 96000, 256}, {0, 44100, 0}, {700, 48000, 700}};
  for (const auto& c : cases) {
    std::vector<float> input(c.in, 0.25f);
    EXPECT_EQ(resample_linear(input, c.rate).size(), c.out) << c.in << " samples at " << c.rate;
  }
}

TEST(AudioResample, InterpolatesAndHoldsTheLastSample) {
  struct Case {
    std::vector<float> in;
    std::uint32_t rate;
    std::vector<float> out;
  };
  const Case cases[] = {
      {{0, 1, 0}, 16000, {0, 1.f / 3, 2.f / 3, 1, 2.f / 3, 1.f / 3, 0, 0, 0}},
      {{0, 1}, 32000, {0, 2.f / 3, 1}},
      {{0.5f}, 22050, {0.5f, 0.5f}},
      {{-0.25f}, 8000, {-0.25f, -0.25f, -0.25f, -0.25f, -0.25f, -0.25f}},
      {{0.1f, -0.2f, 0.3f}, 48000, {0.1f, -0.2f, 0.3f}},
  };
  for (const auto& c : cases) {
    auto out = resample_linear(c.in, c.rate);
    ASSERT_EQ(out.size(), c.out.size()) << c.rate;
    for (std::size_t i = 0; i < out.size(); ++i) EXPECT_NEAR(out[i], c.out[i], 1e-6) << c.rate << " at " << i;
  }
}

TEST(AudioResample, DownsamplingKeepsEveryOtherSample) {
  std::vector<float> in(512);
  for (std::size_t i = 0; i < in.size(); ++i) in[i] = static_cast<float>(i) / 512.0f;
  auto out = resample_linear(in, 96000);
  ASSERT_EQ(out.size(), 256u);
  for (std::size_t i = 0; i < out.size(); ++i) EXPECT_FLOAT_EQ(out[i], in[2 * i]);
}

// Frequency by counting rising zero crossings; level by the rms.
struct Tone {
  double hz;
  double rms;
};
Tone measure(const std::vector<float>& s, double rate) {
  int crossings = 0;
  std::size_t first = 0, last = 0;
  double squares = 0;
  for (std::size_t i = 1; i < s.size(); ++i) {
    if (s[i - 1] < 0 && s[i] >= 0) {
      if (crossings == 0) first = i;
      last = i;
      ++crossings;
    }
  }
  for (float v : s) squares += static_cast<double>(v) * v;
  return {(crossings - 1) * rate / static_cast<double>(last - first), std::sqrt(squares / static_cast<double>(s.size()))};
}

TEST(AudioResample, SineKeepsFrequencyAndLevel) {
  for (std::uint32_t rate : {8000u, 16000u, 22050u, 44100u, 96000u}) {
    std::vector<float> in(rate / 2);  // half a second
    for (std::size_t i = 0; i < in.size(); ++i) {
      in[i] = 0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * 440.0 * static_cast<double>(i) / rate));
    }
    auto out = resample_linear(in, rate);
    EXPECT_EQ(out.size(), 24000u) << rate;
    auto tone = measure(out, 48000);
    EXPECT_NEAR(tone.hz, 440.0, 1.0) << rate;
    EXPECT_NEAR(tone.rms, 0.5 / std::sqrt(2.0), 0.01) << rate;
  }
}

}  // namespace
}  // namespace pm
