// Hot paths of the host: the log ring under contention, the heartbeat's
// canonical signing, serving the page's largest asset (decompressed on
// every request) and a webcam frame encoded; the screen and audio items are
// in recorder_bench.cpp. Run with `make bench`.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <vector>

#include "config/app_config.h"
#include "config/generated_source.h"
#include "core/canonical_json.h"
#include "core/jpeg.h"
#include "core/signing.h"
#include "crash/logger.h"
#include "shell/asset_scheme.h"

namespace {

using namespace pm;

void BM_RingStore(benchmark::State& state) {
  static crash::LogRing ring;
  for (auto _ : state) {
    crash::store_ring_line(ring, crash::ring_line(1700000000000, log::Level::Info,
                                                  "pellomarin_secure_client_lib::heartbeat",
                                                  "heartbeat: tick sent"));
  }
}
BENCHMARK(BM_RingStore)->Threads(1)->Threads(4);

void BM_SignHeartbeatPayload(benchmark::State& state) {
  const nlohmann::json payload = {
      {"sessionId", "ss-0123456789abcdef"}, {"ts", 1700000000123ull}, {"focus", true},
      {"fullscreen", true}, {"screenCount", 1}, {"devtools", false},
      {"procs", nlohmann::json::array({"obs", "zoom"})}};
  const std::string key(64, 'a');
  for (auto _ : state) {
    auto sig = sign_payload(key, payload);
    benchmark::DoNotOptimize(sig);
  }
}
BENCHMARK(BM_SignHeartbeatPayload);

void BM_CanonicalLargeAnswerBatch(benchmark::State& state) {
  nlohmann::json batch = nlohmann::json::array();
  for (int i = 0; i < 200; ++i) {
    batch.push_back({{"questionId", "q-" + std::to_string(i)}, {"answer", std::string(400, 'x')},
                     {"timeSpent", 12.5 + i}, {"warningCount", nullptr}});
  }
  for (auto _ : state) benchmark::DoNotOptimize(canonical_json(batch));
}
BENCHMARK(BM_CanonicalLargeAnswerBatch);

void BM_ServeLargestAsset(benchmark::State& state) {
  static auto config = config::materialise(config::generated_source());
  if (!config) {
    state.SkipWithError("configuration did not materialise");
    return;
  }
  std::string_view largest;
  std::size_t size = 0;
  for (auto path : config->assets->paths()) {
    auto body = config->assets->get(path);
    if (body && body->size() > size) {
      size = body->size();
      largest = path;
    }
  }
  for (auto _ : state) {
    auto served = shell::serve_asset(*config->assets, largest, config->content_security_policy);
    benchmark::DoNotOptimize(served);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
  state.SetLabel(std::string(largest));
}
BENCHMARK(BM_ServeLargestAsset);

// A busy desktop-like picture, so the codec has detail to work on.
std::vector<std::uint8_t> test_picture(std::uint32_t width, std::uint32_t height, std::uint32_t channels) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * channels);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::size_t at = (static_cast<std::size_t>(y) * width + x) * channels;
      pixels[at] = static_cast<std::uint8_t>((x * 7 + y * 3) & 0xFF);
      pixels[at + 1] = static_cast<std::uint8_t>(((x / 16) % 2 == (y / 16) % 2) ? 230 : 40);
      pixels[at + 2] = static_cast<std::uint8_t>((x ^ y) & 0xFF);
      if (channels == 4) pixels[at + 3] = 255;
    }
  }
  return pixels;
}

void BM_EncodeWebcamFrame(benchmark::State& state) {
  const auto rgb = test_picture(640, 480, 3);
  for (auto _ : state) {
    auto jpeg = jpeg::encode_rgb(rgb, 640, 480, 80);
    if (!jpeg) state.SkipWithError(jpeg.error().display().c_str());
    benchmark::DoNotOptimize(jpeg);
  }
}
BENCHMARK(BM_EncodeWebcamFrame)->Unit(benchmark::kMillisecond);

}  // namespace
