#include <gtest/gtest.h>

#include <ogg/ogg.h>
#include <opus/opus.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <set>

#include "audio/ogg_opus.h"

namespace pm {
namespace {

struct Page {
  std::uint32_t serial;
  std::int64_t granule;
  bool bos, eos;
  std::vector<std::string> packets;  // packets that end on this page
};

// Reads the stream back with libogg.
std::vector<Page> read_pages(const std::string& bytes) {
  ogg_sync_state sync;
  ogg_sync_init(&sync);
  char* buf = ogg_sync_buffer(&sync, static_cast<long>(bytes.size()));
  std::memcpy(buf, bytes.data(), bytes.size());
  ogg_sync_wrote(&sync, static_cast<long>(bytes.size()));
  std::vector<Page> pages;
  ogg_stream_state stream;
  bool stream_ready = false;
  ogg_page page;
  while (ogg_sync_pageout(&sync, &page) == 1) {
    if (!stream_ready) {
      ogg_stream_init(&stream, ogg_page_serialno(&page));
      stream_ready = true;
    }
    EXPECT_EQ(ogg_stream_pagein(&stream, &page), 0);
    Page p{static_cast<std::uint32_t>(ogg_page_serialno(&page)), ogg_page_granulepos(&page),
           ogg_page_bos(&page) != 0, ogg_page_eos(&page) != 0, {}};
    ogg_packet packet;
    while (ogg_stream_packetout(&stream, &packet) == 1) {
      p.packets.emplace_back(reinterpret_cast<const char*>(packet.packet), static_cast<std::size_t>(packet.bytes));
    }
    pages.push_back(std::move(p));
  }
  if (stream_ready) ogg_stream_clear(&stream);
  ogg_sync_clear(&sync);
  return pages;
}

std::vector<float> sine(std::size_t n, double hz, float amplitude) {
  std::vector<float> s(n);
  for (std::size_t i = 0; i < n; ++i) {
    s[i] = amplitude * static_cast<float>(std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / 48000.0));
  }
  return s;
}

audio::ChunkEncoder encoder(std::uint32_t kbps = 32) {
  auto e = audio::ChunkEncoder::create(kbps);
  EXPECT_TRUE(e.has_value());
  return std::move(*e);
}

TEST(AudioOggOpus, HeaderPagesAndPacketStructure) {
  struct Case {
    std::size_t samples;
    std::size_t packets;
    std::int64_t last_granule;
  };
  const Case cases[] = {{48000, 50, 48000}, {48001, 51, 48960}, {47999, 50, 48000}, {960, 1, 960}, {0, 0, 0}};
  auto enc = encoder();
  for (const auto& c : cases) {
    auto chunk = audio::encode_chunk(enc, sine(c.samples, 440, 0.3f));
    ASSERT_TRUE(chunk.has_value()) << c.samples;
    auto pages = read_pages(chunk->bytes);
    ASSERT_GE(pages.size(), 2u) << c.samples;

    const std::string head("OpusHead\x01\x01\x00\x00\x80\xbb\x00\x00\x00\x00\x00", 19);
    ASSERT_EQ(pages[0].packets.size(), 1u);
    EXPECT_EQ(pages[0].packets[0], head);
    EXPECT_TRUE(pages[0].bos);
    EXPECT_EQ(pages[0].granule, 0);
    ASSERT_EQ(pages[1].packets.size(), 1u);
    EXPECT_EQ(pages[1].packets[0], std::string("OpusTags\x18\x00\x00\x00", 12) + "pellomarin-secure-client" +
                                       std::string(4, '\0'));
    EXPECT_EQ(pages[1].granule, 0);

    std::size_t audio_packets = 0;
    for (std::size_t i = 2; i < pages.size(); ++i) {
      audio_packets += pages[i].packets.size();
      EXPECT_EQ(pages[i].serial, pages[0].serial);
      EXPECT_EQ(pages[i].granule, static_cast<std::int64_t>(audio_packets * 960)) << "page " << i;
    }
    EXPECT_EQ(audio_packets, c.packets) << c.samples;
    if (c.packets > 0) {
      EXPECT_TRUE(pages.back().eos);
      EXPECT_EQ(pages.back().granule, c.last_granule);
    } else {
      EXPECT_EQ(pages.size(), 2u);
    }
  }
}

TEST(AudioOggOpus, DecodedAudioMatchesTheInput) {
  auto enc = encoder(32);
  const auto input = sine(48000, 440, 0.5f);
  auto chunk = audio::encode_chunk(enc, input);
  ASSERT_TRUE(chunk.has_value());
  EXPECT_NEAR(chunk->rms, 0.5 / std::sqrt(2.0), 0.01);
  EXPECT_FLOAT_EQ(chunk->silent_fraction, 0.0f);

  int err = 0;
  OpusDecoder* dec = opus_decoder_create(48000, 1, &err);
  ASSERT_EQ(err, OPUS_OK);
  std::vector<float> decoded;
  auto pages = read_pages(chunk->bytes);
  for (std::size_t i = 2; i < pages.size(); ++i) {
    for (const auto& p : pages[i].packets) {
      float frame[960];
      int n = opus_decode_float(dec, reinterpret_cast<const unsigned char*>(p.data()), static_cast<opus_int32>(p.size()),
                                frame, 960, 0);
      ASSERT_EQ(n, 960);
      decoded.insert(decoded.end(), frame, frame + n);
    }
  }
  opus_decoder_destroy(dec);
  ASSERT_EQ(decoded.size(), input.size());

  // The codec delays the signal by its look-ahead: find the best lag.
  double best = -1;
  for (std::size_t lag = 0; lag < 960; ++lag) {
    double dot = 0, a = 0, b = 0;
    for (std::size_t i = 4800; i + lag < decoded.size(); ++i) {
      dot += input[i] * decoded[i + lag];
      a += input[i] * input[i];
      b += decoded[i + lag] * decoded[i + lag];
    }
    best = std::max(best, dot / std::sqrt(a * b));
  }
  EXPECT_GT(best, 0.95);
}

TEST(AudioOggOpus, SilenceAndLoudness) {
  auto enc = encoder();
  struct Case {
    std::vector<float> samples;
    float rms;
    float silent_fraction;
  };
  std::vector<float> mixed(9600, 0.0f);  // ten frames, the last two loud
  for (std::size_t i = 8 * 960; i < mixed.size(); ++i) mixed[i] = (i % 2 == 0) ? 0.5f : -0.5f;
  std::vector<float> quiet(960 * 4, 0.0017f);
  const Case cases[] = {
      {std::vector<float>(48000, 0.0f), 0.0f, 1.0f},
      {mixed, static_cast<float>(std::sqrt(0.25 * 2 / 10)), 0.8f},
      {quiet, 0.0017f, 1.0f},
      {std::vector<float>(960 * 4, 0.0019f), 0.0019f, 0.0f},
      {{}, 0.0f, 0.0f},
  };
  for (const auto& c : cases) {
    auto chunk = audio::encode_chunk(enc, c.samples);
    ASSERT_TRUE(chunk.has_value());
    EXPECT_NEAR(chunk->rms, c.rms, 1e-6) << c.samples.size();
    EXPECT_FLOAT_EQ(chunk->silent_fraction, c.silent_fraction) << c.samples.size();
  }
}

TEST(AudioOggOpus, EveryChunkHasItsOwnSerial) {
  auto enc = encoder();
  std::set<std::uint32_t> serials;
  for (int i = 0; i < 8; ++i) {
    auto chunk = audio::encode_chunk(enc, sine(1920, 300, 0.2f));
    ASSERT_TRUE(chunk.has_value());
    auto pages = read_pages(chunk->bytes);
    for (const auto& p : pages) EXPECT_EQ(p.serial, pages[0].serial);
    serials.insert(pages[0].serial);
  }
  EXPECT_GT(serials.size(), 6u);
}

TEST(AudioOggOpus, BitrateZeroIsRefused) {
  auto e = audio::ChunkEncoder::create(0);
  ASSERT_FALSE(e.has_value());
  EXPECT_EQ(e.error().display().rfind("setting opus bitrate: ", 0), 0u) << e.error().display();
  EXPECT_TRUE(audio::ChunkEncoder::create(4294967).has_value());
}

}  // namespace
}  // namespace pm
