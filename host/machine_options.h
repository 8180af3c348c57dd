#pragma once
// The machine's own command-line options, taken out before the program sees
// its arguments. They all begin with "--"; everything else, and everything
// after a lone "--", belongs to the program.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "host/disk_set.h"

namespace zova {

struct ScsiSpec {
  std::string path;
  bool writable = false;
};

struct MachineOptions {
  std::vector<DiskSpec> disks;      // --disk, in order (BIOS 80h upward)
  std::vector<std::string> cdroms;  // --cdrom
  std::vector<ScsiSpec> scsi;       // --scsi
  // --drive L=DIR: host folder (absolute, resolved) of each letter A..Z.
  std::array<std::optional<std::string>, 26> drives;
  bool longNames = true;            // false with --no-lfn
  bool headless = false;            // --headless
  std::vector<std::string> programArgs;  // argv[0] first, then the program's own arguments
};

// False with a message that names the bad option. Folders of --drive must
// exist; C: is "/" unless --drive maps it.
bool ParseMachineOptions(int argc, const char* const* argv, MachineOptions& out, std::string& error);

}  // namespace zova
