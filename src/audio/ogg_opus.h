// One chunk of 48 kHz mono audio as a complete Ogg Opus stream: the two
// header pages, then one Opus packet per 20 ms frame, the last frame padded
// with zeros and ending the stream. It also measures the chunk's loudness
// and how much of it is silent.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "core/error.h"

struct OpusEncoder;

namespace pm::audio {

inline constexpr std::size_t FRAME_SAMPLES = 960;
// A frame whose rms is below this is silent.
inline constexpr float SILENT_FRAME_RMS = 0.0018f;
inline constexpr const char* OPUS_VENDOR = "pellomarin-secure-client";

// The Opus encoder of one recording: 48 kHz, mono, voice mode. It serves
// every chunk in order and is never reset between chunks.
class ChunkEncoder {
 public:
  // "creating opus encoder: ..." or "setting opus bitrate: ..." (a bitrate of
  // 0 is refused).
  static Result<ChunkEncoder> create(std::uint32_t bitrate_kbps);
  [[nodiscard]] OpusEncoder* raw() const { return enc_.get(); }

 private:
  struct Destroy {
    void operator()(OpusEncoder* e) const;
  };
  explicit ChunkEncoder(OpusEncoder* e) : enc_(e) {}
  std::unique_ptr<OpusEncoder, Destroy> enc_;
};

struct EncodedChunk {
  std::string bytes;  // the Ogg Opus stream
  float rms = 0.0f;
  float silent_fraction = 0.0f;  // silent frames ÷ frames
};

Result<EncodedChunk> encode_chunk(ChunkEncoder& encoder, std::span<const float> samples);

// The identification and comment header packets.
std::vector<std::uint8_t> opus_head();
std::vector<std::uint8_t> opus_tags();

}  // namespace pm::audio
