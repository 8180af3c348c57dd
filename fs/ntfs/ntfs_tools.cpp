/*
 * Carries out the copy, create, repair and delete commands as edits of NTFS records and directory
 * indexes, gathered in one held change set. NtfsToolRun makes the checks, opens the set, points
 * reader.changeSet at it and runs the command guarded; the commands themselves neither open nor
 * close a set. A command marks result.changed before its first step that may write, and a failure
 * is shown to the user where it occurs. A copy finds or makes its target, sizes it, flushes it,
 * updates the directory entries and then writes the data, in that order. The path of the last
 * chosen source is kept between runs.
 */
#include "fs/ntfs/ntfs_tools.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/dos_call.h"
#include "base/dos_file.h"
#include "base/dos_file_time.h"
#include "base/dos_open.h"
#include "base/dos_wide.h"
#include "base/endian.h"
#include "base/message_ids.h"
#include "base/msgtext.h"
#include "device/change_levels.h"
#include "device/change_questions.h"
#include "device/run_guarded.h"
#include "device/transfer.h"
#include "device/transfer_size.h"
#include "fs/common/ntfs_record.h"
#include "fs/ntfs/ntfs_attr_list.h"
#include "fs/ntfs/ntfs_clusters.h"
#include "fs/ntfs/ntfs_file_create.h"
#include "fs/ntfs/ntfs_index_edit.h"
#include "fs/ntfs/ntfs_index_nodes.h"
#include "fs/ntfs/ntfs_index_repair.h"
#include "fs/ntfs/ntfs_mft.h"
#include "fs/ntfs/ntfs_tool_checks.h"
#include "fs/ntfs/ntfs_tool_hooks.h"
#include "fs/ntfs/ntfs_write_attr.h"
#include "fs/ntfs/ntfs_write_flush.h"
#include "fs/ntfs/ntfs_write_held.h"

