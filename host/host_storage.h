#pragma once
// What the program may ask the machine about where a disk's data lies on
// the host, so that it never writes recovered files onto the disk it reads
// them from. The calls act on the current machine (host/machine.h) and
// answer false when there is none or the source is not one of its disks.
#include <cstdint>
#include <string>

namespace zova {

enum class StorageSourceKind : uint8_t {
  kBiosDisk,  // int 13h drive 80h upward
  kAtaUnit,   // the ATA unit at a command block and device position
  kDosPath,   // an image file the program opened by its DOS path
  kScsiUnit,  // the SCSI unit at an ASPI adapter, target and LUN
};

struct StorageSource {
  StorageSourceKind kind = StorageSourceKind::kBiosDisk;
  uint8_t biosDrive = 0;
  uint16_t ataCommandBase = 0;
  uint8_t ataDevice = 0;  // 0 master, 1 slave
  uint8_t scsiAdapter = 0;
  uint8_t scsiTarget = 0;
  uint8_t scsiLun = 0;
  std::string dosPath;
};

// Writing below the DOS folder (or its deepest existing part) could land
// on the source's data.
bool HostFolderOnSource(const std::string& dosFolder, const StorageSource& source);
// Whether the machine attached the source read-only: a disk without rw, or
// a DOS path leading to a file attached read-only by whatever name. Told
// from what was attached; nothing is opened for writing to find out.
bool HostSourceReadOnly(const StorageSource& source);

}  // namespace zova
