// The device engine's figures:
// - BM_EngineImageFile / BM_EngineBiosDisk: sequential reading of an image
//   through DevReadWriteSectors in 1 MiB requests, cold overlay (the device
//   is opened afresh for every pass), cache on; the image opened through the
//   DOS file API and as an emulated disk through int 13h extended reads.
//   The requests land in a page-aligned buffer, as dd's do;
//   BM_EngineImageFileHeapBuffer reads the image file into one that starts
//   16 bytes past a page, where the heap puts a large vector's bytes.
//   BM_EngineImageFileView / BM_EngineBiosDiskView read the same way
//   through DevViewSectors, which shows the read-ahead buffer instead of
//   copying it out. BM_PlainFreadLoop reads the same file with fread in the
//   same run.
//   bench/compare-engine.sh times dd bs=1M on the same file and prints the
//   ratios. The rates are of the wall time, as dd's are: the emulated disk
//   reads ahead on threads of its own.
//   Each pass also reports the processor time of the whole process per pass
//   (process_cpu_ms), the read-ahead threads' included, beside the
//   benchmark's own time of the calling thread.
// - BM_CachedRandom4K: random 4 KiB reads that the sector cache serves; the
//   time per iteration is the time per read.
// - BM_SparseEndToEnd (only with ZOVA_ENGINE_SPARSE): one pass over a large
//   sparse image as an emulated disk; reports the peak resident set and the
//   cache blocks and overlay sectors in use at the end.
//
// ZOVA_ENGINE_IMAGE names the image; without it a sparse 1 GiB image is made
// in a temporary folder. The image is read once first so that every pass
// reads from the page cache.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/dos_open.h"
#include "bench/bench_machine.h"
#include "device/device.h"
#include "device/device_settings.h"
#include "device/transfer.h"

namespace zova {
namespace {

constexpr uint64_t kDefaultImageBytes = 1ull << 30;
constexpr uint32_t kRequestBytes = 1u << 20;
constexpr uint32_t kSectorBytes = 512;
constexpr uint32_t kSmallRead = 4096;
constexpr size_t kHeapPlacement = 16;  // past the page a large heap block starts on

std::filesystem::path EnvPath(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? std::filesystem::path(v) : std::filesystem::path();
}

// The peak resident set of the process, from the kernel's status file.
int64_t PeakRssKiB() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmHWM:") {
      int64_t kib = 0;
      status >> kib;
      return kib;
    }
    status.ignore(1 << 12, '\n');
  }
  return -1;
}

// The processor time of every thread of the process so far, in ms.
double ProcessCpuMs() {
  rusage u{};
  if (getrusage(RUSAGE_SELF, &u) != 0) return 0;
  const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
  return ms(u.ru_utime) + ms(u.ru_stime);
}

class EngineBench {
 public:
  EngineBench() {
    dir_ = std::filesystem::temp_directory_path() / "zova-engine-bench";
    std::filesystem::create_directories(dir_);
    image_ = EnvPath("ZOVA_ENGINE_IMAGE");
    if (image_.empty()) {
      image_ = dir_ / "disk.img";
      std::ofstream(image_, std::ios::binary).close();
      std::filesystem::resize_file(image_, kDefaultImageBytes);
    }
    size_ = std::filesystem::file_size(image_);
    sparse_ = EnvPath("ZOVA_ENGINE_SPARSE");
    dosPath_ = "T:\\" + image_.filename().string();
    PlainRead();
    std::vector<std::string> words = {"zova", "--headless", "--disk", image_.string()};
    if (!sparse_.empty()) words.insert(words.end(), {"--disk", sparse_.string()});
    words.insert(words.end(), {"--drive", "T=" + std::filesystem::absolute(image_).parent_path().string()});
    machine_ = std::make_unique<BenchMachine>(words);
    if (!machine_->ok()) std::fprintf(stderr, "%s\n", machine_->error().c_str());
  }
  ~EngineBench() {
    machine_.reset();
    std::filesystem::remove_all(dir_);
  }

  bool HasSparse() const { return !sparse_.empty(); }

  uint64_t PlainRead() {
    std::FILE* f = std::fopen(image_.string().c_str(), "rb");
    if (!f) return 0;
    uint64_t total = 0;
    size_t got = 0;
    while ((got = std::fread(buffer_.data(), 1, buffer_.size(), f)) > 0) total += got;
    std::fclose(f);
    return total;
  }

  DeviceObject* OpenImage() {
    const int handle = DosOpenRead(dosPath_.c_str(), kDosModeRead | kDosModeExtendedSize);
    if (handle < 0) return nullptr;
    DeviceDescriptor d;
    d.accessMethod = DevAccessMethod::ImageFile;
    d.imageHandle = uint16_t(handle);
    d.geometry.bytesPerSector = kSectorBytes;
    d.geometry.totalSectors = int64_t(size_ / kSectorBytes);
    if (!DescRefCounterNew(d)) return nullptr;
    return DevOpen(d);
  }

  uint64_t EngineRead(DeviceObject& device, uint8_t* into) {
    uint64_t total = 0;
    const int64_t sectorsPerRequest = kRequestBytes / kSectorBytes;
    for (int64_t s = 0; s < device.geometry.totalSectors; s += sectorsPerRequest) {
      uint32_t done = 0;
      if (DevReadWriteSectors(device, into, kRequestBytes, s, &done, nullptr, kIoNone, 0) != kDevOk) break;
      total += done;
    }
    return total;
  }

