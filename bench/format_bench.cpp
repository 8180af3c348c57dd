// FormatNarrow of a typical log line against snprintf of its nearest
// equivalent. Every allocation in the process is counted, and a benchmark
// whose timed loop allocates fails.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "base/format.h"

namespace {

std::atomic<uint64_t> g_allocations{0};

}  // namespace

extern "C" {
void* __libc_malloc(size_t n);
void* __libc_calloc(size_t n, size_t size);
void* __libc_realloc(void* p, size_t n);
void __libc_free(void* p);

void* malloc(size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(n);
}
void* calloc(size_t n, size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_calloc(n, size);
}
void* realloc(void* p, size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_realloc(p, n);
}
void free(void* p) { __libc_free(p); }
}

void* operator new(size_t n) {
  if (void* p = malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { free(p); }
void operator delete[](void* p) noexcept { free(p); }
void operator delete(void* p, size_t) noexcept { free(p); }
void operator delete[](void* p, size_t) noexcept { free(p); }

namespace {

constexpr const char* kDevice = "ata0-master";
constexpr uint64_t kSectors = 1953525168;
constexpr uint64_t kPosition = 0x3A38602AFull;

template <class Body>
void RunCountingAllocations(benchmark::State& state, Body body) {
  const uint64_t before = g_allocations.load();
  for (auto _ : state) body();
  const uint64_t allocations = g_allocations.load() - before;
  state.counters["allocations"] = double(allocations);
  if (allocations != 0) state.SkipWithError("the formatting loop allocated");
}

void BM_FormatNarrowLogLine(benchmark::State& state) {
  char line[256];
  RunCountingAllocations(state, [&] {
    zova::ArgRecord args;
    args.ptr(kDevice).u64(kSectors).u64(kPosition);
    benchmark::DoNotOptimize(zova::FormatNarrow(line, "%s: %I sectors at %IX", args, 255));
    benchmark::ClobberMemory();
  });
}
BENCHMARK(BM_FormatNarrowLogLine);

void BM_SnprintfLogLine(benchmark::State& state) {
  char line[256];
  RunCountingAllocations(state, [&] {
    benchmark::DoNotOptimize(std::snprintf(line, sizeof line, "%s: %llu sectors at %llX", kDevice,
                                           static_cast<unsigned long long>(kSectors),
                                           static_cast<unsigned long long>(kPosition)));
    benchmark::ClobberMemory();
  });
}
BENCHMARK(BM_SnprintfLogLine);

void BM_FormatWideLogLine(benchmark::State& state) {
  char16_t line[256];
  const char16_t* device = u"ata0-master";
  RunCountingAllocations(state, [&] {
    zova::ArgRecord args;
    args.ptr(device).u64(kSectors).u64(kPosition);
    benchmark::DoNotOptimize(zova::FormatWide(line, "%s: %I sectors at %IX", args, 255));
    benchmark::ClobberMemory();
  });
}
BENCHMARK(BM_FormatWideLogLine);

}  // namespace
