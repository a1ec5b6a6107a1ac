#include "audio/ogg_opus.h"

#include <ogg/ogg.h>
#include <openssl/rand.h>
#include <opus/opus.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <random>

#include "core/debug_quote.h"

namespace pm::audio {
namespace {

constexpr std::size_t PACKET_BYTES = 4000;

void put_u16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xff));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xff));
}
void put_text(std::vector<std::uint8_t>& out, const char* text) {
  out.insert(out.end(), text, text + std::strlen(text));
}

std::string opus_text(int code) { return debug_quote(opus_strerror(code)); }

std::int32_t random_serial() {
  std::uint32_t v = 0;
  if (RAND_bytes(reinterpret_cast<unsigned char*>(&v), sizeof v) != 1) {
    // The system's generator failed; any value keeps the stream valid.
    v = static_cast<std::uint32_t>(std::random_device{}());
  }
  std::int32_t serial = 0;
  std::memcpy(&serial, &v, sizeof serial);
  return serial;
}

// An in-memory Ogg stream.
class OggWriter {
 public:
  OggWriter() : ok_(ogg_stream_init(&os_, random_serial()) == 0) {}
  OggWriter(const OggWriter&) = delete;
  OggWriter& operator=(const OggWriter&) = delete;
  ~OggWriter() {
    if (ok_) ogg_stream_clear(&os_);
  }

  // A packet that ends its page.
  Result<void> header(std::vector<std::uint8_t> data) {
    if (auto r = packet(data, 0, false); !r) return r;
    return flush();
  }

  Result<void> audio(std::span<const std::uint8_t> data, std::int64_t granule, bool last) {
    if (auto r = packet(data, granule, last); !r) return r;
    ogg_page page;
    while (ogg_stream_pageout(&os_, &page) != 0) append(page);
    if (last) return flush();
    return {};
  }

  std::string take() { return std::move(bytes_); }

 private:
  Result<void> packet(std::span<const std::uint8_t> data, std::int64_t granule, bool last) {
    if (!ok_) return fail("the ogg stream could not be set up");
    ogg_packet p{};
    p.packet = const_cast<unsigned char*>(data.data());
    p.bytes = static_cast<long>(data.size());
    p.b_o_s = packetno_ == 0 ? 1 : 0;
    p.e_o_s = last ? 1 : 0;
    p.granulepos = granule;
    p.packetno = packetno_++;
    if (ogg_stream_packetin(&os_, &p) != 0) return fail("the ogg stream refused the packet");
    return {};
  }
  Result<void> flush() {
    ogg_page page;
    while (ogg_stream_flush(&os_, &page) != 0) append(page);
    if (ogg_stream_check(&os_) != 0) return fail("the ogg stream is in an error state");
    return {};
  }
  void append(const ogg_page& page) {
    bytes_.append(reinterpret_cast<const char*>(page.header), static_cast<std::size_t>(page.header_len));
    bytes_.append(reinterpret_cast<const char*>(page.body), static_cast<std::size_t>(page.body_len));
  }

  ogg_stream_state os_{};
  bool ok_;
  std::int64_t packetno_ = 0;
  std::string bytes_;
};

}  // namespace

void ChunkEncoder::Destroy::operator()(OpusEncoder* e) const { opus_encoder_destroy(e); }

Result<ChunkEncoder> ChunkEncoder::create(std::uint32_t bitrate_kbps) {
  int err = OPUS_OK;
  OpusEncoder* raw = opus_encoder_create(48000, 1, OPUS_APPLICATION_VOIP, &err);
  if (raw == nullptr || err != OPUS_OK) {
    if (raw != nullptr) opus_encoder_destroy(raw);
    return failf("creating opus encoder: {}", opus_text(err));
  }
  ChunkEncoder enc(raw);
  // Above the library's range the bitrate is its maximum, not a wrapped
  // product that would encode at a few hundred bits per second.
  const std::uint64_t bps = static_cast<std::uint64_t>(bitrate_kbps) * 1000;
  const auto bitrate = static_cast<opus_int32>(std::min<std::uint64_t>(bps, INT32_MAX));
  if (int rc = opus_encoder_ctl(raw, OPUS_SET_BITRATE(bitrate)); rc != OPUS_OK) {
    return failf("setting opus bitrate: {}", opus_text(rc));
  }
  return enc;
}

std::vector<std::uint8_t> opus_head() {
  std::vector<std::uint8_t> h;
  put_text(h, "OpusHead");
  h.push_back(1);   // version
  h.push_back(1);   // channels
  put_u16(h, 0);    // pre-skip
  put_u32(h, 48000);
  put_u16(h, 0);    // output gain
  h.push_back(0);   // mapping family
  return h;
}

std::vector<std::uint8_t> opus_tags() {
  std::vector<std::uint8_t> t;
  put_text(t, "OpusTags");
  put_u32(t, static_cast<std::uint32_t>(std::strlen(OPUS_VENDOR)));
  put_text(t, OPUS_VENDOR);
  put_u32(t, 0);  // user comments
  return t;
}

Result<EncodedChunk> encode_chunk(ChunkEncoder& encoder, std::span<const float> samples) {
  OggWriter ogg;
  if (auto r = ogg.header(opus_head()); !r) return std::unexpected(std::move(r.error()).context("ogg head page"));
  if (auto r = ogg.header(opus_tags()); !r) return std::unexpected(std::move(r.error()).context("ogg tags page"));

  const std::size_t frames = (samples.size() + FRAME_SAMPLES - 1) / FRAME_SAMPLES;
  std::vector<std::uint8_t> packet(PACKET_BYTES, 0);
  std::vector<float> frame(FRAME_SAMPLES);
  double mean_square_sum = 0.0;
  std::size_t silent = 0;
  std::int64_t granule = 0;
  for (std::size_t i = 0; i < frames; ++i) {
    const std::size_t begin = i * FRAME_SAMPLES;
    const std::size_t take = std::min(FRAME_SAMPLES, samples.size() - begin);
    std::copy_n(samples.begin() + static_cast<std::ptrdiff_t>(begin), take, frame.begin());
    std::fill(frame.begin() + static_cast<std::ptrdiff_t>(take), frame.end(), 0.0f);

    float squares = 0.0f;
    for (float s : frame) squares += s * s;
    const float mean_square = squares / static_cast<float>(FRAME_SAMPLES);
    if (std::sqrt(mean_square) < SILENT_FRAME_RMS) ++silent;

    const opus_int32 n = opus_encode_float(encoder.raw(), frame.data(), static_cast<int>(FRAME_SAMPLES),
                                           packet.data(), static_cast<opus_int32>(packet.size()));
    if (n < 0) return failf("opus encode_float: {}", opus_text(n));
    granule += static_cast<std::int64_t>(FRAME_SAMPLES);
    if (auto r = ogg.audio(std::span(packet.data(), static_cast<std::size_t>(n)), granule, i + 1 == frames); !r) {
      return std::unexpected(std::move(r.error()).context("ogg audio packet"));
    }
    mean_square_sum += mean_square;
  }

  const double count = frames == 0 ? 1.0 : static_cast<double>(frames);
  EncodedChunk out;
  out.bytes = ogg.take();
  out.rms = static_cast<float>(std::sqrt(mean_square_sum / count));
  out.silent_fraction = static_cast<float>(silent) / static_cast<float>(count);
  return out;
}

}  // namespace pm::audio
