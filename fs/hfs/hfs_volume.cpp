/*
 * Turns catalog records into the nodes and entries of the volume tree. VolumeBuildVirtualFolders
 * sets up "$MetaData" and a placeholder for the root folder; loading a folder then goes through
 * VolumeLoadChildren to LoadFolder, whose cursor hands over one record after another to
 * AddCatalogRecord. That method checks the record, decides where it belongs and adds a node for a
 * folder or a listing entry for a file. When the caller knows no parent node, ParentNodeOf finds
 * or makes one by CNID. The reader must outlive the volume, which refers to it and leaves a
 * callback in it.
 */
#include "fs/hfs/hfs_volume.h"

#include <algorithm>
#include <cstring>

#include "fs/hfs/hfs_btree.h"
#include "fs/hfs/hfs_entry_code.h"
#include "fs/common/volume_commands.h"
#include "fs/hfs/hfs_facts.h"
#include "volume/fixed_folders.h"
#include "volume/vfs_content.h"
#include "volume/vfs_insert.h"
#include "volume/vfs_link.h"
#include "volume/volume_description.h"

namespace zova {
namespace {

constexpr char16_t kJournalName[] = u".journal";
constexpr char16_t kJournalInfoName[] = u".journal_info_block";
constexpr char16_t kPrivateFilesTail[] = u"HFS+ Private Data";
constexpr char16_t kPrivateFoldersName[] = u".HFS+ Private Directory Data\r";
// The private files folder's name starts with four NULs. NameIs measures its text up to the first
// NUL, so the prefix is counted here and only the tail is kept as text.
constexpr int32_t kPrivateNulUnits = 4;

bool NameIs(const char16_t* name, int32_t length, const char16_t* text) {
  const int32_t n = int32_t(std::char_traits<char16_t>::length(text));
  return length == n && std::equal(name, name + n, text);
}

// The two folders of hard-linked files and folders, which sit in the root.
bool IsPrivateFolder(const char16_t* name, int32_t length) {
  // The length test makes sure that the two units after the NULs exist before they are read. The
  // full name has 4 + 17 = 21 units, but four NULs followed by "HF" are enough for a match.
  if (length > kPrivateNulUnits + 1 && std::all_of(name, name + kPrivateNulUnits, [](char16_t c) { return c == 0; }))
    return NameIs(name + kPrivateNulUnits, length - kPrivateNulUnits, kPrivateFilesTail) ||
           (name[kPrivateNulUnits] == u'H' && name[kPrivateNulUnits + 1] == u'F');
  return NameIs(name, length, kPrivateFoldersName);
}

}  // namespace

HfsVolume::HfsVolume(HfsReaderNav& reader)
    : FsVolume(VfsTreeSource{&reader, reader.device, kFsHfs, reader.Navigator().editorFile},
               int32_t(sizeof(VfsEntryRecord))),
      reader_(reader) {
  optionByte1 = 1;
  unixModes = 1;
  NameRecordSet(*this, reader.params().volumeName[0] ? reader.params().volumeName : u"HFS+", u"HFS");
  VolumeEnsureExtraRoot(*this);
  // The callback captures this, so the destructor has to clear it before the volume goes away.
  reader.volumeFoundExtents = [this](HfsFileHandle& handle) { AddFoundExtents(handle); };
}

HfsVolume::~HfsVolume() {
  reader_.volumeFoundExtents = nullptr;
  // The journal handle's runs are released explicitly, here and in VfsClearTree, before the handle
  // itself goes.
  if (journal_) BlockFree(journal_->runs);
}

void HfsVolume::VfsClearTree() {
  cache_ = NodeCache{};
  // Node numbers mean nothing once the tree is cleared. Resetting the node is enough, because
  // ParentNodeOf ignores the cached CNID while the node is negative.
  parentNodeCache_ = -1;
  if (journal_) BlockFree(journal_->runs);
  journal_.reset();
  journalRecord_.clear();
  FsVolume::VfsClearTree();
}

bool HfsVolume::VfsDescribeVolume(VolumeDescription& out) {
  const HfsParams& p = reader_.params();
  out = VolumeDescriptionFrom(*this, p.primaryVerdict, p.alternateVerdict, p.alternatePosition);
  out.recordView = kHfsKindVolumeHeader;
  out.verifyVerdicts = {uint32_t(reader_.catalogVerdict()), 0};
  // Points into the reader's own parameters, so the description must not be used after the reader
  // is gone.
  out.params = &p;
  out.paramsSize = sizeof(HfsParams);
  return true;
}

void HfsVolume::VfsEnableCommands(Menu* menu) { VolumeEnableFoundCommands(*this, menu); }

bool HfsVolume::FsViewExpandNode(int32_t node, intptr_t argument, bool& aborted, bool keepOption, bool inlineCall) {
  return VolumeExpandPlainView(*this, plainView_, kVfsRootNode, node, argument, aborted, keepOption, inlineCall);
}

void HfsVolume::VolumeBuildVirtualFolders() {
  FsVolume::VolumeBuildVirtualFolders();
  if (InRange(kVfsMetaDataNode) && Node(kVfsMetaDataNode).parent == -1)
    VfsAttachChild(*this, kVfsVolumeNode, kVfsMetaDataNode);
  // The count test keeps a repeated call from listing the special files twice.
  if (InRange(kVfsMetaDataNode) && Row(kVfsMetaDataNode).entries.Count() == 0) AddSpecialFiles();
  // The root folder has to be node kVfsRootNode, the number other methods here test against, so it
  // is added only while the node count stands exactly there. A tree that already has its root is
  // left alone.
  if (NodeCount() != kVfsRootNode) return;
  VfsNodeRequest r;
  r.key1 = int32_t(kHfsRootFolderCnid);
  // The root starts without a catalog record; AddCatalogRecord fills in the code and value if the
  // record turns up.
  r.code = kVfsCodePlaceholder;
  r.flags = plainView_ ? kVfsNotLoaded : 0;
  r.options = kVfsInsertAlwaysNew;
  VfsAddNamedNode(*this, r);
}

// The volume's own files in "$MetaData", each named by its CNID.
void HfsVolume::AddSpecialFiles() {
  const HfsParams& p = reader_.params();
  // A fork counts as present when either its block count or its size is set, so one with only one
  // of the two is still listed.
  const auto present = [](const HfsForkBytes& f) {
    const HfsFork fork = HfsParseFork(f.data());
    return fork.totalBlocks != 0 || fork.logicalSize != 0;
  };
  const auto add = [&](uint32_t cnid) {
    VfsEntryListAdd(*this, kVfsMetaDataNode, HfsEntryWord(HfsSpecialCode(), 0), int32_t(cnid), 0, VfsEntryCaption{},
                    nullptr);
  };
  if (reader_.extentsNodeSize() != 0 && reader_.extentsHandle().totalBlocks != 0) add(kHfsExtentsFileCnid);
  if (reader_.catalogNodeSize() != 0 && reader_.catalogNodeCount() != 0) add(kHfsCatalogFileCnid);
  if (present(p.allocationFork)) add(kHfsAllocationFileCnid);
  if (present(p.attributesFork)) add(kHfsAttributesFileCnid);
  if (present(p.startupFork)) add(kHfsStartupFileCnid);
  // Cleared even if nothing was added, since there is nothing further to load for this folder.
  Attr(kVfsMetaDataNode).flags &= ~(kVfsEmpty | kVfsNotLoaded);
}

int32_t HfsVolume::ParentNodeOf(uint32_t parentCnid) {
  // Catalog records are ordered by parent, so neighbouring ones mostly ask for the same folder and
  // skip the search.
  if (parentCnid == parentCnidCache_ && parentNodeCache_ >= 0 && InRange(parentNodeCache_)) return parentNodeCache_;
  parentCnidCache_ = parentCnid;
  if (parentCnid == kHfsRootParentCnid) {
    parentNodeCache_ = kVfsVolumeNode;
  } else {
    // Found runs look their parents up in their own key index.
    parentNodeCache_ = VfsFindByKey(*this, *currentKeyIndex, int32_t(parentCnid), 0);
    // The parent's own record may come later or not at all. A placeholder holds the children until
    // then, and AddCatalogRecord completes it when the record arrives.
    if (parentNodeCache_ < 0) parentNodeCache_ = VfsAddNode(*this, int32_t(parentCnid), 0, kVfsCodePlaceholder, 0, 0);
  }
  return parentNodeCache_;
}

// A negative parentNode means that the parent is looked up by the CNID in the key. Records that
// are too short, and types other than files and folders, such as threads, are dropped without an
// error.
void HfsVolume::AddCatalogRecord(std::span<const uint8_t> record, uint32_t recordIndex, uint32_t nodeIndex,
                                 uint32_t source, int32_t parentNode) {
  if (record.size() < kHfsKeyName) return;
  const uint32_t keyLength = LoadBe16(record.data());
  // The record needs the length word, the key and two bytes of record type: a key length of 12
  // asks for at least 16 bytes. This makes the type read below stay inside the record.
  if (keyLength < kHfsMinCatalogKey || keyLength + 4 > record.size()) return;
  const std::span<const uint8_t> data = record.subspan(2 + keyLength);
  const int16_t type = int16_t(LoadBe16(data.data()));
  const bool fileRecord = type == kHfsRecordFile && data.size() >= kHfsFileRecordBytes;
  // A hard link to a folder is stored as a file record with a special type and creator. A nonzero
  // target makes the rest of the method treat it as a folder.
  const uint32_t linked = fileRecord ? HfsLinkTarget(data.data(), kHfsDirLinkType, kHfsDirLinkCreator) : 0;
  const bool file = fileRecord && linked == 0;
  const bool folder = (type == kHfsRecordFolder && data.size() >= kHfsFolderRecordBytes) || linked != 0;
  if (!file && !folder) return;
  char16_t name[kVfsEntryNameMax + 1] = {};
  const int32_t length = HfsUnpackKeyName(record, name);
  const uint32_t parentCnid = LoadBe32(record.data() + kHfsKeyParent);
  // All found runs share one source in the code; EntryValue tells them apart by numbering their
  // nodes run after run.
  const uint32_t code = HfsRecordCode(std::min(source, kHfsSourceFoundRun), recordIndex);
  // A record with this code could not be told from one of the volume's own files, so it is left
  // out.
  if (code == HfsSpecialCode()) return;
  const int32_t value = int32_t(EntryValue(source, nodeIndex));
  const VfsDatePair dates = HfsRecordDateRange(data);
  const bool journal = source == kHfsSourceJournal;
  // Without a catalog the found runs are all there is, and their items are not marked as found.
  const bool found = source >= kHfsSourceFoundRun && reader_.catalogNodeCount() != 0;
  if (parentNode < 0) parentNode = ParentNodeOf(parentCnid);
  if (parentNode < 0) return;
  const bool inRoot = parentCnid == kHfsRootFolderCnid;
  if (file) {
    // Files are not listed directly under the volume node; one whose parent is the root's parent
    // goes to the folder for items without a place.
    if (parentNode == kVfsVolumeNode) parentNode = kVfsNonameNode;
    if (inRoot && NameIs(name, length, kJournalName)) {
      parentNode = kVfsMetaDataNode;
      // Only the first record from the live catalog is kept; copies from the journal or found runs
      // do not replace it.
      if (source == kHfsSourceCatalog && journalRecord_.empty()) journalRecord_.assign(record.begin(), record.end());
    } else if (inRoot && NameIs(name, length, kJournalInfoName)) {
      parentNode = kVfsMetaDataNode;
    }
    const VfsName vname{name, uint8_t(length), 0};
    VfsEntryListAdd(*this, parentNode, HfsEntryWord(code, journal ? kVfsEntryRemoved : found ? kVfsEntryFound : 0),
                    value, 0, VfsEntryCaption{&vname, false}, &dates);
    Attr(parentNode).flags &= ~kVfsEmpty;
    ++counts_.files;
    return;
  }
  // Tested before the leading NULs are replaced below, because IsPrivateFolder recognises the name
  // by them.
  if (inRoot && IsPrivateFolder(name, length)) parentNode = kVfsMetaDataNode;
  // Stored names end at a NUL: leading NULs show as "_".
  for (int32_t i = 0; i < length && name[i] == 0; ++i) name[i] = u'_';
  const VfsName vname{name, uint8_t(length), 0};
  VfsNodeRequest r;
  r.key1 = int32_t(linked ? linked : LoadBe32(data.data() + kHfsRecCnid));
  // The second key keeps the link's node apart from the linked folder's own node, which has the
  // same CNID with key 0.
  r.key2 = linked ? kHfsDirLinkKey : 0;
  r.code = int32_t(code);
  r.value = value;
  // A link is marked as not loaded in either view: ParentNodeOf searches with second key 0, so
  // children looked up by CNID go to the real folder and the link has to read its own.
  r.flags = (plainView_ || linked ? kVfsNotLoaded : 0) | (journal ? kVfsRemoved : 0) | (found ? kVfsFound : 0);
  r.name = &vname;
  r.dates = &dates;
  const VfsInsertResult added = VfsAddNamedNode(*this, r);
  ++counts_.folders;
  if (added.node < 0) return;
  // Only a placeholder takes over this record's place; a node that already has a record keeps it.
  if (VfsIsPlaceholder(Attr(added.node).code)) {
    Attr(added.node).code = int32_t(code);
    Attr(added.node).value = value;
  }
  // A folder under itself or under one of its descendants is never
  // attached there: the volume core refuses such a cycle.
  if (Node(added.node).parent == -1 && added.node != parentNode) VfsAttachChild(*this, parentNode, added.node);
}

void HfsVolume::VolumeLoadChildren(int32_t node, intptr_t, FsStatus& status) {
  status = kFsOk;
  // Nodes below the root folder are virtual and have no CNID to look up in the catalog.
  if (!InRange(node) || node < kVfsRootNode) {
    status = kHfsBadStructure;
    return;
  }
  LoadFolder(node, status);
}

void HfsVolume::LoadFolder(int32_t node, FsStatus& status) {
  // A linked folder's thread names the private folder, not the link's.
  const int32_t parent = Node(node).parent;
  const bool realParent = InRange(parent) && parent >= kVfsRootNode && !(Flags(parent) & kVfsVirtual) &&
                          Node(node).key2 != kHfsDirLinkKey && Node(parent).key2 != kHfsDirLinkKey;
  // Stays 0 when the tree parent is no ordinary catalog folder, as for the root folder itself,
  // whose parent is the volume node.
  const uint32_t expected = realParent ? uint32_t(Node(parent).key1) : 0;
  HfsFolderCursor cursor(reader_);
  const uint32_t cnid = uint32_t(Node(node).key1);
  for (bool more = cursor.Open(cnid, expected, status); more; more = cursor.Next(status)) {
    if (status == kFsAborted) break;
    // Passing the node directly puts the children under the folder being opened, even when it is a
    // link and their keys name the real folder.
    AddCatalogRecord(cursor.Record(), uint32_t(cursor.recordIndex()), cursor.node(), kHfsSourceCatalog, node);
  }
  // An abort is not marked as a read error. Children added before either kind of stop remain in
  // the tree.
  if (status != kFsOk && status != kFsAborted) Attr(node).flags |= kVfsReadError;
}

// The volume keeps a reference to the reader and does not own it, so the caller has to destroy the
// volume first.
std::unique_ptr<FsVolume> MakeHfsVolume(FsReader& reader) {
  auto* hfs = dynamic_cast<HfsReaderNav*>(&reader);
  if (!hfs) return nullptr;
  return std::make_unique<HfsVolume>(*hfs);
}

}  // namespace zova
