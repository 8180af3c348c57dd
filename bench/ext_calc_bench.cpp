// The ext volume calculation alone: the ext scanner runs once over
// ZOVA_EXTCALC_IMAGE (a disk holding ext volumes whose superblocks are
// wiped), then BM_ExtCalc times full recalculations of what it found, as
// "Recalculate FS Volumes..." starts them. The counters say what each pass
// placed: placements, the candidate volumes they make, and those at the
// starts ZOVA_EXTCALC_STARTS lists (byte positions, comma-separated).
// Each placement of the last pass is listed on stderr.
// bench/compare-ext-calc.sh makes the image.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_machine.h"
#include "device/device.h"
#include "fs/ext/ext_facts.h"
#include "fs/ext/ext_module.h"
#include "fs/ext/scan/ext_scan_module.h"
#include "scan/full_scan_loop.h"
#include "scan/scan_track.h"
#include "volume/fs_descriptor.h"

namespace zova {
namespace {

constexpr uint32_t kBlockBytes = 4u << 20;
constexpr uint32_t kOverlapBytes = 65536;
constexpr uint32_t kFullPass = 0x10;

std::unique_ptr<FsModule> MakeExt() { return std::make_unique<ExtModule>(); }

std::vector<int64_t> TrueStarts() {
  std::vector<int64_t> starts;
  const char* text = std::getenv("ZOVA_EXTCALC_STARTS");
  std::stringstream in(text ? text : "");
  for (std::string word; std::getline(in, word, ',');)
    if (!word.empty()) starts.push_back(std::strtoll(word.c_str(), nullptr, 10));
  return starts;
}

class CalcBench {
 public:
  CalcBench() {
    const char* image = std::getenv("ZOVA_EXTCALC_IMAGE");
    if (!image || !*image) return;
    machine_ = std::make_unique<BenchMachine>(BenchDiskWords(image));
    if (!machine_->ok()) return;
    static constexpr FsDescriptor kExt = {.facts = &kExtFacts, .makeModule = MakeExt};
    static constexpr const FsDescriptor* kInstalled[] = {&kExt};
    FsDescriptorsInstall(kInstalled);
    device_ = BenchOpenBiosDisk(kBenchFirstDisk);
    if (!device_) return;
    state_ = BenchScanStateOver(device_, kBlockBytes, kOverlapBytes, false);
    module_ = static_cast<ExtScanModule*>(MakeExtScanModule(*state_));
    module_->active = true;
    state_->modules.selectedModules = 1u << module_->kind;
    module_->InitResults();
    while (state_->run.runState == ScanRunState::kRunning) FullScanStep(*state_);
    module_->EnsureCalculated(true, nullptr);
  }
  ~CalcBench() {
    if (device_) DevClose(device_);
  }
  ExtScanModule* module() const { return module_; }

 private:
  std::unique_ptr<BenchMachine> machine_;
  DeviceObject* device_ = nullptr;
  DeviceScanState* state_ = nullptr;
  ExtScanModule* module_ = nullptr;
};

CalcBench& Bench() {
  static CalcBench bench;
  return bench;
}

void BM_ExtCalc(benchmark::State& state) {
  ExtScanModule* m = Bench().module();
  if (!m) return state.SkipWithError("ZOVA_EXTCALC_IMAGE names no image");
  for (auto _ : state) {
    if (!m->StartPass(kFullPass, -1, kCalcModeComplete)) return state.SkipWithError("no pass started");
    while (m->CalcStep()) {
    }
  }
  int64_t atTrueStart = 0, confirmed = 0;
  const std::vector<int64_t> starts = TrueStarts();
  for (const ExtScanCandidateVolume& c : m->candidates) {
    confirmed += c.confirmed;
    for (int64_t s : starts) atTrueStart += c.start == s ? c.tables : 0;
  }
  int64_t references = 0;
  for (const ExtScanInodeTable& t : m->tables) references += t.refCount;
  for (const ExtScanPlacement& x : m->placements)
    std::fprintf(stderr, "table at %lld (%d references): start %lld, block size %u, first inode %u, %d confirmed\n",
                 static_cast<long long>(m->tables[size_t(x.table)].position), m->tables[size_t(x.table)].refCount,
                 static_cast<long long>(x.start), x.blockSize, x.firstInode, x.count);
  state.counters["tables"] = double(m->tables.size());
  state.counters["references"] = double(references);
  state.counters["placements"] = double(m->placements.size());
  state.counters["candidates"] = double(m->candidates.size());
  state.counters["tables_at_true_starts"] = double(atTrueStart);
  state.counters["confirmed"] = double(confirmed);
}

BENCHMARK(BM_ExtCalc)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
}  // namespace zova
