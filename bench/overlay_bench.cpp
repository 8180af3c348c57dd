// The sector cache and change overlay on the read path: random 4 KiB reads
// served from the cache, reads that miss and store, and lookups among
// 100,000 changes. Every allocation in the process is counted; a hit loop
// that allocates fails.
#include <benchmark/benchmark.h>

#include "bench/alloc_count.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "device/change_overlay.h"
#include "device/fake_sector_device.h"

using zova::bench::AllocationCount;

namespace {

using zova::ChangeOverlay;
using zova::FakeSectorDevice;

constexpr uint32_t kCacheBytes = 1048576;
constexpr uint32_t kReadBytes = 4096;

uint32_t NextRandom(uint32_t& x) {
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  return x;
}

// A device exactly as large as the cache, read once so that every later
// read is a hit.
void CacheHits(benchmark::State& state, uint32_t sectorSize, bool aligned) {
  const uint32_t sectors = kCacheBytes / sectorSize;
  const uint32_t perRead = kReadBytes / sectorSize;
  FakeSectorDevice disk(sectorSize, sectors);
  ChangeOverlay overlay;
  overlay.OverlayInit(sectorSize, sectors, 1 << 20);
  std::vector<uint8_t> out(kReadBytes);
  for (uint32_t s = 0; s < sectors; s += perRead) zova::ReadThrough(overlay, disk, s, perRead, out.data());
  const int reads = disk.reads;
  const uint64_t before = AllocationCount();
  uint32_t x = 2463534242u;
  for (auto _ : state) {
    uint32_t start = NextRandom(x) % (sectors - perRead + 1);
    if (aligned) start -= start % perRead;
    benchmark::DoNotOptimize(zova::ReadThrough(overlay, disk, start, perRead, out.data()));
    benchmark::ClobberMemory();
  }
  const uint64_t allocations = AllocationCount() - before;
  state.counters["allocations"] = double(allocations);
  state.SetBytesProcessed(int64_t(state.iterations()) * kReadBytes);
  if (disk.reads != reads) state.SkipWithError("a hit went to the device");
  if (allocations != 0) state.SkipWithError("the hit loop allocated");
}

void BM_CacheHit4KAligned512(benchmark::State& state) { CacheHits(state, 512, true); }
void BM_CacheHit4KUnaligned512(benchmark::State& state) { CacheHits(state, 512, false); }
void BM_CacheHit4KSectors4096(benchmark::State& state) { CacheHits(state, 4096, true); }
BENCHMARK(BM_CacheHit4KAligned512);
BENCHMARK(BM_CacheHit4KUnaligned512);
BENCHMARK(BM_CacheHit4KSectors4096);

// The floor under a hit: copying 4 KiB from a random place of a buffer as
// large as the cache.
void BM_Memcpy4KBaseline(benchmark::State& state) {
  std::vector<uint8_t> buffer(kCacheBytes), out(kReadBytes);
  uint32_t x = 2463534242u;
  for (auto _ : state) {
    const uint32_t start = NextRandom(x) % (kCacheBytes / kReadBytes) * kReadBytes;
    std::memcpy(out.data(), buffer.data() + start, kReadBytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kReadBytes);
}
BENCHMARK(BM_Memcpy4KBaseline);

// A device 16 times the cache: most reads miss, are read and stored, and
// evict the least recently used block.
void BM_CacheMissAndStore4K(benchmark::State& state) {
  constexpr uint32_t kSs = 512;
  const uint32_t sectors = 16 * kCacheBytes / kSs;
  FakeSectorDevice disk(kSs, sectors);
  ChangeOverlay overlay;
  overlay.OverlayInit(kSs, kCacheBytes / kSs, 1 << 20);
  std::vector<uint8_t> out(kReadBytes);
  uint32_t x = 88172645u;
  for (auto _ : state) {
    const uint32_t start = NextRandom(x) % (sectors / 8) * 8;
    benchmark::DoNotOptimize(zova::ReadThrough(overlay, disk, start, 8, out.data()));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kReadBytes);
}
BENCHMARK(BM_CacheMissAndStore4K);

constexpr uint32_t kChanges = 100000;

// One-sector changes on every other sector: 100,000 runs in the index.
void MakeChanges(ChangeOverlay& overlay) {
  overlay.OverlayInit(512, kCacheBytes / 512, int32_t(kChanges) + 1);
  std::vector<uint8_t> sector(512, 0xA5);
  uint32_t x = 1234567u;
  for (uint32_t i = 0; i < kChanges; ++i) {
    zova::OverlayWrite w;
    w.start = uint64_t(i) * 2;
    w.count = 1;
    w.data = sector.data();
    w.byteCount = 512;
    w.tag = uint16_t(i);
    sector[NextRandom(x) % 512] ^= 1;
    zova::OverlayWriteResult result;
    overlay.OverlayWriteBytes(w, &result);
  }
}

void BM_Create100kChanges(benchmark::State& state) {
  for (auto _ : state) {
    ChangeOverlay overlay;
    MakeChanges(overlay);
    benchmark::DoNotOptimize(overlay.Counters().changedEntries);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kChanges);
}
BENCHMARK(BM_Create100kChanges)->Unit(benchmark::kMillisecond);

// Random one-sector lookups over the changed area: half meet a change and
// copy it, half meet a gap.
void BM_LookupAmong100kChanges(benchmark::State& state) {
  ChangeOverlay overlay;
  MakeChanges(overlay);
  if (overlay.Counters().changedEntries != int32_t(kChanges)) state.SkipWithError("changes were not made");
  std::vector<uint8_t> out(512);
  uint32_t x = 362436069u;
  const uint64_t before = AllocationCount();
  for (auto _ : state) {
    zova::OverlayLookupRequest r;
    r.start = NextRandom(x) % (2 * kChanges);
    r.count = 1;
    const zova::OverlayHit hit = overlay.OverlayLookup(r);
    if (hit.entry >= 0) overlay.OverlayCopy(hit.entry, 0, out.data(), false, 512);
    benchmark::DoNotOptimize(hit);
    benchmark::ClobberMemory();
  }
  const uint64_t allocations = AllocationCount() - before;
  state.counters["allocations"] = double(allocations);
  if (allocations != 0) state.SkipWithError("the lookup loop allocated");
}
BENCHMARK(BM_LookupAmong100kChanges);

// Undo and redo of the newest level among 100,000.
void BM_UndoRedoAmong100kChanges(benchmark::State& state) {
  ChangeOverlay overlay;
  MakeChanges(overlay);
  for (auto _ : state) {
    overlay.OverlayStepOne(true);
    overlay.OverlayStepOne(false);
  }
}
BENCHMARK(BM_UndoRedoAmong100kChanges);

}  // namespace
