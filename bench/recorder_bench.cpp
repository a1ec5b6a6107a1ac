// The recorders' per-item work beside a bare codec doing the same encode:
// a screen item (capture of the real full-HD screen, shrink, luma, JPEG)
// against TurboJPEG alone on the shrunk frame, and a 30 s audio chunk of
// speech-like sound against libopus alone on the same samples. main.cpp
// prints each pair's ratio.
#include <benchmark/benchmark.h>
#include <opus/opus.h>
#include <turbojpeg.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "audio/ogg_opus.h"
#include "platform/screen_capture.h"
#include "screen_fixture.h"
#include "screen_snapshots/encode.h"
#include "screen_snapshots/scale.h"
#include "screen_snapshots/worker.h"
#include "speech.h"

namespace {

using namespace pm;

constexpr std::uint32_t SCREEN_W = 1920;
constexpr std::uint32_t SCREEN_H = 1080;
constexpr std::uint32_t AUDIO_KBPS = 24;

struct Desktop {
  std::unique_ptr<platform::ScreenSource> screens;
  platform::Monitor monitor;
};

// The real screen, painted with the desktop picture; none, and the benchmark
// skipped, without an X server.
std::optional<Desktop> painted_desktop(benchmark::State& state) {
  if (std::getenv("DISPLAY") == nullptr || !bench::paint_root_window(SCREEN_W, SCREEN_H)) {
    state.SkipWithError("no X server to capture (run under xvfb-run at 1920x1080x24)");
    return std::nullopt;
  }
  auto screens = platform::desktop_screens();
  auto monitor = screen_snapshots::choose_monitor(*screens);
  if (!monitor) {
    state.SkipWithError(monitor.error().display().c_str());
    return std::nullopt;
  }
  return Desktop{std::move(screens), *monitor};
}

void BM_ScreenItem(benchmark::State& state) {
  auto desktop = painted_desktop(state);
  if (!desktop) return;
  auto& [screens, monitor] = *desktop;
  screen_snapshots::FrameEncoder encoder;
  for (auto _ : state) {
    auto frame = screens->capture(monitor);
    if (!frame) {
      state.SkipWithError(frame.error().display().c_str());
      return;
    }
    auto item = encoder.encode(*frame);
    if (!item) {
      state.SkipWithError(item.error().display().c_str());
      return;
    }
    benchmark::DoNotOptimize(item);
  }
  state.SetLabel(std::to_string(monitor.width) + "x" + std::to_string(monitor.height) + " captured");
}
BENCHMARK(BM_ScreenItem)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The capture alone, waited for to its last row: the X server's copy of the
// screen, which the item overlaps with its shrink.
void BM_ScreenCapture(benchmark::State& state) {
  auto desktop = painted_desktop(state);
  if (!desktop) return;
  auto& [screens, monitor] = *desktop;
  for (auto _ : state) {
    auto frame = screens->capture(monitor);
    if (!frame || !frame->complete()) {
      state.SkipWithError("capturing the screen failed");
      return;
    }
    benchmark::DoNotOptimize(frame);
  }
}
BENCHMARK(BM_ScreenCapture)->Unit(benchmark::kMillisecond);

// TurboJPEG alone on the frame the item encodes: 1600x900, quality 65.
void BM_ScreenBareJpeg(benchmark::State& state) {
  const auto [w, h] = screen_snapshots::encoded_size(SCREEN_W, SCREEN_H);
  const auto picture = bench::desktop_picture(SCREEN_W, SCREEN_H);
  std::vector<std::uint8_t> scaled(static_cast<std::size_t>(w) * h * 4);
  screen_snapshots::TriangleScaler().scale(picture.data(), SCREEN_W, SCREEN_H, SCREEN_W * 4, scaled.data(), w, h);
  std::unique_ptr<void, decltype(&tjDestroy)> handle(tjInitCompress(), &tjDestroy);
  unsigned char* buffer = tjAlloc(static_cast<int>(tjBufSize(static_cast<int>(w), static_cast<int>(h), TJSAMP_420)));
  for (auto _ : state) {
    unsigned long size = 0;
    if (tjCompress2(handle.get(), scaled.data(), static_cast<int>(w), 0, static_cast<int>(h), TJPF_BGRX, &buffer,
                    &size, TJSAMP_420, screen_snapshots::JPEG_QUALITY, TJFLAG_NOREALLOC) != 0) {
      state.SkipWithError(tjGetErrorStr2(handle.get()));
      break;
    }
    benchmark::DoNotOptimize(buffer);
  }
  tjFree(buffer);
}
BENCHMARK(BM_ScreenBareJpeg)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The shrink alone, on the same picture: the share of the item that is the
// scaler's.
void BM_ScreenShrink(benchmark::State& state) {
  const auto [w, h] = screen_snapshots::encoded_size(SCREEN_W, SCREEN_H);
  const auto picture = bench::desktop_picture(SCREEN_W, SCREEN_H);
  std::vector<std::uint8_t> scaled(static_cast<std::size_t>(w) * h * 4);
  screen_snapshots::TriangleScaler scaler;
  for (auto _ : state) {
    scaler.scale(picture.data(), SCREEN_W, SCREEN_H, SCREEN_W * 4, scaled.data(), w, h);
    benchmark::DoNotOptimize(scaled.data());
  }
}
BENCHMARK(BM_ScreenShrink)->Unit(benchmark::kMillisecond);

const std::vector<float>& speech_chunk() {
  static const auto* samples = new std::vector<float>(bench::speech_like(48000 * 30, 48000));
  return *samples;
}

void BM_AudioChunkSpeech(benchmark::State& state) {
  auto encoder = audio::ChunkEncoder::create(AUDIO_KBPS);
  if (!encoder) {
    state.SkipWithError(encoder.error().display().c_str());
    return;
  }
  for (auto _ : state) {
    auto chunk = audio::encode_chunk(*encoder, speech_chunk());
    if (!chunk) state.SkipWithError(chunk.error().display().c_str());
    benchmark::DoNotOptimize(chunk);
  }
}
BENCHMARK(BM_AudioChunkSpeech)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// libopus alone: the same samples, frames and settings, no container.
void BM_AudioBareOpusSpeech(benchmark::State& state) {
  int err = OPUS_OK;
  std::unique_ptr<OpusEncoder, decltype(&opus_encoder_destroy)> enc(
      opus_encoder_create(48000, 1, OPUS_APPLICATION_VOIP, &err), &opus_encoder_destroy);
  if (err != OPUS_OK || opus_encoder_ctl(enc.get(), OPUS_SET_BITRATE(AUDIO_KBPS * 1000)) != OPUS_OK) {
    state.SkipWithError("opus encoder");
    return;
  }
  const auto& samples = speech_chunk();
  std::vector<unsigned char> packet(4000);
  for (auto _ : state) {
    for (std::size_t at = 0; at + audio::FRAME_SAMPLES <= samples.size(); at += audio::FRAME_SAMPLES) {
      const int n = opus_encode_float(enc.get(), samples.data() + at, static_cast<int>(audio::FRAME_SAMPLES),
                                      packet.data(), static_cast<opus_int32>(packet.size()));
      benchmark::DoNotOptimize(n);
    }
  }
}
BENCHMARK(BM_AudioBareOpusSpeech)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
