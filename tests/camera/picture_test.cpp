#include "camera/picture.h"

#include <gtest/gtest.h>

#include "camera/flip.h"

namespace pm {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes pixels(std::initializer_list<std::array<std::uint8_t, 3>> px) {
  Bytes out;
  for (const auto& p : px) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(CameraPicture, LumaSamplesEveryFourthPixel) {
  struct Case {
    const char* name;
    Bytes rgb;
    float luma;
  } cases[] = {
      {"empty", {}, 0.0f},
      {"under one pixel", {200, 200}, 0.0f},
      {"black", pixels({{0, 0, 0}, {0, 0, 0}}), 0.0f},
      {"white", pixels({{255, 255, 255}}), 255.0f},
      {"red", pixels({{255, 0, 0}}), static_cast<float>(76.245)},
      {"green", pixels({{0, 255, 0}}), static_cast<float>(149.685)},
      {"2x1 takes the first pixel only", pixels({{255, 255, 255}, {0, 0, 0}}), 255.0f},
      {"5x1 takes pixels 0 and 4",
       pixels({{255, 255, 255}, {9, 9, 9}, {9, 9, 9}, {9, 9, 9}, {0, 0, 0}}), 127.5f},
      {"4x1 takes pixel 0 only", pixels({{10, 10, 10}, {255, 255, 255}, {255, 255, 255}, {255, 255, 255}}),
       10.0f},
      {"a fraction is kept", pixels({{1, 0, 0}}), static_cast<float>(0.299)},
  };
  for (const auto& c : cases) EXPECT_EQ(camera::mean_luma(c.rgb), c.luma) << c.name;
}

TEST(CameraPicture, TurnReversesPixelsAndKeepsTheirBytes) {
  EXPECT_EQ(camera::rotated_180(pixels({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}})),
            pixels({{7, 8, 9}, {4, 5, 6}, {1, 2, 3}}));
  EXPECT_EQ(camera::rotated_180(Bytes{}), Bytes{});
  // A trailing partial pixel is not a pixel: its place stays zero.
  EXPECT_EQ(camera::rotated_180(Bytes{1, 2, 3, 4, 5, 6, 7}), (Bytes{4, 5, 6, 1, 2, 3, 0}));
}

TEST(CameraPicture, TurnFollowsTheFlag) {
  const Bytes rgb = pixels({{1, 2, 3}, {4, 5, 6}});
  camera::FLIP_180.store(false);
  EXPECT_EQ(camera::maybe_rotate_180(rgb), rgb);
  camera::FLIP_180.store(true);
  EXPECT_EQ(camera::maybe_rotate_180(rgb), pixels({{4, 5, 6}, {1, 2, 3}}));
  camera::FLIP_180.store(false);
}

}  // namespace
}  // namespace pm