namespace zova {
namespace {

constexpr uint32_t kMftMirrRecord = 1;
// Room in the overlay for what a copy changes besides its data: records,
// index blocks, bitmaps.
constexpr uint64_t kCopyOverlaySlack = 1 << 20;
// Name space byte of a $FILE_NAME value for a long name that has a separate DOS name beside it. A
// name that serves as both carries another value and so has no partner to look for.
constexpr uint8_t kNamespaceWin32 = 1;
constexpr uint8_t kShortNumber = 2;
constexpr uint8_t kLongNumber = 4;
constexpr int kItemsTextUnits = 63;
// A file reference holds the record number in its low 48 bits and a sequence number in the 16
// above: 0x0003000000000005 masks to record 5.
constexpr uint64_t kRecordMask = 0xFFFFFFFFFFFFull;

// Kept between uses of Copy file, so the next copy offers the last source.
std::u16string g_sourcePath;

// Shows the message and returns true for a status other than kFsOk. Calls joined with || therefore
// stop at the first failure and show just that one.
bool Fails(FsStatus s, uint16_t message) {
  if (s == kFsOk) return false;
  NtfsNoticeStatus(message, s);
  return true;
}

// A false return can come with s still kFsOk, so callers that show a status put one of their own
// in its place, as OpenTarget does with kFsNotMapped.
bool OpenRecord(NtfsReader& reader, uint32_t n, NtfsAttrTable& t, FsStatus& s) {
  s = kFsOk;
  return NtfsAttrTableOpen(t, reader, NtfsRecordRef{-1, n}, s, ReadOptions{}, 0) && s == kFsOk;
}

// Takes the reader and command through DevRunGuarded's untyped context pointer and brings the
// result back. Both pointers are borrowed from the arguments of NtfsToolRun.
struct GuardedRun {
  NtfsReader* reader;
  const NtfsToolCommand* command;
  NtfsToolResult result;
};

int32_t RunCommand(DeviceObject&, void* context) {
  auto& run = *static_cast<GuardedRun*>(context);
  run.result = (*run.command)(*run.reader);
  // Set after the assignment, which replaces the whole result: the commands in this file leave ran
  // false.
  run.result.ran = true;
  return 1;
}

std::u16string FileNamePart(const std::u16string& path) {
  // The colon counts as a separator too, so "T:a.txt" and "T:\dir\a.txt" both give "a.txt". A path
  // without a separator is taken whole, and one that ends in a separator gives an empty name.
  const size_t at = path.find_last_of(u"\\/:");
  std::u16string name = at == std::u16string::npos ? path : path.substr(at + 1);
  if (name.size() > kNtfsMaxNameUnits) name.resize(kNtfsMaxNameUnits);
  return name;
}

// The source's attributes (read-only, hidden, system, archive) and times.
void SourceFacts(uint16_t handle, const std::u16string& path, uint32_t& attributes, NtfsNewFileTimes& times) {
  uint16_t dos = 0;
  // If the attributes cannot be read, the copy goes on with none set.
  attributes = GetAttributesWide(path.c_str(), &dos) ? dos & kDosAttrFileBits : 0;
  uint32_t creation = 0, access = 0, write = 0;
  DosGetFileTimes(handle, &creation, &access, &write);
  times.creation = DosDateTimeToFileTime(creation);
  times.access = DosDateTimeToFileTime(access);
  times.modification = DosDateTimeToFileTime(write);
}

// Owns the DOS handle, which the destructor closes on whichever return ends the copy; 0 means none
// is held. Pass it by reference: a copy of it would close the same handle twice.
struct Source {
  uint16_t handle = 0;
  int64_t size = 0;
  uint32_t attributes = 0;
  NtfsNewFileTimes times;
  ~Source() {
    if (handle) DosCloseHandle(handle);
  }
};

// The target file: the existing one of that name (overwritten or appended
// to), or a new one. file is opened; start is where the data goes.
bool OpenTarget(NtfsReader& reader, NtfsAttrTable& dir, const std::u16string& name, const Source& src,
                NtfsAttrTable& file, int64_t& start, bool& append, NtfsToolResult& result) {
  FsStatus s = kFsOk;
  const int64_t existing = NtfsIndexLookup(dir, name, s);
  if (Fails(s, kMsgScanError)) return false;
  if (existing >= 0) {
    // No here leads to the question about appending, and No to both ends the copy. start stays 0
    // for either Yes; CopyFileInData moves it for an append once the data attribute is open.
    if (!NtfsAskYes(kMsgExists)) {
      if (!NtfsAskYes(kMsgAppend)) return false;
      append = true;
    }
    // The name entered may lead to a record the tools refuse, so the record found is checked as
    // well as the directory it is in.
    if (!NtfsToolTargetAllowed(reader, uint32_t(existing))) return false;
    if (!OpenRecord(reader, uint32_t(existing), file, s)) {
      NtfsNoticeStatus(kMsgOpenFileError, s != kFsOk ? s : kFsNotMapped);
      return false;
    }
    return true;
  }
  s = NtfsCreateFile(dir, file, name, src.attributes, src.times, NtfsDirSecurityId(dir));
  if (Fails(s, kMsgAllocError)) return false;
  // Noted before the flushes, so the record is known to the caller even when a later step fails.
  result.newRecord = file.baseRecord.number;
  if (Fails(NtfsFileFlush(file), kMsgRunsError) || Fails(NtfsFileFlush(dir), kMsgIndexAfterCreate)) return false;
  start = 0;
  return true;
}

// The resize error of a volume without room, with what the data needs and
// the volume has in words below it.
void NoticeNoSpace(NtfsReader& reader, const NtfsAttrEntry& data, int64_t size) {
  const int64_t cs = reader.clusterSize;
  // Resident data lives in the record and holds no clusters. With 4096-byte clusters, a size of
  // 10000 and 4096 bytes allocated, the need is 3 clusters, less the 1 held: 2 more.
  const int64_t have = data.NonResident() ? data.fields.allocatedSize / cs : 0;
  int64_t longest = 0;
  const int64_t free = NtfsCountFreeClusters(reader, longest);
  const std::string words = "Not enough free space on the volume: the file needs " +
                            std::to_string((size + cs - 1) / cs - have) + " more clusters, " + std::to_string(free) +
                            " are free.";
  NtfsToolAsk().Notice(NtfsToolText{kMsgResizeError, kShortNumber, kFsNoFreeSpace,
                                    std::u16string(words.begin(), words.end())});
}

bool WriteChunks(NtfsReader& reader, NtfsAttrTable& file, NtfsAttrEntry& data, const Source& src, int64_t start) {
  const uint32_t chunk = std::max<uint32_t>(DevTransferChunkBytes(*reader.device, 0), reader.clusterSize);
  std::vector<uint8_t> buffer(chunk, 0);
  for (int64_t done = 0; done < src.size;) {
    const uint32_t n = uint32_t(std::min<int64_t>(chunk, src.size - done));
    uint32_t got = 0;
    // A short read is an error as well: the target is already sized for src.size, so a source that
    // shrank since it was measured must not pass as copied.
    if (!DosReadHandle(src.handle, buffer.data(), n, &got) || got != n) {
      NtfsNoticeStatus(kMsgNtfsToolsReadError, DosLastError);
      return false;
    }
    TransferCursor c{buffer.data(), int32_t(n), ReadOptions{}, 0, TransferMode::DirectWrite};
    FsStatus s = NtfsAttrWrite(file, data, c, start + done);
    // A write that reports success but moved fewer bytes than asked is turned into a failure.
    if (s == kFsOk && c.count != int32_t(n)) s = kFsNotMapped;
    if (Fails(s, kMsgWriteError)) return false;
    done += n;
  }
  return true;
}

// Copying the data (the command's worker): the target found or made, sized,
// written, and its directory entries told the new sizes.
void CopyFileInData(NtfsReader& reader, NtfsAttrTable& dir, const std::u16string& name, const Source& src,
                    NtfsToolResult& result) {
  NtfsAttrTable file;
  int64_t start = 0;
  bool append = false;
  // Set ahead of OpenTarget, which may already create a record. A copy that is declined or fails
  // after this point also counts as changed.
  result.changed = true;
  if (!OpenTarget(reader, dir, name, src, file, start, append, result)) return;
  FsStatus s = kFsOk;
  int32_t index = -1;
  NtfsAttrEntry* data = NtfsAttrOpen(file, kNtfsAttrData, {}, s, ReadOptions{}, &index);
  if (!data) {
    NtfsNoticeStatus(kMsgNoData, s != kFsOk ? s : kFsNoAttribute);
    return;
  }
  // Appending 500 bytes to a file of 1000 sets the size to 1500 and writes from 1000. Overwriting
  // starts at 0 and sets the size to that of the source, so a longer old file is cut.
  if (append) start = data->DataSize();
  const FsStatus sized = NtfsAttrSetSize(file, *data, start + src.size);
  if (sized != kFsOk) {
    if (sized == kFsNoFreeSpace)
      NoticeNoSpace(reader, *data, start + src.size);
    else
      NtfsNoticeStatus(kMsgResizeError, sized);
    // A file made for the copy goes again: no empty file is left behind.
    if (result.newRecord >= 0 && NtfsDeleteFile(file) == kFsOk) result.newRecord = -1;
    return;
  }
  if (Fails(NtfsFileFlush(file), kMsgAfterResize) || Fails(NtfsUpdateDirEntries(file), kMsgIndexError)) return;
  // The pointer leads into file.entries, so it is taken again by index after the flush and the
  // directory update instead of relying on the entries having stayed in place.
  data = &file.entries[size_t(index)];
  if (!WriteChunks(reader, file, *data, src, start)) return;
  // Called for its message alone; nothing follows that a failure would have to stop.
  Fails(NtfsFileFlush(file), kMsgAfterWrite);
}

bool OpenDirectory(NtfsReader& reader, uint32_t n, NtfsAttrTable& dir, bool withStatus) {
  FsStatus s = kFsOk;
  if (!OpenRecord(reader, n, dir, s)) {
    if (withStatus && s != kFsOk)
      NtfsToolAsk().Notice(NtfsToolText{kMsgInitDirError, kLongNumber, s, {}});
    else
      NtfsNotice(kMsgCouldNotInitialize);
    return false;
  }
  return NtfsToolCheckDirectory(dir);
}

// Whether the directory's index holds any entry; status when the walk failed.
bool HasEntries(NtfsAttrTable& dir, FsStatus& status) {
  NtfsDirIndexSource source(dir);
  NtfsIndexCursor c;
  status = kFsOk;
  // False means either an empty index or one that could not be walked. The caller has to look at
  // status to tell them apart.
  return NtfsIndexOpenDir(c, source, ReadOptions{}, status);
}

// The names of a file that go when the one listed as name in parent goes:
// that name and its DOS or Win32 partner in the same directory.
std::vector<int32_t> NamesGoing(NtfsAttrTable& file, int64_t parent, const std::u16string& name, bool& found) {
  std::vector<int32_t> going;
  found = false;
  uint8_t space = 0;
  for (const int32_t i : NtfsFileNames(file)) {
    const std::vector<uint8_t> v = NtfsFileNameValue(file, i);
    // The sequence part of the parent reference is masked off, since parent is a bare record
    // number.
    if (v.empty() || int64_t(NtfsFileNameParent(v) & kRecordMask) != parent || NtfsFileNameText(v) != name) continue;
    going.push_back(i);
    space = v[kNtfsFileNameSpaceAt];
    found = true;
    break;
  }
  // Deleting "Long name.txt" also takes "LONGNA~1.TXT" from the same directory, and the other way
  // round. A hard link in another directory has a different parent and stays.
  if (!found || (space != kNamespaceWin32 && space != kNtfsNamespaceDos)) return going;
  const uint8_t partner = space == kNamespaceWin32 ? kNtfsNamespaceDos : kNamespaceWin32;
  for (const int32_t i : NtfsFileNames(file)) {
    const std::vector<uint8_t> v = NtfsFileNameValue(file, i);
    if (!v.empty() && int64_t(NtfsFileNameParent(v) & kRecordMask) == parent && v[kNtfsFileNameSpaceAt] == partner)
      going.push_back(i);
  }
  return going;
}

// Only some names of a file with others go: out of their indexes, then out
// of the record, whose link count follows.
FsStatus DeleteNames(NtfsAttrTable& file, const std::vector<int32_t>& going) {
  for (const int32_t i : going) {
    const FsStatus s = NtfsRemoveName(file, i);
    if (s != kFsOk) return s;
  }
  // Names are marked removed once they are out of their indexes; a failure above returns with the
  // record's entries still unmarked. Marking rather than erasing keeps the indices in going valid.
  for (const int32_t i : going) file.entries[size_t(i)].state = NtfsEntryState::kRemoved;
  const uint16_t links = LoadLe16(file.record.data() + kNtfsFileLinkCount);
  // A count of 3 with a Win32 and DOS pair going becomes 1. A stored count that is too small ends
  // at 0 instead of wrapping round to a large number.
  StoreLe16(file.record.data() + kNtfsFileLinkCount, uint16_t(links > going.size() ? links - going.size() : 0));
  return NtfsFileFlush(file);
}

bool DeleteCheckItem(NtfsReader& reader, const NtfsDeleteItem& item) {
  if (item.record == 0 || item.record == kMftMirrRecord) {
    NtfsNotice(kMsgCannotDeleteMft);
    return false;
  }
  // Without the parent, NamesGoing could not tell which of the file's names was listed.
  if (item.parent < 0) return false;
  return NtfsToolTargetAllowed(reader, item.record) && item.parent != kNtfsExtendRecord;
}

// One record deleted (the command's worker); false when the user declined
// or it was refused before anything was written.
bool DeleteRecord(NtfsReader& reader, const NtfsDeleteItem& item, NtfsToolResult& result) {
  NtfsAttrTable file;
  FsStatus s = kFsOk;
  if (!OpenRecord(reader, item.record, file, s)) {
    NtfsNotice(kMsgCouldNotInitialize);
    return false;
  }
  // A freed record or another sequence number means the record is no longer the one that was
  // listed, so the user has to confirm before it goes.
  if ((!NtfsRecordIsInUse(file.record) || file.baseSequence != item.sequence) && !NtfsAskOk(kMsgUnexpectedMft))
    return false;
  if (NtfsRecordFlags(file.record) & kNtfsRecordDirectory) {
    FsStatus walk = kFsOk;
    // An entry found refuses the deletion outright. A walk that failed proves nothing, so the user
    // decides.
    if (HasEntries(file, walk)) {
      NtfsNotice(kMsgNotEmpty);
      return false;
    }
    if (walk != kFsOk && !NtfsAskYesStatus(kMsgMayNotBeEmpty, walk)) return false;
  }
  bool found = false;
  const std::vector<int32_t> going = NamesGoing(file, item.parent, item.name, found);
  const size_t names = NtfsFileNames(file).size();
  if (!found && names > 1) {
    // Which of its names was meant is not known: none is deleted.
    NtfsNoticeStatus(kMsgDeleteError, kFsNameMissing);
    return false;
  }
  result.changed = true;
  // Two names going out of three leave the file with one link; two out of two delete the file
  // itself. A file whose single name did not match is deleted whole as well.
  s = found && going.size() < names ? DeleteNames(file, going) : NtfsDeleteFile(file);
  Fails(s, kMsgDeleteError);
  return true;
}

// "%l items".
std::u16string ItemsText(size_t count) {
  char16_t text[kItemsTextUnits + 1] = {};
  ArgRecord args;
  args.u32(uint32_t(count));
  TextFormatIdWide(text, kMsgItems, args, kItemsTextUnits);
  return text;
}

}  // namespace

NtfsToolResult NtfsToolRun(NtfsReader& reader, const NtfsToolCommand& command) {
  DeviceObject* device = reader.device;
  if (!device || !AskPendingChanges(*device, true, false) || !CheckWriteAllowed(device)) return {};
  // Done after the pending changes are settled: if they were discarded, what the reader held of an
  // MFT grown by them must go too.
  reader.ReloadMft();
  if (!NtfsToolVolumeCheck(reader)) return {};
  if (!NtfsWriterPrepare(reader)) {
    NtfsNotice(kMsgCouldNotInitialize);
    return {};
  }
  // The whole run is one held set: one undo level, applied or discarded
  // as a whole.
  const int32_t set = DevNewChangeLevel(*device);
  bool merge = false;
  if (!DevStartHeldChanges(*device, set, &merge, true)) return {};
  // From here the reader works in the held set; it is put back to 0 before the hold ends, so that
  // later use of the reader is outside the set.
  reader.changeSet = set;
  GuardedRun run{&reader, &command, {}};
  DevRunGuarded(*device, RunCommand, &run);
  reader.changeSet = 0;
  DevOverlayHoldEnd(*device, set, true);
  if (run.result.changed) DevPostChanged(*device);
  return run.result;
}

NtfsToolResult NtfsCopyFileInCommand(NtfsReader& reader, uint32_t parent, const std::u16string& targetPath) {
  NtfsToolResult result;
  if (!NtfsToolParentAllowed(reader, parent)) return result;
  // The dialog works on a copy, so cancelling it leaves the remembered path as it was.
  std::u16string path = g_sourcePath;
  if (!NtfsToolAsk().FileDialog(kMsgOpenSource, nullptr, false, path)) return result;
  g_sourcePath = path;
  Source src;
  const int handle = DosOpenWide(path.c_str(), kDosModeRead);
  if (handle == kDosNoHandle) {
    NtfsNotice(kMsgCouldNotOpen, path);
    return result;
  }
  // Narrowed after the test above, which needs the full int to recognise kDosNoHandle.
  src.handle = uint16_t(handle);
  NtfsNameRequest request{kMsgCopyTitle, kMsgCopyPrompt, kMsgReadTheDocs, path, targetPath, FileNamePart(path)};
  if (!NtfsToolAsk().NameDialog(request) || request.name.empty()) return result;
  NtfsAttrTable dir;
  if (!OpenDirectory(reader, parent, dir, true)) return result;
  src.size = DosFileSizeHandle(src.handle);
  if (src.size < 0) {
    NtfsNoticeStatus(kMsgNtfsToolsReadError, DosLastError);
    return result;
  }
  // The copy is held in the change overlay until it is applied: a source
  // the overlay cannot take is refused before anything changes.
  if (!DevOverlayFits(*reader.device, uint64_t(src.size) + kCopyOverlaySlack)) {
    NtfsNoticeStatus(kMsgWriteError, kFsNoMemory);
    return result;
  }
  SourceFacts(src.handle, path, src.attributes, src.times);
  CopyFileInData(reader, dir, request.name, src, result);
  return result;
}

NtfsToolResult NtfsCreateDirectoryCommand(NtfsReader& reader, uint32_t parent, const std::u16string& targetPath) {
  NtfsToolResult result;
  if (!NtfsToolParentAllowed(reader, parent)) return result;
  NtfsNameRequest request{kMsgMkdirTitle, kMsgMkdirPrompt, kMsgReadTheDocs, {}, targetPath, {}};
  if (!NtfsToolAsk().NameDialog(request) || request.name.empty()) return result;
  NtfsAttrTable dir;
  if (!OpenDirectory(reader, parent, dir, false)) return result;
  FsStatus s = kFsOk;
  // A negative result is either a free name or a failed lookup. The status test further down keeps
  // an unreadable index from passing as a free name.
  if (NtfsIndexLookup(dir, request.name, s) >= 0) {
    NtfsNotice(kMsgNameExists, request.name);
    return result;
  }
  if (Fails(s, kMsgScanError)) return result;
  result.changed = true;
  NtfsAttrTable made;
  if (Fails(NtfsCreateDirectory(dir, made, request.name, 0, NtfsNewFileTimes(), NtfsDirSecurityId(dir)),
            kMsgMkdirError))
    return result;
  result.newRecord = made.baseRecord.number;
  return result;
}

NtfsToolResult NtfsRepairDirectoryCommand(NtfsReader& reader, uint32_t n, const std::u16string& path) {
  NtfsToolResult result;
  if (!NtfsToolTargetAllowed(reader, n) || !NtfsAskOk(kMsgRepairAsk, path)) return result;
  NtfsAttrTable dir;
  FsStatus s = kFsOk;
  if (!OpenRecord(reader, n, dir, s)) {
    NtfsNotice(kMsgCouldNotInitialize);
    return result;
  }
  result.changed = true;
  // A failed rebuild is reported and its half-made table is not flushed.
  if (!Fails(NtfsRepairDirectory(dir), kMsgRepairError)) Fails(NtfsFileFlush(dir), kMsgFlushError);
  return result;
}

NtfsToolResult NtfsDeleteCommand(NtfsReader& reader, std::span<const NtfsDeleteItem> items) {
  NtfsToolResult result;
  if (items.empty()) return result;
  // Checked in a pass of its own, before the question and before the first deletion.
  for (const NtfsDeleteItem& item : items)
    if (!DeleteCheckItem(reader, item)) return result;
  if (!NtfsAskOk(kMsgDeleteAsk, items.size() == 1 ? items.front().name : ItemsText(items.size()))) return result;
  // Stops at the first item declined or refused; deletions made before it stay in the held set. An
  // item whose deletion failed was reported and does not stop the loop.
  for (const NtfsDeleteItem& item : items)
    if (!DeleteRecord(reader, item, result)) break;
  return result;
}

}  // namespace zova
