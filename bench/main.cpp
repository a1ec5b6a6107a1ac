// Runs the benchmarks, then prints how the recorders' items compare with the
// bare codecs doing the same encode.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// The console report, remembering each benchmark's time per iteration: the
// median where the benchmark is repeated, so that one slow run on a busy
// machine does not make the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      if (run.error_occurred) continue;
      // A repeated benchmark's aggregates come after all its repetitions.
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (median || run.run_type == Run::RT_Iteration) {
        times_[run.run_name.function_name] = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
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
  // The repetitions of the benchmarks run in a random order among each
  // other's, so that both sides of a ratio see the same machine; a flag given
  // on the command line still wins.
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  std::vector<char*> args(argv, argv + argc);
  args.insert(args.begin() + 1, interleave.data());
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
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
