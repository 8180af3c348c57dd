/*
 * Builds the whole folder tree of an ext volume by reading its inode tables from end to end
 * instead of walking down from the root. Directories are hung by the inode their ".." names, and
 * regular files that no folder turned out to name are listed under the metadata or the noname
 * node. The live tables come first, then the tables an earlier disk scan found, which either stand
 * in for live ones or form separate copies. Members such as referenced_, copyFragment_ and the
 * found marks carry the current table's context into the directory reading, so they must be set
 * before it and reset afterwards.
 */
#include <algorithm>
#include <cstdio>
#include <string>

#include "base/endian.h"
#include "base/format.h"
#include "base/message_ids.h"
#include "device/device.h"
#include "device/transfer.h"
#include "fs/ext/ext_found_fields.h"
#include "fs/ext/ext_inode.h"
#include "fs/ext/ext_settings.h"
#include "fs/ext/ext_volume.h"
#include "volume/panel_commands.h"
#include "volume/scan_results.h"
#include "volume/vfs_content.h"
#include "volume/vfs_insert.h"
#include "volume/vfs_link.h"
#include "volume/volume_views.h"

namespace zova {
namespace {

// Inodes 1 to 10 are reserved by the file system; the root folder is one of them.
constexpr uint32_t kLastReservedInode = 10;
constexpr int32_t kRootInode = 2;
constexpr uint32_t kTableChunkBytes = 64 * 1024;
constexpr char16_t kScanTitle[] = u"File System";
constexpr char16_t kFoundTitle[] = u"Found Results";
constexpr uint32_t kProgressStep = 64;
// A debug switch from the settings file repeats work at most this often.
constexpr int32_t kMaxDebugRepeats = 64;

// The mode is the inode's first 16-bit word; a zeroed inode has type 0 and so is neither file nor
// directory.
uint16_t ModeType(std::span<const uint8_t> inode) { return LoadLe16(inode.data()) & kExtModeTypeMask; }

// The inodes the scan keeps a mark for: no more than the groups' tables
// hold, whatever a damaged superblock count says.
size_t ScannedInodes(const ExtParams& p) {
  // A negative count becomes 0. With 4 groups of 2048 inodes, a claimed count of 1,000,000 is cut
  // to 8192, which bounds the mark vectors sized from it.
  const uint64_t held = uint64_t(ExtGroupCount(p)) * p.inodesPerGroup;
  return size_t(std::min<uint64_t>(uint64_t(std::max<int64_t>(p.inodeCount, 0)), held));
}

}  // namespace

// Returns false only when the mode dialog is declined, before the old view is reset. An aborted
// scan still returns true and leaves the tree built so far.
bool ExtVolume::VolumeAssembleVfs(View* owner, uint32_t modeFlags) {
  VfsAssemblyOptions options;
  VolumeGetVfsOptions(options);
  options.volume = this;
  const ExtParams& p = reader_.params();
  options.pureResultsAvailable = p.inodesPerGroup > 0;
  options.params = &p;
  options.firstKey = p.volumeStart;
  options.secondKey = p.blockSize;
  options.scanKind = kExtScanKind;
  // A found-results module counts only if it holds at least one inode table; without one the
  // default mode is the pure one.
  ScanModule* scan = device ? ScanResults().FindModule(device, kExtScanKind) : nullptr;
  if (scan && scan->ItemField(0, kExtFoundTableCount) > 0) options.scanModule = scan;
  options.state = &assemblyState_;
  assemblyState_.chosenMode = int32_t(options.scanModule ? VfsOpenMode::Default : VfsOpenMode::PureResults);
  if (!Views().OpenVolumeModeDialog(owner, options, modeFlags & kAssembleQuickScan ? kOpenModeQuick : 0))
    return false;
  VolumeResetView(*this, loadOption, options);
  // Must come after the reset and before ExtReadTree, which scans found_ only if it is filled.
  if (UseFoundResults(options)) LoadFoundTables(*options.scanModule);
  if (device) Views().RunGuarded(*device, [this] {
      ExtReadTree();
      return 0;
    }, &progressWindow);
  // Runs even without a device or after an abort, so that whatever nodes exist are attached.
  FinishTree();
  return true;
}

// Reads the mode from assemblyState_, which the dialog was given through options.state, so it is
// valid only after the dialog.
bool ExtVolume::UseFoundResults(const VfsAssemblyOptions& options) const {
  const auto mode = VfsOpenMode(assemblyState_.chosenMode);
  return options.scanModule && mode != VfsOpenMode::PureResults && mode != VfsOpenMode::Scan;
}

void ExtVolume::LoadFoundTables(const ScanModule& scan) {
  const ExtParams& p = reader_.params();
  // Gives the device byte of a group's live inode table, or -1 if it has none. Inode numbers start
  // at 1, so with 2048 inodes a group, group 2 begins at inode 4097.
  found_.Load(scan, p, device ? DevSizeBytes(*device) : 0, [this, &p](uint32_t group) -> int64_t {
    const ExtInodeAt at = ExtInodePosition(reader_, int64_t(group) * p.inodesPerGroup + 1, ExtIo{});
    if (at.block <= 0 || at.status != kFsOk) return -1;
    return p.volumeStart + at.block * int64_t(p.blockSize) + at.offset;
  });
  inodes_.Clear();
}

void ExtVolume::ExtReadTree() {
  counts_ = ScanCounts();
  // The debug switches repeat the live pass and the adds to "$NonameFiles".
  // Folders are read in the first pass only: the names it found stand for
  // the later passes too.
  const int32_t passes = 1 + std::clamp(ExtSettingsInForce().debugMainAddMulti, 0, kMaxDebugRepeats);
  // One more than the inode count, so an inode number is its own index and slot 0 stays unused.
  std::vector<bool> referenced(ScannedInodes(reader_.params()) + 1, false);
  for (int32_t pass = 0; pass < passes; ++pass)
    if (!ScanLiveTables(referenced)) return;
  if (!found_.empty()) ScanFoundTables(referenced);
  liveLost_.clear();
  // clear() alone would keep the memory of one bit per inode.
  liveLost_.shrink_to_fit();
}

// The marks set here flag nodes and entries as found. They and the other context members are reset
// after the loop, which an abort leaves by break and not by return for that reason.
bool ExtVolume::ScanFoundTables(std::vector<bool>& referenced) {
  foundNodeMarks_ = kVfsFound;
  foundEntryMarks_ = kVfsEntryFound;
  uint32_t done = 0;
  bool completed = true;
  CopyMarks marks;
  for (const ExtFoundRun& run : found_.runs()) {
    EnterRun(run, marks);
    // A copy has its own reference marks, because its folders naming an inode say nothing about
    // the live one. A run standing in for live tables shares the live marks.
    if (!ScanFoundRun(run, run.copy ? marks.referenced : referenced, done)) {
      completed = false;
      break;
    }
  }
  // The copies' folders stay apart: merged by key they would take the live
  // folders' entries, whose names lie in other blocks.
  VolumeResetKeyIndex(*this);
  copyFragment_ = kExtLiveTables;
  referenced_ = nullptr;
  foundNodeMarks_ = 0;
  foundEntryMarks_ = 0;
  return completed;
}

void ExtVolume::EnterRun(const ExtFoundRun& run, CopyMarks& marks) {
  copyFragment_ = run.copy ? run.fragment : kExtLiveTables;
  if (!run.copy) {
    // The copy's index stays for a later run of the same fragment.
    VolumeSetKeyIndex(*this, nullptr);
    return;
  }
  if (marks.fragment == run.fragment) {
    VolumeSetKeyIndex(*this, &privateKeyIndex);
    return;
  }
  marks.fragment = run.fragment;
  // liveLost_ has one slot per scanned inode plus slot 0, so it gives the size; it must not be
  // released before the found tables are done.
  marks.referenced.assign(liveLost_.size(), false);
  VolumeUsePrivateKeyIndex(*this, run.fragment);
}

// Numbered inodes are scanned as the live ones are; an unnumbered table's
// directories cannot be placed, its regular files become lost files known
// by their place in the table.
bool ExtVolume::ScanFoundRun(const ExtFoundRun& run, std::vector<bool>& referenced, uint32_t& done) {
  referenced_ = &referenced;
  const uint32_t size = found_.inodeSize();
  // 64 KiB holds 256 inodes of 256 bytes. At least one inode is read at a time, so the loop always
  // advances.
  const uint32_t perChunk = std::max<uint32_t>(1, kTableChunkBytes / size);
  struct Lost {
    uint32_t index = 0;
    bool freed = false;
  };
  std::vector<Lost> files;
  std::vector<uint8_t> chunk;
  bool aborted = false;
  for (uint32_t i = 0; i < run.count && !aborted; i += perChunk) {
    const uint32_t n = std::min(perChunk, run.count - i);
    // Only an abort ends the scan, other read errors are passed over. Bytes still zero after the
    // read have type 0 and are skipped.
    chunk.assign(size_t(n) * size, 0);
    const DevStatus s = DevReadWrite(*device, chunk.data(), uint32_t(chunk.size()),
                                     found_.PositionIn(run.fragment, run.index + i), nullptr, kIoNone, 0);
    if (s == kDevErrAborted) {
      aborted = true;
      break;
    }
    for (uint32_t k = 0; k < n && !aborted; ++k) {
      if (++done % kProgressStep == 0) aborted = !ScanProgress(done, 0, kFoundTitle);
      const std::span<const uint8_t> bytes(chunk.data() + size_t(k) * size, size);
      const uint16_t type = ModeType(bytes);
      // A firstInode of 0 means the table has no numbers. Otherwise firstInode 2049 with i = 256
      // and k = 3 is inode 2308.
      const int64_t inode = run.firstInode ? run.firstInode + i + k : 0;
      if (type == kExtModeRegular) {
        ExtInode parsed;
        files.push_back({run.index + i + k, ExtParseInode(bytes, parsed) && ExtInodeIsFreed(parsed)});
        ++counts_.files;
      } else if (type == kExtModeDirectory && inode > 0 && inode <= int64_t(UINT32_MAX)) {
        ScanDirectory(uint32_t(inode), run.copy ? found_.PositionIn(run.fragment, run.index + i + k) : -1);
      }
    }
  }
  // Files wait until all directories of the run are read, since a directory later in the table may
  // name an earlier file.
  for (const Lost& lost : files) {
    const int64_t inode = run.firstInode ? run.firstInode + (lost.index - run.index) : 0;
    // An unnumbered file cannot be looked up in the marks and is always listed; a number beyond
    // the marks is dropped.
    if (inode > 0 && (size_t(inode) >= referenced.size() || referenced[size_t(inode)])) continue;
    const bool reserved = inode > 0 && inode <= kLastReservedInode;
    const int32_t folder = reserved ? kVfsMetaDataNode : kVfsNonameNode;
    // An inode standing in for the live tables is known by its number,
    // another by its table and its place in it.
    const bool byNumber = inode > 0 && !run.copy;
    // The added 1 keeps fragment 0 from giving the code 0.
    const uint32_t code = byNumber ? uint32_t(kVfsCodeAbsorbable) : uint32_t(run.fragment + 1);
    const uint32_t word = code | kVfsEntryFound | (lost.freed && !reserved ? kVfsEntryRemoved : 0);
    VfsEntryListAdd(*this, folder, word, byNumber ? int32_t(inode) : int32_t(lost.index), 0, VfsEntryCaption{},
                    nullptr);
    Attr(folder).flags &= ~kVfsEmpty;
  }
  return !aborted;
}

// Scans every group's table, reading directories at once and collecting regular files, then lists
// the files no folder named. Returns false if aborted.
bool ExtVolume::ScanLiveTables(std::vector<bool>& referenced) {
  const ExtParams& p = reader_.params();
  const uint64_t inodes = referenced.size() - 1;
  struct LostFile {
    uint32_t inode = 0;
    bool freed = false;
  };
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
    const uint32_t perChunk = std::max<uint32_t>(1, kTableChunkBytes / p.inodeSize);
    for (uint64_t i = 0; i < count && !aborted; i += perChunk) {
      const uint32_t n = uint32_t(std::min<uint64_t>(perChunk, count - i));
      chunk.assign(size_t(n) * p.inodeSize, 0);
      const DevStatus s = DevReadWrite(*device, chunk.data(), uint32_t(chunk.size()), start + int64_t(i * p.inodeSize),
                                       nullptr, kIoNone, 0);
      if (s == kDevErrAborted) {
        aborted = true;
        break;
      }
      for (uint32_t k = 0; k < n && !aborted; ++k) {
        const uint32_t inode = uint32_t(first + i + k);
        if (inode % kProgressStep == 0) aborted = !ScanProgress(inode, inodes, kScanTitle);
        const std::span<const uint8_t> bytes(chunk.data() + size_t(k) * p.inodeSize, p.inodeSize);
        const uint16_t type = ModeType(bytes);
        if (type == kExtModeRegular) {
          ExtInode parsed;
          files.push_back({inode, ExtParseInode(bytes, parsed) && ExtInodeIsFreed(parsed)});
          ++counts_.files;
        } else if (type == kExtModeDirectory) {
          ScanDirectory(inode, -1);
        }
      }
    }
  }
  referenced_ = nullptr;
  // What was scanned before an abort still shows its lost files.
  const int32_t nonameAdds = 1 + std::clamp(ExtSettingsInForce().debugNonameAddMulti, 0, kMaxDebugRepeats);
  // Rebuilt in each pass, before the check of the files marks the lost ones.
  liveLost_.assign(referenced.size(), false);
  for (const LostFile& lost : files) {
    const uint32_t inode = lost.inode;
    if (referenced[inode]) continue;
    liveLost_[inode] = true;
    const bool reserved = inode <= kLastReservedInode;
    const int32_t folder = reserved ? kVfsMetaDataNode : kVfsNonameNode;
    // Reserved inodes are never marked as removed, and the debug repeat below does not apply to
    // them.
    const uint32_t word = uint32_t(kVfsCodeAbsorbable) | (lost.freed && !reserved ? kVfsEntryRemoved : 0);
    for (int32_t add = 0; add < (reserved ? 1 : nonameAdds); ++add)
      VfsEntryListAdd(*this, folder, word, int32_t(inode), 0, VfsEntryCaption{}, nullptr);
    Attr(folder).flags &= ~kVfsEmpty;
  }
  return !aborted;
}

