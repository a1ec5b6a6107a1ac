#include "core/jpeg.h"

#include <turbojpeg.h>

#include <cstddef>
#include <memory>
#include <string>

namespace pm::jpeg {
namespace {

struct HandleCloser {
  void operator()(void* h) const { tjDestroy(h); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

std::string codec_error(void* handle) { return tjGetErrorStr2(handle); }

}  // namespace

Result<std::vector<std::uint8_t>> encode_rgb(std::span<const std::uint8_t> rgb, std::uint32_t width,
                                             std::uint32_t height, int quality) {
  const std::size_t pixels = static_cast<std::size_t>(width) * height;
  if (width == 0 || height == 0) return failf("cannot encode an empty {}x{} picture", width, height);
  if (rgb.size() != pixels * 3) {
    return failf("{} bytes do not hold a {}x{} RGB picture", rgb.size(), width, height);
  }
  Handle handle(tjInitCompress());
  if (!handle) return fail(codec_error(nullptr));

  unsigned long size = pixels;
  auto* buffer = tjAlloc(static_cast<int>(size));
  if (buffer == nullptr) return fail("out of memory for the JPEG buffer");
  const int rc = tjCompress2(handle.get(), rgb.data(), static_cast<int>(width), 0,
                             static_cast<int>(height), TJPF_RGB, &buffer, &size, TJSAMP_420, quality, 0);
  if (rc != 0) {
    tjFree(buffer);
    return fail(codec_error(handle.get()));
  }
  std::vector<std::uint8_t> out;
  out.reserve(pixels);
  out.assign(buffer, buffer + size);
  tjFree(buffer);
  return out;
}

Result<RgbImage> decode_to_rgb(std::span<const std::uint8_t> jpeg) {
  if (jpeg.empty()) return fail("empty JPEG data");
  Handle handle(tjInitDecompress());
  if (!handle) return fail(codec_error(nullptr));
  int width = 0;
  int height = 0;
  int subsampling = 0;
  int colorspace = 0;
  if (tjDecompressHeader3(handle.get(), jpeg.data(), jpeg.size(), &width, &height, &subsampling,
                          &colorspace) != 0) {
    return fail(codec_error(handle.get()));
  }
  if (width <= 0 || height <= 0) return failf("JPEG of {}x{} pixels", width, height);
  RgbImage image{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), {}};
  image.rgb.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
  if (tjDecompress2(handle.get(), jpeg.data(), jpeg.size(), image.rgb.data(), width, 0, height, TJPF_RGB,
                    0) != 0) {
    return fail(codec_error(handle.get()));
  }
  return image;
}

}  // namespace pm::jpeg
