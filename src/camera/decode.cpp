#include "camera/decode.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace pm::camera {
namespace {

using platform::PixelFormat;

std::uint8_t clamp_byte(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

void put_yuv(std::uint8_t* out, int y, int u, int v) {
  const int c = y - 16;
  const int d = u - 128;
  const int e = v - 128;
  out[0] = clamp_byte((298 * c + 409 * e + 128) >> 8);
  out[1] = clamp_byte((298 * c - 100 * d - 208 * e + 128) >> 8);
  out[2] = clamp_byte((298 * c + 516 * d + 128) >> 8);
}

Result<void> check_size(const platform::RawFrame& f, std::size_t needed) {
  if (f.width == 0 || f.height == 0) return failf("empty {}x{} frame", f.width, f.height);
  if (f.data.size() < needed) {
    return failf("{} frame of {}x{} needs {} bytes, got {}", platform::pixel_format_name(f.format), f.width,
                 f.height, needed, f.data.size());
  }
  return {};
}

Result<jpeg::RgbImage> from_yuyv(const platform::RawFrame& f) {
  if (f.width % 2 != 0) return failf("YUYV frame of odd width {}", f.width);
  const std::size_t pixels = static_cast<std::size_t>(f.width) * f.height;
  if (auto ok = check_size(f, pixels * 2); !ok) return std::unexpected(ok.error());
  jpeg::RgbImage image{f.width, f.height, std::vector<std::uint8_t>(pixels * 3)};
  const std::uint8_t* in = f.data.data();
  std::uint8_t* out = image.rgb.data();
  for (std::size_t i = 0; i < pixels; i += 2, in += 4, out += 6) {
    put_yuv(out, in[0], in[1], in[3]);
    put_yuv(out + 3, in[2], in[1], in[3]);
  }
  return image;
}

Result<jpeg::RgbImage> from_nv12(const platform::RawFrame& f) {
  if (f.width % 2 != 0 || f.height % 2 != 0) return failf("NV12 frame of odd size {}x{}", f.width, f.height);
  const std::size_t pixels = static_cast<std::size_t>(f.width) * f.height;
  if (auto ok = check_size(f, pixels + pixels / 2); !ok) return std::unexpected(ok.error());
  jpeg::RgbImage image{f.width, f.height, std::vector<std::uint8_t>(pixels * 3)};
  const std::uint8_t* luma = f.data.data();
  const std::uint8_t* chroma = luma + pixels;
  for (std::uint32_t row = 0; row < f.height; ++row) {
    const std::uint8_t* uv = chroma + static_cast<std::size_t>(row / 2) * f.width;
    for (std::uint32_t col = 0; col < f.width; ++col) {
      const std::size_t at = static_cast<std::size_t>(row) * f.width + col;
      const std::size_t pair = (col / 2) * 2;
      put_yuv(image.rgb.data() + at * 3, luma[at], uv[pair], uv[pair + 1]);
    }
  }
  return image;
}

Result<jpeg::RgbImage> from_rgb(const platform::RawFrame& f, bool swap_red_blue) {
  const std::size_t bytes = static_cast<std::size_t>(f.width) * f.height * 3;
  if (auto ok = check_size(f, bytes); !ok) return std::unexpected(ok.error());
  jpeg::RgbImage image{f.width, f.height, std::vector<std::uint8_t>(f.data.begin(), f.data.begin() + bytes)};
  if (swap_red_blue) {
    for (std::size_t i = 0; i < bytes; i += 3) std::swap(image.rgb[i], image.rgb[i + 2]);
  }
  return image;
}

}  // namespace

Result<jpeg::RgbImage> decode_frame(const platform::RawFrame& frame) {
  switch (frame.format) {
    case PixelFormat::Mjpeg: return jpeg::decode_to_rgb(frame.data);
    case PixelFormat::Yuyv: return from_yuyv(frame);
    case PixelFormat::Nv12: return from_nv12(frame);
    case PixelFormat::RawRgb: return from_rgb(frame, false);
    case PixelFormat::RawBgr: return from_rgb(frame, true);
  }
  return fail("unknown pixel format");
}

}  // namespace pm::camera
