#pragma once
// The file-system view: the second class of every opened volume. It gives
// the tree the volume's cluster geometry and owns its cluster map (which
// intervals of clusters belong to which item), answers the cluster-map
// window's queries and the disk editor's go-to commands from it, and
// introduces the operations through which the file-system volumes open an
// item, step through its data streams, open its structure record in the
// editor and load a folder's children on demand.
#include <cstdint>
#include <memory>
#include <vector>

#include "base/command_ids.h"
#include "base/command_payload.h"
#include "volume/interval_list.h"
#include "volume/vfs_tree.h"

namespace zova {

struct FileRef;

// Go-to commands of the disk editor.
// Queries of the cluster-map window.
constexpr uint16_t kQueryClusterOwner = 13061;
constexpr uint16_t kQueryClusterMap = 13062;

// Owner values of cluster-map intervals: a 38-bit key and flags above it.
constexpr int64_t kOwnerKeyMask = (int64_t(1) << 38) - 1;
constexpr int64_t kOwnerFirstRun = int64_t(1) << 38;  // the interval holds a stream's first run

// An entry id naming a node itself, as iteration produces it.
constexpr int32_t kNodeItself = INT32_MIN;

// One number per node on one axis (item numbers: node n is T[n], its entries
// T[n] + 1 + e), or per key (the key map). Numbers reach 2^47: the high word
// is kept only once a number needs it.
class ItemNumberTable {
 public:
  static constexpr int32_t kStep = 4096;  // nodes per growth

  int32_t Capacity() const { return int32_t(low_.size()); }
  bool HasLow() const { return !low_.empty(); }
  int64_t At(int32_t index) const;
  // Grows to a multiple of kStep as needed; false for a negative index.
  bool Set(int32_t index, int64_t value);
  void Clear();

 private:
  std::vector<uint32_t> low_;
  std::vector<int16_t> high_;  // empty until some number needs it
};

// The editor's position record of a go-to command.
struct EditorPositionRecord {
  FileRef* file = nullptr;
  int64_t offset = -1;
};
template <>
struct CommandPayload<kCmdGotoDirEntry> { using Type = const EditorPositionRecord; };
template <>
struct CommandPayload<kCmdGotoFsEntry> { using Type = const EditorPositionRecord; };
template <>
struct CommandPayload<kCmdGotoFileData> { using Type = const EditorPositionRecord; };
template <>
struct CommandPayload<kCmdEditorEnterItem> { using Type = const EditorPositionRecord; };

// FsViewClusterOwner's answer.
struct ClusterOwnerResult {
  bool found = false;  // the owner was opened at the cluster
  int64_t start = -1;
  int64_t end = -1;
  int64_t next = 0;
  int64_t fileCluster = -1;
  VfsItemId item = {0, -1};
};

// How the owner of a cluster is opened: the item-information arguments.
struct OwnerOpen {
  char16_t* path = nullptr;
  int32_t room = 0;
  int32_t mode = 0;
  FileRef* file = nullptr;
  intptr_t extra = 0;
};

struct ClusterOwnerQuery {
  int64_t cluster = 0;
  int32_t remainder = 0;
  int32_t cursor = -1;
  ClusterOwnerResult result;
  OwnerOpen open;
};
template <>
struct CommandPayload<kQueryClusterOwner> { using Type = ClusterOwnerQuery; };

class FsView;
// The view whose cluster map changed.
template <>
struct CommandPayload<kCmdClusterMapChanged> { using Type = FsView; };

// Ties the reader to the volume that owns it: the editor's owner commands
// that the reader does not answer itself (Directory Entry, FS Entry, File
// Data, Enter on an item) go to the volume with the editor's position, and
// what the volume opens lands in the reader's editor file.
void FsReaderAttachVolume(FsReader& reader, VfsTree& volume);

class FsView : public VfsTree {
 public:
  // The reader's geometry: cluster area, first cluster number, cluster size.
  FsView(const VfsTreeSource& source, int32_t entryRecordSize);
  ~FsView() override;

  uintptr_t VfsHandleCommand(View* target, uint16_t command, uintptr_t info) override;
  uintptr_t VfsHandleQuery(uint16_t command, uintptr_t info) override;
  void VfsEnableCommands(Menu* menu) override;

  // Opens the item's directory entry or file-system record in the editor.
  virtual bool FsViewOpenItemRecord(VfsItemId item, uint16_t command, intptr_t extra, FileRef* file);
  // Writes the item's full path (room: characters left) and opens its data.
  virtual bool FsViewItemInfo(VfsItemId item, char16_t* path, int32_t& room, int32_t mode, FileRef* file,
                              intptr_t extra);
  // Moves the file to the item's next data stream; false when none is left.
  virtual bool FsViewNextStream(VfsItemId item, int32_t mode, FileRef& file, intptr_t extra);
  virtual ClusterOwnerResult FsViewClusterOwner(int32_t remainder, int32_t& cursor, int64_t cluster,
                                                OwnerOpen& open);
  virtual bool FsViewHasClusterMap();
  // Loads the node's children; aborted when the user stopped it.
  virtual bool FsViewExpandNode(int32_t node, intptr_t argument, bool& aborted, bool keepOption, bool inlineCall);
  virtual IntervalList* FsViewClusterMap();
  // Build Cluster Map (command 4755): asks the options and builds; then
  // posts the command that asked for the map, when one did.
  virtual bool VolumeBuildClusterMap(View* owner, uint16_t command);

  uint8_t virtualFsSupported = 0;
  uint8_t altStreamsSupported = 0;
  uint8_t structuresSupported = 1;
  uint8_t reservedOption = 0;
  uint8_t mapBuilt = 0;
  std::unique_ptr<IntervalList> clusterMap;
  ItemNumberTable itemNumbers;
  ItemNumberTable keyMap;  // in use while its capacity is not 0
  int64_t keyMapLimit = 0;
  int64_t clusterAreaStart = 0;  // device byte position of the first cluster
  int64_t firstCluster = 0;
  int32_t clusterSize = 0;
  // Options of the last Build Cluster Map.
  uint8_t mapUseVirtualFs = 0;
  uint8_t mapFsStructures = 1;
  uint8_t mapAltStreams = 1;
  uint8_t mapMftFast = 0;
  int32_t mapCategories = 0;
};

// The item an owner key stands for; false for none.
bool FsViewOwnerToItem(const FsView& view, int64_t key, VfsItemId& item);
// The map interval that holds a cluster, and its item.
struct BlockOwnerResult {
  bool found = false;
  int64_t start = -1;
  int64_t length = 0;
  int64_t next = 0;
  VfsItemId item = {0, -1};
};
BlockOwnerResult FsViewBlockOwner(FsView& view, int32_t& cursor, int64_t cluster);
// Frees the map and its item numbering; notify tells the windows bound to it.
void FsViewFreeClusterMap(FsView& view, bool notify = false);
// The path of the folder that holds the item and a backslash, taken off the
// room (characters); nothing below a room of 40. An entry's folder takes at
// most two thirds of the room, leaving the rest for its name.
int32_t FsViewAppendPathPart(FsView& view, VfsItemId item, char16_t* buffer, int32_t& room);

}  // namespace zova
