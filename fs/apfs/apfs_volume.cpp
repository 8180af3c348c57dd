/*
 * Builds the browsable tree of an APFS volume in two ways. In the plain view a folder's directory
 * records are looked up in the live tree when its children are loaded; an assembly instead reads
 * the nodes that the object map names and, if wanted, the leaves found by a scan. Both ways end in
 * AddFsRecord, which files an item under its parent and stores where its record lies in places_.
 * The tree keeps only an index into places_, so the two must be filled and cleared together. An
 * assembly walks live leaves first, then older and found ones, since later records are merged
 * against what is already listed.
 */
#include "fs/apfs/apfs_volume.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "base/format.h"
#include "base/message_ids.h"
#include "device/device.h"
#include "fs/apfs/apfs_facts.h"
#include "fs/apfs/apfs_found_fields.h"
#include "fs/common/volume_commands.h"
#include "volume/fixed_folders.h"
#include "volume/panel_commands.h"
#include "volume/scan_results.h"
#include "volume/vfs_content.h"
#include "volume/vfs_insert.h"
#include "volume/vfs_link.h"
#include "volume/volume_description.h"
#include "volume/volume_views.h"

namespace zova {
namespace {

// The private key index of the tree that older mappings name.
constexpr int32_t kOlderKeyIndex = 1;
// The number of leaves between two progress updates, which are also the points where the walk's
// own counter lets it stop.
constexpr uint32_t kProgressStep = 64;
constexpr uint64_t kApfsFirstUserId = 10;
// Bit 0 of the open dialog's option word: "Include all old file entries".
constexpr uint32_t kApfsAllOldEntries = 0x1;

// Tree nodes are keyed by two 32-bit halves. Id 0x100000002 gives low 2 and high 1;
// VolumeLoadChildren joins them again.
int32_t KeyLow(uint64_t id) { return int32_t(uint32_t(id)); }
int32_t KeyHigh(uint64_t id) { return int32_t(uint32_t(id >> 32)); }

// Accepts only leaves of the file-system tree whose storage bits are zero, which in APFS marks a
// virtual object, one addressed through an object map.
bool WalkableLeaf(const ApfsNode& n) {
  const uint32_t type = n.header.type & kApfsTypeMask;
  return n.Leaf() && (type == kApfsTypeBtreeRoot || type == kApfsTypeBtreeNode) &&
         (n.header.type & kApfsStorageMask) == 0 && n.header.subtype == kApfsSubtypeFsTree;
}

}  // namespace

ApfsVolume::ApfsVolume(ApfsReaderNav& reader)
    : FsVolume(VfsTreeSource{&reader, reader.device, kFsApfsVolume, reader.Navigator().editorFile},
               int32_t(sizeof(VfsEntryRecord))),
      reader_(reader) {
  optionByte1 = 1;
  unixModes = 1;
  assemblyState_.chosenMode = int32_t(VfsOpenMode::Default);
  // A volume without a name of its own is shown as "APFS".
  NameRecordSet(*this, reader.params().name[0] ? reader.params().name : u"APFS", u"APFS");
  VolumeEnsureExtraRoot(*this);
}

bool ApfsVolume::VfsDescribeVolume(VolumeDescription& out) {
  const ApfsVolumeParams& p = reader_.params();
  // The volume superblock has no backup copy of its own.
  out = VolumeDescriptionFrom(*this, p.verdict, kCopyAbsent, 0);
  out.recordView = kApfsKindObject;
  out.verifyVerdicts = {uint32_t(p.state), 0};
  out.params = &p;
  out.paramsSize = sizeof(ApfsVolumeParams);
  return true;
}

void ApfsVolume::VfsEnableCommands(Menu* menu) { VolumeEnableFoundCommands(*this, menu); }

bool ApfsVolume::FsViewExpandNode(int32_t node, intptr_t argument, bool& aborted, bool keepOption, bool inlineCall) {
  return VolumeExpandPlainView(*this, plainView_, -1, node, argument, aborted, keepOption, inlineCall);
}

// Nodes and entries hold indexes into places_, and placed_ refers to parent nodes and to places,
// so none of them may outlive the others. optionWord_ and plainView_ are left alone, because they
// are choices about how to build a tree and not part of one.
void ApfsVolume::VfsClearTree() {
  places_.clear();
  groups_.clear();
  grouping_.reset();
  found_.clear();
  foundLoaded_ = false;
  foundGroup_.clear();
  foundByOid_.clear();
  foundKeys_.Clear();
  placed_.clear();
  folders_ = files_ = 0;
  FsVolume::VfsClearTree();
}

void ApfsVolume::VolumeBuildVirtualFolders() {
  FsVolume::VolumeBuildVirtualFolders();
  // The found-object folders are reached through "$MetaData".
  if (InRange(kVfsFragmentsNode) && Node(kVfsFragmentsNode).parent == kVfsMetaDataNode &&
      Node(kVfsMetaDataNode).parent == -1)
    VfsAttachChild(*this, kVfsVolumeNode, kVfsMetaDataNode);
  // The root is added only when its fixed number is the next one to be given out, so a second call
  // doesn't add another.
  if (NodeCount() != kVfsRootNode) return;
  VfsNodeRequest r;
  r.key1 = KeyLow(kApfsRootDirId);
  // The root starts as a placeholder, so PlaceOf gives nothing for it. In the plain view it is
  // also flagged as not loaded.
  r.code = kVfsCodePlaceholder;
  r.flags = plainView_ ? kVfsNotLoaded : 0;
  r.options = kVfsInsertAlwaysNew;
  VfsAddNamedNode(*this, r);
}

// Returns the index to store in the tree, or -1 when the 32-bit index range is used up; callers
// then leave the item out.
int32_t ApfsVolume::AddPlace(ApfsPlace place) {
  if (places_.size() >= size_t(INT32_MAX)) return -1;
  places_.push_back(std::move(place));
  return int32_t(places_.size() - 1);
}

// Nodes carry the index in their attributes, entries in their own row. The pointer leads into a
// growing vector, so adding a place may invalidate it.
const ApfsPlace* ApfsVolume::PlaceOf(VfsItemId id) const {
  if (!InRange(id.node)) return nullptr;
  int32_t value = -1;
  if (VfsItemIsNode(id)) {
    // A placeholder stands for a directory known only from its children, so no record and no place
    // belong to it yet.
    if (VfsIsPlaceholder(Attr(id.node).code)) return nullptr;
    value = Attr(id.node).value;
  } else {
    if (!VfsEntryInRange(*this, id.node, id.entry)) return nullptr;
    value = Row(id.node).entries.At(id.entry).value;
  }
  return value >= 0 && size_t(value) < places_.size() ? &places_[size_t(value)] : nullptr;
}

// Finds or makes the node of a parent directory. Leaves come in no useful order, so a child may
// turn up before its directory; a placeholder then holds the child until AddFsRecord meets the
// directory's own record.
int32_t ApfsVolume::NodeOfDirectory(uint64_t id, const WalkMarks& marks) {
  if (id == kApfsRootParentId) return kVfsVolumeNode;
  // In the key index in use: an older tree's directories are its own.
  const int32_t found = VfsFindByKey(*this, *currentKeyIndex, KeyLow(id), KeyHigh(id));
  if (found >= 0) return found;
  // A placeholder takes the marks of the leaf that first mentioned it.
  const uint32_t flags = (marks.older ? kVfsRemoved : 0) | (marks.found >= 0 ? kVfsFound : 0);
  return VfsAddNode(*this, KeyLow(id), KeyHigh(id), kVfsCodePlaceholder, 0, flags);
}

// What a record says of the item it names.
bool ApfsVolume::DecodeNaming(const ApfsEntry& e, ApfsNamedRecord& rec, bool everyRecord) const {
  // Sibling links and inodes count as names only when everyRecord is set. That is the same
  // condition under which AddFsRecord merges files, so the several records that name one file
  // don't each give an entry.
  switch (ApfsKeyType(e.key)) {
    case kApfsRecDirRecord: return ApfsDecodeDirRecord(e.key, e.value, rec) && rec.id != 0;
    case kApfsRecSiblingLink:
      // A hard link's name: a file under the link's parent.
      return everyRecord && ApfsDecodeSiblingLink(e.key, e.value, rec) && rec.id != 0 && rec.parent != 0;
    case kApfsRecInode: {
      // The assembly also places an inode by its own name and parent: its
      // directory record may lie in a node no mapping names any more.
      ApfsInode inode;
      // Without a name from its extended fields an inode can't be listed.
      if (!everyRecord || !ApfsDecodeInode(e.key, e.value, inode) || inode.nameLength == 0) return false;
      rec = ApfsNamedRecord{};
      rec.id = inode.id;
      rec.parent = inode.parent;
      // Inodes have no directory-entry flags, so the type is translated for rec.Directory() to
      // work alike for the three kinds of record.
      rec.flags = inode.Directory() ? kApfsDirEntryDirectory : 0;
      rec.nameLength = inode.nameLength;
      // One unit beyond the length is copied, which is the terminator; both arrays have 256 units
      // for names of up to 255.
      std::copy(inode.name, inode.name + inode.nameLength + 1, rec.name);
      return true;
    }
    default: return false;
  }
}

// Files one naming record as an entry and one directory record as a node. A negative parent means
// that the record's own parent id decides; the plain view passes the opened folder instead.
// Records that name nothing, or whose parent can't be made, are dropped without a message, so a
// walk goes on past them.
void ApfsVolume::AddFsRecord(int32_t parent, const ApfsEntry& e, const ApfsNode& node, uint32_t index,
                             const WalkMarks& marks) {
  ApfsNamedRecord rec;
  // Direct marks ask for the full treatment even in the plain view.
  const bool assembled = !plainView_ || marks.direct;
  if (!DecodeNaming(e, rec, assembled)) return;
  // The live root is the fixed "$Root"; another group's gets a node of its own.
  if (rec.id == kApfsRootDirId && !VolumeUsesPrivateKeyIndex(*this)) return;
  if (parent < 0) parent = NodeOfDirectory(rec.parent, marks);
  if (parent < 0) return;
  // The file system's own items (the private directory) hang in "$MetaData".
  if (parent == kVfsVolumeNode && rec.id > kApfsRootDirId && rec.id < kApfsFirstUserId) parent = kVfsMetaDataNode;
  ApfsPlace place;
  place.id = rec.id;
  // A node read by byte position may carry no block number. It is then derived from the distance
  // to the container's start: 8192 bytes past it with 4096-byte blocks is block 2. With neither
  // known, 0 stays.
  place.block = node.block != 0 || node.position < 0 ? node.block
                                                       : uint64_t(node.position - reader_.params().containerStart) /
                                                             reader_.blockSize();
  place.index = index;
  place.older = marks.older;
  place.directory = rec.Directory();
  place.group = marks.group;
  place.found = marks.found;
  place.xid = node.header.xid;
  place.name.assign(rec.name, size_t(rec.nameLength));
  // This name points into rec, while the place holds its own copy that outlives the call. The
  // length field is one byte, hence the cap at 255.
  const VfsName vname{rec.name, uint8_t(std::min(rec.nameLength, 255)), 0};
  if (!rec.Directory()) {
    // Files are not hung directly under the volume node; one whose parent is the volume itself
    // goes to the fixed folder for such items.
    if (parent == kVfsVolumeNode) parent = kVfsNonameNode;
    uint32_t word = (marks.older ? kVfsEntryRemoved : 0) | (marks.found >= 0 ? kVfsEntryFound : 0);
    std::vector<ApfsFileVersion>* known = nullptr;
    ApfsFileVersion version = VersionOf(e, node, index, word);
    if (assembled) {
      // Versions are gathered by parent, id and name together, so a hard link in another folder or
      // under another name has a list of its own.
      known = &placed_[{parent, rec.id, place.name}];
      size_t at = 0;
      const ApfsVersionMerge merge = MergeVersion(*known, version, place, at);
      switch (merge) {
        case ApfsVersionMerge::kDrop: return;
        case ApfsVersionMerge::kComplete: {
          ApfsFileVersion& k = (*known)[at];
          // The new record knows the data better than the listed one, so the entry stays and only
          // its version and place are updated. A zero block count never replaces a known one.
          k.firstBlock = version.firstBlock;
          if (version.blocks) k.blocks = version.blocks;
          // The listed entry now names this record.
          places_[size_t(k.value)] = std::move(place);
          return;
        }
        case ApfsVersionMerge::kAdd:
          // Beside a version already listed, one from an older or found leaf is shown as removed,
          // even if the leaf itself wasn't marked older.
          if (!known->empty() && (marks.older || marks.found >= 0)) word |= kVfsEntryRemoved;
          break;
      }
    }
    // The place is moved from here on. Its index goes both into the version, for later merges, and
    // into the entry, for PlaceOf.
    const int32_t value = AddPlace(std::move(place));
    if (value < 0) return;
    if (known) {
      version.value = value;
      known->push_back(version);
    }
    VfsEntryListAdd(*this, parent, word, value, 0, VfsEntryCaption{&vname, false}, nullptr);
    // The folder now has content, so a mark of being empty must go.
    Attr(parent).flags &= ~kVfsEmpty;
    ++files_;
    return;
  }
  VfsNodeRequest r;
  r.key1 = KeyLow(rec.id);
  r.key2 = KeyHigh(rec.id);
  r.code = 0;
  r.flags = (plainView_ ? kVfsNotLoaded : 0) | (marks.older ? kVfsRemoved : 0) | (marks.found >= 0 ? kVfsFound : 0);
  r.name = &vname;
  const int32_t known = VfsFindByKey(*this, *currentKeyIndex, r.key1, r.key2);
  // The first real record of a directory wins: once it is named and has a parent, later ones are
  // ignored. Placeholders and unattached nodes go on, as do direct links, which may show a known
  // directory in a further spot.
  if (!marks.direct && known >= 0 && !VfsIsPlaceholder(Attr(known).code) && Node(known).parent != -1) return;
  r.value = AddPlace(std::move(place));
  if (r.value < 0) return;
  const VfsInsertResult added = VfsAddNamedNode(*this, r);
  if (added.node < 0) return;
  ++folders_;
  // The insertion may return the placeholder made earlier for a child. Clearing the code and
  // setting the value here turns it into a real directory, with its children kept.
  if (VfsIsPlaceholder(Attr(added.node).code)) {
    Attr(added.node).code = 0;
    Attr(added.node).value = r.value;
  }
  if (marks.direct) {
    VfsLinkFoundNode(*this, parent, added.node, VfsLinkDetails{0, r.value, kVfsFound, &vname, nullptr});
    return;
  }
  // A directory under itself or one of its descendants is refused by the
  // volume core's ancestor guard.
  if (Node(added.node).parent == -1 && added.node != parent) VfsAttachChild(*this, parent, added.node);
}

// With "Include all old file entries" every leaf's version is listed: only
// the records of one leaf merge.
ApfsVersionMerge ApfsVolume::MergeVersion(const std::vector<ApfsFileVersion>& known, const ApfsFileVersion& v,
                                          const ApfsPlace& place, size_t& at) const {
  // Without the option, the new version is weighed against all versions known for this name.
  if (!(optionWord_ & kApfsAllOldEntries)) return ApfsMergeFileVersion(known, v, at);
  std::vector<ApfsFileVersion> sameLeaf;
  std::vector<size_t> sameAt;
  for (size_t i = 0; i < known.size(); ++i) {
    const ApfsPlace& p = places_[size_t(known[i].value)];
    // Block and found index together identify the leaf; two records from the same leaf describe
    // the same state of the file.
    if (p.block != place.block || p.found != place.found) continue;
    sameLeaf.push_back(known[i]);
    sameAt.push_back(i);
  }
  const ApfsVersionMerge merge = ApfsMergeFileVersion(sameLeaf, v, at);
  // The merge counted within the reduced list, but the caller indexes the full one. If versions 1
  // and 3 come from this leaf, a result of 1 must become 3.
  if (merge == ApfsVersionMerge::kComplete) at = sameAt[at];
  return merge;
}

// What a naming record tells of the file's data: an inode with its own data
// stream gives its first block (from the extents after it in the leaf) and
// its block count.
ApfsFileVersion ApfsVolume::VersionOf(const ApfsEntry& e, const ApfsNode& node, uint32_t index, uint32_t marks) const {
  ApfsFileVersion v;
  v.marks = marks;
  ApfsInode inode;
  // Only an inode with data can say more than its marks. Leaving size 0 out also keeps the
  // subtraction below from wrapping.
  if (ApfsKeyType(e.key) != kApfsRecInode || !ApfsDecodeInode(e.key, e.value, inode) || inode.size == 0) return v;
  // A private id other than the inode's own means that the extents are keyed by that id, so
  // looking them up by inode id would be wrong.
  if (inode.privateId != 0 && (inode.privateId & kApfsOidMask) != inode.id) return v;
  v.firstBlock = ApfsFirstExtentBlock(node, index, inode.id);
  // Rounds up to whole blocks: with 4096-byte blocks, 4096 bytes take 1 and 4097 take 2.
  v.blocks = (inode.size - 1) / reader_.blockSize() + 1;
  return v;
}

void ApfsVolume::VolumeLoadChildren(int32_t node, intptr_t, FsStatus& status) {
  status = kFsOk;
  // Nodes below the root are fixed folders with no directory records in the tree. A reader that
  // failed to open its trees passes on its own status.
  if (!InRange(node) || node < kVfsRootNode || !reader_.HasTrees()) {
    status = reader_.treeStatus() != kFsOk ? reader_.treeStatus() : kApfsBadStructure;
    return;
  }
  // The halves are stored signed; going through uint32_t first keeps a high bit in the low half
  // from spreading over the upper one.
  const uint64_t id = uint64_t(uint32_t(Node(node).key1)) | (uint64_t(uint32_t(Node(node).key2)) << 32);
  ApfsTreeCursor c = reader_.FsCursor();
  // Entries are sorted by key, so a directory's records lie together and the first entry with
  // another id or type ends the list.
  for (bool more = reader_.FsSeek(c, id, kApfsRecDirRecord); more; more = c.Next()) {
    const ApfsEntry e = c.Current();
    if (ApfsKeyOid(e.key) != id || ApfsKeyType(e.key) != kApfsRecDirRecord) break;
    AddFsRecord(node, e, *c.Node(), c.Index(), WalkMarks{});
  }
  status = c.status();
  // Children added before an error stay, and the node is flagged as incomplete. A user's abort is
  // not an error and leaves no flag.
  if (status != kFsOk && status != kFsAborted) Attr(node).flags |= kVfsReadError;
}

// The returned number is the index in groups_, which the marks of a walk carry as their group.
int32_t ApfsVolume::NewGroup() {
  groups_.push_back(std::make_shared<ApfsInodeIndex>(reader_.deviceRead(), ApfsGeometryOf(reader_.params())));
  return int32_t(groups_.size() - 1);
}

void ApfsVolume::WalkLeaf(const ApfsNode& node, const WalkMarks& marks) {
  if (!WalkableLeaf(node)) return;
  // The live tree finds a live leaf's records itself.
  const bool live = marks.group == 0 && marks.found < 0 && reader_.HasTrees();
  // Leaves that the live tree can't reach are noted in their group's index, so that their inodes
  // and extents can still be looked up. With no live trees at all, this includes group 0.
  if (!live && marks.group >= 0 && size_t(marks.group) < groups_.size()) groups_[size_t(marks.group)]->NoteLeaf(node);
  for (uint32_t i = 0; i < node.count; ++i) {
    const std::optional<ApfsEntry> e = node.Entry(i);
    // An entry that doesn't fit the node is skipped, and the rest of the leaf is still used.
    if (e) AddFsRecord(-1, *e, node, i, marks);
  }
}

// Splits the object map into live and older mappings, relying on its order by object id and then
// transaction id. "pending" is the newest mapping of the current id within the limit so far. With
// limit 100 and transactions 90, 95 and 120 of one id, 95 is live while 90 and 120 are older.
// False means aborted; without an object map both lists stay empty and the result is true.
bool ApfsVolume::ReadMappings(std::vector<Mapping>& live, std::vector<Mapping>& older) {
  ApfsObjectMap* omap = reader_.omap();
  if (!omap) return true;
  ApfsTreeCursor c(omap->root(), omap->OmapChildReader(), omap->geometry().blockLimit);
  const uint64_t limit = omap->maxXid();
  std::optional<Mapping> pending;
  for (bool more = c.First(); more; more = c.Next()) {
    const ApfsEntry e = c.Current();
    Mapping m;
    m.oid = LoadLe64(e.key.data());
    m.m = ApfsOmapValueAddress(e.value);
    // The transaction id is the second half of the key, not part of the value.
    m.m.xid = LoadLe64(e.key.data() + 8);
    if (m.m.block == 0) continue;
    // Another id, or a transaction past the limit, proves that nothing newer can replace the
    // pending mapping.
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
  return !c.aborted();
}

// Gives the grouping the mappings of a found object-map node. False is kept for an abort; a block
// that can't be read, or no longer matches what the scan saw, merely adds nothing.
bool ApfsVolume::ReadFoundOmap(int32_t n, std::vector<ApfsOmapRecord>& out) {
  const ApfsFoundBlock& b = found_[size_t(n)];
  const ApfsGeometry g = ApfsGeometryOf(reader_.params());
  FsStatus s = kFsOk;
  const ApfsNodePtr node =
      ApfsReadNodeAt(reader_.deviceRead(), g, b.position, 0, b.Size(g.blockSize),
                     ApfsExpect{kApfsStoragePhysical | b.ObjectType(), kApfsSubtypeOmap, b.xid, b.oid}, s);
  if (s == kFsAborted) return false;
  // Only a node as the scanner saw it claims anything.
  if (!node || s != kFsOk || node->level != b.level || node->Leaf() != b.Leaf()) return true;
  for (uint32_t i = 0; i < node->count; ++i) {
    const std::optional<ApfsEntry> e = node->Entry(i);
    if (!e || e->key.size() < kApfsOmapKeyBytes) continue;
    ApfsOmapRecord r;
    r.oid = LoadLe64(e->key.data());
    r.xid = LoadLe64(e->key.data() + 8);
    // A leaf's value holds a mapping, while an inner node's value holds the block of a child. Both
    // tie an id and transaction to a block.
    if (node->Leaf())
      r.block = ApfsOmapValueAddress(e->value).block;
    else if (e->value.size() >= kApfsChildValueBytes)
      r.block = LoadLe64(e->value.data());
    if (r.block != 0) out.push_back(r);
  }
  return true;
}

std::vector<ApfsFoundBatch> ApfsVolume::PlanFound(const std::vector<int64_t>& walked, std::vector<ApfsGroupIds>& ids) {
  // Kept for the found-object folders.
  grouping_ = std::make_unique<ApfsFoundGrouping>(found_, ApfsGeometryOf(reader_.params()));
  // Claim fails when a read was aborted; a grouping filled halfway would mislead, so it is
  // discarded.
  if (!grouping_->Claim([this](int32_t n, std::vector<ApfsOmapRecord>& out) { return ReadFoundOmap(n, out); })) {
    grouping_.reset();
    return {};
  }
  // The positions must be sorted for this search. It tells the grouping which found blocks the
  // object map has already led to.
  return grouping_->Batches(
      [&](int32_t n) { return std::binary_search(walked.begin(), walked.end(), found_[size_t(n)].position); }, ids);
}

bool ApfsVolume::WalkFoundBatches(const std::vector<ApfsFoundBatch>& batches, int32_t group) {
  const ApfsGeometry g = ApfsGeometryOf(reader_.params());
  for (const ApfsFoundBatch& batch : batches) {
    for (const ApfsFoundLeaf& leaf : batch.leaves) {
      if (++walked_ % kProgressStep == 0 && !Progress(walked_, toWalk_)) return false;
      const ApfsFoundBlock& b = found_[size_t(leaf.found)];
      FsStatus s = kFsOk;
      const ApfsNodePtr node = ApfsReadNodeAt(reader_.deviceRead(), g, b.position, 0, b.Size(g.blockSize),
                                              ApfsExpect{0, kApfsSubtypeFsTree, b.xid, b.oid}, s);
      if (s == kFsAborted) return false;
      if (!node || s != kFsOk) continue;
      // Set only once the leaf has been read, so found blocks that gave nothing keep -1.
      foundGroup_[size_t(leaf.found)] = group;
      WalkLeaf(*node, WalkMarks{group, leaf.found, leaf.older});
    }
  }
  return true;
}

// Every node the object map maps: the newest mapping of an id not past the
// volume's transaction id is live, any other one names an older node. Then
// the found leaves, group by group.
void ApfsVolume::WalkLiveTrees(bool withFound) {
  // Order matters throughout. Live leaves fill the default key index and are followed by the found
  // leaves that join them; after that each group works under a private key index, so that a
  // directory id used in two states of the volume gives two nodes.
  std::vector<Mapping> live, older;
  if (!ReadMappings(live, older)) return;
  const ApfsGeometry g = ApfsGeometryOf(reader_.params());
  if (withFound && device) {
    found_ = ApfsLoadFoundBlocks(ScanResults().FindModule(device, kApfsScanKind));
    foundLoaded_ = true;
    foundGroup_.assign(found_.size(), -1);
  }
  // Group 0 the live tree, group 1 the older mappings.
  NewGroup();
  NewGroup();
  // The two sets have the same numbers as the groups just made.
  std::vector<ApfsGroupIds> ids(2);
  std::vector<int64_t> walked;
  for (const Mapping& m : live) ids[0].mapped.insert(m.oid);
  for (const Mapping& m : older) ids[1].mapped.insert(m.oid);
  for (const std::vector<Mapping>* list : {&live, &older})
    for (const Mapping& m : *list) walked.push_back(ApfsBlockPosition(g, m.m.block));
  std::sort(walked.begin(), walked.end());
  // Older mappings count as present from the map alone, whereas live ones are entered below only
  // after their node was read. The highest transaction is kept for an id.
  for (const Mapping& m : older) ids[1].present[m.oid] = std::max(ids[1].present[m.oid], m.m.xid);
  walked_ = 0;
  // At least 1, because Progress divides by it.
  toWalk_ = std::max<uint64_t>(1, live.size() + older.size());
  progressCaption_ = kCaptionFileSystem;
  // The live leaves read count as walked in the live group.
  const auto walk = [&](const std::vector<Mapping>& list, int32_t group) {
    for (const Mapping& m : list) {
      if (++walked_ % kProgressStep == 0 && !Progress(walked_, toWalk_)) return false;
      FsStatus s = kFsOk;
      const ApfsNodePtr node = ApfsReadNodeAt(reader_.deviceRead(), g, -1, m.m.block, m.m.size,
                                              ApfsExpect{0, kApfsSubtypeFsTree, m.m.xid, m.oid}, s);
      if (s == kFsAborted) return false;
      if (!node) continue;
      WalkLeaf(*node, WalkMarks{group, -1, group != 0});
      if (group == 0) ids[0].present[m.oid] = std::max(ids[0].present[m.oid], m.m.xid);
    }
    return true;
  };
  // An abort here or after the next batches may simply return, since the key index hasn't been
  // switched yet.
  if (!walk(live, 0)) return;
  // Planned only now because the grouping needs to know which live nodes could be read.
  std::vector<ApfsFoundBatch> batches = found_.empty() ? std::vector<ApfsFoundBatch>() : PlanFound(walked, ids);
  for (const ApfsFoundBatch& b : batches) toWalk_ += b.leaves.size();
  if (!batches.empty()) progressCaption_ = kCaptionWithFound;
  // A group's batches; new groups get their numbers in batch order.
  const auto ofGroup = [&](int32_t group) {
    std::vector<ApfsFoundBatch> out;
    for (const ApfsFoundBatch& b : batches)
      if (b.join == group) out.push_back(b);
    return out;
  };
  if (!WalkFoundBatches(ofGroup(0), 0)) return;
  VolumeUsePrivateKeyIndex(*this, kOlderKeyIndex);
  const bool done = walk(older, 1) && WalkFoundBatches(ofGroup(1), 1);
  // Each further group under a key index of its own.
  std::vector<std::vector<ApfsFoundBatch>> further;
  for (ApfsFoundBatch& b : batches) {
    // Batches for groups 0 and 1 are already walked. A negative join opens a group, and a larger
    // one refers to a group opened earlier: with joins -1, 0, -1 and 3, the last joins the third
    // batch, which is further[1].
    if (b.join >= 0 && b.join < 2) continue;
    if (b.join < 0) {
      further.push_back({std::move(b)});
      continue;
    }
    // Joined a group made by an earlier batch.
    if (size_t(b.join - 2) < further.size()) further[size_t(b.join - 2)].push_back(std::move(b));
  }
  for (size_t i = 0; done && i < further.size(); ++i) {
    // Groups 0 and 1 exist, so this gives i + 2, the number that later batches used to join.
    const int32_t group = NewGroup();
    VolumeUsePrivateKeyIndex(*this, kOlderKeyIndex + group);
    // Leaves the loop instead of returning, because the key index must be reset below.
    if (!WalkFoundBatches(further[i], group)) break;
  }
  VolumeResetKeyIndex(*this);
}

// Returns false when the user stops the walk; callers pass that on without reading more.
bool ApfsVolume::Progress(uint64_t done, uint64_t total) {
  if (Views().ProgressAbort(progressWindow, false)) return false;
  char counts[96];
  std::snprintf(counts, sizeof counts, "%s...~# %llu/%llu", progressCaption_, static_cast<unsigned long long>(done),
                static_cast<unsigned long long>(total));
  std::u16string text(counts, counts + std::strlen(counts));
  // The count is capped at the total, so the figure can't go past 100.
  const int32_t percent = int32_t(std::min(done, total) * 100 / total);
  ArgRecord a;
  a.ptr(text.c_str()).u32(uint32_t(percent)).u32(uint32_t(folders_)).u64(files_);
  Views().ProgressText(progressWindow, kMsgWalkProgress, &a, percent);
  return true;
}

void ApfsVolume::VolumeGetVfsOptions(VfsAssemblyOptions& options) {
  options = VfsAssemblyOptions();
  options.volume = this;
  options.pureResultsAvailable = reader_.HasTrees();
  options.params = &reader_.params();
  options.firstKey = reader_.params().containerStart;
  options.secondKey = reader_.blockSize();
  options.scanKind = kApfsScanKind;
  options.scanModule = device ? ScanResults().FindModule(device, kApfsScanKind) : nullptr;
  options.state = &assemblyState_;
  // The found blocks, browsed in the fragment tree.
  if (options.scanModule && options.scanModule->ItemField(0, kApfsFoundNodeCount) > 0) {
    options.fragmentTable = options.scanModule;
    options.fragmentTree = 1;
  }
}

bool ApfsVolume::VolumeAssembleVfs(View* owner, uint32_t modeFlags) {
  VfsAssemblyOptions options;
  VolumeGetVfsOptions(options);
  static constexpr TextArg kCustomBoxes[] = {kMsgOldFileEntries};
  options.checkBoxCaptions = kCustomBoxes;
  options.checkBoxCount = int32_t(std::size(kCustomBoxes));
  options.chosenCheckBoxes = int32_t(optionWord_);
  // Cancelling the dialog leaves the present tree and options as they were.
  if (!Views().OpenVolumeModeDialog(owner, options, modeFlags & kAssembleQuickScan ? kOpenModeQuick : 0))
    return false;
  // Stored before the walk, as MergeVersion reads it for each file; plainView_ likewise has to be
  // off before the tree is reset, or the new root would be flagged for loading on demand.
  optionWord_ = uint32_t(options.chosenCheckBoxes);
  plainView_ = false;
  VolumeResetView(*this, loadOption, options);
  const bool withFound =
      options.scanModule && assemblyState_.chosenMode != int32_t(VfsOpenMode::PureResults);
  if (device) Views().RunGuarded(*device, [this, withFound] {
      WalkLiveTrees(withFound);
      return 0;
    }, &progressWindow);
  // Runs after an aborted walk too, so that the part already built is settled into a usable tree.
  FinishAssembly();
  return true;
}

void ApfsVolume::FinishAssembly() {
  // The root of the older tree hangs under the volume node with the folders
  // whose parent was never seen.
  VfsSettleAssembledTree(*this);
}

std::unique_ptr<FsVolume> MakeApfsVolume(FsReader& reader) {
  // Any other kind of reader gives null. No ownership passes: the caller keeps the reader and has
  // to destroy the volume first.
  auto* apfs = dynamic_cast<ApfsReaderNav*>(&reader);
  if (!apfs) return nullptr;
  return std::make_unique<ApfsVolume>(*apfs);
}

}  // namespace zova
