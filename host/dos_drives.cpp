// Drives and folders: the current folder, full path names, volume
// information and the drive IOCTLs.
#include <sys/vfs.h>

#include <algorithm>
#include <array>

#include "host/dos_codepage.h"
#include "host/dos_state.h"

namespace zova {

namespace {

constexpr size_t kClassicDirBytes = 64;  // 47h: at most 63 bytes and the NUL
constexpr size_t kTrueNameBytes = 261;
constexpr uint16_t kClassicDirResult = 0x0100;

// 71A0h: case is kept, names are Unicode on disk, long names are served;
// searches ignore case.
constexpr uint16_t kVolumeFlags = 0x4006;
constexpr uint16_t kMaxNameLength = 255;
constexpr uint16_t kMaxPathLength = 260;

// 4409h: the drive is a host folder, which DOS treats like a redirected one;
// a drive on a disk is a local one whose driver takes 32-bit sector numbers,
// generic IOCTL and the removable-media calls.
constexpr uint16_t kDriveRemote = 0x1000;
constexpr uint16_t kDriveLocalBlock = 0x0842;

struct FileSystemName {
  uint32_t magic;
  const char* name;
};
constexpr std::array<FileSystemName, 12> kFileSystems = {{
    {0xEF53, "EXT4"},
    {0x9123683E, "BTRFS"},
    {0x58465342, "XFS"},
    {0x01021994, "TMPFS"},
    {0x4D44, "FAT"},
    {0x2011BAB0, "EXFAT"},
    {0x5346544E, "NTFS"},
    {0x7366746E, "NTFS"},
    {0x9660, "CDFS"},
    {0x6969, "NFS"},
    {0x794C7630, "OVERLAY"},
    {0x2FC12FC1, "ZFS"},
}};
constexpr const char* kOtherFileSystem = "HOSTFS";

std::string FileSystemNameOf(int rootFd) {
  struct statfs fs {};
  if (fstatfs(rootFd, &fs) != 0) return kOtherFileSystem;
  const auto it = std::find_if(kFileSystems.begin(), kFileSystems.end(),
                               [&](const FileSystemName& f) { return f.magic == uint32_t(fs.f_type); });
  return it == kFileSystems.end() ? kOtherFileSystem : it->name;
}

// The drive a root name such as "C:\" names.
bool DriveOfRootName(const DosState& s, std::string_view root, int& drive) {
  if (root.size() >= 2 && root[1] == ':') {
    const uint8_t letter = OemUpper(uint8_t(root[0]));
    if (letter < 'A' || letter > 'Z') return false;
    drive = letter - 'A';
    return true;
  }
  drive = s.names.currentDrive();
  return root.starts_with('\\') || root.starts_with('/');
}

// 4402h: only the devices of installed drivers take IOCTL reads.
void IoctlRead(DosState& s, RealModeRegs& r) {
  const OpenFile* f = s.handles.get(r.bx());
  if (!f) return DosFail(r, kDosErrInvalidHandle);
  if (f->driver < 0) return DosFail(r, kDosErrInvalidFunction);
  const std::vector<uint8_t>& data = s.config.devices[size_t(f->driver)].ioctlData;
  const uint16_t n = uint16_t(std::min<size_t>(r.cx(), data.size()));
  if (!s.mem.write(LinearOf(r.ds, r.dx()), data.data(), n)) return DosFail(r, kDosErrBadAddress);
  r.setAx(n);
  DosSucceed(r);
}

}  // namespace

void DosCurrentDirectory(DosState& s, RealModeRegs& r, NameForm form) {
  std::string dir;
  if (const uint16_t err = s.names.currentDir(DriveOfRegister(s, r.dl()), form, dir)) return DosFail(r, err);
  const size_t capacity = form == NameForm::kShort ? kClassicDirBytes : kMaxPathLength;
  if (!WriteDosString(s.mem, LinearOf(r.ds, r.si()), dir, capacity)) return DosFail(r, kDosErrPathNotFound);
  if (form == NameForm::kShort) r.setAx(kClassicDirResult);
  DosSucceed(r);
}

void DosTrueName(DosState& s, RealModeRegs& r) {
  if (r.cl() > uint8_t(PathForm::kLong)) return DosFail(r, kDosErrInvalidFunction);
  const std::optional<std::string> path = ReadDosString(s.mem, r.ds, r.si(), kMaxDosPath);
  if (!path) return DosFail(r, kDosErrPathNotFound);
  std::string full;
  if (const uint16_t err = s.names.fullPath(*path, PathForm(r.cl()), full)) return DosFail(r, err);
  if (!WriteDosString(s.mem, LinearOf(r.es, r.di()), full, kTrueNameBytes)) return DosFail(r, kDosErrPathNotFound);
  DosSucceed(r);
}

void DosVolumeInformation(DosState& s, RealModeRegs& r) {
  const std::optional<std::string> root = ReadDosString(s.mem, r.ds, r.dx(), kMaxDosPath);
  int drive;
  if (!root || !DriveOfRootName(s, *root, drive)) return DosFail(r, kDosErrPathNotFound);
  if (s.absolute.serves(drive)) return DosFail(r, kDosErrGeneralFailure);
  if (!s.names.mapped(drive)) return DosFail(r, kDosErrInvalidDrive);
  const uint16_t capacity = r.cx();
  if (capacity > 0) {
    const std::string name = FileSystemNameOf(s.names.root(drive).fd.get()).substr(0, capacity - 1u);
    if (!WriteDosString(s.mem, LinearOf(r.es, r.di()), name, capacity)) return DosFail(r, kDosErrBadAddress);
  }
  r.setBx(kVolumeFlags);
  r.setCx(kMaxNameLength);
  r.setDx(kMaxPathLength);
  DosSucceed(r);
}

void DosIoctl(DosState& s, RealModeRegs& r) {
  const int drive = DriveOfRegister(s, r.bl());
  const bool onDisk = s.absolute.serves(drive);
  const bool present = onDisk || s.names.mapped(drive);
  switch (r.al()) {
    case 0x02:
      return IoctlRead(s, r);
    case 0x09:
      if (drive >= 0 && drive < 26 && (s.config.redirectedDrives & (1u << drive))) {
        r.setDx(kDriveRemote);
        return DosSucceed(r);
      }
      if (!present) return DosFail(r, kDosErrInvalidDrive);
      r.setDx(onDisk ? kDriveLocalBlock : kDriveRemote);
      return DosSucceed(r);
    case 0x0D:
      if (onDisk) return s.absolute.genericIoctl(r);
      return DosFail(r, present ? kDosErrInvalidFunction : kDosErrInvalidDrive);
    case 0x0E:
      if (!present) return DosFail(r, kDosErrInvalidDrive);
      r.setAl(0);  // one letter per drive
      return DosSucceed(r);
    default:
      return DosFail(r, kDosErrInvalidFunction);
  }
}

}  // namespace zova
