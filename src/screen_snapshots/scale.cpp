#include "screen_snapshots/scale.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace pm::screen_snapshots {
namespace {

constexpr int WEIGHT_BITS = 14;
constexpr int ONE = 1 << WEIGHT_BITS;
// The vertical pass keeps 7 fraction bits, so a row value fits in 16 bits.
constexpr int ROW_SHIFT = WEIGHT_BITS - 7;
constexpr int OUT_SHIFT = WEIGHT_BITS + 7;

// The vertical filter of one output row over the values (bytes) from `from`
// to `to`, written as Q7 values.
void vertical_scalar(const std::uint8_t* const* rows, const std::int16_t* w, std::uint32_t taps,
                     std::size_t from, std::size_t to, std::int16_t* out) {
  for (std::size_t i = from; i < to; ++i) {
    std::int32_t acc = 1 << (ROW_SHIFT - 1);
    for (std::uint32_t k = 0; k < taps; ++k) acc += w[k] * rows[k][i];
    out[i] = static_cast<std::int16_t>(acc >> ROW_SHIFT);
  }
}

#if defined(__SSE2__)
std::uint32_t pair_of(const std::int16_t* w) {
  return static_cast<std::uint16_t>(w[0]) | (static_cast<std::uint32_t>(static_cast<std::uint16_t>(w[1])) << 16);
}

// 16 bytes at a time from `from`, rows taken in pairs: the bytes of two rows
// are interleaved so that one multiply-add applies both rows' weights.
// Answers where it stopped.
std::size_t vertical_sse2(const std::uint8_t* const* rows, const std::int16_t* w, std::uint32_t taps,
                          std::size_t from, std::size_t count, std::int16_t* out) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i round = _mm_set1_epi32(1 << (ROW_SHIFT - 1));
  std::size_t i = from;
  for (; i + 16 <= count; i += 16) {
    __m128i acc0 = round, acc1 = round, acc2 = round, acc3 = round;
    for (std::uint32_t k = 0; k < taps; k += 2) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k] + i));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k + 1] + i));
      const __m128i pair = _mm_set1_epi32(static_cast<int>(pair_of(w + k)));
      const __m128i lo = _mm_unpacklo_epi8(a, b);
      const __m128i hi = _mm_unpackhi_epi8(a, b);
      acc0 = _mm_add_epi32(acc0, _mm_madd_epi16(_mm_unpacklo_epi8(lo, zero), pair));
      acc1 = _mm_add_epi32(acc1, _mm_madd_epi16(_mm_unpackhi_epi8(lo, zero), pair));
      acc2 = _mm_add_epi32(acc2, _mm_madd_epi16(_mm_unpacklo_epi8(hi, zero), pair));
      acc3 = _mm_add_epi32(acc3, _mm_madd_epi16(_mm_unpackhi_epi8(hi, zero), pair));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                     _mm_packs_epi32(_mm_srai_epi32(acc0, ROW_SHIFT), _mm_srai_epi32(acc1, ROW_SHIFT)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8),
                     _mm_packs_epi32(_mm_srai_epi32(acc2, ROW_SHIFT), _mm_srai_epi32(acc3, ROW_SHIFT)));
  }
  return i;
}

