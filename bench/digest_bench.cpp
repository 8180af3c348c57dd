// Throughput of the digests and CRCs over one 256 MiB buffer, on the fastest
// kernels this CPU has ("best") and on the plain code ("plain").
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "base/crc.h"
#include "base/digest.h"
#include "base/digest_kernels.h"

namespace zova {
namespace {

// Each benchmark hands one digest or CRC to Measure, which picks the kernels, times whole passes
// over one shared pseudo-random buffer and turns the process bytes into a rate. The buffer is
// built once, on first use, and stays unchanged, so all the runs hash the same data.
constexpr size_t kBufferSize = size_t(256) << 20;

const std::vector<uint8_t>& Buffer() {
  static const std::vector<uint8_t> buffer = [] {
    std::vector<uint8_t> b(kBufferSize);
    // The seed must not be zero: the xorshift steps below would then yield only zeros.
    uint64_t x = 0x9E3779B97F4A7C15;
    for (uint8_t& v : b) {
      x ^= x << 13, x ^= x >> 7, x ^= x << 17;
      v = uint8_t(x);
    }
    return b;
  }();
  return buffer;
}

template <class Fn>
void Measure(benchmark::State& state, bool plain, Fn fn) {
  // Fetched before the loop, so that filling the buffer on the first call is not timed.
  const std::vector<uint8_t>& b = Buffer();
  UsePlainDigestKernels(plain);
  for (auto _ : state) benchmark::DoNotOptimize(fn(b.data(), b.size()));
  UsePlainDigestKernels(false);
  // Four iterations, for example, count as 4 * 256 MiB = 1 GiB.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(b.size()));
}

void BM_Md5(benchmark::State& state) {
  Measure(state, false, [](const uint8_t* p, size_t n) {
    uint8_t out[kMd5DigestSize];
    Md5Buffer(p, n, out);
    // One digest byte is enough of a result for DoNotOptimize to keep.
    return out[0];
  });
}

void BM_Sha1(benchmark::State& state, bool plain) {
  Measure(state, plain, [](const uint8_t* p, size_t n) {
    uint8_t out[kSha1DigestSize];
    Sha1Buffer(p, n, out);
    return out[0];
  });
}

void BM_Sha256(benchmark::State& state, bool plain) {
  Measure(state, plain, [](const uint8_t* p, size_t n) {
    uint8_t out[kSha256DigestSize];
    Sha256Buffer(p, n, out);
    return out[0];
  });
}

// The CRC functions return their value, so they need no lambda around an output array.
void BM_Crc32(benchmark::State& state, bool plain) { Measure(state, plain, Crc32); }
void BM_Crc32c(benchmark::State& state, bool plain) { Measure(state, plain, Crc32c); }
void BM_Crc16(benchmark::State& state) { Measure(state, false, Crc16); }

BENCHMARK(BM_Md5)->Unit(benchmark::kMillisecond);
// The word names the run, BM_Sha1/best; the bool becomes the plain argument.
BENCHMARK_CAPTURE(BM_Sha1, best, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Sha1, plain, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Sha256, best, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Sha256, plain, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Crc32, best, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Crc32, plain, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Crc32c, best, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Crc32c, plain, true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Crc16)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zova
