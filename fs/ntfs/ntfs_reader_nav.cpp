#include "fs/ntfs/ntfs_reader_nav.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/command_ids.h"
#include "base/format.h"
#include "fs/ntfs/ntfs_attr_list.h"
#include "fs/ntfs/ntfs_attr_read.h"
#include "fs/ntfs/ntfs_mft.h"
#include "fs/ntfs/ntfs_names.h"
#include "fs/ntfs/ntfs_nav_request.h"
#include "volume/editor_link.h"
#include "volume/sector_range_reader.h"
#include "volume/volume_views.h"

namespace zova {
namespace {

// The root directory's record.
constexpr uint32_t kRootDirectoryRecord = 5;
constexpr uint32_t kMftMirrorRecord = 1;
constexpr int16_t kHintGotoDirEntry = 1844;
// A view of record 0 by position shows at least this many records.
constexpr int64_t kMinFirstRecords = 4;
constexpr int32_t kBitmapWindow = 4096;

}  // namespace

int32_t NtfsTemplateForKind(int32_t view) {
  int32_t type = 0;
  switch (view) {
    case kNtfsViewMftRecord: type = kNtfsTemplateMftRecord; break;
    case kNtfsViewIndex: type = kNtfsTemplateIndex; break;
    case kNtfsViewAttrList: type = kNtfsTemplateAttrList; break;
    default: return view;
  }
  return EditorTemplateForViewType(type) != -1 ? type : view;
}

void NtfsHandleFill(const NtfsReader& reader, NtfsFileHandle& h, int64_t record) {
  const NtfsAttrEntry* s = h.Stream();
  h.encrypted = false;
  // A handle opened without an item's name shows its record's, so that the
  // editor's title names the object.
  if (h.displayName.empty()) {
    NtfsRecordNameRequest request;
    request.data = s;
    request.withSuffix = !(s && s->type == kNtfsAttrIndexRoot && s->name == kNtfsNameI30);
    h.displayName = NtfsRecordName(h.table, request, -1).name;
  }
  if (!s || !s->NonResident()) {
    h.blockSize = reader.mftRecordSize;
    h.size = reader.mftRecordSize;
    h.blockCount = 1;
    return;
  }
  const bool mftData = (record == 0 || record == 1) && s->type == kNtfsAttrData && s->name.empty();
  h.blockSize = mftData ? reader.mftRecordSize : reader.bytesPerSector;
  h.size = std::max(NtfsAttrEndVcn(*s) * int64_t(reader.clusterSize), s->DataSize());
  h.blockCount = h.blockSize ? (h.size + h.blockSize - 1) / h.blockSize : 0;
}

bool NtfsReaderNav::ReopenVolumeAt(int64_t byteInVolume, int32_t viewMode) {
  if (!editorFile || !device || bytesPerSector == 0) return false;
  FileRefClose(*editorFile);
  NtfsFileRefInit(*editorFile, device, this, true);
  if (!editorFile->handle) return false;
  editorFile->editorPosition = byteInVolume / bytesPerSector;
  editorFile->editorField = int32_t(byteInVolume % bytesPerSector);
  editorFile->viewMode = viewMode;
  return true;
}

void NtfsReaderNav::OpenRecordArea() { ReopenVolumeAt(0, kNtfsViewBoot); }

void NtfsReaderNav::OpenStartObject() {
  if (editorFile && (MftDataHead() || mftFile) && NtfsOpenRecord(*editorFile, 0, -1)) return;
  FsNavigator::OpenStartObject();
}

void NtfsReaderNav::GotoRecord(int64_t cluster) {
  if (cluster < 0 || (volumeSectors > 0 && cluster >= clusterBound)) return;
  ReopenVolumeAt(cluster * clusterSize, EditorDefaultViewMode());
}

bool NtfsReaderNav::NtfsOpenRecord(FileRef& file, int64_t number, int64_t position) {
  FileRef opened;
  if (position >= 0) {
    FileRefInitSectors(opened, device, nullptr, int32_t(mftRecordSize));
    SectorRangeHandle* h = AsSectorRange(opened.handle);
    if (!h) return false;
    h->start = position;
    h->blockCount = number == 0 ? std::max<int64_t>(clusterSize / std::max<uint32_t>(mftRecordSize, 1),
                                                    kMinFirstRecords)
                                : 1;
    h->size = h->blockCount * mftRecordSize;
  } else {
    if (number < 0 || number >= mftRecordCount || !MftTable() || mftData < 0) return false;
    NtfsFileRefInit(opened, device, this, false);
    auto* h = static_cast<NtfsFileHandle*>(opened.handle);
    if (!h) return false;
    h->table = *MftTable();
    h->stream = mftData;
    FsStatus status = kFsOk;
    if (!NtfsAttrEnsureLoaded(h->table, mftData, ReadOptions{}, status)) {
      FileRefClose(opened);
      return false;
    }
    NtfsHandleFill(*this, *h, 0);
    opened.editorPosition = number;
  }
  opened.viewMode = NtfsTemplateForKind(kNtfsViewMftRecord);
  FileRefClose(file);
  file = opened;
  return true;
}

bool NtfsReaderNav::NtfsOpenMirror(FileRef& file) {
  NtfsAttrTable table;
  bool opened = false;
  if (NtfsOpenTable(table, NtfsRecordRef{-1, kMftMirrorRecord})) {
    const int32_t data = NtfsAttrFind(&table, kNtfsAttrData, {});
    opened = data >= 0 && NtfsOpenOn(file, std::move(table), data, EditorDefaultViewMode());
  }
  if (opened && mftMirrLcn != 0) {
    // Record 1 may be damaged or stale: its data counts only when it starts
    // at the mirror the boot sector names.
    const auto* h = static_cast<const NtfsFileHandle*>(file.handle);
    NtfsVcnRun run;
    const bool atMirror = h && h->stream >= 0 && size_t(h->stream) < h->table.entries.size() &&
                          NtfsVcnToRun(h->table.entries[size_t(h->stream)], 0, run) >= 0 && run.status == kFsOk &&
                          run.lcn == mftMirrLcn;
    if (!atMirror) {
      FileRefClose(file);
      opened = false;
    }
  }
  if (!opened && mftMirrLcn != 0) opened = NtfsOpenRecord(file, kMftMirrorRecord, volumeStart + mftMirrLcn * clusterSize);
  if (opened) file.viewMode = NtfsTemplateForKind(kNtfsViewMftRecord);
  return opened;
}

bool NtfsReaderNav::NtfsRecordBufferJump(FileRef& file, const NtfsRecordBufferRequest& request, bool byOffset) {
  if (!request.record || mftRecordSize == 0) return false;
  const int32_t length = byOffset ? request.length : request.length - request.offset;
  if (length <= 0 || (!byOffset && request.offset < 0)) return false;
  const uint8_t* bytes = byOffset ? request.record : request.record + request.offset;
  int64_t position = byOffset ? request.positionA : request.positionB;
  // The editor's buffer may be shorter than a record, or edited: the table
  // is built from a record-sized copy whose missing bytes are zeros.
  std::vector<uint8_t> record(mftRecordSize, 0);
  std::memcpy(record.data(), bytes, std::min<size_t>(size_t(length), record.size()));
  NtfsRecordRef ref{position, kNtfsNoRecord};
  int64_t offset = 0, number = -1;
  if (position >= 0 && NtfsRecordAtPosition(*this, offset, number, position) >= 0 && number >= 0)
    ref = NtfsRecordRef{-1, uint32_t(number)};
  FileRef opened;
  NtfsFileRefInit(opened, device, this, false);
  auto* h = static_cast<NtfsFileHandle*>(opened.handle);
  if (!h) return false;
  FsStatus status = kFsOk;
  NtfsAttrTableInit(h->table, this, device, status, ReadOptions{}, true, {}, kFsOk, true, int32_t(mftRecordSize),
                    std::move(record), ref);
  int32_t stream = -1;
  if (byOffset)
    stream = NtfsAttrFindByOffset(h->table, ref, request.offset);
  else
    stream = NtfsAttrFind(&h->table, kNtfsAttrData, {});
  if (stream >= 0 && NtfsAttrGroupHead(h->table, stream) && NtfsAttrEnsureLoaded(h->table, stream, ReadOptions{}, status)) {
    h->stream = stream;
    NtfsHandleFill(*this, *h, number);
    opened.viewMode = EditorDefaultViewMode();
  } else if (!byOffset) {
    h->rawRecord = true;
    h->size = mftRecordSize;
    h->blockSize = mftRecordSize;
    h->blockCount = 1;
    h->displayName = NtfsRecordName(h->table, NtfsRecordNameRequest{}, -1).name;
    opened.viewMode = NtfsTemplateForKind(kNtfsViewMftRecord);
  } else {
    FileRefClose(opened);
    return false;
  }
  FileRefClose(file);
  file = opened;
  return true;
}

NtfsRecordBufferRequest NtfsBufferRequestOf(const TemplateRecordLinkRequest& link) {
  NtfsRecordBufferRequest request;
  request.record = link.data;
  request.length = link.blockLength;
  request.offset = link.value;
  request.positionA = link.blockDeviceOffset;
  request.positionB = link.valueDeviceOffset;
  return request;
}

void NtfsReaderNav::FsReaderCommand(View* target, const ReaderCommand& readerCommand) {
  const int16_t command = readerCommand.id();
  switch (command) {
    case kCmdBootSector: OpenRecordArea(); return;
    case kCmdBootCopy: {
      const int64_t copy = params.bootCopyPosition;
      if (copy == -1 || copy == 0) {
        if (volumeSectors > 0) ReopenVolumeAt((volumeSectors - 1) * bytesPerSector, kNtfsViewBootCopy);
        return;
      }
      if (copy >= volumeStart && copy - volumeStart + int64_t(bytesPerSector) <= volumeBytes) {
        ReopenVolumeAt(copy - volumeStart, kNtfsViewBootCopy);
        return;
      }
      if (!editorFile || !device || device->blockSize == 0) return;
      FileRefClose(*editorFile);
      FileRefInitSectors(*editorFile, device, nullptr, int32_t(device->blockSize));
      editorFile->editorPosition = copy / device->blockSize;
      editorFile->editorField = int32_t(copy % device->blockSize);
      editorFile->viewMode = kNtfsViewBootCopy;
      return;
    }
    case kCmdRootDirectory:
      if (editorFile && !NtfsOpenIndexOfRecord(*editorFile, NtfsRecordRef{-1, kRootDirectoryRecord}))
        NtfsOpenRecord(*editorFile, kRootDirectoryRecord, -1);
      return;
    case kCmdFileRecord: NtfsGotoRecordDialog(target); return;
    case kCmdGotoDirEntry:
    case kCmdGotoFsEntry:
    case kCmdOpenAtFileOffset: {
      static_assert(SameReaderPayload<kCmdGotoDirEntry, kCmdGotoFsEntry, kCmdOpenAtFileOffset>);
      const FileOffsetRequest* request = readerCommand.Payload<kCmdGotoDirEntry>();
      if (editorFile && request && NtfsFileEntryJump(*editorFile, command, request->file)) return;
      break;
    }
    case kCmdNtfsNavigate:
      if (const NtfsNavRequest* request = readerCommand.Payload<kCmdNtfsNavigate>(); editorFile && request)
        NtfsEnterJump(*editorFile, *request);
      return;
    case kCmdOpenFileNumData:
      if (editorFile) NtfsOpenRecordBest(*editorFile, readerCommand.Payload<kCmdOpenFileNumData>());
      return;
    case kCmdMainTable:
      if (editorFile) NtfsOpenRecord(*editorFile, 0, -1);
      return;
    case kCmdSecondTable:
      if (!editorFile) return;
      if (editorFile) NtfsOpenMirror(*editorFile);
      return;
    case kCmdOpenFileNum:
      if (editorFile) NtfsOpenRecord(*editorFile, readerCommand.Payload<kCmdOpenFileNum>(), -1);
      return;
    case kCmdOpenFileRecOfs:
    case kCmdOpenAttrOfs:
      static_assert(SameReaderPayload<kCmdOpenFileRecOfs, kCmdOpenAttrOfs>);
      if (const TemplateRecordLinkRequest* link = readerCommand.Payload<kCmdOpenFileRecOfs>(); editorFile && link)
        NtfsRecordBufferJump(*editorFile, NtfsBufferRequestOf(*link), command == kCmdOpenAttrOfs);
      return;
    default: break;
  }
  FsNavigator::FsReaderCommand(target, readerCommand);
}

void NtfsReaderNav::AddNavigationMenuItems(Menu* menu) {
  Views().EnableCommands(menu, kCmdBootSector, kCmdBootCopy, true);
  Views().EnableCommands(menu, kCmdVolumeSector - 1, kCmdVolumeSector, true);
  const bool mft = MftTable() != nullptr;
  Views().EnableCommands(menu, kCmdRootDirectory, kCmdSecondTable, mft);
  Views().EnableCommands(menu, kCmdFileRecord, kCmdFileRecord, mft);
}

int16_t NtfsReaderNav::CommandHint(FsReader* asking, FsHandle*, int16_t command) {
  return asking == this && (command == kCmdGotoDirEntry || command == kCmdOpenAtFileOffset) ? kHintGotoDirEntry : 0;
}

int32_t NtfsReaderNav::DescribeRecordAt(char16_t* buffer, int32_t capacity, int64_t value, int64_t position) {
  return NtfsPositionText(buffer, capacity, position, value);
}

int32_t NtfsReaderNav::NtfsPositionText(char16_t* buffer, int32_t capacity, int64_t position, int64_t value) {
  if (!buffer || capacity <= 0) return 0;
  buffer[0] = 0;
  int32_t n = 0;
  auto put = [&](const char* format, const ArgRecord& args) {
    if (n < capacity - 1) n += FormatWide(buffer + n, format, args, capacity - 1 - n);
  };
  int64_t sector = -1;
  if (position >= volumeStart && bytesPerSector) {
    sector = (position - volumeStart) / bytesPerSector;
    ArgRecord a;
    a.u64(uint64_t(sector));
    put("vol.sec:%I ", a);
  }
  int64_t offset = 0, record = -1;
  NtfsRecordAtPosition(*this, offset, record, position);
  const BlockPosition at = FsReaderPositionToBlock(position);
  const int64_t cluster = at.block;
  offset = at.remainder;
  if (cluster >= 0 && bytesPerSector) {
    ArgRecord a;
    a.u64(uint64_t(cluster)).i32(int32_t(offset / bytesPerSector));
    put("Clus:%I sec:%l", a);
  }
  if (record >= 0) {
    ArgRecord a;
    a.i32(int32_t(record));
    put(" (MFT %l)", a);
  }
  if (value != sector && value != record) {
    ArgRecord a;
    a.u64(uint64_t(value));
    put("  rec:%-12I", a);
  }
  return n;
}

bool NtfsReaderNav::HasAllocationInfo() {
  NtfsAttrTable* bitmap = systemTables[kNtfsTableBitmap].get();
  if (!bitmap) return false;
  FsStatus status = kFsOk;
  return NtfsAttrOpen(*bitmap, kNtfsAttrData, {}, status, ReadOptions{}) != nullptr && status == kFsOk;
}

bool NtfsReaderNav::AllocationRun(int64_t& count, int64_t startCluster, int64_t maximum) {
  NtfsAttrTable* bitmap = systemTables[kNtfsTableBitmap].get();
  FsStatus status = kFsOk;
  NtfsAttrEntry* head = bitmap ? NtfsAttrOpen(*bitmap, kNtfsAttrData, {}, status, ReadOptions{}) : nullptr;
  if (!head || startCluster < 0 || maximum <= 0) {
    count = maximum;
    return false;
  }
  // The run of bits equal to the first, read a window at a time.
  std::vector<uint8_t> window(kBitmapWindow);
  int64_t windowStart = -1;
  auto bit = [&](int64_t b) {
    const int64_t byte = b / 8;
    if (windowStart < 0 || byte < windowStart || byte >= windowStart + kBitmapWindow) {
      windowStart = byte;
      std::fill(window.begin(), window.end(), uint8_t(0));
      TransferCursor c{window.data(), kBitmapWindow, ReadOptions{}, 0, TransferMode::Read};
      NtfsAttrRead(this, head, c, byte);
    }
    return (window[size_t(byte - windowStart)] >> (b % 8)) & 1;
  };
  const int allocated = bit(startCluster);
  int64_t n = 1;
  while (n < maximum && bit(startCluster + n) == allocated) ++n;
  count = n;
  return allocated != 0;
}

}  // namespace zova
