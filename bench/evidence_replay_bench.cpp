// The evidence queue after an outage: 500 queued items replayed against a
// slow loopback server (every answer waits). Reports the items' wall time,
// the upload runtime's threads and the process's threads and memory at
// their peak during the replay, and the most requests the server saw at once.
#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "../tests/support/concurrent_http_server.h"
#include "../tests/support/thread_count.h"
#include "evidence/pipeline.h"

namespace {

using namespace pm;
using namespace std::chrono_literals;

constexpr int ITEMS = 500;
constexpr std::size_t ITEM_BYTES = 200 * 1024;  // a screen snapshot
constexpr auto SERVER_WAIT = 20ms;

long status_kib(const char* field) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field)));
  }
  return 0;
}

int process_threads() {
  int n = 0;
  for ([[maybe_unused]] const auto& t : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

void queue_items(const std::filesystem::path& dir, const std::string& key) {
  std::filesystem::create_directories(dir);
  const std::string bytes(ITEM_BYTES, 'j');
  const std::string digest = evidence::sha256_hex(bytes);
  for (int seq = 0; seq < ITEMS; ++seq) {
    const auto envelope = evidence::canonical_envelope(evidence::SCREEN, "bench", seq, 1700000000000, 0, bytes.size(), digest);
    evidence::QueuedSidecar sidecar{seq, 1700000000000, 0, 0, bytes.size(), digest,
                                    *evidence::sign_hmac(key, envelope), evidence::screen_device_meta(1600, 900, std::nullopt)};
    std::ofstream(dir / evidence::item_file_name(seq, "jpg"), std::ios::binary) << bytes;
    std::ofstream(dir / evidence::item_file_name(seq, "json")) << evidence::sidecar_text(sidecar, evidence::SidecarForm::CapturedAt);
  }
  std::ofstream(dir / "next_seq") << ITEMS;
}

void BM_ReplayQueuedItemsAgainstSlowServer(benchmark::State& state) {
  const std::string key(64, 'a');
  const auto dir = std::filesystem::temp_directory_path() / ("pm-bench-replay-" + std::to_string(::getpid()));
  std::string origin;
  testing::ConcurrentHttpServer server([&origin](const testing::ReceivedRequest& r) {
    testing::Reply reply{200, "", false, SERVER_WAIT};
    if (r.method == "PUT") return reply;
    const auto body = nlohmann::json::parse(r.body);
    if (body["query"].get<std::string>().find("IssueScreenSnapshotUpload") != std::string::npos) {
      reply.body = R"({"data":{"issueScreenSnapshotUpload":{"url":")" + origin + R"(/put","storageKey":"k"}}})";
    } else {
      reply.body = R"({"data":{"finalizeScreenSnapshot":true}})";
    }
    return reply;
  }, false);
  origin = server.origin();
  evidence::Timing timing;
  timing.drain_limit = 600s;
  timing.drain_step = 5ms;

  int peak_runtime_threads = 0;
  int peak_threads = 0;
  long rss_before = 0;
  long peak_rss = 0;
  std::uint32_t uploaded = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove_all(dir);
    queue_items(dir, key);
    rss_before = status_kib("VmRSS:");
    state.ResumeTiming();

    auto runtime = evidence::UploadRuntime::start("bench-upload");
    evidence::UploadShared shared;
    const evidence::RecorderConfig config{"bench", origin, "/graphql/query", "bearer", key, dir};
    (void)evidence::replay_queue_dir(evidence::SCREEN, config, (*runtime)->handle(), shared, timing);
    while (shared.pending->load() != 0) {
      peak_runtime_threads = std::max(peak_runtime_threads, testing::threads_named("bench-upload"));
      peak_threads = std::max(peak_threads, process_threads());
      peak_rss = std::max(peak_rss, status_kib("VmRSS:"));
      std::this_thread::sleep_for(5ms);
    }
    (*runtime)->shutdown(5s);
    uploaded = shared.uploaded->load();
  }
  std::filesystem::remove_all(dir);
  state.counters["items"] = ITEMS;
  state.counters["uploaded"] = uploaded;
  state.counters["runtime_threads"] = peak_runtime_threads;
  state.counters["process_threads"] = peak_threads;
  state.counters["rss_growth_MiB"] = static_cast<double>(peak_rss - rss_before) / 1024.0;
  state.counters["server_max_in_flight"] = server.max_in_flight();
}
BENCHMARK(BM_ReplayQueuedItemsAgainstSlowServer)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
