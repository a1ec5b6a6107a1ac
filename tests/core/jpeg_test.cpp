#include "core/jpeg.h"

#include <gtest/gtest.h>

#include "core/base64.h"

namespace pm {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(Base64, StandardAlphabetWithPadding) {
  struct Case {
    Bytes in;
    const char* out;
  } cases[] = {
      {{}, ""},
      {{'f'}, "Zg=="},
      {{'f', 'o'}, "Zm8="},
      {{'f', 'o', 'o'}, "Zm9v"},
      {{'f', 'o', 'o', 'b', 'a', 'r'}, "Zm9vYmFy"},
      {{0xfb, 0xff}, "+/8="},
      {{0x00, 0x00, 0x00, 0x00}, "AAAAAA=="},
  };
  for (const auto& c : cases) EXPECT_EQ(base64_encode(c.in), c.out) << c.out;
  // Long input stays on one line.
  EXPECT_EQ(base64_encode(Bytes(300, 7)).find('\n'), std::string::npos);
}

TEST(Jpeg, RoundTripKeepsSizeAndColour) {
  Bytes rgb;
  for (int i = 0; i < 16 * 8; ++i) {
    rgb.push_back(200);
    rgb.push_back(40);
    rgb.push_back(40);
  }
  auto encoded = jpeg::encode_rgb(rgb, 16, 8, 90);
  ASSERT_TRUE(encoded) << encoded.error().chain();
  ASSERT_GE(encoded->size(), 4u);
  EXPECT_EQ((*encoded)[0], 0xFF);
  EXPECT_EQ((*encoded)[1], 0xD8);
  auto decoded = jpeg::decode_to_rgb(*encoded);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->width, 16u);
  EXPECT_EQ(decoded->height, 8u);
  EXPECT_NEAR(decoded->rgb[0], 200, 4);
  EXPECT_NEAR(decoded->rgb[1], 40, 4);
}

TEST(Jpeg, QualityChangesTheOutput) {
  Bytes rgb;
  for (int i = 0; i < 32 * 32; ++i) {
    rgb.push_back(static_cast<std::uint8_t>(i * 7));
    rgb.push_back(static_cast<std::uint8_t>(i * 13));
    rgb.push_back(static_cast<std::uint8_t>(i));
  }
  auto q80 = jpeg::encode_rgb(rgb, 32, 32, 80);
  auto again = jpeg::encode_rgb(rgb, 32, 32, 80);
  auto q65 = jpeg::encode_rgb(rgb, 32, 32, 65);
  ASSERT_TRUE(q80 && again && q65);
  EXPECT_EQ(*q80, *again);
  EXPECT_NE(*q80, *q65);
}

TEST(Jpeg, BadInputIsRefused) {
  EXPECT_EQ(jpeg::encode_rgb(Bytes(5, 0), 2, 1, 80).error().display(), "5 bytes do not hold a 2x1 RGB picture");
  EXPECT_EQ(jpeg::encode_rgb(Bytes{}, 0, 3, 80).error().display(), "cannot encode an empty 0x3 picture");
  EXPECT_FALSE(jpeg::decode_to_rgb(Bytes{0xFF, 0xD8, 0x00}));
}

}  // namespace
}  // namespace pm
