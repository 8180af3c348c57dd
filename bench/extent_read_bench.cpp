// ExtentRead's walk over a long run list: 100,000 one-block runs of a
// lenient source, all unallocated so that no device is touched and only the
// look-up and the run walk are measured; and ExtentListFind at random
// positions of the same list.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "volume/run_source.h"

namespace {

constexpr int64_t kRuns = 100000;
constexpr uint32_t kUnit = 4096;

// Every other unit is a gap, so that no two runs merge.
zova::ExtentList LongList() {
  zova::ExtentList list;
  for (int64_t i = 0; i < kRuns; ++i) zova::ExtentListAppend(list, true, zova::kFsOk, 2 * i, zova::kRunUnallocated, 1);
  return list;
}

void ReadAcrossRuns(benchmark::State& state) {
  zova::ExtentList list = LongList();
  zova::RunSource source;
  source.unitSize = kUnit;
  source.lenient = true;
  zova::RunSourceUseExtentLists(source);
  const int32_t bytes = int32_t(state.range(0));
  std::vector<uint8_t> buffer(static_cast<size_t>(bytes));
  int64_t pos = 0;
  const int64_t end = zova::ExtentSourceByteSize(source, &list) - bytes;
  for (auto _ : state) {
    zova::TransferCursor cursor{buffer.data(), bytes, zova::ReadOptions{}, 0, zova::TransferMode::Read};
    benchmark::DoNotOptimize(zova::ExtentRead(source, &list, cursor, pos));
    pos = (pos + 7 * kUnit + 123) % end;
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
  state.counters["units/read"] = double(bytes) / kUnit;
}
BENCHMARK(ReadAcrossRuns)->Arg(64 * 1024)->Arg(1024 * 1024);

void FindAtRandom(benchmark::State& state) {
  zova::ExtentList list = LongList();
  uint32_t x = 2463534242u;
  for (auto _ : state) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    zova::ExtentRun run;
    benchmark::DoNotOptimize(zova::ExtentListFind(list, int64_t(x % (2 * kRuns)), run));
  }
}
BENCHMARK(FindAtRandom);

}  // namespace
