#include "fs/ntfs/ntfs_index_edit.h"

#include <algorithm>
#include <functional>

#include "base/endian.h"
#include "fs/common/ntfs_record.h"
#include "fs/ntfs/ntfs_attr_list.h"
#include "fs/ntfs/ntfs_attr_read.h"
#include "fs/ntfs/ntfs_index_insert.h"
#include "fs/ntfs/ntfs_index_node.h"
#include "fs/ntfs/ntfs_index_remove.h"
#include "fs/ntfs/ntfs_mft.h"
#include "fs/ntfs/ntfs_reader.h"

namespace zova {
namespace {

constexpr size_t kMaxNameUnits = 255;
constexpr size_t kStdInfoBytes = 36;  // the four times and the attributes

// Runs one operation on the directory's index. A failure before the
// directory's record was written leaves the table as it was, so that a
// later flush writes no half-changed root.
FsStatus RunEdit(NtfsAttrTable& dir, const std::function<FsStatus(NtfsIndexEdit&)>& op) {
  const NtfsAttrTable saved = dir;
  NtfsIndexEdit edit(dir);
  FsStatus s = op(edit);
  if (s == kFsOk) s = NtfsIndexEditFinish(edit);
  if (s != kFsOk && !edit.flushed) dir = saved;
  return s;
}

NtfsAttrEntry* LoadedAttr(NtfsAttrTable& file, uint32_t type) {
  const int32_t i = NtfsAttrFind(&file, type, {});
  FsStatus s = kFsOk;
  if (i < 0 || !NtfsAttrEnsureLoaded(file, i, ReadOptions{}, s)) return nullptr;
  return &file.entries[size_t(i)];
}

// The parent directory of a name, opened.
FsStatus OpenParent(NtfsAttrTable& file, std::span<const uint8_t> value, NtfsAttrTable& parent) {
  FsStatus s = kFsOk;
  const uint64_t ref = NtfsFileNameParent(value);
  if (!NtfsAttrTableOpen(parent, *file.reader, NtfsRecordRef{-1, uint32_t(ref & kNtfsRecordNumberMask)}, s, ReadOptions{}, 0))
    return s != kFsOk ? s : kFsNotMapped;
  return kFsOk;
}

}  // namespace

int64_t NtfsIndexLookup(NtfsAttrTable& dir, std::u16string_view name, FsStatus& status) {
  status = kFsOk;
  if (name.empty() || name.size() > kMaxNameUnits) {
    status = kFsNotMapped;
    return -1;
  }
  NtfsDirIndexSource source(dir);
  NtfsIndexCursor c;
  if (!NtfsIndexOpenDir(c, source, ReadOptions{}, status, name)) {
    if (status == kFsOk) status = kFsNotMapped;
    return -1;
  }
  while (c.comparison == 1)
    if (!NtfsIndexNext(c, status)) return -1;
  return c.comparison == 0 ? int64_t(uint32_t(NtfsEntryFileRef(c.entry))) : -1;
}

FsStatus NtfsIndexAddName(NtfsAttrTable& dir, const NtfsAttrTable& file, std::span<const uint8_t> fileName,
                          const NtfsFileNameInfo* info) {
  std::vector<uint8_t> entry = NtfsMakeIndexEntry(file.baseRecord.number, file.baseSequence, fileName, info);
  return RunEdit(dir, [&](NtfsIndexEdit& edit) { return NtfsInsertByKey(edit, entry); });
}

FsStatus NtfsIndexRemoveName(NtfsAttrTable& dir, const NtfsAttrTable& file, std::span<const uint8_t> fileName) {
  const std::u16string name = NtfsFileNameText(fileName);
  return RunEdit(dir, [&](NtfsIndexEdit& edit) {
    NtfsIndexPath path;
    const FsStatus s = NtfsIndexSeek(edit, name, NtfsFileRef(file.baseRecord.number, file.baseSequence), path);
    return s != kFsOk ? s : NtfsRemoveEntry(edit, path);
  });
}

FsStatus NtfsIndexUpdateName(NtfsAttrTable& dir, std::span<const uint8_t> entry) {
  const std::optional<std::u16string> name = NtfsIndexEntryName(entry);
  if (!name) return kFsNotMapped;
  return RunEdit(dir, [&](NtfsIndexEdit& edit) {
    NtfsIndexPath path;
    const FsStatus s = NtfsIndexSeek(edit, *name, NtfsEntryFileRef(entry), path);
    if (s != kFsOk) return s;
    NtfsIndexNode& n = path.back();
    const std::span<uint8_t> old = NtfsNodeEntry(n, n.at);
    const uint16_t keyLength = LoadLe16(entry.data() + kNtfsEntryKeyLengthAt);
    if (LoadLe16(old.data() + kNtfsEntryKeyLengthAt) != keyLength) return kFsNotMapped;
    if (std::equal(entry.begin() + kNtfsEntryKeyAt, entry.begin() + kNtfsEntryKeyAt + keyLength,
                   old.begin() + kNtfsEntryKeyAt))
      return kFsOk;  // nothing to write
    std::copy_n(entry.begin() + kNtfsEntryKeyAt, keyLength, old.begin() + kNtfsEntryKeyAt);
    return NtfsWriteIndexNode(edit, n);
  });
}

std::vector<int32_t> NtfsFileNames(const NtfsAttrTable& file) {
  std::vector<int32_t> out;
  for (size_t i = 0; i < file.entries.size(); ++i) {
    const NtfsAttrEntry& e = file.entries[i];
    if (e.type == kNtfsAttrFileName && e.name.empty() && !e.continuation && e.state != NtfsEntryState::kRemoved)
      out.push_back(int32_t(i));
  }
  return out;
}

std::vector<uint8_t> NtfsFileNameValue(NtfsAttrTable& file, int32_t index) {
  FsStatus s = kFsOk;
  if (index < 0 || !NtfsAttrEnsureLoaded(file, index, ReadOptions{}, s)) return {};
  const NtfsAttrEntry& e = file.entries[size_t(index)];
  if (e.NonResident() || e.DataSize() < int64_t(kNtfsFileNameMinValue)) return {};
  std::vector<uint8_t> value(size_t(e.DataSize()), 0);
  if (NtfsResidentRead(e, 0, int32_t(value.size()), value.data()) != kFsOk) return {};
  if (kNtfsFileNameTextAt + 2u * value[kNtfsFileNameLengthAt] > value.size()) return {};
  return value;
}

uint64_t NtfsFileNameParent(std::span<const uint8_t> value) { return LoadLe64(value.data() + kNtfsFileNameParentAt); }

NtfsFileNameInfo NtfsFileInfo(NtfsAttrTable& file) {
  NtfsFileNameInfo info;
  if (NtfsAttrEntry* si = LoadedAttr(file, kNtfsAttrStandardInfo);
      si && !si->NonResident() && si->DataSize() >= int64_t(kStdInfoBytes)) {
    uint8_t v[kStdInfoBytes] = {};
    NtfsResidentRead(*si, 0, int32_t(kStdInfoBytes), v);
    info.creation = LoadLe64(v);
    info.modification = LoadLe64(v + 8);
    info.mftChange = LoadLe64(v + 16);
    info.access = LoadLe64(v + 24);
    info.flags = LoadLe32(v + 32);
    if (file.record.size() > kNtfsFileFlags + 1 && (NtfsRecordFlags(file.record) & kNtfsRecordDirectory))
      info.flags |= kNtfsFileNameDirectory;
  }
  if (NtfsAttrEntry* data = LoadedAttr(file, kNtfsAttrData)) {
    info.allocatedSize = data->fields.allocatedSize;
    info.dataSize = data->DataSize();
  }
  return info;
}

FsStatus NtfsUpdateDirEntries(NtfsAttrTable& file) {
  const NtfsFileNameInfo info = NtfsFileInfo(file);
  FsStatus last = kFsOk;
  for (const int32_t i : NtfsFileNames(file)) {
    const std::vector<uint8_t> value = NtfsFileNameValue(file, i);
    NtfsAttrTable parent;
    FsStatus s = value.empty() ? kFsNotMapped : OpenParent(file, value, parent);
    if (s == kFsOk) {
      const std::vector<uint8_t> entry =
          NtfsMakeIndexEntry(file.baseRecord.number, file.baseSequence, value, &info);
      s = NtfsIndexUpdateName(parent, entry);
    }
    if (s != kFsOk) last = s;
  }
  return last;
}

FsStatus NtfsRemoveName(NtfsAttrTable& file, int32_t fileName) {
  const std::vector<uint8_t> value = NtfsFileNameValue(file, fileName);
  if (value.empty()) return kFsNotMapped;
  NtfsAttrTable parent;
  const FsStatus s = OpenParent(file, value, parent);
  return s != kFsOk ? s : NtfsIndexRemoveName(parent, file, value);
}

FsStatus NtfsRemoveAllNames(NtfsAttrTable& file) {
  FsStatus last = kFsOk;
  for (const int32_t i : NtfsFileNames(file)) {
    const FsStatus s = NtfsRemoveName(file, i);
    if (s != kFsOk) last = s;
  }
  return last;
}

}  // namespace zova
