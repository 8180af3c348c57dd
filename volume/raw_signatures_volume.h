#pragma once
// The pseudo-volume "[$Raw Files by Signatures]" of a device: file-system
// type 0 over the whole device, whose tree holds the fixed folders and the
// raw-results folder built from the device scan. It has no listing of its
// own; its files are read through the whole-device reader it was made with.
#include <memory>

#include "volume/fs_volume.h"

namespace zova {

class RawSignaturesVolume : public FsVolume {
 public:
  RawSignaturesVolume(FsReader* reader, DeviceObject* device);

  bool VolumeCursorSeek(ListingCursor& cursor, int32_t node, bool flag) override;
  std::unique_ptr<ListingCursor> VolumeCursorCreate() override;
  // No file-system fragments: the device's raw-signature module, when any.
  void VolumeGetVfsOptions(VfsAssemblyOptions& options) override;
  void VolumeBuildVirtualFolders() override;
  // False without scan results; otherwise builds the raw-results folder.
  bool VolumeAssembleVfs(View* owner, uint32_t modeFlags) override;
  // A found file without allocated data cannot be opened.
  bool VolumeOpenNodeData(VfsItemId id, intptr_t context, int32_t mode) override;
};

constexpr char16_t kRawSignaturesVolumeName[] = u"[$Raw Files by Signatures]";

// The volume over a whole-device reader (the volume makers' row for type 0).
std::unique_ptr<FsVolume> MakeRawSignaturesVolume(FsReader& reader);

}  // namespace zova
