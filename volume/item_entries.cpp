#include "volume/item_entries.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/format.h"
#include "base/name_controls.h"
#include "base/path_shorten.h"
#include "base/strings.h"
#include "device/device.h"
#include "device/run_guarded.h"
#include "volume/display_flags.h"
#include "volume/editor_link.h"
#include "volume/file_ref.h"
#include "volume/raw_folder.h"
#include "volume/scan_results.h"
#include "volume/sector_range_reader.h"
#include "volume/vfs_item_file_record.h"
#include "volume/vfs_link.h"
#include "volume/vfs_node_text.h"
#include "volume/vfs_marks.h"
#include "volume/volume_views.h"

namespace zova {

namespace {

// Everything before the name, and its first unit.
void ClearFileRecord(ItemFileRecord& r) {
  const char16_t* name = r.name;
  std::memset(static_cast<void*>(&r), 0, size_t(reinterpret_cast<const uint8_t*>(name) -
                                                reinterpret_cast<const uint8_t*>(&r)));
  r.name[0] = 0;
}

void SetName(ItemFileRecord* record, VfsEntryRecord* entry, const char16_t* name, int32_t length) {
  if (record) {
    record->nameLength = WStrLCopy(record->name, name, std::min(length, kItemFileNameMax));
  }
  if (entry) WStrLCopy(entry->name, name, std::min(length, kVfsEntryNameMax));
}

// A file of the device's sectors, as found files are opened.
SectorRangeHandle* OpenDeviceFile(FileRef& file, DeviceObject& device) {
  FileRefClose(file);
  FileRefInitSectors(file, &device, nullptr, int32_t(device.blockSize));
  return AsSectorRange(file.handle);
}

void PlaceDeviceFile(SectorRangeHandle& handle, const char16_t* name, int64_t start, int64_t size, int32_t unit) {
  WStrLCopy(handle.name, name, kSectorRangeNameUnits - 1);
  handle.start = start;
  handle.size = size;
  handle.unit = unit;
  handle.blockCount = size == 0 ? 1 : (size + unit - 1) / unit;
}

bool IsFragmentFolder(const VfsTree& tree, int32_t node) {
  return tree.InRange(node) && tree.Node(node).key1 == kVfsKindFragments;
}

// A nameless alias of a found-fragment folder stands for it.
int32_t FragmentAliasTarget(const VfsTree& tree, int32_t node) {
  const VfsNode& n = tree.Node(node);
  if (n.key1 == kVfsKindAlias && n.name == 0 && IsFragmentFolder(tree, n.key2)) return n.key2;
  return node;
}

bool FoundFragmentItem(VolumePanel& volume, VfsItemId item, VfsEntryRecord* entry, ItemFileRecord* record,
                       FileRef* file) {
  FsFragmentSelection* selection = volume.fragments.get();
  ScanModule* module = selection ? selection->Module() : nullptr;
  if (!module) return false;
  const bool node = VfsItemIsNode(item);
  int32_t code = 0;
  int32_t value = 0;
  uint32_t display = 0;
  if (node) {
    code = volume.Attr(item.node).code;
    value = volume.Attr(item.node).value;
    display = NodeFlagsToDisplayFlags(VfsNodeMarkKind(volume, item.node), volume.Flags(item.node));
  } else {
    const VfsListEntry& e = volume.Row(item.node).entries.At(item.entry);
    code = int32_t(e.word);
    value = e.value;
    display = EntryFlagsToDisplayFlags(VfsNodeMarkKind(volume, item.node), e.word, e.name);
  }
  display |= kDisplayVirtual;
  const int32_t fragment = VfsIsPlaceholder(code) ? -1 : VfsCodeOf(code);
  const int64_t position = module->ItemField(value, kScanFieldPosition);
  const int64_t size = module->ItemField(value, kScanFieldSize);
  char16_t name[kItemFileNameMax + 1] = {};
  const int32_t length = selection->CellText(fragment, value, name, kItemFileNameMax);
  const uint32_t sector = volume.device && volume.device->blockSize ? volume.device->blockSize : 512;
  if (record) {
    ClearFileRecord(*record);
    record->displayFlags = display;
    record->itemNumber = position / sector;
    record->size = size;
    if (node) record->attributes = kVfsAttrFolder;
  }
  if (entry) {
    entry->displayFlags = display;
    entry->size = size;
    entry->position = position;
    if (node) entry->attributes = kVfsAttrFolder;
  }
  SetName(record, entry, name, length);
  if (file && volume.device) {
    SectorRangeHandle* h = OpenDeviceFile(*file, *volume.device);
    if (!h) return false;
    const int64_t unit = module->ItemField(value, kScanFieldUnit);
    const bool unitUsable = unit > 0 && unit % sector == 0 && unit <= INT32_MAX;
    PlaceDeviceFile(*h, name, position, size, unitUsable ? int32_t(unit) : int32_t(sector));
    file->viewMode = volume.foundViewMode;
    volume.VolumeFoundEntryDetails(value, *file);
  }
  return true;
}

// The device range of a raw found file, or false when the index is none.
struct RawFile {
  int32_t type = 0;
  int32_t index = 0;
  bool chained = false;
  int64_t position = 0;
  RawTypeInfo info;
};

bool LocateRawFile(const VolumePanel& volume, VfsItemId item, RawFile& f) {
  const DeviceScanResults& scan = ScanResults();
  f.type = volume.Node(item.node).key2;
  f.index = volume.Row(item.node).entries.At(item.entry).value;
  const int32_t count = scan.FoundCount(volume.device, f.type);
  if (f.index < 0) return false;
  if (f.index >= count) {
    f.type = scan.ChainedType(volume.device, f.type);
    f.index -= count;
    f.chained = true;
    if (f.type < 0 || !scan.RawType(volume.device, f.type).present ||
        f.index >= scan.FoundCount(volume.device, f.type))
      return false;
  }
  f.info = scan.RawType(volume.device, f.type);
  const int64_t found = scan.FoundPosition(volume.device, f.type, f.index);
  f.position = found > f.info.signatureOffset ? found - f.info.signatureOffset : 0;
  return true;
}

int64_t RawFileSize(const VolumePanel& volume, const RawFile& f) {
  const DeviceScanResults& scan = ScanResults();
  const int64_t limit = VolumeRawTruncateLimit(volume, f.position);
  int64_t size = scan.RawFileEnd(volume.device, f.type, f.index, limit).size;
  if (size != 0 || f.chained || !volume.device) return size;
  ByteSpan extent = VfsReaderVolumeExtent(const_cast<VolumePanel&>(volume), false);
  if (extent.size <= 0) extent = ByteSpan{0, DevSizeBytes(*volume.device)};
  const int64_t end = extent.start + extent.size;
  if (f.position < extent.start || f.position >= end) return 0;
  if (!scan.RangeCovered(volume.device, kScanMaskRaw, f.position, end)) return 0;
  // An end the search could not settle is not the rest of the device: a
  // type with a largest size takes that much, any other stays unknown.
  if (f.info.maxSize <= 0) return 0;
  return std::min(end - f.position, f.info.maxSize);
}

int32_t RawFileName(const VolumePanel& volume, const RawFile& f, char16_t* out, int32_t capacity) {
  const uint32_t sector = volume.device && volume.device->blockSize ? volume.device->blockSize : 512;
  ArgRecord a;
  a.u64(uint64_t(f.position / sector));
  const int32_t remainder = int32_t(f.position % sector);
  int32_t n = 0;
  if (remainder == 0) {
    n = FormatWide(out, "f%I.", a, capacity);
  } else {
    a.i32(remainder);
    n = FormatWide(out, "f%I_%l.", a, capacity);
  }
  const int32_t take = std::min(int32_t(f.info.extension.size()), capacity - n);
  if (take > 0) {
    std::copy_n(f.info.extension.data(), take, out + n);
    n += take;
    out[n] = 0;
  }
  return n;
}

bool RawTypeEntry(VolumePanel& volume, VfsItemId item, VfsEntryRecord* entry, ItemFileRecord* record,
                  FileRef* file) {
  RawFile f;
  if (!LocateRawFile(volume, item, f)) return false;
  const int64_t size = RawFileSize(volume, f);
  char16_t name[kItemFileNameMax + 1] = {};
  const int32_t length = RawFileName(volume, f, name, kItemFileNameMax);
  const VfsListEntry& e = volume.Row(item.node).entries.At(item.entry);
  const uint32_t display =
      EntryFlagsToDisplayFlags(VfsNodeMarkKind(volume, item.node), e.word, e.name) | kDisplayRawFolder;
  const uint32_t sector = volume.device && volume.device->blockSize ? volume.device->blockSize : 512;
  if (record) {
    ClearFileRecord(*record);
    record->displayFlags = display;
    record->size = size;
    record->itemNumber = f.position / sector;
  }
  if (entry) {
    entry->attributes = 0;
    entry->displayFlags = display;
    entry->size = size;
    entry->position = f.position;
  }
  SetName(record, entry, name, length);
  if (file && volume.device) {
    SectorRangeHandle* h = OpenDeviceFile(*file, *volume.device);
    if (!h) return false;
    PlaceDeviceFile(*h, name, f.position, size, h->unit);
    file->viewMode = EditorDefaultViewMode();
  }
  return true;
}

bool FolderNodeEntry(VolumePanel& volume, int32_t node, VfsEntryRecord* entry, ItemFileRecord* record,
                     FileRef* file) {
  const uint32_t display = VolumeNodeDisplayFlags(volume, node).flags;
  char16_t name[kItemFileNameMax + 1];
  const int32_t length = VfsNodeName(volume, node, name, kItemFileNameMax);
  if (record) {
    ClearFileRecord(*record);
    record->displayFlags = display;
    record->attributes = kVfsAttrFolder;
    record->itemNumber = -1;
  }
  if (entry) {
    entry->attributes = kVfsAttrFolder;
    entry->displayFlags = display;
    entry->size = 0;
    entry->position = 0;
  }
  SetName(record, entry, name, length);
  return file == nullptr;
}

ItemDetails DefaultNodeEntry(VolumePanel& volume, VfsItemId item, VfsEntryRecord& entry) {
  std::memset(static_cast<void*>(&entry), 0, sizeof(VfsEntryRecord));
  entry.id = item;
  entry.attributes = kVfsAttrFolder;
  entry.displayFlags = VolumeNodeDisplayFlags(volume, item.node).flags;
  VfsDatePair dates;
  VfsNodeCaption(volume, item.node, entry.name, &dates, kVfsEntryNameMax);
  entry.firstDate = dates.first;
  entry.lastDate = dates.last;
  return ItemDetails{true, kFsOk, true};
}

}  // namespace

bool VfsItemIsVirtual(const VolumePanel& volume, VfsItemId item) {
  if (!VfsItemIsValid(volume, item)) return false;
  if (VfsItemIsNode(item)) {
    const int32_t node = VfsResolveAlias(volume, item.node);
    return volume.InRange(node) && (volume.Flags(node) & kVfsVirtual);
  }
  return item.node == kVfsFragmentsNode || volume.Node(item.node).key1 == kVfsKindRawType;
}

bool VolumeGetItemEntry(VolumePanel& volume, VfsItemId item, VfsEntryRecord* entry, ItemFileRecord* record,
                        FileRef* file) {
  if (entry) {
    entry->id = item;
    entry->firstWord = 0;
    entry->secondWord = 0;
    entry->firstDate = 0;
    entry->lastDate = 0;
    entry->modified = 0;
  }
  if (!volume.InRange(item.node)) return false;
  if (VfsItemIsNode(item)) {
    const int32_t node = FragmentAliasTarget(volume, item.node);
    // Without a fragment selection the file system made the found folder
    // itself: a folder like any other, named by the volume.
    if (IsFragmentFolder(volume, node) && volume.Node(node).key2 >= 1 && volume.fragments)
      return FoundFragmentItem(volume, {node, item.entry}, entry, record, file);
    return FolderNodeEntry(volume, node, entry, record, file);
  }
  if (!VfsEntryInRange(volume, item.node, item.entry)) return false;
  if (IsFragmentFolder(volume, item.node)) return FoundFragmentItem(volume, item, entry, record, file);
  if (volume.Node(item.node).key1 == kVfsKindRawType) return RawTypeEntry(volume, item, entry, record, file);
  return false;
}

bool VolumePanel::VolumeReadItemDetails(VfsItemId id, VfsEntryRecord& record, FsStatus& status, int32_t, bool,
                                        intptr_t) {
  status = kFsOk;
  return VolumeGetItemEntry(*this, id, &record, nullptr, nullptr);
}

bool VolumePanel::VolumeReadItemEntry(VfsItemId id, intptr_t, ItemFileRecord* record, int32_t, FileRef* file,
                                      RecoveryOptions*) {
  return VolumeGetItemEntry(*this, id, nullptr, record, file);
}

ItemDetails VolumeItemDetailsRead(VolumePanel& volume, VfsItemId item, VfsEntryRecord& entry, int32_t request,
                                  intptr_t context) {
  const bool node = VfsItemIsNode(item);
  if (request == kRequestQuick && volume.device && !DevIsIdle(*volume.device)) {
    if (!node) return ItemDetails{false, kFsBusy, true};
    ItemDetails d = DefaultNodeEntry(volume, item, entry);
    d.status = kFsBusy;
    return d;
  }
  entry.firstDate = 0;
  entry.lastDate = 0;
  if (VfsItemIsVirtual(volume, item)) return ItemDetails{VolumeGetItemEntry(volume, item, &entry, nullptr, nullptr)};
  ItemDetails d;
  const bool deep = request != kRequestQuick && volume.deepRead;
  d.ok = volume.VolumeReadItemDetails(item, entry, d.status, request, deep, context);
  if (!d.ok) return node ? DefaultNodeEntry(volume, item, entry) : d;
  d.incomplete = d.status == kFsAborted;
  if (request != kRequestQuick)
    VolumeRawVerdict(volume, item, volume.rawVerdictMask, VerdictRecords{&entry, nullptr, nullptr}, context, 0);
  return d;
}

VfsReadResult VolumePanel::VfsReadEntry(VfsItemId id, VfsEntryRecord& out, int32_t mode, intptr_t extra) {
  const ItemDetails d = VolumeItemDetailsRead(*this, id, out, mode, extra);
  // Every file system's names reach the rows and listings through here.
  out.name[kVfsEntryNameMax] = 0;
  ShowNameControls(out.name, int32_t(std::char_traits<char16_t>::length(out.name)), kVfsEntryNameMax);
  return VfsReadResult{d.ok, d.status, d.incomplete};
}

int32_t VolumePanel::VfsSyntheticName(int32_t node, char16_t* out, int32_t capacity) {
  if (!InRange(node)) return VfsTree::VfsSyntheticName(node, out, capacity);
  node = FragmentAliasTarget(*this, node);
  if (!IsFragmentFolder(*this, node)) return VfsTree::VfsSyntheticName(node, out, capacity);
  const int32_t code = Attr(node).code;
  return VolumeFoundEntryName(VfsIsPlaceholder(code) ? -1 : VfsCodeOf(code), Attr(node).value, out, capacity);
}

int32_t VolumePanel::VolumeFoundEntryName(int32_t code, int32_t value, char16_t* out, int32_t capacity) {
  if (capacity > 0) out[0] = 0;
  return fragments ? fragments->CellText(code, value, out, capacity) : 0;
}

bool VolumePanel::FsViewItemInfo(VfsItemId item, char16_t* path, int32_t& room, int32_t mode, FileRef* file,
                                 intptr_t extra) {
  if (VfsItemIsNode(item)) return false;
  ItemFileRecord record;
  if (!VolumeReadItemEntry(item, extra, path ? &record : nullptr, mode, file, nullptr)) return false;
  if (!path) return true;
  const int32_t n = FsViewAppendPathPart(*this, item, path, room);
  if (room > 0) room -= ShortenPathText(record.name, record.nameLength, path + n, true, room);
  return true;
}

bool VolumeRunItemOnDevice(VolumePanel& volume, intptr_t context, VfsItemId item, int32_t mode) {
  if (!volume.device) return false;
  try {
    return Views().RunGuarded(*volume.device, [&] { return int32_t(volume.VolumeOpenNodeData(item, context, mode)); },
                              &volume.progressWindow) != 0;
  } catch (...) {
    return false;
  }
}

bool VolumePanel::VolumeOpenNodeData(VfsItemId id, intptr_t context, int32_t mode) {
  FileRef* file = editorFile;
  if (!file) return false;
  // An item that opens nothing (a folder) must not leave the last one shown.
  FileRefClose(*file);
  if (!VolumeReadItemEntry(id, context, nullptr, mode, file, nullptr)) return false;
  if (file->handle && file->viewMode && (FileRefGetSize(*file, true) != 0 || FileRefGetSize(*file, false) != 0))
    return true;
  FileRefClose(*file);
  return false;
}

}  // namespace zova
