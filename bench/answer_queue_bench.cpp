// The durable copy of the answer queue: one answer change written whole,
// flushed to the disk and renamed into place, as the page asks after every
// change. A queue of 40 questions, a theory answer among them.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "ipc/answer_queue_commands.h"

namespace {

void BM_SaveAnswerQueueChange(benchmark::State& state) {
  std::string tmpl = (std::filesystem::temp_directory_path() / "pm-bench-XXXXXX").string();
  const std::filesystem::path dir = ::mkdtemp(tmpl.data());
  nlohmann::json queue = {{"version", 1}, {"answerQueue", nlohmann::json::object()}, {"sentNotes", nlohmann::json::object()}};
  for (int i = 0; i < 40; ++i) {
    const std::string id = "q-" + std::to_string(i);
    queue["answerQueue"][id] = {{"questionId", id}, {"answer", i == 0 ? std::string(4000, 'x') : "2"},
                                {"resources", nlohmann::json::array()}, {"timestamp", 1700000000000 + i},
                                {"studentId", "student-1"}, {"secureSessionId", "ss-1"}};
  }
  int change = 0;
  for (auto _ : state) {
    queue["answerQueue"]["q-1"]["answer"] = std::to_string(++change % 4);
    auto saved = pm::ipc::save_answer_queue(dir, queue.dump());
    if (!saved) state.SkipWithError(saved.error().display().c_str());
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_SaveAnswerQueueChange)->Unit(benchmark::kMillisecond);

}  // namespace
