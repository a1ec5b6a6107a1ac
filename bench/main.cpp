// Runs the benchmarks, then prints how the recorders' items compare with the
// bare codecs doing the same encode.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

// The console report, remembering each benchmark's time per iteration.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      if (!run.error_occurred && run.run_type == Run::RT_Iteration) {
        times_[run.benchmark_name()] = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void print_ratio(const char* what, const std::string& item, const std::string& baseline, const char* goal) const {
    auto a = times_.find(item), b = times_.find(baseline);
    if (a == times_.end() || b == times_.end() || b->second.real <= 0 || b->second.cpu <= 0) return;
    std::printf("%-55s %5.2fx real, %5.2fx CPU  (%s %.2f ms, %s %.2f ms; %s)\n", what,
                a->second.real / b->second.real, a->second.cpu / b->second.cpu, item.c_str(), a->second.real,
                baseline.c_str(), b->second.real, goal);
  }

 private:
  struct Times {
    double real = 0;
    double cpu = 0;
  };
  std::map<std::string, Times> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n");
  reporter.print_ratio("screen item (capture + shrink + JPEG) / bare TurboJPEG", "BM_ScreenItem", "BM_ScreenBareJpeg",
                       "goal at most 2x");
  reporter.print_ratio("audio chunk (speech-like, Ogg Opus) / bare libopus", "BM_AudioChunkSpeech",
                       "BM_AudioBareOpusSpeech", "parity is 1x");
  benchmark::Shutdown();
  return 0;
}
