#pragma once
// The machine's emulated hard disks: image files or host block devices, each
// with a sector size, a geometry and an optional fault map.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/low_memory.h"
#include "host/real_mode_regs.h"

namespace zova {

// One "--disk PATH[,rw][,faults=FILE][,smart=FILE][,sector=N]" option.
struct DiskSpec {
  std::string path;
  bool writable = false;
  std::string faultFile;
  uint32_t sectorSize = 512;
  // True when "sector=" was given; a block device otherwise uses its own
  // logical sector size.
  bool sectorSizeGiven = false;
  // The SMART attributes the disk's ATA unit reports (host/smart_data.h).
  std::string smartFile;
};

// False with a message naming what is wrong.
bool ParseDiskSpec(std::string_view text, DiskSpec& out, std::string& error);

class EmulatedDisk;

class DiskSet {
 public:
  DiskSet();
  ~DiskSet();
  DiskSet(const DiskSet&) = delete;
  DiskSet& operator=(const DiskSet&) = delete;

  // Opens the image or device; false with a message when it cannot be used.
  bool add(const DiskSpec& spec, std::string& error);
  // Without --disk: every readable host block device, read-only.
  void addHostBlockDevices();
  size_t size() const;
  EmulatedDisk& operator[](size_t i);

 private:
  std::vector<std::unique_ptr<EmulatedDisk>> disks_;
};

// int 13h for the hard disks 80h upward, in the order they were added.
void BiosDiskService(DiskSet& disks, LowMemory& mem, RealModeRegs& r);

}  // namespace zova
