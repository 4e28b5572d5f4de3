// What the benchmarks on the long streams share: finding a stream that
// bench/make_streams.sh made, and reporting the spread of per-iteration times.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

// The path of `name` in $BENCH_DIR (default /tmp/framvesta-bench), or empty
// after marking the benchmark skipped when the stream has not been made.
inline std::string BenchStreamOrSkip(benchmark::State& state, const char* name, const char* maker) {
  const char* dir = std::getenv("BENCH_DIR");
  const std::string path = std::string(dir ? dir : "/tmp/framvesta-bench") + "/" + name;
  if (std::filesystem::exists(path)) return path;
  state.SkipWithError((std::string(name) + " missing: run bench/make_streams.sh " + maker + " once").c_str());
  return {};
}

// Median, 95th percentile and slowest of the times (ms) as counters.
inline void ReportPercentiles(benchmark::State& state, std::vector<double> ms) {
  if (ms.empty()) return;
  std::sort(ms.begin(), ms.end());
  auto at = [&ms](double q) { return ms[std::min(ms.size() - 1, static_cast<size_t>(q * (ms.size() - 1) + 0.5))]; };
  state.counters["p50_ms"] = at(0.50);
  state.counters["p95_ms"] = at(0.95);
  state.counters["max_ms"] = ms.back();
}
