#pragma once
// The virtual file-system tree: the base of every opened volume. It holds
// every object the volume shows as a node (folders, and files that need an
// identity of their own), the plain files of a folder as listing entries of
// its node, the names of both in a name store, per-node coarse dates and
// state flags, and the sorted key indexes through which the file-system code
// finds a node again by its own object number.
//
// Nodes are never removed one by one: a dropped node is detached or turned
// into a placeholder, so node numbers and item ids stay valid until the whole
// tree is cleared. Operations that change the tables run inside the update
// bracket (VfsUpdate), which is left on every way out, also when a limit
// (VfsLimitError) passes through.
#include <cstdint>
#include <memory>
#include <vector>

#include "partition/fs_type.h"
#include "volume/entry_cache.h"
#include "volume/fs_status.h"
#include "volume/vfs_arrays.h"
#include "volume/vfs_entry_record.h"
#include "volume/vfs_key_index.h"
#include "volume/vfs_name_store.h"
#include "volume/vfs_types.h"

namespace zova {

class FsReader;
class Progress;
struct ByteSpan;
struct DeviceObject;
struct FileRef;
struct Menu;
struct VolumeDescription;
class View;

constexpr int32_t kVfsVolumeNameUnits = 256;
constexpr int32_t kVfsVolumeShortUnits = 64;
// Entry-read modes: the panels' quick drawing requests, and reads that must
// be complete.
constexpr int32_t kVfsReadQuick = 0x37;
constexpr int32_t kVfsReadComplete = 0x100000;

// What the volume reads through: its reader, the reader's device, file-system
// type and editor file.
struct VfsTreeSource {
  FsReader* reader = nullptr;
  DeviceObject* device = nullptr;
  FsTypeCode fsType = kFsRaw;
  FileRef* editorFile = nullptr;
};

struct VfsReadResult {
  bool ok = false;
  FsStatus status = kFsOk;
  bool partial = false;
};

// One node: its keys and name, its attributes, and the two lists it owns.
struct VfsNodeRow {
  VfsNode node;
  VfsNodeAttr attr;
  VfsChildArray children;
  VfsEntryList entries;
};

class VfsTree {
 public:
  // entryRecordSize: the volume class's entry record, at least VfsEntryRecord.
  VfsTree(const VfsTreeSource& source, int32_t entryRecordSize);
  virtual ~VfsTree();  // clears the tree
  VfsTree(const VfsTree&) = delete;
  VfsTree& operator=(const VfsTree&) = delete;

  // Commands and queries of the views above; the base handles nothing.
  virtual uintptr_t VfsHandleCommand(View* target, uint16_t command, uintptr_t info);
  virtual uintptr_t VfsHandleQuery(uint16_t command, uintptr_t info);
  // What the volume tells of itself; the base tells nothing and answers
  // false.
  virtual bool VfsDescribeVolume(VolumeDescription& out);
  // The volume's start as a device byte position.
  virtual int64_t VfsVolumeStartLba();
  // The reader's record-navigation commands in the menu; nothing without a
  // reader.
  virtual void VfsEnableCommands(Menu* menu);
  // The panel posts a listing refresh.
  virtual void VfsListingChanged() {}
  virtual void VfsSetDeepRead(uint8_t on) { deepRead = on; }
  // The text of a nameless node: "[file%l-%l]" for a detached extent node,
  // else "$F" or "$R" and the node number.
  virtual int32_t VfsSyntheticName(int32_t node, char16_t* out, int32_t capacity);
  // The only way the entry cache obtains records; the base reads nothing.
  virtual VfsReadResult VfsReadEntry(VfsItemId id, VfsEntryRecord& out, int32_t mode, intptr_t extra);
  // Frees every node's names and lists, the tables, the key indexes and the
  // cached records; the name store's blocks stay for reuse.
  virtual void VfsClearTree();
  // The row order of the panels (row_compare.cpp); no volume replaces it.
  virtual int CompareRows(const VfsEntryRecord& a, const VfsEntryRecord& b, int32_t column, bool descending);

  // The node table.
  int32_t NodeCount() const { return nodeCount_; }
  int32_t NodeCapacity() const { return nodeCapacity_; }
  bool InRange(int32_t node) const { return node >= 0 && node < NodeCount(); }
  VfsNodeRow& Row(int32_t node) { return rowChunks_[size_t(node) >> kRowChunkBits][size_t(node) & kRowChunkMask]; }
  const VfsNodeRow& Row(int32_t node) const {
    return rowChunks_[size_t(node) >> kRowChunkBits][size_t(node) & kRowChunkMask];
  }
  VfsNode& Node(int32_t node) { return Row(node).node; }
  const VfsNode& Node(int32_t node) const { return Row(node).node; }
  VfsNodeAttr& Attr(int32_t node) { return Row(node).attr; }
  const VfsNodeAttr& Attr(int32_t node) const { return Row(node).attr; }
  uint32_t Flags(int32_t node) const { return Row(node).attr.flags; }
  // Room for one more row: the tables grow by the index's growth step; at
  // the limit "MaxStructSize Exceeded" is raised before anything changes.
  // Rows sit in chunks that never move, so growing copies none.
  void ReserveNodeRow();
  // Appends an unattached row with empty lists; counts it in the groups.
  int32_t AppendNodeRow(const VfsNode& node, const VfsNodeAttr& attr);
  // Nodes that carry at least one content-group bit.
  int32_t GroupCount() const { return groupCount_; }
  void AdjustGroupCount(int32_t delta) { groupCount_ += delta; }

