#pragma once
// The machine's own command-line options, taken out before the program sees
// its arguments. They all begin with "--"; everything else, and everything
// after a lone "--", belongs to the program.
//
// --scsi takes PATH[,rw][,faults=FILE].
//
// --drive gives a letter either a host folder (L=DIR) or a run of sectors on
// a disk (L=DISK@LBA+COUNT, decimal: COUNT sectors from sector LBA of the
// DISK-th disk, counting from 0 in --disk order), such as a partition. DOS
// reads and writes such a drive by sector number (int 25h/26h, 7305h),
// describes (32h, 7302h) and locks it (440Dh), but its file calls fail there
// with error 1Fh (general failure), as on a drive whose file system DOS does
// not know.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "host/disk_set.h"
#include "host/dos_absolute.h"

namespace zova {

struct ScsiSpec {
  std::string path;
  bool writable = false;
  std::string faultFile;  // a fault map, as for --disk
};

struct MachineOptions {
  std::vector<DiskSpec> disks;      // --disk, in order (BIOS 80h upward)
  // Without --disk the host's block devices attach; test machines switch it
  // off so that loop devices other tests set up meanwhile stay out.
  bool hostBlockDevices = true;
  std::vector<std::string> cdroms;  // --cdrom
  std::vector<ScsiSpec> scsi;       // --scsi
  // --drive L=DIR: host folder (absolute, resolved) of each letter A..Z.
  std::array<std::optional<std::string>, 26> drives;
  // True unless --drive maps C:. The default C: is the host's root, which
  // DOS may change only in the folder the program starts in and below it.
  bool defaultDriveC = true;
  // --drive L=DISK@LBA+COUNT, checked against the disks when they attach.
  AbsoluteDriveSpecs absoluteDrives;
  bool longNames = true;            // false with --no-lfn
  bool headless = false;            // --headless
  std::vector<std::string> programArgs;  // argv[0] first, then the program's own arguments
};

// False with a message that names the bad option. Folders of --drive must
// exist; C: is "/" unless --drive maps it to a folder or a disk.
bool ParseMachineOptions(int argc, const char* const* argv, MachineOptions& out, std::string& error);

}  // namespace zova
