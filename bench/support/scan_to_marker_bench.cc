// The scan the runner makes over its whole file at every start, next to a
// plain read() of the same file through a buffer of the same size. Both read
// a 16 MB file from the page cache; the goal is a scan at most 1.5 times the
// read.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "support/markers.h"
#include "support/streamutils.h"

namespace {

constexpr size_t kFileSize = 16 << 20;
constexpr size_t kBuffer = 128 << 10;  // the scan's own read size

const std::string& benchFile() {
  static const std::string path = [] {
    std::string p = "/tmp/qv-scan-bench.bin";
    std::vector<unsigned char> marker = allocAndInitMarker();
    std::mt19937 rng(7);
    std::vector<unsigned char> data(kFileSize);
    for (auto& b : data) b = static_cast<unsigned char>(rng());
    // The marker at the very end, as in a package whose Params block comes last.
    std::copy(marker.begin(), marker.end(), data.end() - static_cast<long>(marker.size()));
    FILE* f = fopen(p.c_str(), "wb");
    fwrite(data.data(), 1, data.size(), f);
    fclose(f);
    return p;
  }();
  return path;
}

void BM_PlainRead(benchmark::State& state) {
  std::vector<char> buffer(kBuffer);
  for (auto _ : state) {
    int fd = open(benchFile().c_str(), O_RDONLY);
    size_t total = 0;
    for (ssize_t n; (n = read(fd, buffer.data(), buffer.size())) > 0;) total += static_cast<size_t>(n);
    close(fd);
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFileSize);
}

void BM_ScanToMarker(benchmark::State& state) {
  std::vector<unsigned char> marker = allocAndInitMarker();
  FILE* quiet = fopen("/dev/null", "w");
  for (auto _ : state) {
    FILE* f = fopen(benchFile().c_str(), "rb");
    long consumed = scanToMarker(f, marker.data(), kTailMarkerLength, "Tail");
    fclose(f);
    if (consumed != static_cast<long>(kFileSize)) state.SkipWithError("marker not found");
    benchmark::DoNotOptimize(consumed);
  }
  fclose(quiet);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFileSize);
}

BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanToMarker)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
