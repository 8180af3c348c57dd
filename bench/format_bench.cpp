// FormatNarrow of a typical log line against snprintf of its nearest
// equivalent. Every allocation in the process is counted, and a benchmark
// whose timed loop allocates fails.
#include <benchmark/benchmark.h>

#include "bench/alloc_count.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "base/format.h"

using zova::bench::AllocationCount;

namespace {

// Times one log line made by FormatNarrow, snprintf and FormatWide, each passed as a body to
// RunCountingAllocations. The two numbers are shared, so the runs differ only in formatter and
// character width. Through snprintf the text is "ata0-master: 1953525168 sectors at 3A38602AF", 44
// characters, well within the 256-unit buffers.
constexpr const char* kDevice = "ata0-master";
constexpr uint64_t kSectors = 1953525168;
constexpr uint64_t kPosition = 0x3A38602AFull;

template <class Body>
void RunCountingAllocations(benchmark::State& state, Body body) {
  const uint64_t before = AllocationCount();
  for (auto _ : state) body();
  // Taken before the counters entry is added, since that map insertion may allocate and would be
  // counted too.
  const uint64_t allocations = AllocationCount() - before;
  state.counters["allocations"] = double(allocations);
  if (allocations != 0) state.SkipWithError("the formatting loop allocated");
}

void BM_FormatNarrowLogLine(benchmark::State& state) {
  char line[256];
  RunCountingAllocations(state, [&] {
    // Built inside the timed body, so the cost of gathering the arguments counts as it does in the
    // snprintf call.
    zova::ArgRecord args;
    args.ptr(kDevice).u64(kSectors).u64(kPosition);
    benchmark::DoNotOptimize(zova::FormatNarrow(line, "%s: %I sectors at %IX", args, 255));
    // Makes the compiler treat the writes to line as observed, so they can't be dropped.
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
  // The text argument is char16_t like the output, while the format string stays narrow.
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
