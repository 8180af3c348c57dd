// Sequential reading of a sparse 1 GiB image through the device engine
// (DevReadWriteSectors in 1 MiB requests, cache on, the image opened through
// the DOS file API) and through int 13h extended reads of the same image as
// an emulated disk, against a plain fread loop over the same file in the same
// run. The image is read once first so that every pass reads from the page
// cache. Compare bytes_per_second of the engine runs with the plain loop.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/dos_open.h"
#include "base/dpmi.h"
#include "device/bios_backend.h"
#include "device/conv_buffers.h"
#include "device/device.h"
#include "device/transfer.h"
#include "host/machine.h"

namespace zova {
namespace {

constexpr uint64_t kImageBytes = 1ull << 30;
constexpr uint32_t kRequestBytes = 1u << 20;
constexpr uint32_t kSectorBytes = 512;

class EngineBench {
 public:
  EngineBench() {
    dir_ = std::filesystem::temp_directory_path() / "zova-engine-bench";
    std::filesystem::create_directories(dir_);
    image_ = dir_ / "disk.img";
    std::ofstream(image_, std::ios::binary).close();
    std::filesystem::resize_file(image_, kImageBytes);
    PlainRead();
    const std::string disk = image_.string();
    const std::string drive = "T=" + dir_.string();
    std::vector<const char*> args = {"zova", "--headless", "--disk", disk.c_str(), "--drive", drive.c_str()};
    MachineOptions options;
    std::string error;
    if (!ParseMachineOptions(int(args.size()), args.data(), options, error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return;
    }
    machine_ = std::make_unique<Machine>(options);
    if (!machine_->attachDisks(error)) std::fprintf(stderr, "%s\n", error.c_str());
    DpmiUnitInit();
    ConvBuffersCreate();
  }
  ~EngineBench() {
    ConvBuffersFree();
    machine_.reset();
    std::filesystem::remove_all(dir_);
  }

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
    const int handle = DosOpenRead("T:\\DISK.IMG", kDosModeRead);
    if (handle < 0) return nullptr;
    DeviceDescriptor d;
    d.accessMethod = DevAccessMethod::ImageFile;
    d.imageHandle = uint16_t(handle);
    d.geometry.bytesPerSector = kSectorBytes;
    d.geometry.totalSectors = int64_t(kImageBytes / kSectorBytes);
    if (!DescRefCounterNew(d)) return nullptr;
    return DevOpen(d);
  }

  DeviceObject* OpenBiosDisk() {
    DeviceDescriptor d;
    if (!BiosGetExtParams(0x80, d.identification)) return nullptr;
    d.interface = DevInterface::Bios;
    d.accessMethod = DevAccessMethod::BiosExtended;
    d.backendUnit = 0x80;
    d.geometry.bytesPerSector = kSectorBytes;
    d.geometry.totalSectors = d.identification.totalSectors;
    return DevOpen(d);
  }

  uint64_t EngineRead(DeviceObject& device) {
    uint64_t total = 0;
    const int64_t sectorsPerRequest = kRequestBytes / kSectorBytes;
    for (int64_t s = 0; s < device.geometry.totalSectors; s += sectorsPerRequest) {
      uint32_t done = 0;
      if (DevReadWriteSectors(device, buffer_.data(), kRequestBytes, s, &done, nullptr, 0, 0) != kDevOk) break;
      total += done;
    }
    return total;
  }

 private:
  std::filesystem::path dir_;
  std::filesystem::path image_;
  std::unique_ptr<Machine> machine_;
  std::vector<uint8_t> buffer_ = std::vector<uint8_t>(kRequestBytes);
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

void BM_EngineImageFile(benchmark::State& state) {
  DeviceObject* device = Bench().OpenImage();
  if (!device) return state.SkipWithError("image did not open");
  uint64_t total = 0;
  for (auto _ : state) total += Bench().EngineRead(*device);
  DevClose(device);
  state.SetBytesProcessed(int64_t(total));
}

void BM_EngineBiosDisk(benchmark::State& state) {
  DeviceObject* device = Bench().OpenBiosDisk();
  if (!device) return state.SkipWithError("disk did not open");
  uint64_t total = 0;
  for (auto _ : state) total += Bench().EngineRead(*device);
  DevClose(device);
  state.SetBytesProcessed(int64_t(total));
}

BENCHMARK(BM_PlainFreadLoop)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_EngineImageFile)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_EngineBiosDisk)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
}  // namespace zova
