#include "camera/decode.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace pm {
namespace {

using platform::PixelFormat;
using platform::RawFrame;
using Bytes = std::vector<std::uint8_t>;

TEST(CameraDecode, FormatsGiveRowByRowRgb) {
  struct Case {
    const char* name;
    RawFrame frame;
    Bytes rgb;
  } cases[] = {
      {"YUYV black and white", {PixelFormat::Yuyv, 2, 1, {16, 128, 235, 128}}, {0, 0, 0, 255, 255, 255}},
      {"YUYV red shares its chroma", {PixelFormat::Yuyv, 2, 1, {81, 90, 81, 240}}, {255, 0, 0, 255, 0, 0}},
      {"YUYV clamps below black", {PixelFormat::Yuyv, 2, 1, {0, 128, 0, 128}}, {0, 0, 0, 0, 0, 0}},
      {"NV12 one chroma pair per 2x2 block",
       {PixelFormat::Nv12, 2, 2, {16, 235, 235, 16, 128, 128}},
       {0, 0, 0, 255, 255, 255, 255, 255, 255, 0, 0, 0}},
      {"NV12 red", {PixelFormat::Nv12, 2, 2, {81, 81, 81, 81, 90, 240}}, {255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0}},
      {"NV12 chroma rows serve two luma rows each",
       {PixelFormat::Nv12, 2, 4, {81, 81, 81, 81, 81, 81, 81, 81, 90, 240, 128, 128}},
       {255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 76, 76, 76, 76, 76, 76, 76, 76, 76, 76, 76, 76}},
      {"RGB unchanged", {PixelFormat::RawRgb, 1, 1, {1, 2, 3}}, {1, 2, 3}},
      {"BGR swaps red and blue", {PixelFormat::RawBgr, 2, 1, {1, 2, 3, 4, 5, 6}}, {3, 2, 1, 6, 5, 4}},
  };
  for (const auto& c : cases) {
    auto image = camera::decode_frame(c.frame);
    ASSERT_TRUE(image) << c.name << ": " << image.error().chain();
    EXPECT_EQ(image->width, c.frame.width) << c.name;
    EXPECT_EQ(image->height, c.frame.height) << c.name;
    EXPECT_EQ(image->rgb, c.rgb) << c.name;
  }
}

TEST(CameraDecode, NV12ReadsGreyLumaWithNeutralChroma) {
  // Mid grey in BT.601 limited range: Y 126 gives (298 * 110 + 128) >> 8 = 128.
  RawFrame frame{PixelFormat::Nv12, 4, 2, Bytes(8, 126)};
  frame.data.insert(frame.data.end(), 4, 128);
  auto image = camera::decode_frame(frame);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->rgb, Bytes(24, 128));
}

TEST(CameraDecode, MjpegGoesThroughTheJpegDecoder) {
  const Bytes grey(8 * 8 * 3, 120);
  auto encoded = jpeg::encode_rgb(grey, 8, 8, 100);
  ASSERT_TRUE(encoded);
  auto image = camera::decode_frame(RawFrame{PixelFormat::Mjpeg, 0, 0, *encoded});
  ASSERT_TRUE(image) << image.error().chain();
  EXPECT_EQ(image->width, 8u);
  EXPECT_EQ(image->height, 8u);
  ASSERT_EQ(image->rgb.size(), grey.size());
  for (auto b : image->rgb) EXPECT_LE(std::abs(int(b) - 120), 2);
}

TEST(CameraDecode, BadFramesAreRefusedWithTheirReason) {
  struct Case {
    const char* name;
    RawFrame frame;
    std::string error;
  } cases[] = {
      {"short YUYV", {PixelFormat::Yuyv, 4, 1, {16, 128, 16, 128}}, "YUYV frame of 4x1 needs 8 bytes, got 4"},
      {"odd YUYV width", {PixelFormat::Yuyv, 3, 1, Bytes(6, 0)}, "YUYV frame of odd width 3"},
      {"short NV12", {PixelFormat::Nv12, 2, 2, Bytes(5, 0)}, "NV12 frame of 2x2 needs 6 bytes, got 5"},
      {"short BGR", {PixelFormat::RawBgr, 2, 1, Bytes(5, 0)}, "BGR frame of 2x1 needs 6 bytes, got 5"},
      {"empty RGB", {PixelFormat::RawRgb, 0, 0, {}}, "empty 0x0 frame"},
      {"empty MJPEG", {PixelFormat::Mjpeg, 640, 480, {}}, "empty JPEG data"},
  };
  for (const auto& c : cases) {
    auto image = camera::decode_frame(c.frame);
    ASSERT_FALSE(image) << c.name;
    EXPECT_EQ(image.error().display(), c.error) << c.name;
  }
  auto garbage = camera::decode_frame(RawFrame{PixelFormat::Mjpeg, 2, 2, Bytes{1, 2, 3, 4}});
  ASSERT_FALSE(garbage);
  EXPECT_FALSE(garbage.error().display().empty());
}

}  // namespace
}  // namespace pm
