#pragma once
// The opened APFS volume: directories are tree nodes keyed by their object
// id, files entries of their directory's listing. The plain view reads a
// directory's records from the file-system tree when it is opened; the
// assembled view walks every leaf the volume's object map maps: the newest
// mapping of each node as the live tree, older ones as a group of their own
// whose items carry the older-version mark.
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "fs/hfs_refs_apfs/apfs_reader_nav.h"
#include "volume/fs_volume.h"

namespace zova {

// What an entry or node of the tree stands for (its value is the index).
struct ApfsPlace {
  uint64_t id = 0;      // the file's or directory's object id
  uint64_t block = 0;   // of the leaf that holds the naming record
  uint32_t index = 0;   // of the record in that leaf
  bool older = false;   // from a node an older mapping names
  bool directory = false;
  std::u16string name;
};

struct ApfsItemInfo : VfsEntryRecord {
  uint64_t fileId = 0;
  int64_t created = 0;  // FILETIMEs
  int64_t accessed = 0;
  int64_t changed = 0;
  int64_t resourceForkSize = 0;
  FsStatus status = kFsOk;
  bool folder = false;
};

class ApfsVolume : public FsVolume {
 public:
  explicit ApfsVolume(ApfsReaderNav& reader);

  void VfsClearTree() override;
  void VolumeBuildVirtualFolders() override;
  void VolumeLoadChildren(int32_t node, intptr_t argument, FsStatus& status) override;
  bool VolumeReadItemDetails(VfsItemId id, VfsEntryRecord& record, FsStatus& status, int32_t request, bool deep,
                             intptr_t context) override;
  bool VolumeReadItemEntry(VfsItemId id, intptr_t context, ItemFileRecord* record, int32_t mode, FileRef* file,
                           RecoveryOptions* options) override;
  bool VolumeAssembleVfs(void* owner, uint32_t modeFlags) override;
  // Enter: a file's data; the record of a folder and of a file without data
  // in the editor.
  bool VolumeOpenNodeData(VfsItemId id, intptr_t context, int32_t mode) override;
  // The id column shows "x" and the object id in hexadecimal.
  int32_t VolumeColumnText(const VfsEntryRecord& record, int32_t column, char16_t* out, int32_t capacity) override;
  // The resource fork, offered to recovery as "name:resfork".
  bool FsVolumeNextExtraStream(RecoveryOptions& options, bool fromFirst, ItemFileRecord* entry) override;
  bool FsVolumeOpenExtraStream(RecoveryOptions& options) override;

  bool ApfsReadItem(VfsItemId id, ApfsItemInfo& info);
  const ApfsPlace* PlaceOf(VfsItemId id) const;
  ApfsReaderNav& reader() { return reader_; }

 private:
  // The id, parent, kind and name a directory record, sibling link or (in
  // the assembly) inode gives; false for other records.
  bool DecodeNaming(const ApfsEntry& entry, ApfsNamedRecord& record) const;
  // One record of the file-system tree placed under parent (-1: its own
  // parent's node).
  void AddFsRecord(int32_t parent, const ApfsEntry& entry, const ApfsNode& node, uint32_t index, bool older);
  int32_t NodeOfDirectory(uint64_t id, bool older);
  int32_t AddPlace(ApfsPlace place);
  void WalkLiveTrees();
  // The assembly's progress; false when the user stopped it.
  bool Progress(uint64_t done, uint64_t total);
  void WalkLeaf(const ApfsNode& node, bool older);
  void FinishAssembly();

  ApfsReaderNav& reader_;
  std::vector<ApfsPlace> places_;
  // The entries the assembly placed, by folder, file id and name: the
  // versions of one node that several mappings name list a file once.
  std::set<std::tuple<int32_t, uint64_t, std::u16string>> placed_;
  bool plainView_ = true;
  uint64_t folders_ = 0;  // placed, for the progress
  uint64_t files_ = 0;
};

// The volume over the APFS reader; null for any other reader.
std::unique_ptr<FsVolume> MakeApfsVolume(FsReader& reader);

}  // namespace zova
