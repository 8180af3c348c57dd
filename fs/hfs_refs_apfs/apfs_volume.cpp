/*
 * Builds the volume's tree out of naming records, in two ways. The plain view starts with an
 * unloaded root and reads one directory's records when VolumeLoadChildren asks for them; the
 * assembly sorts the object map's mappings into live and older ones and walks the leaves of both.
 * Both ways end in AddFsRecord, which turns directories into nodes and files into list entries.
 * The value of each such node or entry is an index into places_, so that list and the tree must be
 * cleared together.
 */
#include "fs/hfs_refs_apfs/apfs_volume.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/format.h"
#include "base/message_ids.h"
#include "device/device.h"
#include "volume/fixed_folders.h"
#include "volume/panel_commands.h"
#include "volume/vfs_content.h"
#include "volume/vfs_insert.h"
#include "volume/vfs_link.h"
#include "volume/volume_views.h"

namespace zova {
namespace {

// The private key index of the tree that older mappings name.
constexpr int32_t kOlderKeyIndex = 1;
constexpr uint32_t kProgressStep = 64;
constexpr uint64_t kApfsFirstUserId = 10;

// A node's key is an object id split in two: 0x100000002 gives low 2 and high 1.
// VolumeLoadChildren joins the halves through uint32_t again, so a half with its top bit set is
// not sign-extended.
int32_t KeyLow(uint64_t id) { return int32_t(uint32_t(id)); }
int32_t KeyHigh(uint64_t id) { return int32_t(uint32_t(id >> 32)); }

// Lets through just leaves of a file-system tree: the entries of an index node or of another tree
// would be misread as naming records.
bool WalkableLeaf(const ApfsNode& n) {
  const uint32_t type = n.header.type & kApfsTypeMask;
  return n.Leaf() && (type == kApfsTypeBtreeRoot || type == kApfsTypeBtreeNode) &&
         (n.header.type & kApfsStorageMask) == 0 && n.header.subtype == kApfsSubtypeFsTree;
}

}  // namespace

// The reader is kept by reference and must outlive the volume. A volume without a name shows as
// "APFS".
ApfsVolume::ApfsVolume(ApfsReaderNav& reader)
    : FsVolume(VfsTreeSource{&reader, reader.device, kFsApfsVolume, reader.editorFile},
               int32_t(sizeof(VfsEntryRecord))),
      reader_(reader) {
  optionByte1 = 1;
  unixModes = 1;
  NameRecordSet(*this, reader.params().name[0] ? reader.params().name : u"APFS", u"APFS");
  VolumeEnsureExtraRoot(*this);
}

// Indexes into places_ live in the nodes and entries that the base call drops; without clearing
// placed_, the next assembly would take its files for duplicates.
void ApfsVolume::VfsClearTree() {
  places_.clear();
  placed_.clear();
  folders_ = files_ = 0;
  FsVolume::VfsClearTree();
}

// The root is added only while kVfsRootNode is the next node number to be given out. In the plain
// view it is marked as not loaded, so its children are read on opening; in the assembly the walk
// fills it.
void ApfsVolume::VolumeBuildVirtualFolders() {
  FsVolume::VolumeBuildVirtualFolders();
  if (NodeCount() != kVfsRootNode) return;
  VfsNodeRequest r;
  r.key1 = KeyLow(kApfsRootDirId);
  r.code = kVfsCodePlaceholder;
  r.flags = plainView_ ? kVfsNotLoaded : 0;
  r.options = kVfsInsertAlwaysNew;
  VfsAddNamedNode(*this, r);
}

// Gives the index to store as a node's or entry's value, or -1 when it would no longer fit 32
// bits. Places are only appended until the tree is cleared, so an index stays good; a pointer from
// PlaceOf may not survive the next AddPlace.
int32_t ApfsVolume::AddPlace(ApfsPlace place) {
  if (places_.size() >= size_t(INT32_MAX)) return -1;
  places_.push_back(std::move(place));
  return int32_t(places_.size() - 1);
}

// Null for a placeholder directory, whose own record has not been placed, and for an id or value
// out of range.
const ApfsPlace* ApfsVolume::PlaceOf(VfsItemId id) const {
  if (!InRange(id.node)) return nullptr;
  int32_t value = -1;
  if (VfsItemIsNode(id)) {
    if (VfsIsPlaceholder(Attr(id.node).code)) return nullptr;
    value = Attr(id.node).value;
  } else {
    if (!VfsEntryInRange(*this, id.node, id.entry)) return nullptr;
    value = Row(id.node).entries.At(id.entry).value;
  }
  return value >= 0 && size_t(value) < places_.size() ? &places_[size_t(value)] : nullptr;
}

// Leaves come in any order, so a child may be seen before its parent. The placeholder made here
// holds the children until AddFsRecord meets the directory's own record.
int32_t ApfsVolume::NodeOfDirectory(uint64_t id, bool older) {
  if (id == kApfsRootParentId) return kVfsVolumeNode;
  // In the key index in use: an older tree's directories are its own.
  const int32_t found = VfsFindByKey(*this, *currentKeyIndex, KeyLow(id), KeyHigh(id));
  if (found >= 0) return found;
  return VfsAddNode(*this, KeyLow(id), KeyHigh(id), kVfsCodePlaceholder, 0, older ? kVfsRemoved : 0);
}

// What a record says of the item it names.
bool ApfsVolume::DecodeNaming(const ApfsEntry& e, ApfsNamedRecord& rec) const {
  switch (ApfsKeyType(e.key)) {
    case kApfsRecDirRecord: return ApfsDecodeDirRecord(e.key, e.value, rec) && rec.id != 0;
    case kApfsRecSiblingLink:
      // A hard link's name: a file under the link's parent.
      return !plainView_ && ApfsDecodeSiblingLink(e.key, e.value, rec) && rec.id != 0 && rec.parent != 0;
    case kApfsRecInode: {
      // The assembly also places an inode by its own name and parent: its
      // directory record may lie in a node no mapping names any more.
      ApfsInode inode;
      if (plainView_ || !ApfsDecodeInode(e.key, e.value, inode) || inode.nameLength == 0) return false;
      rec = ApfsNamedRecord{};
      rec.id = inode.id;
      rec.parent = inode.parent;
      rec.flags = inode.Directory() ? kApfsDirEntryDirectory : 0;
      rec.nameLength = inode.nameLength;
      std::copy(inode.name, inode.name + inode.nameLength + 1, rec.name);
      return true;
    }
    default: return false;
  }
}

void ApfsVolume::AddFsRecord(int32_t parent, const ApfsEntry& e, const ApfsNode& node, uint32_t index, bool older) {
  ApfsNamedRecord rec;
  if (!DecodeNaming(e, rec)) return;
  // The live root is the fixed "$Root"; an older tree's gets a node of its own.
  if (rec.id == kApfsRootDirId && !older) return;
  // Only the assembly passes -1; the plain view already knows the node it is filling.
  if (parent < 0) parent = NodeOfDirectory(rec.parent, older);
  if (parent < 0) return;
  // The file system's own items (the private directory) hang in "$MetaData".
  if (parent == kVfsVolumeNode && rec.id > kApfsRootDirId && rec.id < kApfsFirstUserId) parent = kVfsMetaDataNode;
  ApfsPlace place;
  place.id = rec.id;
  place.block = node.block;
  place.index = index;
  place.older = older;
  place.directory = rec.Directory();
  place.name.assign(rec.name, size_t(rec.nameLength));
  const VfsName vname{rec.name, uint8_t(std::min(rec.nameLength, 255)), 0};
  if (!rec.Directory()) {
    if (parent == kVfsVolumeNode) parent = kVfsNonameNode;
    // In the assembly a file can be named by its directory record, a sibling link and its inode;
    // the same name in the same folder is listed once, while a hard link with another name or
    // folder gets its own entry. The plain view reads directory records alone and needs no such
    // check.
    if (!plainView_ && !placed_.emplace(parent, rec.id, place.name).second) return;
    // Moves the name out of place, so it has to follow the duplicate check that reads it.
    const int32_t value = AddPlace(std::move(place));
    if (value < 0) return;
    VfsEntryListAdd(*this, parent, older ? kVfsEntryRemoved : 0, value, 0, VfsEntryCaption{&vname, false}, nullptr);
    Attr(parent).flags &= ~kVfsEmpty;
    ++files_;
    return;
  }
  VfsNodeRequest r;
  r.key1 = KeyLow(rec.id);
  r.key2 = KeyHigh(rec.id);
  r.code = 0;
  r.flags = (plainView_ ? kVfsNotLoaded : 0) | (older ? kVfsRemoved : 0);
  r.name = &vname;
  const int32_t known = VfsFindByKey(*this, *currentKeyIndex, r.key1, r.key2);
  // A directory that already has its record and a parent keeps its first place; a placeholder or
  // an unattached node goes on to be completed.
  if (known >= 0 && !VfsIsPlaceholder(Attr(known).code) && Node(known).parent != -1) return;
  r.value = AddPlace(std::move(place));
  if (r.value < 0) return;
  const VfsInsertResult added = VfsAddNamedNode(*this, r);
  if (added.node < 0) return;
  ++folders_;
  // The node may be the placeholder of an earlier child: it becomes a real directory and takes
  // over the new place.
  if (VfsIsPlaceholder(Attr(added.node).code)) {
    Attr(added.node).code = 0;
    Attr(added.node).value = r.value;
  }
  // A directory under itself or one of its descendants is refused by the
  // volume core's ancestor guard.
  if (Node(added.node).parent == -1 && added.node != parent) VfsAttachChild(*this, parent, added.node);
}

// Plain view: the records of a directory lie side by side in the tree, so the loop seeks the first
// and stops at the first key of another id or type.
void ApfsVolume::VolumeLoadChildren(int32_t node, intptr_t, FsStatus& status) {
  status = kFsOk;
  if (!InRange(node) || node < kVfsRootNode || !reader_.HasTrees()) {
    status = reader_.treeStatus() != kFsOk ? reader_.treeStatus() : kApfsBadStructure;
    return;
  }
  const uint64_t id = uint64_t(uint32_t(Node(node).key1)) | (uint64_t(uint32_t(Node(node).key2)) << 32);
  ApfsTreeCursor c = reader_.FsCursor();
  for (bool more = reader_.FsSeek(c, id, kApfsRecDirRecord); more; more = c.Next()) {
    const ApfsEntry e = c.Current();
    if (ApfsKeyOid(e.key) != id || ApfsKeyType(e.key) != kApfsRecDirRecord) break;
    AddFsRecord(node, e, *c.Node(), c.Index(), false);
  }
  status = c.status();
  // A stop by the user is no damage, so it leaves the directory without the error mark.
  if (status != kFsOk && status != kFsAborted) Attr(node).flags |= kVfsReadError;
}

void ApfsVolume::WalkLeaf(const ApfsNode& node, bool older) {
  if (!WalkableLeaf(node)) return;
  for (uint32_t i = 0; i < node.count; ++i) {
    const std::optional<ApfsEntry> e = node.Entry(i);
    if (e) AddFsRecord(-1, *e, node, i, older);
  }
}

// Every node the object map maps: the newest mapping of an id not past the
// volume's transaction id is live, any other one names an older node.
void ApfsVolume::WalkLiveTrees() {
  ApfsObjectMap* omap = reader_.omap();
  if (!omap) return;
  struct Mapping {
    uint64_t oid = 0;
    ApfsOmapMapping m;
  };
  std::vector<Mapping> live, older;
  ApfsTreeCursor c(omap->root(), omap->OmapChildReader(), omap->geometry().blockLimit);
  const uint64_t limit = omap->maxXid();
  std::optional<Mapping> pending;
  // Keys ascend by object id, then transaction id, so pending is the newest usable mapping of its
  // id so far. With a limit of 4 and one id mapped at 2, 3 and 5: 2 waits, 3 sends it to older and
  // waits, 5 sends 3 to live and itself goes to older.
  for (bool more = c.First(); more; more = c.Next()) {
    const ApfsEntry e = c.Current();
    Mapping m;
    m.oid = LoadLe64(e.key.data());
    m.m = ApfsOmapValueAddress(e.value);
    m.m.xid = LoadLe64(e.key.data() + 8);
    // Skipped before it can push out a pending mapping that does have a block.
    if (m.m.block == 0) continue;
    if (pending && (pending->oid != m.oid || m.m.xid > limit)) {
      live.push_back(*pending);
      pending.reset();
    }
    if (m.m.xid > limit) {
      older.push_back(m);
      continue;
    }
    if (pending) older.push_back(*pending);
    pending = m;
  }
  if (pending) live.push_back(*pending);
  if (c.aborted()) return;
  const ApfsGeometry g = omap->geometry();
  // At least 1, as Progress divides by it.
  const uint64_t total = std::max<uint64_t>(1, live.size() + older.size());
  uint64_t done = 0;
  const auto walk = [&](const std::vector<Mapping>& list, bool old) {
    for (const Mapping& m : list) {
      if (++done % kProgressStep == 0 && !Progress(done, total)) return false;
      FsStatus s = kFsOk;
      // The mapping's id and transaction id go along as what the node has to match. A node that
      // gives null is passed over and the walk goes on; only an abort ends it.
      const ApfsNodePtr node = ApfsReadNodeAt(reader_.deviceRead(), g, -1, m.m.block, m.m.size,
                                              ApfsExpect{0, kApfsSubtypeFsTree, m.m.xid, m.oid}, s);
      if (s == kFsAborted) return false;
      if (node) WalkLeaf(*node, old);
    }
    return true;
  };
  if (!walk(live, false)) return;
  // Both trees use the same object ids: in the live index an older directory would be found as the
  // live node. The index is reset even when the older walk is stopped.
  VolumeUsePrivateKeyIndex(*this, kOlderKeyIndex);
  walk(older, true);
  VolumeResetKeyIndex(*this);
}

bool ApfsVolume::Progress(uint64_t done, uint64_t total) {
  if (Views().ProgressAbort(progressWindow, false)) return false;
  char counts[48];
  std::snprintf(counts, sizeof counts, "File System...~# %llu/%llu", static_cast<unsigned long long>(done),
                static_cast<unsigned long long>(total));
  std::u16string text(counts, counts + std::strlen(counts));
  // Capped at 100: 128 of 300 gives 42.
  const int32_t percent = int32_t(std::min(done, total) * 100 / total);
  ArgRecord a;
  a.ptr(text.c_str()).u32(uint32_t(percent)).u32(uint32_t(folders_)).u64(files_);
  Views().ProgressText(progressWindow, kMsgWalkProgress, &a, percent);
  return true;
}

// A cancelled dialog returns before the current tree is touched. A stopped walk still reaches
// FinishAssembly, so the part placed so far is settled and shown.
bool ApfsVolume::VolumeAssembleVfs(void* owner, uint32_t modeFlags) {
  VfsAssemblyOptions options;
  VolumeGetVfsOptions(options);
  options.volume = this;
  options.pureResultsAvailable = reader_.HasTrees();
  if (!Views().OpenVolumeModeDialog(owner, options, modeFlags & kAssembleQuickScan ? kOpenModeQuick : 0))
    return false;
  // Set ahead of the reset and the walk: the root's flags and the record types DecodeNaming
  // accepts depend on it.
  plainView_ = false;
  VolumeResetView(*this, loadOption, options);
  if (device) Views().RunGuarded(*device, [this] {
      WalkLiveTrees();
      return 0;
    }, &progressWindow);
  FinishAssembly();
  return true;
}

void ApfsVolume::FinishAssembly() {
  // The root of the older tree hangs under the volume node with the folders
  // whose parent was never seen.
  VfsSettleAssembledTree(*this);
}

// The cast tests the reader's real type, so a foreign reader gives null instead of a volume.
std::unique_ptr<FsVolume> MakeApfsVolume(FsReader& reader) {
  auto* apfs = dynamic_cast<ApfsReaderNav*>(&reader);
  if (!apfs) return nullptr;
  return std::make_unique<ApfsVolume>(*apfs);
}

}  // namespace zova