// Returns false when the user aborts. Found tables pass a total of 0, which is raised to done, so
// the division is never by zero; 640 of 2560 gives 25 percent.
bool ExtVolume::ScanProgress(uint64_t done, uint64_t total, const char16_t* title) {
  if (Views().ProgressAbort(progressWindow, false)) return false;
  total = std::max<uint64_t>(total, std::max<uint64_t>(done, 1));
  // The longest text is 6 characters, two numbers of 20 digits and a slash, 47 in all, so 48 bytes
  // hold it with its end.
  char counts[48];
  std::snprintf(counts, sizeof counts, "...~# %llu/%llu", static_cast<unsigned long long>(done),
                static_cast<unsigned long long>(total));
  std::u16string text(title);
  for (const char* c = counts; *c; ++c) text += char16_t(*c);
  const int32_t percent = int32_t(std::min<uint64_t>(done, total) * 100 / total);
  ArgRecord a;
  // The record takes a pointer into text, which must therefore live until ProgressText returns.
  a.ptr(text.c_str()).u32(uint32_t(percent)).u32(uint32_t(counts_.directories)).u64(uint64_t(counts_.files));
  Views().ProgressText(progressWindow, kMsgWalkProgress, &a, percent);
  return true;
}

// Places one directory in the tree and reads its entries. copyAt is the inode's device byte in a
// copied table, or -1 for an inode reached by number.
void ExtVolume::ScanDirectory(uint32_t inode, int64_t copyAt) {
  FileRef dir;
  FsStatus status = kFsOk;
  if (!OpenDirectory(inode, copyAt, dir, status)) return;
  int32_t node = kVfsRootNode;
  // A copy's root is a folder of the copy's tree.
  if (inode != uint32_t(kRootInode) || copyAt >= 0) {
    std::vector<uint8_t> first(reader_.params().blockSize);
    const FsRead read = FileRefReadData(dir, int32_t(first.size()), first.data(), 0, ReadOptions{}, 0);
    // A short read leaves only the bytes that arrived, and a failed one leaves none, so the entry
    // checks never see unread bytes.
    first.resize(size_t(std::max(read.done, 0)));
    ExtDirEntry dot, dotDot;
    // A folder that does not say where it hangs is read when a folder names it.
    if (!ExtDirEntryAt(first, 0, dot) || dot.inode != inode || !ExtDirEntryAt(first, dot.recordLength, dotDot) ||
        dotDot.inode == 0) {
      FileRefClose(dir);
      return;
    }
    // A folder is keyed by its own inode and its parent's: inode 15 with ".." 2 has the key (15,
    // 2). If a folder read earlier already made the node, it is reused instead of doubled.
    node = VfsFindByKey(*this, *currentKeyIndex, int32_t(inode), int32_t(dotDot.inode));
    if (node < 0)
      node = VfsAddNode(*this, int32_t(inode), int32_t(dotDot.inode), kVfsCodePlaceholder, 0,
                        kVfsNotLoaded | foundNodeMarks_);
    if (node >= 0 && copyAt >= 0 && (Flags(node) & kVfsNotLoaded))
      copyFolders_[node] = CopyFolder{copyFragment_, copyAt};
  }
  // A node loaded before is not read again, so repeated passes neither double its entries nor
  // count it twice.
  if (node >= 0 && (Flags(node) & kVfsNotLoaded)) {
    ++counts_.directories;
    ReadEntries(node, dir, status);
    // Entries read before the error stay; the flag tells that the list may be incomplete.
    if (status != kFsOk) Attr(node).flags |= kVfsReadError;
    VfsNodeRefresh(*this, node);
  }
  FileRefClose(dir);
}

