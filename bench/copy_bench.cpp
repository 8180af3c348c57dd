// Copy Sectors from an image on an emulated disk (read through int 13h
// extended reads) to a file: the engine's whole path, once per pass.
// ZOVA_COPY_IMAGE names the image, ZOVA_COPY_OUT the file written
// (bench/compare-copy.sh sets both and times dd and ddrescue on the same
// data); ZOVA_COPY_FAULTS, when set, is a fault map for the image;
// ZOVA_COPY_LOG, when set, a copy log written beside the output (at the
// default update interval). The counters report the bytes with read errors,
// the physical reads and the sectors the BIOS was asked to read more than
// once.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/dos_file.h"
#include "base/dos_wide.h"
#include "base/dpmi.h"
#include "base/utf.h"
#include "copy/copy_engine.h"
#include "device/bios_backend.h"
#include "device/conv_buffers.h"
#include "device/device.h"
#include "host/disk_set.h"
#include "host/machine.h"
#include "host/real_mode_regs.h"

namespace zova {
namespace {

constexpr uint8_t kDiskVector = 0x13;
constexpr uint8_t kExtendedRead = 0x42;
constexpr uint32_t kPacketCount = 2;

// Counts the sectors each extended read tried: what it moved (the count
// the BIOS leaves in the packet) and the sector it failed on.
void CountTriedSectors(Machine& machine, uint64_t& tried) {
  machine.setInterruptService(kDiskVector, [&machine, &tried](RealModeRegs& r) {
    const bool read = r.ah() == kExtendedRead;
    BiosDiskService(machine.disks(), machine.memory(), r);
    if (read) tried += machine.memory().read16(LinearOf(r.ds, r.si()) + kPacketCount) + (r.carry() ? 1 : 0);
  });
}

void BM_CopyImageToFile(benchmark::State& state) {
  const char* image = std::getenv("ZOVA_COPY_IMAGE");
  const char* out = std::getenv("ZOVA_COPY_OUT");
  if (!image || !out) return state.SkipWithError("set ZOVA_COPY_IMAGE and ZOVA_COPY_OUT");
  std::string disk = std::filesystem::absolute(image).string();
  if (const char* faults = std::getenv("ZOVA_COPY_FAULTS")) disk += std::string(",faults=") + faults;
  const std::filesystem::path target = std::filesystem::absolute(out);
  const std::string drive = "T=" + target.parent_path().string();
  std::vector<const char*> args = {"zova", "--headless", "--disk", disk.c_str(), "--drive", drive.c_str()};
  MachineOptions options;
  std::string error;
  if (!ParseMachineOptions(int(args.size()), args.data(), options, error)) return state.SkipWithError(error.c_str());
  Machine machine(options);
  if (!machine.attachDisks(error)) return state.SkipWithError(error.c_str());
  uint64_t tried = 0;
  CountTriedSectors(machine, tried);
  DpmiUnitInit();
  ConvBuffersCreate();
  const std::string dosPath = "T:\\" + target.filename().string();
  char16_t path[kCopyPathUnits] = {};
  Utf8ToWideN(dosPath.c_str(), path, -1, kCopyPathUnits - 1);
  const char* logName = std::getenv("ZOVA_COPY_LOG");
  char16_t logPath[kCopyPathUnits] = {};
  if (logName) {
    const std::string dosLog = "T:\\" + std::filesystem::path(logName).filename().string();
    Utf8ToWideN(dosLog.c_str(), logPath, -1, kCopyPathUnits - 1);
  }
  for (auto _ : state) {
    tried = 0;
    DeviceDescriptor d;
    BiosGetExtParams(0x80, d.identification);
    d.interface = DevInterface::Bios;
    d.accessMethod = DevAccessMethod::BiosExtended;
    d.backendUnit = 0x80;
    d.geometry.bytesPerSector = 512;
    d.geometry.totalSectors = d.identification.totalSectors;
    d.ioParams.jumpSectors = 0;
    DeviceObject* device = DevOpen(d);
    auto params = std::make_unique<CopyParams>();
    CopyParams& p = *params;
    p.srcdev = device;
    p.srcsize = p.srctotal = device->geometry.totalSectors * 512;
    p.srcioparams = device->descriptor.ioParams;
    std::copy(path, path + kCopyPathUnits, p.dstfile);
    p.dstfileptr = p.dstfile;
    p.dsthandle = DosCreateWide(p.dstfile, 0);
    if (logName) {
      std::copy(logPath, logPath + kCopyPathUnits, p.copylog);
      p.loghandle = DosCreateWide(p.copylog, 0);
      p.logopen = p.loghandle >= 0;
      if (!p.logopen) return state.SkipWithError("the log could not be made");
    }
    const CopyRunEnd end = CopySectorsRun(p);
    DosCloseHandle(uint16_t(p.dsthandle));
    if (p.logopen) DosCloseHandle(uint16_t(p.loghandle));
    state.counters["bad_bytes"] = double(p.statbad);
    state.counters["physical_reads"] = double(device->physicalReads);
    state.counters["sectors_read_again"] = double(tried - std::min<uint64_t>(tried, uint64_t(d.geometry.totalSectors)));
    DevClose(device);
    if (end != CopyRunEnd::kDone) state.SkipWithError("the copy did not finish");
    state.SetBytesProcessed(state.bytes_processed() + p.srcsize);
  }
  ConvBuffersFree();
}
BENCHMARK(BM_CopyImageToFile)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace zova