// Two output pixels a step; taps in pairs, the four channels of two
// neighbouring pixels interleaved for one multiply-add with the pair's
// weights, which are laid out ready for it. PAIRS is the taps' pair count
// when known at compile time (the common shrinks), else 0.
template <std::uint32_t PAIRS>
void horizontal_pairs(const std::int16_t* row, const TriangleScaler::Taps& t, std::uint8_t* out,
                      std::uint32_t from = 0) {
  const __m128i round = _mm_set1_epi32(1 << (OUT_SHIFT - 1));
  const auto* pairs = reinterpret_cast<const __m128i*>(t.pairs.data());
  const std::uint32_t* first = t.first.data();
  const std::uint32_t dst = t.dst;
  const std::uint32_t per_pixel = PAIRS != 0 ? PAIRS : t.width / 2;
  const auto filter = [&](std::uint32_t x) {
    const std::int16_t* p = row + static_cast<std::size_t>(first[x]) * 4;
    const __m128i* w = pairs + static_cast<std::size_t>(x) * per_pixel;
    __m128i acc = round;
    for (std::uint32_t k = 0; k < per_pixel; ++k) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k * 8));
      acc = _mm_add_epi32(acc, _mm_madd_epi16(_mm_unpacklo_epi16(v, _mm_srli_si128(v, 8)), _mm_loadu_si128(w + k)));
    }
    return _mm_srai_epi32(acc, OUT_SHIFT);
  };
  std::uint32_t x = from;
  for (; x + 2 <= dst; x += 2) {
    const __m128i words = _mm_packs_epi32(filter(x), filter(x + 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + static_cast<std::size_t>(x) * 4), _mm_packus_epi16(words, words));
  }
  if (x < dst) {
    const __m128i words = _mm_packs_epi32(filter(x), _mm_setzero_si128());
    const int bytes = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
    std::memcpy(out + static_cast<std::size_t>(x) * 4, &bytes, 4);
  }
}

void horizontal(const std::int16_t* row, const TriangleScaler::Taps& t, std::uint8_t* out) {
  switch (t.width / 2) {
    case 1: return horizontal_pairs<1>(row, t, out);
    case 2: return horizontal_pairs<2>(row, t, out);
    case 3: return horizontal_pairs<3>(row, t, out);
    default: return horizontal_pairs<0>(row, t, out);
  }
}
// The same arithmetic as the SSE2 kernels, twice as wide, so both give the
// same bytes. PAIRS is the row pairs' count when known at compile time, else
// 0; the rows and weights are held in registers apart from `out`, which
// could alias them.
template <std::uint32_t PAIRS>
__attribute__((target("avx2"))) std::size_t vertical_avx2_pairs(const std::uint8_t* const* rows,
                                                                 const std::int16_t* w, std::uint32_t taps,
                                                                 std::size_t count, std::int16_t* out) {
  constexpr std::uint32_t HELD = PAIRS != 0 ? PAIRS : 1;
  const std::uint32_t pairs = PAIRS != 0 ? PAIRS : taps / 2;
  const std::uint8_t* a_rows[HELD];
  const std::uint8_t* b_rows[HELD];
  __m256i weights[HELD];
  for (std::uint32_t k = 0; k < HELD && k < pairs; ++k) {
    a_rows[k] = rows[2 * k];
    b_rows[k] = rows[2 * k + 1];
    weights[k] = _mm256_set1_epi32(static_cast<int>(pair_of(w + 2 * k)));
  }
  const __m256i zero = _mm256_setzero_si256();
  const __m256i round = _mm256_set1_epi32(1 << (ROW_SHIFT - 1));
  std::size_t i = 0;
  for (; i + 32 <= count; i += 32) {
    __m256i acc0 = round, acc1 = round, acc2 = round, acc3 = round;
    for (std::uint32_t k = 0; k < pairs; ++k) {
      const bool held = PAIRS != 0;
      const __m256i a =
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>((held ? a_rows[k % HELD] : rows[2 * k]) + i));
      const __m256i b =
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>((held ? b_rows[k % HELD] : rows[2 * k + 1]) + i));
      const __m256i pair =
          held ? weights[k % HELD] : _mm256_set1_epi32(static_cast<int>(pair_of(w + 2 * k)));
      const __m256i lo = _mm256_unpacklo_epi8(a, b);
      const __m256i hi = _mm256_unpackhi_epi8(a, b);
      acc0 = _mm256_add_epi32(acc0, _mm256_madd_epi16(_mm256_unpacklo_epi8(lo, zero), pair));
      acc1 = _mm256_add_epi32(acc1, _mm256_madd_epi16(_mm256_unpackhi_epi8(lo, zero), pair));
      acc2 = _mm256_add_epi32(acc2, _mm256_madd_epi16(_mm256_unpacklo_epi8(hi, zero), pair));
      acc3 = _mm256_add_epi32(acc3, _mm256_madd_epi16(_mm256_unpackhi_epi8(hi, zero), pair));
    }
    // Each 128-bit lane holds its own half: values 0-15 in the low lanes,
    // 16-31 in the high ones.
    const __m256i first = _mm256_packs_epi32(_mm256_srai_epi32(acc0, ROW_SHIFT), _mm256_srai_epi32(acc1, ROW_SHIFT));
    const __m256i second = _mm256_packs_epi32(_mm256_srai_epi32(acc2, ROW_SHIFT), _mm256_srai_epi32(acc3, ROW_SHIFT));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_permute2x128_si256(first, second, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i + 16), _mm256_permute2x128_si256(first, second, 0x31));
  }
  return i;
}

