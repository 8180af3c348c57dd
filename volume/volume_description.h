#pragma once
// What an opened volume tells of itself: its file system, the verdicts on
// its boot record or superblock and on their backup, where it lies on the
// device, and the parameter record it reads by. The shell keeps a copy of
// the parameters so that opening the same volume again finds it; the
// partition and scan views show the rest.
#include <array>
#include <cstdint>

#include "partition/copy_state.h"
#include "partition/fs_type.h"

namespace zova {

class VfsTree;

struct VolumeDescription {
  FsTypeCode fsType = kFsRaw;
  int32_t bytesPerSector = 0;
  CopyState primaryVerdict = kCopyAbsent;
  CopyState backupVerdict = kCopyAbsent;
  int64_t start = 0;           // device byte position
  int64_t size = 0;            // bytes
  int64_t backupPosition = 0;  // device byte position of the backup record, 0 none
  // The answers besides the record.
  const char* fsName = nullptr;  // shown before the type's own name; null none
  int32_t recordView = 0;        // the editor view (or template) of the boot record
  std::array<uint32_t, 2> verifyVerdicts = {};
  const void* params = nullptr;  // the volume's own record, valid while it is open
  uint32_t paramsSize = 0;
};

// The part every file system fills alike: the volume's type, the device's
// sector size and the byte extent its reader reports, with the verdicts
// and the backup position the file system gives.
VolumeDescription VolumeDescriptionFrom(VfsTree& volume, CopyState primary, CopyState backup,
                                        int64_t backupPosition);

}  // namespace zova
