// Enter on an entry of the FAT and exFAT directory views: the object the
// entry names opened in the editor.
#include <algorithm>
#include <cstring>
#include <vector>

#include "base/endian.h"
#include "fs/fat/exfat_entry_set.h"
#include "fs/fat/fat_entry_query.h"
#include "fs/fat/fat_lfn.h"
#include "fs/fat/fat_nav_request.h"
#include "fs/fat/fat_reader_nav.h"
#include "volume/editor_link.h"
#include "volume/file_ref.h"
#include "volume/vfs_tree.h"

namespace zova {
namespace {

constexpr char kDotName[] = ".          ";
constexpr char kDotDotName[] = "..         ";
constexpr int32_t kDotDotIndex = 1;
// A file entry, its stream entry and up to 17 name entries.
constexpr int32_t kExfatMaxSetBytes = 19 * int32_t(kFatDirEntryBytes);
constexpr int32_t kLongNameMax = 259;

bool NameIs(const uint8_t* entry, const char* name) { return std::memcmp(entry, name, kFatShortNameBytes) == 0; }

}  // namespace

bool FatReaderNav::EntryOfRequest(const FatDirOpenRequest& request, const FileRef& view, FatHandle& source) {
  if (!IsExfat()) {
    std::memcpy(source.entry.entry, request.entry, kFatDirEntryBytes);
    source.longNameLength = std::clamp(request.longNameLength, 0, kLongNameMax);
    std::copy_n(request.longName, source.longNameLength, source.longName);
    return true;
  }
  std::vector<uint8_t> set(kExfatMaxSetBytes);
  const FsRead r = FileRefReadData(view, kExfatMaxSetBytes, set.data(), request.fileOffset, ReadOptions{}, 0);
  if (r.done < int32_t(kFatDirEntryBytes)) return false;
  set.resize(size_t(r.done));
  char16_t name[kFatLongNameMax + 1] = {};
  int length = 0;
  if (!ExfatEntrySetToFatEntry(set, source.entry, name, &length)) return false;
  source.longNameLength = std::clamp(length, 0, kLongNameMax);
  std::copy_n(name, source.longNameLength, source.longName);
  return true;
}

int64_t FatReaderNav::SettledCluster(const FatHandle& source) {
  FatEntryClusterQuery query;
  query.entry = source.entry.entry;
  query.parent = source.parent.cluster;
  if (volume && volume->VfsHandleQuery(kFatQueryEntryCluster, PayloadInfo<kFatQueryEntryCluster>(&query)))
    return query.cluster;
  return FatDirEntryFirstCluster(source.entry.entry);
}

bool FatReaderNav::FatNavGotoEntry(const FatDirOpenRequest& request) {
  if (!editorFile || !request.entry || !request.ref || request.fileOffset < 0) return false;
  const FileRef& view = *request.ref;
  const FatHandle* dir = view.reader == this ? AsFat(view.handle) : nullptr;
  if (!dir || !dir->directory) return false;
  const int64_t index = request.fileOffset / kFatDirEntryBytes;
  const uint8_t* e = request.entry;
  if (!IsExfat() && NameIs(e, kDotName) && FatDirEntryFirstCluster(e) == dir->firstCluster) return false;
  if (!IsExfat() && NameIs(e, kDotDotName) && index == kDotDotIndex) {
    FatHandle current;
    StoreLe16(current.entry.entry + fat_entry::kClusterHigh, uint16_t(dir->firstCluster >> 16));
    StoreLe16(current.entry.entry + fat_entry::kClusterLow, uint16_t(dir->firstCluster));
    current.parent.cluster = FatDirEntryFirstCluster(e);
    return ShowInEditor(FatNavOpenDirAtEntry(*editorFile, current, -1));
  }
  FatHandle source;
  if (!EntryOfRequest(request, view, source)) return false;
  source.parent.cluster = dir->firstCluster;
  source.place[0] = int32_t(index);
  const bool directory = source.entry.entry[fat_entry::kAttributes] & kFatAttrDirectory;
  const int64_t cluster = SettledCluster(source);
  if (cluster < 0 || (cluster == 0 && !directory)) return false;
  if (directory && (cluster == 0 || (!HasFixedRoot() && uint64_t(cluster) == rootCluster)))
    return ShowInEditor(FatNavOpenRoot(*editorFile));
  StoreLe16(source.entry.entry + fat_entry::kClusterHigh, uint16_t(uint64_t(cluster) >> 16));
  StoreLe16(source.entry.entry + fat_entry::kClusterLow, uint16_t(cluster));
  FileRefClose(*editorFile);
  if (FatHandleOpenFrom(*editorFile, source, kIoNone) != kFsOk) return false;
  // Past the "." entry of a FAT directory.
  if (directory && !IsExfat()) editorFile->editorField = int32_t(kFatDirEntryBytes);
  return ShowInEditor(true);
}

bool FatReaderNav::FatNavOpenEntryAtLink(const TemplateRecordLinkRequest& link) {
  if (!link.file || !link.data || link.viewMode != kEditorViewTemplate) return false;
  const FatHandle* dir = link.file->reader == this ? AsFat(link.file->handle) : nullptr;
  if (!dir || !dir->directory) return false;
  // The link names a whole entry inside the block on show.
  const int64_t entryBytes = int64_t(kFatDirEntryBytes);
  if (link.value < 0 || link.blockOffset < 0 || int64_t(link.value) + entryBytes > link.blockLength) return false;
  if (link.value % entryBytes || link.blockOffset % entryBytes) return false;
  FatDirOpenRequest request;
  request.ref = link.file;
  request.fileOffset = link.blockOffset + link.value;
  request.entry = link.data + link.value;
  if (!IsExfat()) {
    // The long name as far as the block holds its entries.
    const size_t whole = size_t(link.blockLength / entryBytes) * kFatDirEntryBytes;
    char16_t name[kFatLongNameMax + 1] = {};
    const int n = FatLongNameAssemble(std::span<const uint8_t>(link.data, whole), size_t(link.value / entryBytes),
                                      name, kFatAnyChecksum, false);
    request.longNameLength = std::clamp(n, 0, kLongNameMax);
    std::copy_n(name, request.longNameLength, request.longName);
  }
  return FatNavGotoEntry(request);
}

bool FatNameRequestedView(FileRef& ref, bool opened) {
  if (opened && ref.viewMode == 0) ref.viewMode = ref.requestedViewType ? ref.requestedViewType : EditorDefaultViewMode();
  return opened;
}

}  // namespace zova