__attribute__((target("avx2"))) std::size_t vertical_avx2(const std::uint8_t* const* rows, const std::int16_t* w,
                                                           std::uint32_t taps, std::size_t count,
                                                           std::int16_t* out) {
  switch (taps / 2) {
    case 1: return vertical_avx2_pairs<1>(rows, w, taps, count, out);
    case 2: return vertical_avx2_pairs<2>(rows, w, taps, count, out);
    case 3: return vertical_avx2_pairs<3>(rows, w, taps, count, out);
    default: return vertical_avx2_pairs<0>(rows, w, taps, count, out);
  }
}

// Output pixels x and x + 2 in one register, their channels as 32-bit sums.
template <std::uint32_t PAIRS>
__attribute__((target("avx2"))) inline __m256i filter_two(const std::int16_t* row, const std::uint32_t* first,
                                                           const std::int16_t* wide, std::uint32_t per_pixel,
                                                           std::uint32_t x) {
  const __m256i round = _mm256_set1_epi32(1 << (OUT_SHIFT - 1));
  // Within each lane: the four channels of the first pixel interleaved with
  // those of the second.
  const __m256i interleave = _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15, 0, 1, 8, 9, 2, 3,
                                              10, 11, 4, 5, 12, 13, 6, 7, 14, 15);
  const std::int16_t* p = row + static_cast<std::size_t>(first[x]) * 4;
  const std::int16_t* q = row + static_cast<std::size_t>(first[x + 2]) * 4;
  __m256i acc = round;
  for (std::uint32_t k = 0; k < (PAIRS != 0 ? PAIRS : per_pixel); ++k) {
    const __m256i v = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(q + k * 8),
                                          reinterpret_cast<const __m128i*>(p + k * 8));
    const __m256i weights = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(wide + k * 16));
    acc = _mm256_add_epi32(acc, _mm256_madd_epi16(_mm256_shuffle_epi8(v, interleave), weights));
  }
  return _mm256_srai_epi32(acc, OUT_SHIFT);
}

// Eight output pixels a step, two to a register (x and x + 2 in one, x + 1
// and x + 3 in the next, so that packing puts them back in order); the rest
// by the SSE2 kernel.
template <std::uint32_t PAIRS>
__attribute__((target("avx2"))) void horizontal_avx2_pairs(const std::int16_t* row, const TriangleScaler::Taps& t,
                                                            std::uint8_t* out) {
  const std::uint32_t per_pixel = PAIRS != 0 ? PAIRS : t.width / 2;
  // Held apart from `t`: stores through `out` could alias it.
  const std::uint32_t* first = t.first.data();
  const std::int16_t* wide = t.wide.data();
  const std::size_t slot = static_cast<std::size_t>(per_pixel) * 16;
  const std::uint32_t dst = t.dst;
  std::uint32_t x = 0;
  for (; x + 8 <= dst; x += 8, wide += 4 * slot) {
    const __m256i low = _mm256_packs_epi32(filter_two<PAIRS>(row, first, wide, per_pixel, x),
                                           filter_two<PAIRS>(row, first, wide + slot, per_pixel, x + 1));
    const __m256i high = _mm256_packs_epi32(filter_two<PAIRS>(row, first, wide + 2 * slot, per_pixel, x + 4),
                                            filter_two<PAIRS>(row, first, wide + 3 * slot, per_pixel, x + 5));
    const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(low, high), _MM_SHUFFLE(3, 1, 2, 0));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + static_cast<std::size_t>(x) * 4), bytes);
  }
  horizontal_pairs<PAIRS>(row, t, out, x);
}

