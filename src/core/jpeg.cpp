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

struct Encoder::State {
  Handle handle;
  unsigned char* buffer = nullptr;  // from tjAlloc, the codec's worst case for `capacity_for`
  std::size_t capacity = 0;

  ~State() {
    if (buffer != nullptr) tjFree(buffer);
  }
};

Encoder::Encoder() : state_(std::make_unique<State>()) {}
Encoder::Encoder(Encoder&&) noexcept = default;
Encoder& Encoder::operator=(Encoder&&) noexcept = default;
Encoder::~Encoder() = default;

Result<std::span<const std::uint8_t>> Encoder::encode(const std::uint8_t* pixels, std::uint32_t width,
                                                       std::uint32_t height, std::size_t pitch,
                                                       Layout layout, int quality) {
  if (width == 0 || height == 0) return failf("cannot encode an empty {}x{} picture", width, height);
  State& s = *state_;
  if (!s.handle) {
    s.handle.reset(tjInitCompress());
    if (!s.handle) return fail(codec_error(nullptr));
  }
  // The buffer holds the worst case, so the codec never reallocates it; it
  // is only made anew for a larger picture.
  const std::size_t needed = tjBufSize(static_cast<int>(width), static_cast<int>(height), TJSAMP_420);
  if (s.buffer == nullptr || s.capacity < needed) {
    if (s.buffer != nullptr) tjFree(s.buffer);
    s.buffer = tjAlloc(static_cast<int>(needed));
    s.capacity = s.buffer != nullptr ? needed : 0;
    if (s.buffer == nullptr) return fail("out of memory for the JPEG buffer");
  }
  unsigned long size = 0;
  const int format = layout == Layout::Rgb ? TJPF_RGB : TJPF_BGRX;
  const int rc = tjCompress2(s.handle.get(), pixels, static_cast<int>(width), static_cast<int>(pitch),
                             static_cast<int>(height), format, &s.buffer, &size, TJSAMP_420, quality,
                             TJFLAG_NOREALLOC);
  if (rc != 0) return fail(codec_error(s.handle.get()));
  return std::span<const std::uint8_t>(s.buffer, size);
}

Result<std::vector<std::uint8_t>> encode_rgb(std::span<const std::uint8_t> rgb, std::uint32_t width,
                                             std::uint32_t height, int quality) {
  const std::size_t pixels = static_cast<std::size_t>(width) * height;
  if (width == 0 || height == 0) return failf("cannot encode an empty {}x{} picture", width, height);
  if (rgb.size() != pixels * 3) {
    return failf("{} bytes do not hold a {}x{} RGB picture", rgb.size(), width, height);
  }
  Encoder encoder;
  auto jpeg = encoder.encode(rgb.data(), width, height, static_cast<std::size_t>(width) * 3, Layout::Rgb, quality);
  if (!jpeg) return std::unexpected(std::move(jpeg.error()));
  return std::vector<std::uint8_t>(jpeg->begin(), jpeg->end());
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