  VfsNameStore& Names() { return names_; }
  const VfsNameStore& Names() const { return names_; }
  ItemCache& Cache() { return *cache_; }
  VfsKeyIndex& MainKeyIndex() { return mainKeyIndex_; }
  VfsKeyIndex& AliasIndex() { return aliasIndex_; }
  int32_t EntryRecordSize() const { return entryRecordSize_; }

  // The fields of the volume record; the classes above give them their use.
  char16_t volumeLongName[kVfsVolumeNameUnits] = {};  // "$Volume" when constructed
  char16_t volumeShortName[kVfsVolumeShortUnits] = {};
  int32_t volumeIndex = -1;  // row in the device's volume table; -1 not registered
  int32_t volumeWord = 0;
  uint16_t volumeText = 0;
  FsTypeCode fsType = kFsRaw;
  uint8_t optionByte1 = 0;
  uint8_t extendedAttributes = 0;  // files carry compressed and encrypted attributes
  uint8_t unixModes = 0;  // attributes carry Unix permissions
  DeviceObject* device = nullptr;
  FsReader* reader = nullptr;
  FileRef* editorFile = nullptr;
  int32_t openContext = 0;
  uint8_t structureChanged = 0;  // a child list or entry list changed
  uint8_t pendingMarkChange = 0;
  uint8_t pendingContentChange = 0;
  // The view-mode byte: set while the volume lists its folders as it reads
  // them on demand (the plain view), clear in an assembled virtual file
  // system. The node filter (FsViewExpandNode) reads it.
  uint8_t loadOption = 1;
  uint8_t recoveryOption = 0;
  uint8_t panelOption = 0;
  // While the volume is reset for a new assembly: no entry is read and busy
  // mode cannot be entered.
  uint8_t entriesUnavailable = 0;
  uint8_t removedInherits = 0;  // a removed folder makes everything below it removed
  uint8_t removedView = 1;
  uint8_t linkByNameOnlyForPlaceholders = 0;
  uint8_t busyMode = 0;
  uint8_t deepRead = 0;
  uint8_t recoveryState = 0;
  int32_t updateDepth = 0;
  Progress* progressWindow = nullptr;
  uint8_t shellPanelByte = 0;
  // The index insertion uses by default; a volume building with a private
  // index points it there for the duration.
  VfsKeyIndex* currentKeyIndex = &mainKeyIndex_;
  uint8_t commandState = 0;

 private:
  static constexpr size_t kRowChunkBits = 12;
  static constexpr size_t kRowChunkMask = (size_t(1) << kRowChunkBits) - 1;

  int32_t groupCount_ = 0;
  int32_t nodeCount_ = 0;
  int32_t nodeCapacity_ = 0;  // as the tables have grown, step by step
  std::vector<std::unique_ptr<VfsNodeRow[]>> rowChunks_;
  VfsKeyIndex mainKeyIndex_;
  VfsKeyIndex aliasIndex_;
  int32_t entryRecordSize_;
  VfsNameStore names_;
  std::unique_ptr<ItemCache> cache_;
};

// The update bracket: counts nesting only; busy mode keeps reads away.
void VfsBeginUpdate(VfsTree& tree);
void VfsEndUpdate(VfsTree& tree);
class VfsUpdate {
 public:
  explicit VfsUpdate(VfsTree& tree) : tree_(tree) { VfsBeginUpdate(tree_); }
  ~VfsUpdate() { VfsEndUpdate(tree_); }
  VfsUpdate(const VfsUpdate&) = delete;
  VfsUpdate& operator=(const VfsUpdate&) = delete;

 private:
  VfsTree& tree_;
};

inline bool VfsPlainView(const VfsTree& tree) { return tree.loadOption != 0; }

// The reader's volume extent in bytes; empty without a reader.
ByteSpan VfsReaderVolumeExtent(VfsTree& tree, bool clamp);

// Copies up to 255 and 63 characters; null leaves a name as it is.
void NameRecordSet(VfsTree& tree, const char16_t* longName, const char16_t* shortName);

// Busy mode: long operations wrap their device work in it. Entering fails
// while the entries are unavailable; setting the state already set answers
// false. Leaving refreshes the listing when a read was refused meanwhile.
bool VfsIsBusy(const VfsTree& tree);
bool VfsSetBusyMode(VfsTree& tree, bool on);
bool VfsSuspendRefresh(VfsTree& tree);
void VfsResumeRefresh(VfsTree& tree);
// Records that nodes or their groups (content) or marks changed; the node,
// level count and force flag are the caller's description only.
void VfsNoteChange(VfsTree& tree, int32_t node, int32_t levels, bool force, bool content, bool marks);
struct VfsChanges {
  bool content = false;
  bool marks = false;
};
// Takes and clears the pending changes; nothing while busy.
VfsChanges VfsTakeChanges(VfsTree& tree);

// Validity: a valid node lies in range, is no detached extent node and
// reaches node 0 through its parents.
bool VfsNodeIsValid(const VfsTree& tree, int32_t node);
bool VfsEntryIsValid(const VfsTree& tree, int32_t node, int32_t entry);
bool VfsEntryInRange(const VfsTree& tree, int32_t node, int32_t entry);
bool VfsItemExists(const VfsTree& tree, VfsItemId id);
bool VfsItemIsValid(const VfsTree& tree, VfsItemId id);

}  // namespace zova
