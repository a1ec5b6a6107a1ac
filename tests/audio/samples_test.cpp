#include <gtest/gtest.h>

#include "audio/samples.h"

namespace pm {
namespace {

using platform::InputBuffer;

TEST(AudioSamples, ConvertsEachFormat) {
  const std::int16_t i16[] = {32767, -32768, 0, 16384};
  const std::uint16_t u16[] = {65535, 0, 32768, 49152};
  const float f32[] = {0.999969482421875f, -1.0f, 0.0f, 0.5f};
  const std::vector<float> expected = {0.999969482421875f, -1.0f, 0.0f, 0.5f};
  EXPECT_EQ(audio::to_float(InputBuffer(std::span<const std::int16_t>(i16))), expected);
  EXPECT_EQ(audio::to_float(InputBuffer(std::span<const std::uint16_t>(u16))), expected);
  EXPECT_EQ(audio::to_float(InputBuffer(std::span<const float>(f32))), expected);
}

TEST(AudioSamples, RecorderBufferMixesFramesToMono) {
  struct Case {
    std::vector<std::int16_t> in;
    std::uint16_t channels;
    std::vector<float> out;
  };
  const Case cases[] = {
      {{32767, 32767}, 2, {0.999969482421875f}},
      {{-32768, 32767}, 2, {-0.0000152587890625f}},
      {{16384, 0, 16384, 0, 8192}, 2, {0.25f, 0.25f}},  // the fifth sample is a partial frame
      {{16384}, 2, {}},
      {{8192, 16384, -8192}, 1, {0.25f, 0.5f, -0.25f}},
      {{8192, 8192, 8192, 16384, 16384, 16384}, 3, {0.25f, 0.5f}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(audio::recorder_buffer(InputBuffer(std::span<const std::int16_t>(c.in)), c.channels), c.out)
        << c.in.size() << " samples, " << c.channels << " channels";
  }
}

}  // namespace
}  // namespace pm
