// The raw signature search's figures: BM_RawCarve runs the full scan with
// the raw module alone (built-in types, 4 MiB blocks, linear) over
// ZOVA_CARVE_IMAGE, an emulated disk, and reports bytes/s of the image, the
// files listed and the peak resident set. With ZOVA_CARVE_OUT each listed
// file of the last pass is written there as f<sector>.<type> (inside the
// timing, as a recovery writes them). bench/compare-carving.sh compares the
// files with what was planted and with PhotoRec.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_machine.h"
#include "scan/full_scan_loop.h"
#include "scan/raw/raw_file_end.h"
#include "scan/raw/raw_scan_module.h"

namespace zova {
namespace {

constexpr uint32_t kBlockBytes = 4u << 20;
constexpr uint32_t kOverlapBytes = 8 * 512;  // eight sectors of the bench disks

std::string EnvPath(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? std::string(v) : std::string();
}

int64_t StatusKiB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == field) {
      int64_t kib = 0;
      status >> kib;
      return kib;
    }
    status.ignore(1 << 12, '\n');
  }
  return -1;
}

// Writes the listed files of the state from the image; the number written.
int64_t WriteFiles(const DeviceScanState& s, const std::string& image, const std::string& out) {
  std::ifstream in(image, std::ios::binary);
  int64_t written = 0;
  std::vector<char> bytes;
  for (int32_t t = kRawFirstFileType; t < s.rawTypes.typeCount; ++t) {
    const RawFileType& ft = s.rawTypes.types[size_t(t)];
    if (ft.name.empty() || ft.isGroup || RawTypeIsSpecial(ft)) continue;
    for (const RawListedFile& f : RawListFiles(s, t)) {
      if (f.end.size <= 0) continue;
      bytes.resize(size_t(f.end.size));
      in.seekg(f.start);
      in.read(bytes.data(), std::streamsize(bytes.size()));
      const std::string name = out + "/f" + std::to_string(f.start / 512) + "." + ft.name;
      std::ofstream o(name, std::ios::binary);
      o.write(bytes.data(), in.gcount());
      ++written;
    }
  }
  return written;
}

void BM_RawCarve(benchmark::State& state) {
  const std::string image = EnvPath("ZOVA_CARVE_IMAGE");
  const std::string out = EnvPath("ZOVA_CARVE_OUT");
  if (image.empty()) return state.SkipWithError("ZOVA_CARVE_IMAGE names no image");
  BenchMachine machine({"zova", "--headless", "--disk", image});
  if (!machine.ok()) return state.SkipWithError(machine.error().c_str());
  int64_t total = 0, files = 0;
  for (auto _ : state) {
    DeviceObject* device = BenchOpenBiosDisk();
    if (!device) return state.SkipWithError("no disk");
    DeviceScanState* s = BenchScanStateOver(device, kBlockBytes, kOverlapBytes, true);
    RawScanModule* raw = RawScanSetup(*s);
    raw->active = true;
    s->modules.selectedModules = 1;
    while (s->run.runState == ScanRunState::kRunning) FullScanStep(*s);
    total += s->run.rangeEndByte;
    if (!out.empty()) {
      std::filesystem::create_directories(out);
      files = WriteFiles(*s, image, out);
    }
    DevClose(device);
  }
  state.SetBytesProcessed(total);
  state.counters["files"] = double(files);
  state.counters["peak_rss_MiB"] = double(StatusKiB("VmHWM:")) / 1024;
}
BENCHMARK(BM_RawCarve)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_RawMemoryStop(benchmark::State& state) {
  const std::string image = EnvPath("ZOVA_CARVE_FLOOD");
  if (image.empty()) return state.SkipWithError("ZOVA_CARVE_FLOOD names no image");
  BenchMachine machine({"zova", "--headless", "--disk", image});
  if (!machine.ok()) return state.SkipWithError(machine.error().c_str());
  for (auto _ : state) {
    DeviceObject* device = BenchOpenBiosDisk();
    if (!device) return state.SkipWithError("no disk");
    DeviceScanState* s = BenchScanStateOver(device, kBlockBytes, kOverlapBytes, true);
    RawScanModule* raw = RawScanSetup(*s);
    raw->active = true;
    s->modules.selectedModules = 1;
    while (s->run.runState == ScanRunState::kRunning) FullScanStep(*s);
    state.counters["stopped"] = s->modules.memoryStopDone ? 1 : 0;
    state.counters["memory_MiB"] = double(s->modules.measuredMemory) / (1 << 20);
    state.counters["limit_MiB"] = double(ScanMemoryLimit()) / (1 << 20);
    state.counters["found"] = double(s->rawTypes.foundFiles);
    state.counters["read_MiB"] = double(s->run.scannedBytes) / (1 << 20);
    DevClose(device);
  }
}
BENCHMARK(BM_RawMemoryStop)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace zova