__attribute__((target("avx2"))) void horizontal_avx2(const std::int16_t* row, const TriangleScaler::Taps& t,
                                                      std::uint8_t* out) {
  switch (t.width / 2) {
    case 1: return horizontal_avx2_pairs<1>(row, t, out);
    case 2: return horizontal_avx2_pairs<2>(row, t, out);
    case 3: return horizontal_avx2_pairs<3>(row, t, out);
    default: return horizontal_avx2_pairs<0>(row, t, out);
  }
}

bool has_avx2() { return __builtin_cpu_supports("avx2"); }
#else
std::size_t vertical_sse2(const std::uint8_t* const*, const std::int16_t*, std::uint32_t, std::size_t from,
                          std::size_t, std::int16_t*) {
  return from;
}

void horizontal(const std::int16_t* row, const TriangleScaler::Taps& t, std::uint8_t* out) {
  for (std::uint32_t x = 0; x < t.dst; ++x) {
    const std::int16_t* w = &t.weights[static_cast<std::size_t>(x) * t.width];
    const std::int16_t* p = row + static_cast<std::size_t>(t.first[x]) * 4;
    for (int c = 0; c < 4; ++c) {
      std::int32_t acc = 1 << (OUT_SHIFT - 1);
      for (std::uint32_t k = 0; k < t.width; ++k) acc += w[k] * p[k * 4 + c];
      out[static_cast<std::size_t>(x) * 4 + c] = static_cast<std::uint8_t>(std::clamp(acc >> OUT_SHIFT, 0, 255));
    }
  }
}

std::size_t vertical_avx2(const std::uint8_t* const*, const std::int16_t*, std::uint32_t, std::size_t,
                          std::int16_t*) {
  return 0;
}

void horizontal_avx2(const std::int16_t* row, const TriangleScaler::Taps& t, std::uint8_t* out) {
  horizontal(row, t, out);
}

bool has_avx2() { return false; }
#endif

}  // namespace

TriangleScaler::Taps TriangleScaler::taps(std::uint32_t src, std::uint32_t dst) {
  Taps t;
  t.src = src;
  t.dst = dst;
  const double ratio = static_cast<double>(src) / dst;  // source pixels per output pixel
  const double radius = std::max(ratio, 1.0);           // the triangle widens as it shrinks
  const double slope = 1.0 / radius;
  const auto clamp = [&](std::int64_t j) {
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(j, 0, static_cast<std::int64_t>(src) - 1));
  };
  std::vector<std::vector<double>> raw(dst);
  t.first.resize(dst);
  std::uint32_t width = 1;
  for (std::uint32_t i = 0; i < dst; ++i) {
    const double centre = (i + 0.5) * ratio;
    const auto lo = static_cast<std::int64_t>(std::ceil(centre - radius - 0.5));
    const auto hi = static_cast<std::int64_t>(std::floor(centre + radius - 0.5));
    t.first[i] = clamp(lo);
    raw[i].assign(clamp(hi) - t.first[i] + 1, 0.0);
    for (std::int64_t j = lo; j <= hi; ++j) {
      const double w = 1.0 - std::abs(static_cast<double>(j) + 0.5 - centre) * slope;
      if (w > 0) raw[i][clamp(j) - t.first[i]] += w;  // the edge pixel stands for what lies beyond
    }
    width = std::max(width, static_cast<std::uint32_t>(raw[i].size()));
  }
  t.width = (width + 1) / 2 * 2;
  t.weights.assign(static_cast<std::size_t>(dst) * t.width, 0);
  for (std::uint32_t i = 0; i < dst; ++i) {
    double sum = 0;
    for (double w : raw[i]) sum += w;
    std::int16_t* out = &t.weights[static_cast<std::size_t>(i) * t.width];
    int total = 0;
    std::size_t largest = 0;
    for (std::size_t k = 0; k < raw[i].size(); ++k) {
      out[k] = static_cast<std::int16_t>(std::lround(raw[i][k] / sum * ONE));
      total += out[k];
      if (out[k] > out[largest]) largest = k;
    }
    out[largest] = static_cast<std::int16_t>(out[largest] + (ONE - total));
  }
  t.pairs.reserve(t.weights.size() * 2);
  for (std::size_t k = 0; k < t.weights.size(); k += 2) {
    for (int lane = 0; lane < 4; ++lane) {
      t.pairs.push_back(t.weights[k]);
      t.pairs.push_back(t.weights[k + 1]);
    }
  }
  const std::size_t per_pixel = t.width / 2;
  for (std::uint32_t x = 0; x + 8 <= dst; x += 8) {
    for (const std::uint32_t base : {0U, 1U, 4U, 5U}) {
      for (std::size_t k = 0; k < per_pixel; ++k) {
        for (const std::uint32_t pixel : {x + base, x + base + 2}) {
          const auto from = t.pairs.begin() + static_cast<std::ptrdiff_t>((pixel * per_pixel + k) * 8);
          t.wide.insert(t.wide.end(), from, from + 8);
        }
      }
    }
  }
  return t;
}

