/*
 * Builds the volume's folder tree by walking the live inode tables instead of descending from the
 * root. VolumeAssembleVfs resets the view, runs ExtReadTree under the progress window and lets
 * FinishTree attach what is still loose. Each ScanLiveTables pass opens directories as it meets
 * them and collects regular files; those left unreferenced at the end are listed under the
 * metadata or noname node. ExtReadTree owns the reference marks and lends them through referenced_
 * while folders are read.
 */
#include <algorithm>
#include <cstdio>
#include <string>

#include "base/endian.h"
#include "base/format.h"
#include "base/message_ids.h"
#include "device/transfer.h"
#include "fs/ext_btrfs/ext_settings.h"
#include "fs/ext_btrfs/ext_inode.h"
#include "fs/ext_btrfs/ext_volume.h"
#include "volume/panel_commands.h"
#include "volume/vfs_content.h"
#include "volume/vfs_insert.h"
#include "volume/vfs_link.h"
#include "volume/volume_views.h"

namespace zova {
namespace {

constexpr uint32_t kLastReservedInode = 10;
constexpr int32_t kRootInode = 2;
// With 256-byte inodes one read covers 256 records.
constexpr uint32_t kTableChunkBytes = 64 * 1024;
constexpr char16_t kScanTitle[] = u"File System";
constexpr uint32_t kProgressStep = 64;
// A debug switch from the settings file repeats work at most this often.
constexpr int32_t kMaxDebugRepeats = 64;

// The mode is the record's first two bytes, so the type can be tested without parsing the whole
// inode.
uint16_t ModeType(std::span<const uint8_t> inode) { return LoadLe16(inode.data()) & kExtModeTypeMask; }

// The inodes the scan keeps a mark for: no more than the groups' tables
// hold, whatever a damaged superblock count says.
size_t ScannedInodes(const ExtParams& p) {
  // The product is taken in 64 bits so it cannot wrap. With four groups of 1024, a claimed count
  // of 5000 gives 4096 and a negative one gives 0.
  const uint64_t held = uint64_t(ExtGroupCount(p)) * p.inodesPerGroup;
  return size_t(std::min<uint64_t>(uint64_t(std::max<int64_t>(p.inodeCount, 0)), held));
}

}  // namespace

bool ExtVolume::VolumeAssembleVfs(void* owner, uint32_t modeFlags) {
  VfsAssemblyOptions options;
  VolumeGetVfsOptions(options);
  options.volume = this;
  options.pureResultsAvailable = reader_.params().inodesPerGroup > 0;
  // A false answer leaves before the reset, so the present tree stays as it was.
  if (!Views().OpenVolumeModeDialog(owner, options, modeFlags & kAssembleQuickScan ? kOpenModeQuick : 0))
    return false;
  VolumeResetView(*this, loadOption, options);
  if (device) Views().RunGuarded(*device, [this] {
      ExtReadTree();
      return 0;
    }, &progressWindow);
  // Runs after an aborted read too, so the part that was read is attached.
  FinishTree();
  return true;
}

void ExtVolume::ExtReadTree() {
  counts_ = ScanCounts();
  // The debug switches repeat the live pass and the adds to "$NonameFiles".
  // Folders are read in the first pass only: the names it found stand for
  // the later passes too.
  const int32_t passes = 1 + std::clamp(ExtSettingsInForce().debugMainAddMulti, 0, kMaxDebugRepeats);
  // The extra element lets an inode number serve directly as index; element 0 is unused.
  std::vector<bool> referenced(ScannedInodes(reader_.params()) + 1, false);
  for (int32_t pass = 0; pass < passes; ++pass)
    if (!ScanLiveTables(referenced)) return;
}

bool ExtVolume::ScanLiveTables(std::vector<bool>& referenced) {
  const ExtParams& p = reader_.params();
  const uint64_t inodes = referenced.size() - 1;
  struct LostFile {
    uint32_t inode = 0;
    bool freed = false;
  };
  // Files are only judged after the walk, because a folder further on in the tables may still name
  // them.
  std::vector<LostFile> files;
  referenced_ = &referenced;
  std::vector<uint8_t> chunk;
  bool aborted = false;
  const uint32_t groups = ExtGroupCount(p);
  for (uint32_t g = 0; g < groups && p.inodesPerGroup > 0 && !aborted; ++g) {
    const uint64_t first = uint64_t(g) * p.inodesPerGroup + 1;
    if (first > inodes) break;
    const ExtInodeAt at = ExtInodePosition(reader_, int64_t(first), ExtIo{});
    if (at.block <= 0 || at.status != kFsOk) continue;  // a group without an inode table
    // Each group's own table, never past the inode count.
    const uint64_t count = std::min<uint64_t>(p.inodesPerGroup, inodes - first + 1);
    const int64_t start = p.volumeStart + at.block * int64_t(p.blockSize) + at.offset;
    // At least one record per read, or the loop would not advance with inodes larger than a chunk.
    const uint32_t perChunk = std::max<uint32_t>(1, kTableChunkBytes / p.inodeSize);
    for (uint64_t i = 0; i < count && !aborted; i += perChunk) {
      const uint32_t n = uint32_t(std::min<uint64_t>(perChunk, count - i));
      // Zeroed for each read: records the read does not fill have mode 0 and are passed over,
      // instead of repeating inodes of the chunk before.
      chunk.assign(size_t(n) * p.inodeSize, 0);
      const DevStatus s = DevReadWrite(*device, chunk.data(), uint32_t(chunk.size()), start + int64_t(i * p.inodeSize),
                                       nullptr, kIoNone, 0);
      if (s == kDevErrAborted) {
        aborted = true;
        break;
      }
      for (uint32_t k = 0; k < n && !aborted; ++k) {
        const uint32_t inode = uint32_t(first + i + k);
        // An abort noticed here still lets the current inode be handled; the loops stop after it.
        if (inode % kProgressStep == 0) aborted = !ScanProgress(inode, inodes);
        const std::span<const uint8_t> bytes(chunk.data() + size_t(k) * p.inodeSize, p.inodeSize);
        const uint16_t type = ModeType(bytes);
        if (type == kExtModeRegular) {
          ExtInode parsed;
          // An inode that cannot be parsed counts as not freed.
          files.push_back({inode, ExtParseInode(bytes, parsed) && ExtInodeIsFreed(parsed)});
          ++counts_.files;
        } else if (type == kExtModeDirectory) {
          ScanDirectory(inode);
        }
      }
    }
  }
  // The marks belong to the caller and do not outlive its read, so the pointer must not stay
  // behind.
  referenced_ = nullptr;
  // What was scanned before an abort still shows its lost files.
  const int32_t nonameAdds = 1 + std::clamp(ExtSettingsInForce().debugNonameAddMulti, 0, kMaxDebugRepeats);
  for (const LostFile& lost : files) {
    const uint32_t inode = lost.inode;
    if (referenced[inode]) continue;
    // Freed inode 500 goes to the noname node marked removed; freed inode 8 goes to the metadata
    // node without that mark, and just once whatever the debug switch says.
    const bool reserved = inode <= kLastReservedInode;
    const int32_t folder = reserved ? kVfsMetaDataNode : kVfsNonameNode;
    const uint32_t word = uint32_t(kVfsCodeAbsorbable) | (lost.freed && !reserved ? kVfsEntryRemoved : 0);
    for (int32_t add = 0; add < (reserved ? 1 : nonameAdds); ++add)
      VfsEntryListAdd(*this, folder, word, int32_t(inode), 0, VfsEntryCaption{}, nullptr);
    Attr(folder).flags &= ~kVfsEmpty;
  }
  return !aborted;
}

bool ExtVolume::ScanProgress(uint64_t done, uint64_t total) {
  if (Views().ProgressAbort(progressWindow, false)) return false;
  // Keeps the percentage below from dividing by zero.
  total = std::max<uint64_t>(total, 1);
  char counts[48];
  std::snprintf(counts, sizeof counts, "...~# %llu/%llu", static_cast<unsigned long long>(done),
                static_cast<unsigned long long>(total));
  std::u16string text(kScanTitle);
  for (const char* c = counts; *c; ++c) text += char16_t(*c);
  // Limiting done to total caps the result at 100; 512 of 4096 gives 12.
  const int32_t percent = int32_t(std::min<uint64_t>(done, total) * 100 / total);
  ArgRecord a;
  a.ptr(text.c_str()).u32(uint32_t(percent)).u32(uint32_t(counts_.directories)).u64(uint64_t(counts_.files));
  Views().ProgressText(progressWindow, kMsgWalkProgress, &a, percent);
  return true;
}

// Finds or creates the folder's node from its own "." and ".." entries, so a folder can be read
// before its parent has been.
void ExtVolume::ScanDirectory(uint32_t inode) {
  FileRef dir;
  FsStatus status = kFsOk;
  if (!OpenDirectory(inode, dir, status)) return;
  int32_t node = kVfsRootNode;
  if (inode != uint32_t(kRootInode)) {
    std::vector<uint8_t> first(reader_.params().blockSize);
    const FsRead read = FileRefReadData(dir, int32_t(first.size()), first.data(), 0, ReadOptions{}, 0);
    // Cut to the bytes actually read, none after an error, so the entry checks do not run over the
    // unread rest of the buffer.
    first.resize(size_t(std::max(read.done, 0)));
    ExtDirEntry dot, dotDot;
    // A folder that does not say where it hangs is read when a folder names it.
    if (!ExtDirEntryAt(first, 0, dot) || dot.inode != inode || !ExtDirEntryAt(first, dot.recordLength, dotDot) ||
        dotDot.inode == 0) {
      FileRefClose(dir);
      return;
    }
    // The key is the inode together with its parent, so a node already made for this pair is
    // reused rather than doubled.
    node = VfsFindByKeyDefault(*this, int32_t(inode), int32_t(dotDot.inode));
    if (node < 0) node = VfsAddNode(*this, int32_t(inode), int32_t(dotDot.inode), kVfsCodePlaceholder, 0, kVfsNotLoaded);
  }
  // The flag keeps a folder from being read twice, also in repeated passes; a negative node means
  // that none could be added.
  if (node >= 0 && (Flags(node) & kVfsNotLoaded)) {
    ++counts_.directories;
    ReadEntries(node, dir, status);
    if (status != kFsOk) Attr(node).flags |= kVfsReadError;
    VfsNodeRefresh(*this, node);
  }
  FileRefClose(dir);
}

void ExtVolume::FinishTree() {
  for (int32_t n = kVfsRootNode; n < NodeCount(); ++n) {
    if (Flags(n) & kVfsVirtual) continue;
    // Everything was read: no folder is read again on opening.
    if (Flags(n) & kVfsNotLoaded) VfsNodeRefresh(*this, n);
    // Parent -1 means not attached yet. The root is left out because it would otherwise become its
    // own child.
    if (Node(n).parent != -1 || n == kVfsRootNode) continue;
    // Loose nodes without children or entries stay out of the tree.
    if (!Row(n).children.Exists() && Row(n).entries.Count() == 0) continue;
    // A loose folder with inode 10 or lower goes below the metadata node, others directly below
    // the root.
    VfsAttachChild(*this, Node(n).key1 <= int32_t(kLastReservedInode) ? kVfsMetaDataNode : kVfsRootNode, n);
  }
  // The parent test keeps a node that already hangs in the tree from being attached a second time.
  if (Row(kVfsNonameNode).entries.Count() > 0 && Node(kVfsNonameNode).parent == -1)
    VfsAttachChild(*this, kVfsRootNode, kVfsNonameNode);
  if (Row(kVfsMetaDataNode).entries.Count() > 0 && Node(kVfsMetaDataNode).parent == -1)
    VfsAttachChild(*this, kVfsVolumeNode, kVfsMetaDataNode);
}

}  // namespace zova
