#pragma once
// Prints the benchmarks as usual, then one measured benchmark's ratio to its
// floor from the medians of the repetitions (single runs are noisy on a busy
// machine), in wall time and, steadier when other work shares the cores, in
// CPU time.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace nimbra::bench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter(std::string measured, std::string floor, std::string label)
      : measured_(std::move(measured)), floor_(std::move(floor)), label_(std::move(label)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs)
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        medians_[run.run_name.function_name] = run.GetAdjustedRealTime();
        cpuMedians_[run.run_name.function_name] = run.GetAdjustedCPUTime();
      }
    ConsoleReporter::ReportRuns(runs);
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    auto measured = medians_.find(measured_);
    auto floor = medians_.find(floor_);
    if (measured != medians_.end() && floor != medians_.end() && floor->second > 0)
      std::printf("%s (medians): %.1f ms / %.1f ms = %.2fx\n", label_.c_str(), measured->second,
                  floor->second, measured->second / floor->second);
    auto measuredCpu = cpuMedians_.find(measured_);
    auto floorCpu = cpuMedians_.find(floor_);
    if (measuredCpu != cpuMedians_.end() && floorCpu != cpuMedians_.end() && floorCpu->second > 0)
      std::printf("%s (CPU medians): %.1f ms / %.1f ms = %.2fx\n", label_.c_str(), measuredCpu->second,
                  floorCpu->second, measuredCpu->second / floorCpu->second);
  }

 private:
  std::string measured_, floor_, label_;
  std::map<std::string, double> medians_, cpuMedians_;
};

// The main() of a benchmark executable that reports `measured` against `floor`.
inline int runWithRatio(int argc, char** argv, const char* measured, const char* floor,
                        const char* label) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter(measured, floor, label);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace nimbra::bench
