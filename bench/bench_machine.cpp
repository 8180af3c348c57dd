/*
 * Brings up an emulated machine from command-line words, opens its BIOS disk as a device and lays
 * a full-device scan run over that device. A BenchMachine has to exist before BenchOpenBiosDisk is
 * called, because the drive's parameters come from the emulated BIOS. The device it returns is
 * then what BenchScanStateOver takes.
 */
#include "bench/bench_machine.h"

#include "base/dpmi.h"
#include "base/mem.h"
#include "device/bios_backend.h"
#include "device/conv_buffers.h"
#include "device/geometry.h"
#include "host/machine_options.h"
#include "scan/full_scan_loop.h"
#include "scan/scan_state.h"

namespace zova {

BenchMachine::BenchMachine(const std::vector<std::string>& words) {
  std::vector<const char*> args;
  for (const std::string& w : words) args.push_back(w.c_str());
  MachineOptions options;
  if (!ParseMachineOptions(int(args.size()), args.data(), options, error_)) return;
  auto machine = std::make_unique<Machine>(options);
  if (!machine->attachDisks(error_)) return;
  // Kept only once its disks are attached, so after either failure ok() is false and the
  // destructor leaves the conventional buffers alone.
  machine_ = std::move(machine);
  DpmiUnitInit();
  ConvBuffersCreate();
}

BenchMachine::~BenchMachine() {
  if (machine_) ConvBuffersFree();
}

std::vector<std::string> BenchDiskWords(const std::string& image) { return {"zova", "--headless", "--disk", image}; }

DeviceObject* BenchOpenBiosDisk(uint8_t drive) {
  DeviceDescriptor d;
  if (!BiosGetExtParams(drive, d.identification)) return nullptr;
  d.interface = DevInterface::Bios;
  d.accessMethod = DevAccessMethod::BiosExtended;
  d.backendUnit = drive;
  d.isPhysicalDevice = 1;
  const uint32_t sectorBytes = d.identification.bytesPerSector;
  // A drive that reports 0 bytes per sector gets the default size.
  d.geometry.bytesPerSector = sectorBytes ? sectorBytes : kDefaultSectorBytes;
  d.geometry.totalSectors = d.identification.totalSectors;
  return DevOpen(d);
}

DeviceScanState* BenchScanStateOver(DeviceObject* device, uint32_t blockBytes, uint32_t overlapBytes, bool linear) {
  DeviceScanState* s = DeviceScanStateCreate(device);
  s->run.rangeFirstSector = 0;
  s->run.rangeEndSector = ScanDeviceSectors(*s);
  s->run.rangeStartByte = 0;
  s->run.rangeEndByte = s->run.rangeEndSector * s->sectorBytes;
  s->run.blockSectors = blockBytes / s->sectorBytes;
  // Rounds down to whole sectors: with 512-byte sectors an overlap of 1000 bytes becomes 1 sector,
  // so a 65536-byte block gets a 66048-byte buffer.
  s->run.overlapSectors = overlapBytes / s->sectorBytes;
  s->run.scanBufferSize = blockBytes + s->run.overlapSectors * s->sectorBytes;
  s->run.scanBuffer = static_cast<uint8_t*>(MemAllocPages(s->run.scanBufferSize));
  FullScanStartGeometry(*s, linear);
  s->run.readEnabled = true;
  s->run.runState = ScanRunState::kRunning;
  return s;
}

}  // namespace zova