  uint64_t EngineView(DeviceObject& device) {
    uint64_t total = 0;
    const int64_t sectors = device.geometry.totalSectors;
    for (int64_t s = 0; s < sectors;) {
      const DevSectorView v = DevViewSectors(device, s, uint32_t(std::min<int64_t>(sectors - s, UINT32_MAX)), kIoNone, 0);
      if (v.status != kDevOk || v.sectors == 0) break;
      benchmark::DoNotOptimize(v.data);
      s += v.sectors;
      total += uint64_t(v.sectors) * kSectorBytes;
    }
    return total;
  }

  uint8_t* Buffer() { return buffer_.data(); }
  uint8_t* HeapPlacedBuffer() { return heapPlaced_.data() + kHeapPlacement; }

 private:
  std::filesystem::path dir_;
  std::filesystem::path image_;
  std::filesystem::path sparse_;
  std::string dosPath_;
  uint64_t size_ = 0;
  std::unique_ptr<BenchMachine> machine_;
  PageBytes buffer_ = PageBytes(kRequestBytes);
  PageBytes heapPlaced_ = PageBytes(kRequestBytes + kHeapPlacement);
};

EngineBench& Bench() {
  static EngineBench bench;
  return bench;
}

void BM_PlainFreadLoop(benchmark::State& state) {
  uint64_t total = 0;
  for (auto _ : state) total += Bench().PlainRead();
  state.SetBytesProcessed(int64_t(total));
}

template <typename Open, typename Read>
void ColdPasses(benchmark::State& state, Open open, Read read) {
  Bench();  // the machine, and the image read once, before the clock runs
  uint64_t total = 0;
  const double cpuBefore = ProcessCpuMs();
  for (auto _ : state) {
    DeviceObject* device = open();
    if (!device) return state.SkipWithError("the device did not open");
    total += read(*device);
    DevClose(device);
  }
  state.SetBytesProcessed(int64_t(total));
  const double passes = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["process_cpu_ms"] = (ProcessCpuMs() - cpuBefore) / passes;
}

uint64_t Copied(DeviceObject& device) { return Bench().EngineRead(device, Bench().Buffer()); }
uint64_t CopiedToHeapPlaced(DeviceObject& device) { return Bench().EngineRead(device, Bench().HeapPlacedBuffer()); }
uint64_t Viewed(DeviceObject& device) { return Bench().EngineView(device); }
DeviceObject* ImageFile() { return Bench().OpenImage(); }
DeviceObject* BiosDisk() { return BenchOpenBiosDisk(); }

void BM_EngineImageFile(benchmark::State& state) { ColdPasses(state, ImageFile, Copied); }
void BM_EngineBiosDisk(benchmark::State& state) { ColdPasses(state, BiosDisk, Copied); }
void BM_EngineImageFileHeapBuffer(benchmark::State& state) { ColdPasses(state, ImageFile, CopiedToHeapPlaced); }
void BM_EngineImageFileView(benchmark::State& state) { ColdPasses(state, ImageFile, Viewed); }
void BM_EngineBiosDiskView(benchmark::State& state) { ColdPasses(state, BiosDisk, Viewed); }

// The cache holds 1 MiB (the default): every 4 KiB piece of the first MiB,
// read once, is served from it afterwards.
void BM_CachedRandom4K(benchmark::State& state) {
  DeviceObject* device = Bench().OpenImage();
  if (!device) return state.SkipWithError("the device did not open");
  const uint32_t pieces = DevSettings().diskCacheBytes / kSmallRead;
  uint8_t* buffer = Bench().Buffer();
  for (uint32_t i = 0; i < pieces; ++i)
    DevReadWrite(*device, buffer, kSmallRead, int64_t(i) * kSmallRead, nullptr, kIoNone, 0);
  const int32_t reads = device->physicalReads;
  std::mt19937 random(7);
  std::vector<int64_t> positions(4096);
  for (int64_t& p : positions) p = int64_t(random() % pieces) * kSmallRead;
  size_t next = 0;
  for (auto _ : state) {
    DevReadWrite(*device, buffer, kSmallRead, positions[next], nullptr, kIoNone, 0);
    next = (next + 1) % positions.size();
    benchmark::DoNotOptimize(buffer[0]);
  }
  if (device->physicalReads != reads) state.SkipWithError("a read was not served from the cache");
  DevClose(device);
  state.SetItemsProcessed(state.iterations());
}

void BM_SparseEndToEnd(benchmark::State& state) {
  if (!Bench().HasSparse()) return state.SkipWithError("ZOVA_ENGINE_SPARSE names no image");
  for (auto _ : state) {
    DeviceObject* device = BenchOpenBiosDisk(kBenchFirstDisk + 1);
    if (!device) return state.SkipWithError("the sparse disk did not open");
    state.SetBytesProcessed(int64_t(Bench().EngineRead(*device, Bench().Buffer())));
    state.counters["cache_blocks"] = double(device->overlay.BlockCount());
    state.counters["overlay_sectors"] = double(device->overlay.Counters().changedSectors);
    DevClose(device);
  }
  state.counters["peak_rss_MiB"] = double(PeakRssKiB()) / 1024;
}

BENCHMARK(BM_PlainFreadLoop)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_EngineImageFile)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_EngineBiosDisk)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_EngineImageFileHeapBuffer)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_EngineImageFileView)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_EngineBiosDiskView)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_CachedRandom4K)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_SparseEndToEnd)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
}  // namespace zova
