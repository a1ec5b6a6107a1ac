// Long-silence watch: counts unbroken runs of silent chunks and says when a
// run has just reached the length that is reported.
#pragma once

#include <cstdint>

namespace pm::audio {

// A chunk is silent when more than this share of its frames is silent.
inline constexpr float SILENT_CHUNK_FRACTION = 0.95f;
inline constexpr std::uint32_t SILENT_CHUNKS_REPORTED = 5;

class SilenceWatch {
 public:
  // True exactly when this chunk makes the run SILENT_CHUNKS_REPORTED long;
  // a chunk that is not silent ends the run.
  bool observe(float silent_fraction) {
    if (silent_fraction > SILENT_CHUNK_FRACTION) {
      if (run_ != UINT32_MAX) ++run_;
      return run_ == SILENT_CHUNKS_REPORTED;
    }
    run_ = 0;
    return false;
  }
  [[nodiscard]] std::uint32_t run() const { return run_; }

 private:
  std::uint32_t run_ = 0;
};

}  // namespace pm::audio
