// Fletcher-64 of every 4096-byte block, as the APFS scanner checks each
// block it reads: over a 256 MiB buffer in memory ("memory"), and over the
// image file ZOVA_APFS_IMAGE read in 1 MiB pieces ("image"; skipped without
// one). compare-apfs-checksum.sh sets that to a 1 GiB image and sets the
// figure against dd reading the same file.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "fs/apfs/apfs_object.h"

namespace zova {
namespace {

constexpr size_t kBlock = 4096;
constexpr size_t kBufferSize = size_t(256) << 20;
constexpr size_t kPiece = size_t(1) << 20;

size_t CountValid(const uint8_t* p, size_t n) {
  size_t valid = 0;
  for (size_t at = 0; at + kBlock <= n; at += kBlock) valid += ApfsVerifyChecksum(p + at, kBlock);
  return valid;
}

void BM_Memory(benchmark::State& state) {
  static const std::vector<uint8_t> buffer = [] {
    std::vector<uint8_t> b(kBufferSize);
    uint64_t x = 0x9E3779B97F4A7C15;
    for (uint8_t& v : b) {
      x ^= x << 13, x ^= x >> 7, x ^= x << 17;
      v = uint8_t(x);
    }
    return b;
  }();
  for (auto _ : state) benchmark::DoNotOptimize(CountValid(buffer.data(), buffer.size()));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(buffer.size()));
}

void BM_Image(benchmark::State& state) {
  const char* path = std::getenv("ZOVA_APFS_IMAGE");
  if (!path) {
    state.SkipWithError("ZOVA_APFS_IMAGE is not set");
    return;
  }
  // Page-aligned, as a device transfer buffer is: the kernel copies into
  // it at full speed.
  struct Free {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  const std::unique_ptr<uint8_t, Free> piece(static_cast<uint8_t*>(std::aligned_alloc(kBlock, kPiece)));
  int64_t bytes = 0;
  for (auto _ : state) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) {
      state.SkipWithError("cannot open ZOVA_APFS_IMAGE");
      return;
    }
    std::setvbuf(f, nullptr, _IONBF, 0);  // whole pieces straight into the buffer
    size_t valid = 0;
    for (size_t n; (n = std::fread(piece.get(), 1, kPiece, f)) > 0;) {
      valid += CountValid(piece.get(), n);
      bytes += int64_t(n);
    }
    std::fclose(f);
    benchmark::DoNotOptimize(valid);
  }
  state.SetBytesProcessed(bytes);
}

BENCHMARK(BM_Memory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Image)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace zova
