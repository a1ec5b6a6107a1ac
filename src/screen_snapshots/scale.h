// Shrinks four-byte pixels (any channel order) with a triangle filter whose
// width follows the shrink factor, in fixed point: one vertical pass per
// output row over the source rows it needs, then one horizontal pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace pm::screen_snapshots {

class TriangleScaler {
 public:
  // The kernels: SSE2 (or plain C++ off x86) everywhere, AVX2 where the
  // processor has it. Both give the same bytes.
  enum class Path { Baseline, Avx2 };
  static Path best_path();

  // Asked for AVX2 on a processor without it, it runs the baseline.
  explicit TriangleScaler(Path path = best_path());
  [[nodiscard]] Path path() const { return path_; }

  // `dst` holds dst_w x dst_h pixels with no padding between rows. Each
  // finished row is shown to `each_row` (with its index) while it is still
  // in the cache. For a source whose rows are still arriving,
  // `source_ready(n)` is asked before the first n source rows are read; the
  // scale stops, answering false, when it answers false.
  bool scale(const std::uint8_t* src, std::uint32_t src_w, std::uint32_t src_h, std::size_t src_stride,
             std::uint8_t* dst, std::uint32_t dst_w, std::uint32_t dst_h,
             const std::function<void(const std::uint8_t*, std::uint32_t)>& each_row = {},
             const std::function<bool(std::uint32_t)>& source_ready = {});

  // The taps of one axis: for each output index the first source index and
  // `width` weights (Q14, summing to 1 << 14; unused ones are 0).
  struct Taps {
    std::uint32_t src = 0;
    std::uint32_t dst = 0;
    std::uint32_t width = 0;  // even, so taps go in pairs
    std::vector<std::uint32_t> first;
    std::vector<std::int16_t> weights;
    // Each pair of weights repeated four times, once per channel.
    std::vector<std::int16_t> pairs;
    // The pairs of output pixels x and x + 2 side by side, in the order the
    // wide kernel takes them, eight pixels at a time.
    std::vector<std::int16_t> wide;
  };
  static Taps taps(std::uint32_t src, std::uint32_t dst);

 private:
  Path path_;
  Taps x_;
  Taps y_;
  std::vector<std::int16_t> row_;  // one vertically filtered row, Q7, padded
};

}  // namespace pm::screen_snapshots
