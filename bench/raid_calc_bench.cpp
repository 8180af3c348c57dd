// The RAID calculation's scoring: 4 members of a RAID-5 written from
// drifting text, every RAID-5 rotation, 9 stripe sizes (4 KiB to 1 MiB), all
// 24 disk orders, over 256 MiB of the calculation view. Reported: MiB of the
// view scored per second and configurations tested per second (table
// records times the rows they were scored on). The second benchmark
// prepares a table of about 0x400000 configurations and reports the peak
// heap it took.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "bench/heap_use.h"
#include "raid/test_images.h"
#include "scan/raid_calc_score.h"

namespace zova {
namespace {

constexpr uint32_t kSector = 512;
constexpr uint32_t kDoubleBuffer = 0x100000;
constexpr int64_t kViewBytes = int64_t(256) << 20;

std::vector<uint8_t> Drifting(size_t bytes) {
  std::mt19937 rng(5);
  std::normal_distribution<double> step(0, 4), jitter(0, 1);
  std::vector<uint8_t> out(bytes);
  double centre = 96;
  for (size_t i = 0; i < bytes; ++i) {
    if (i % 256 == 0) centre = std::min(232.0, std::max(24.0, centre + step(rng)));
    out[i] = uint8_t(std::min(254.0, std::max(1.0, centre + 10 * jitter(rng))));
  }
  return out;
}

RaidCalcParams FourDisks() {
  RaidCalcParams p;
  RaidCalcParamsDefaults(p, 4, kSector);
  p.offsetStep = 0;
  return p;
}

void RaidCalcScoring(benchmark::State& state) {
  const RaidCalcParams params = FourDisks();
  const int32_t chunk = RaidCalcViewStripe(4, kSector, params, kDoubleBuffer);
  const size_t chunkBytes = size_t(chunk) * kSector;
  const size_t rowBytes = chunkBytes * 4;
  const size_t rows = size_t(kViewBytes) / rowBytes;
  test::RaidSpec spec;
  spec.layout = test::Layout::Raid5;
  spec.members = 4;
  spec.stripe = 128;
  spec.symmetric = true;
  const auto members = test::MakeMembers(Drifting(rows * chunkBytes * 3), spec);
  std::vector<uint8_t> view(rows * rowBytes);
  for (size_t r = 0; r < rows; ++r)
    for (size_t j = 0; j < 4; ++j)
      std::memcpy(view.data() + r * rowBytes + j * chunkBytes, members[j].data() + r * chunkBytes, chunkBytes);
  RaidCalcView v;
  v.members = 4;
  v.stripe = chunk;
  v.nullMember.assign(4, false);
  int64_t configs = 0, table = 0;
  for (auto _ : state) {
    RaidCalc calc;
    RaidCalcParams p = params;
    bool statistics = true;
    RaidCalcPrepare(calc.space, p, 4, kSector, chunk, kDoubleBuffer, nullptr, statistics);
    for (size_t r = 0; r < rows; ++r)
      RaidCalcProcessBlock(calc, v, view.data() + r * rowBytes, uint32_t(rowBytes), uint32_t(rowBytes),
                           int64_t(r) * chunk * 4);
    configs += calc.space.axes.t * int64_t(rows);
    table = calc.space.axes.t;
    benchmark::DoNotOptimize(calc.space.configs.data());
  }
  state.SetBytesProcessed(state.iterations() * int64_t(view.size()));
  state.counters["configs"] = double(table);
  state.counters["configs_per_s"] = benchmark::Counter(double(configs), benchmark::Counter::kIsRate);
}
BENCHMARK(RaidCalcScoring)->Unit(benchmark::kMillisecond)->Iterations(3);

// Eight disks, 12 stripe sizes, two delays, every RAID-5 rotation: 3,870,720
// configurations, just under the 0x400000 that needs the user's consent.
void RaidCalcTableMemory(benchmark::State& state) {
  RaidCalcParams p;
  RaidCalcParamsDefaults(p, 8, kSector);
  p.minStripe = 512;
  p.maxDelay = 2;
  p.offsetStep = 0;
  int64_t peak = 0, configs = 0;
  for (auto _ : state) {
    bench::HeapPeakReset();
    const int64_t before = bench::HeapLive();
    RaidCalcSpace space;
    RaidCalcParams copy = p;
    bool statistics = true;
    RaidCalcPrepare(space, copy, 8, kSector, 65536, kDoubleBuffer, nullptr, statistics);
    configs = space.axes.t;
    peak = bench::HeapPeak() - before;
    benchmark::DoNotOptimize(space.configs.data());
  }
  state.counters["configs"] = double(configs);
  state.counters["peak_MiB"] = double(peak) / double(1 << 20);
}
BENCHMARK(RaidCalcTableMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace zova
