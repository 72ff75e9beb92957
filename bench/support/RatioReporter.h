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
  // `aim`, when above 0, is the largest ratio that meets the aim; the last
  // line then says whether the CPU-time ratio (or, without one, the
  // wall-time ratio) meets it.
  RatioReporter(std::string measured, std::string floor, std::string label, double aim = 0)
      : measured_(std::move(measured)), floor_(std::move(floor)), label_(std::move(label)), aim_(aim) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs)
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        medians_[run.run_name.function_name] = run.GetAdjustedRealTime();
        cpuMedians_[run.run_name.function_name] = run.GetAdjustedCPUTime();
        units_[run.run_name.function_name] = benchmark::GetTimeUnitString(run.time_unit);
      }
    ConsoleReporter::ReportRuns(runs);
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    auto measured = medians_.find(measured_);
    auto floor = medians_.find(floor_);
    double ratio = 0;
    if (measured != medians_.end() && floor != medians_.end() && floor->second > 0) {
      ratio = measured->second / floor->second;
      std::printf("%s (medians): %.1f %s / %.1f %s = %.2fx\n", label_.c_str(), measured->second,
                  unitOf(measured_), floor->second, unitOf(floor_), ratio);
    }
    auto measuredCpu = cpuMedians_.find(measured_);
    auto floorCpu = cpuMedians_.find(floor_);
    if (measuredCpu != cpuMedians_.end() && floorCpu != cpuMedians_.end() && floorCpu->second > 0) {
      ratio = measuredCpu->second / floorCpu->second;
      std::printf("%s (CPU medians): %.1f %s / %.1f %s = %.2fx\n", label_.c_str(), measuredCpu->second,
                  unitOf(measured_), floorCpu->second, unitOf(floor_), ratio);
    }
    if (aim_ > 0 && ratio > 0)
      std::printf("%s: %.2fx %s the aim of at most %.2fx\n", label_.c_str(), ratio,
                  ratio <= aim_ ? "meets" : "misses", aim_);
  }

 private:
  const char* unitOf(const std::string& name) const {
    auto it = units_.find(name);
    return it == units_.end() ? "ms" : it->second.c_str();
  }

  std::string measured_, floor_, label_;
  double aim_ = 0;
  std::map<std::string, double> medians_, cpuMedians_;
  std::map<std::string, std::string> units_;
};

// The main() of a benchmark executable that reports `measured` against `floor`.
inline int runWithRatio(int argc, char** argv, const char* measured, const char* floor,
                        const char* label, double aim = 0) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter(measured, floor, label, aim);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace nimbra::bench
