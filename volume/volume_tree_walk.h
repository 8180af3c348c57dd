#pragma once
// Every item of an opened volume's tree, each folder read on the way as the
// panels read it when it is opened: the items under "$Root" by their path
// from the root, those of the other top-level folders (such as "$MetaData")
// below that folder's name. For test programs and checks that compare a
// volume with independent listings; no user interface is involved.
#include <cstdint>
#include <functional>
#include <string>

#include "volume/fs_volume.h"
#include "volume/vfs_item_file_record.h"

namespace zova {

struct VolumeWalkEntry {
  VfsItemId id;
  bool folder = false;
  // '-' allocated, '*' deleted or inside a deleted folder, '?' found, or
  // data placed by a guess.
  char state = '-';
  std::string path;  // UTF-8, "/" before each level
  ItemFileRecord record;
};

// False when the tree could not be walked (busy, or no root).
bool VolumeWalkTree(FsVolume& volume, const std::function<void(const VolumeWalkEntry&)>& visit);
// True when the tree was walked and no user's file (none of the file
// system's own "$" files) lies under the root at any depth; the walk ends
// at the first file.
bool VolumeListsNoFiles(FsVolume& volume);
// The item's data opened into ref; false when it has none.
bool VolumeWalkOpen(FsVolume& volume, VfsItemId id, FileRef& ref);

}  // namespace zova