TriangleScaler::Path TriangleScaler::best_path() { return has_avx2() ? Path::Avx2 : Path::Baseline; }

TriangleScaler::TriangleScaler(Path path) : path_(path == Path::Avx2 && has_avx2() ? Path::Avx2 : Path::Baseline) {}

bool TriangleScaler::scale(const std::uint8_t* src, std::uint32_t src_w, std::uint32_t src_h,
                           std::size_t src_stride, std::uint8_t* dst, std::uint32_t dst_w,
                           std::uint32_t dst_h,
                           const std::function<void(const std::uint8_t*, std::uint32_t)>& each_row,
                           const std::function<bool(std::uint32_t)>& source_ready) {
  if (x_.src != src_w || x_.dst != dst_w) x_ = taps(src_w, dst_w);
  if (y_.src != src_h || y_.dst != dst_h) y_ = taps(src_h, dst_h);
  const bool avx2 = path_ == Path::Avx2;
  // Room past the row's end for the unused taps of the last pixels.
  row_.assign((static_cast<std::size_t>(src_w) + x_.width + 2) * 4, 0);
  std::vector<const std::uint8_t*> rows(y_.width);
  const std::size_t bytes = static_cast<std::size_t>(src_w) * 4;
  std::uint32_t arrived = source_ready ? 0 : src_h;
  for (std::uint32_t y = 0; y < dst_h; ++y) {
    const std::int16_t* w = &y_.weights[static_cast<std::size_t>(y) * y_.width];
    // Trailing rows of weight 0 add nothing; the pairs stop before them.
    std::uint32_t taps = y_.width;
    while (taps >= 2 && w[taps - 1] == 0 && w[taps - 2] == 0) taps -= 2;
    const std::uint32_t needed = std::min(y_.first[y] + taps, src_h);
    if (needed > arrived) {
      if (!source_ready(needed)) return false;
      arrived = needed;
    }
    for (std::uint32_t k = 0; k < taps; ++k) {
      // Rows past the end carry a weight of 0; any row that is there will do.
      rows[k] = src + static_cast<std::size_t>(std::min(y_.first[y] + k, needed - 1)) * src_stride;
    }
    std::size_t done = avx2 ? vertical_avx2(rows.data(), w, taps, bytes, row_.data()) : 0;
    done = vertical_sse2(rows.data(), w, taps, done, bytes, row_.data());
    vertical_scalar(rows.data(), w, taps, done, bytes, row_.data());
    std::uint8_t* out = dst + static_cast<std::size_t>(y) * dst_w * 4;
    if (avx2) {
      horizontal_avx2(row_.data(), x_, out);
    } else {
      horizontal(row_.data(), x_, out);
    }
    if (each_row) each_row(out, y);
  }
  return true;
}

}  // namespace pm::screen_snapshots