// Hangs every unattached folder with content somewhere visible; empty ones are left out. Must run
// after all tables are read, since a parent may come later than its child.
void ExtVolume::FinishTree() {
  for (int32_t n = kVfsRootNode; n < NodeCount(); ++n) {
    if (Flags(n) & kVfsVirtual) continue;
    // Everything was read: no folder is read again on opening.
    if (Flags(n) & kVfsNotLoaded) VfsNodeRefresh(*this, n);
    if (Node(n).parent != -1) continue;
    if (!Row(n).children.Exists() && Row(n).entries.Count() == 0) continue;
    // The root folder itself, which a reset of the view leaves unattached,
    // hangs under the volume node.
    int32_t parent = kVfsRootNode;
    if (n == kVfsRootNode)
      parent = kVfsVolumeNode;
    else if (Node(n).key1 <= int32_t(kLastReservedInode))
      parent = kVfsMetaDataNode;
    VfsAttachChild(*this, parent, n);
  }
  // The loop skips virtual nodes, so these two are attached here, and only if they hold entries
  // and have no parent yet.
  if (Row(kVfsNonameNode).entries.Count() > 0 && Node(kVfsNonameNode).parent == -1)
    VfsAttachChild(*this, kVfsRootNode, kVfsNonameNode);
  if (Row(kVfsMetaDataNode).entries.Count() > 0 && Node(kVfsMetaDataNode).parent == -1)
    VfsAttachChild(*this, kVfsVolumeNode, kVfsMetaDataNode);
}

}  // namespace zova
