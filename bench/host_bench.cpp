// Hot paths of the host: the log ring under contention, the heartbeat's
// canonical signing, and serving the page's largest asset (decompressed on
// every request). Run with `make bench`.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include "config/app_config.h"
#include "config/generated_source.h"
#include "core/canonical_json.h"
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

}  // namespace

BENCHMARK_MAIN();
