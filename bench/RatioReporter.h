// The console reporter of the benchmarks that set our figures beside a peer's: it keeps each
// benchmark's time for the ratios the program prints after the run, the one run's time per
// iteration, or with repetitions the median.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace bench_ratios {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  explicit RatioReporter(OutputOptions options = OO_Defaults) : ConsoleReporter(options) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
        times_[run.run_name.str()] = run.GetAdjustedRealTime();
      else if (run.run_type == Run::RT_Iteration && run.repetitions <= 1)
        times_[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
  }

  // The time of a benchmark by name; 0 when it did not run.
  double Time(const std::string& name) const {
    const auto it = times_.find(name);
    return it == times_.end() ? 0.0 : it->second;
  }
  // a's time over b's; 0 when either did not run.
  double Ratio(const std::string& a, const std::string& b) const {
    const double t_a = Time(a), t_b = Time(b);
    return t_a > 0 && t_b > 0 ? t_a / t_b : 0.0;
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace bench_ratios
