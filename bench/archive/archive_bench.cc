// Throughput of the mixed digest and its Keccak half next to OpenSSL's
// SHA-256 and SHA3-256 on the same 64 MB file, and the time to verify and
// extract a signed archive next to one read of it, with the extraction's
// peak memory for two archive sizes.
//
// Goals: the Keccak half at least half as fast as OpenSSL's SHA3-256 (compare
// bytes_per_second); verify plus extract reading the file at most 3 times
// ("passes": bytes read per archive byte) and the same peak memory for both
// sizes ("peak_rss_mb").

#include <tomcrypt.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "archive/crypt.h"
#include "archive/p2archive.h"
#include "tests/fixtures/p2_writer.h"
#include "tests/fixtures/process.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/fixtures/test_keys.h"

namespace {

constexpr size_t kDigestBytes = 64u << 20;

const TempDir& workDir() {
  static TempDir dir("qvbench");
  return dir;
}

std::string randomBytes(size_t n) {
  std::mt19937_64 generator(42);
  std::string data(n, '\0');
  for (size_t i = 0; i + 8 <= n; i += 8) {
    const uint64_t v = generator();
    memcpy(&data[i], &v, 8);
  }
  return data;
}

const std::string& digestInput() {
  static const std::string data = randomBytes(kDigestBytes);
  return data;
}

const std::string& digestFile() {
  static const std::string path = [] {
    const std::string p = workDir().sub("digest-input");
    writeFile(p, digestInput());
    return p;
  }();
  return path;
}

void BM_MixedDigest(benchmark::State& state) {
  const std::string& data = digestInput();
  for (auto _ : state) {
    hash_state hash;
    initHash(&hash);
    updateHash(&hash, reinterpret_cast<const unsigned char*>(data.data()), data.size());
    benchmark::DoNotOptimize(doFinal(&hash));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}

void BM_KeccakHalf(benchmark::State& state) {
  const std::string& data = digestInput();
  hash_state hash;
  initHash(&hash);
  const ltc_hash_descriptor& keccak = hash_descriptor[find_hash("sha3_256")];
  for (auto _ : state) {
    unsigned char out[32];
    keccak.init(&hash);
    keccak.process(&hash, reinterpret_cast<const unsigned char*>(data.data()), data.size());
    keccak.done(&hash, out);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}

// A whole openssl process per iteration, as a user would run it.
void BM_OpensslDgst(benchmark::State& state, const char* algorithm) {
  const std::string& file = digestFile();
  for (auto _ : state) {
    ProcessResult r = runProcess({"openssl", "dgst", algorithm, file});
    if (r.exitCode != 0) state.SkipWithError("openssl dgst failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kDigestBytes));
}

// A signed archive of `megabytes` 1 MB files.
const std::string& signedArchive(int megabytes) {
  static std::map<int, std::string> paths;
  std::string& path = paths[megabytes];
  if (path.empty()) {
    const std::string chunk = randomBytes(1u << 20);
    P2Writer writer;
    for (int i = 0; i < megabytes; ++i) writer.file("lib/part" + std::to_string(i), chunk);
    path = workDir().sub("signed-" + std::to_string(megabytes) + ".p2");
    writeFile(path, writer.signedWith(testKey4096()));
  }
  return path;
}

void BM_ReadOnce(benchmark::State& state) {
  const std::string& path = signedArchive(static_cast<int>(state.range(0)));
  std::vector<char> buffer(1000000);
  for (auto _ : state) {
    FILE* in = fopen(path.c_str(), "rb");
    while (fread(buffer.data(), 1, buffer.size(), in) == buffer.size()) {
    }
    fclose(in);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * state.range(0)) << 20);
}

// Each extraction is a process of its own (bench_extract_p2), so that its
// peak memory and the bytes it reads are its own; the archive is a fresh hard
// link each time, since the extraction removes the file it is given.
void BM_VerifyAndExtract(benchmark::State& state) {
  const std::string& master = signedArchive(static_cast<int>(state.range(0)));
  const std::string link = workDir().sub("archive.p2");
  const std::string destination = workDir().sub("dest");
  const std::string keyFile = workDir().sub("key.der");
  writeFile(keyFile, testKey4096().publicDer);
  double passes = 0;
  long peakKb = 0;
  for (auto _ : state) {
    state.PauseTiming();
    removeTree(destination);
    makeDirs(destination);
    unlink(link.c_str());
    if (::link(master.c_str(), link.c_str()) != 0) state.SkipWithError("link failed");
    state.ResumeTiming();
    ProcessResult r = runProcess({QV_BENCH_EXTRACT_TOOL, keyFile, link, destination});
    if (r.exitCode != 0 || sscanf(r.err.c_str(), "passes=%lf peak_kb=%ld", &passes, &peakKb) != 2) {
      state.SkipWithError("extraction failed");
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * state.range(0)) << 20);
  state.counters["passes"] = passes;
  state.counters["peak_rss_mb"] = static_cast<double>(peakKb) / 1024.0;
}

BENCHMARK(BM_MixedDigest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeccakHalf)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OpensslDgst, sha256, "-sha256")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_OpensslDgst, sha3_256, "-sha3-256")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadOnce)->Arg(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VerifyAndExtract)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
