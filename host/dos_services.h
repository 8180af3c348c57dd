#pragma once
// DOS (int 21h) over the Linux file system: drive letters map to host folders,
// DOS paths are translated (backslashes, case-insensitive lookup, 8.3 aliases
// for long names), and no path ever leaves the folder its drive maps to.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/dos_absolute.h"
#include "host/file_commit.h"
#include "host/file_identity.h"
#include "host/file_replace.h"
#include "host/low_memory.h"
#include "host/real_mode_regs.h"

namespace zova {

// A character device of an installed driver. DOS opens it by its name in any
// folder (any extension), and an IOCTL read (4402h) of its handle gives
// `ioctlData`.
struct DosDeviceDriver {
  std::string name;
  std::vector<uint8_t> ioctlData;
};

struct DosConfig {
  // Host folder of each drive letter A..Z; unset letters are absent drives
  // unless they lie on a disk of `disks` (a letter is one or the other).
  std::array<std::optional<std::string>, 26> drives;
  // Where set, the only host folder of the drive (with all below it) that
  // DOS may change; the rest of the drive is read-only.
  std::array<std::optional<std::string>, 26> writeFolders;
  AbsoluteDriveSpecs absoluteDrives;
  DiskSet* disks = nullptr;
  // Files attached read-only, which no open for writing may reach.
  const ReadOnlyFiles* readOnlyFiles = nullptr;
  int currentDrive = 2;        // 0 = A:
  std::string currentDirHost;  // host folder of the current directory of the current drive
  bool longNames = true;       // false with --no-lfn
  uint16_t codePage = 437;     // answered by 6601h
  // The host shell that COMSPEC names. EXEC of it with the tail "/C text"
  // runs `shell -c text`; every other program gets its tail as arguments.
  std::string shell = "/bin/sh";
  // Nanoseconds since 1970-01-01 UTC for the date and time calls; empty: the
  // host's real-time clock. Dates and times are given in local time.
  std::function<int64_t()> wallClockNs;
  std::vector<DosDeviceDriver> devices;
  // Drives a redirector serves, bit 0 for A: (MSCDEX's CD drives): 4409h
  // reports them as remote; DOS has no files of its own there.
  uint32_t redirectedDrives = 0;
};

class DosServices {
 public:
  DosServices(LowMemory& mem, DosConfig config);
  ~DosServices();
  DosServices(const DosServices&) = delete;
  DosServices& operator=(const DosServices&) = delete;

  void int21(RealModeRegs& r);
  // Absolute disk read and write of the drives that lie on a disk.
  void int25(RealModeRegs& r);
  void int26(RealModeRegs& r);
  // 3Fh of the handle in BX with the data going straight to dst, as a DOS
  // extender passes on a protected-mode read; EAX gets the count read.
  void readHandleTo(RealModeRegs& r, uint8_t* dst, uint32_t count);
  // 40h likewise, the data coming straight from src.
  void writeHandleFrom(RealModeRegs& r, const uint8_t* src, uint32_t count);

  // The host device (st_dev) of the deepest folder of a DOS path that
  // exists; none when not even the drive's root can be reached.
  std::optional<uint64_t> folderDevice(std::string_view dosPath);
  // The host path of the existing file a DOS path names.
  std::optional<std::string> hostPathOf(std::string_view dosPath);
  // Resolves the names of a file replacement (host/file_replace.h).
  uint16_t prepareReplace(const FileReplaceNames& names, FileReplace& out);
  // Starts a commit of a handle's file on another thread (host/file_commit.h).
  uint16_t startCommit(uint16_t handle, BackgroundCommit& out);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace zova
