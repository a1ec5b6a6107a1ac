// JPEG encoding of 8-bit pictures and decoding of JPEG data to RGB.
// Errors carry the codec's own text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "core/error.h"

namespace pm::jpeg {

struct RgbImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgb;  // three bytes a pixel, row by row
};

// How the bytes of one pixel are laid out.
enum class Layout {
  Rgb,   // red, green, blue
  Bgrx,  // blue, green, red, one unused byte
};

// One codec handle and one output buffer kept for every picture it encodes,
// so that a steady stream of frames costs no set-up and no page faults.
class Encoder {
 public:
  Encoder();
  Encoder(Encoder&&) noexcept;
  Encoder& operator=(Encoder&&) noexcept;
  ~Encoder();

  // Baseline JPEG, 4:2:0, quality 1 to 100, of rows `pitch` bytes apart. The
  // answer points into the encoder's buffer and is valid until its next call.
  Result<std::span<const std::uint8_t>> encode(const std::uint8_t* pixels, std::uint32_t width,
                                                std::uint32_t height, std::size_t pitch, Layout layout,
                                                int quality);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Baseline JPEG of an RGB picture; quality 1 to 100.
Result<std::vector<std::uint8_t>> encode_rgb(std::span<const std::uint8_t> rgb, std::uint32_t width,
                                             std::uint32_t height, int quality);

Result<RgbImage> decode_to_rgb(std::span<const std::uint8_t> jpeg);

}  // namespace pm::jpeg
