/*
 * Opens a ReFS volume on a byte source and answers for its files through handles. The constructor
 * settles the source and the parameters before it reads the root pages, because those reads go
 * through both. A root that cannot be read stays null instead of failing the construction, and a
 * container map that arrives later gives the object table another try. The handle methods accept a
 * handle of another class and then answer with zero, null or no action.
 */
#include "fs/refs/refs_reader.h"

#include <algorithm>
#include <new>

#include "base/format.h"
#include "base/path_shorten.h"
#include "device/device.h"
#include "fs/refs/refs_facts.h"
#include "fs/refs/refs_page_read.h"
#include "volume/run_source.h"

namespace zova {
namespace {

// Limits the generated "File ..." names; a name stored in the handle is limited by the caller's
// buffer alone.
constexpr int32_t kFileNameUnits = 31;

// Location 0 is the object table and 1 the container table. No selected copy, cluster 0, a failed
// read and a page without rows all end as null, so callers test one thing.
RefsPagePtr ReadRoot(RefsTables& t, const RefsTableLocation& at, int location) {
  if (at.selected < 0 || at.selected > 2) return nullptr;
  const uint64_t cluster = at.clusters[at.selected];
  if (cluster == 0) return nullptr;
  const uint64_t id = RefsParamsTableLcn(t.params, location, at.selected);
  FsStatus s = kFsOk;
  // The container table is read without the reader's tables, as its root is not set yet at this
  // point.
  RefsPagePtr page = location == 1 ? RefsReadPage(*t.source, t.params, nullptr, s, -2, cluster, id)
                                   : RefsReaderReadPage(t, nullptr, -2, s, kRefsNoPosition, cluster, id);
  return page && page->desc.rowCount > 0 ? std::move(page) : nullptr;
}

}  // namespace

RefsFileHandle* AsRefsHandle(FsHandle* handle) { return dynamic_cast<RefsFileHandle*>(handle); }

RefsReader::RefsReader(DeviceObject* dev, const RefsParams& params, DevIoFlags flags,
                       std::unique_ptr<RefsByteSource> source)
    : FsReader(dev, kFsRefs), source_(std::move(source)) {
  if (!source_) source_ = std::make_unique<RefsDeviceSource>(dev, flags);
  // A plain pointer into what source_ owns, so source_ must not be replaced without updating it.
  tables_.source = source_.get();
  tables_.params = params;
  deviceSectorSize = int32_t(params.bytesPerSector);
  runSource.regionStart = params.volumeStart;
  runSource.regionSize = RefsVolumeBytes(params);
  // Not always clusterSize: a version 1 volume can have 16384-byte clusters and extents in units
  // of 65536.
  runSource.unitSize = RefsExtentUnit(params);
  RunSourceUseExtentLists(runSource);
  if (!params.version3) {
    // Version 1 keeps its container table location empty.
    tables_.objectRoot = ReadRoot(tables_, params.objects, 0);
    return;
  }
  // Must come before the object root, whose read is handed tables_ and so can use the container
  // root.
  tables_.containerRoot = ReadRoot(tables_, params.containers, 1);
  tables_.objectRoot = ReadRoot(tables_, params.objects, 0);
}

RefsReader::~RefsReader() = default;

void RefsReader::SetContainerMap(std::vector<uint32_t> map, uint8_t shift) {
  tables_.containerMap = std::move(map);
  tables_.params.containerShift = shift;
  // A root that was already read is kept, even when the new map differs.
  if (!tables_.objectRoot) tables_.objectRoot = ReadRoot(tables_, tables_.params.objects, 0);
}

void RefsReader::SetRunMapping(bool enabled) {
  runSource.device = enabled ? device : nullptr;
  if (enabled)
    RunSourceUseExtentLists(runSource);
  else
    RunSourceSetDefaults(runSource);
}

void RefsReader::FreeHandle(FsHandle* handle) {
  RefsFileHandle* h = AsRefsHandle(handle);
  // The extent list is released here, before the handle that holds it goes.
  if (h) BlockFree(h->extents);
  delete h;
}

uint8_t RefsReader::HandleTypeFlags(FsHandle*) { return 1; }

int32_t RefsReader::GetHandleName(FsHandle* handle, char16_t* buffer, int32_t capacity, bool, bool) {
  if (!buffer || capacity <= 0) return 0;
  buffer[0] = 0;
  const RefsFileHandle* h = AsRefsHandle(handle);
  if (!h || capacity < 2) return 0;
  if (h->name[0] != 0) return ShortenPathText(h->name, -1, buffer, true, capacity - 1);
  ArgRecord args;
  args.u64(h->objectId);
  args.u64(h->secondId);
  return FormatWide(buffer, "File %IX-%I", args, std::min(capacity - 1, kFileNameUnits));
}

// Fields are copied one by one, so a new field of RefsFileHandle must be added here or the copy
// keeps its default. Table page and extents are duplicated because each handle is freed
// separately.
FsHandle* RefsReader::DuplicateHandle(FsHandle* handle) {
  const RefsFileHandle* h = AsRefsHandle(handle);
  if (!h) return nullptr;
  auto* copy = new (std::nothrow) RefsFileHandle;
  if (!copy) return nullptr;
  copy->valid = h->valid;
  std::copy(std::begin(h->name), std::end(h->name), copy->name);
  copy->nameRecordId = h->nameRecordId;
  copy->callerFlag = h->callerFlag;
  copy->parentId = h->parentId;
  copy->objectId = h->objectId;
  copy->secondId = h->secondId;
  copy->rowIndex = h->rowIndex;
  copy->isSubdirectory = h->isSubdirectory;
  copy->usable = h->usable;
  copy->isLink = h->isLink;
  copy->fileSize = h->fileSize;
  copy->visited = h->visited;
  copy->extentsLoaded = h->extentsLoaded;
  copy->extentStatus = h->extentStatus;
  const bool tableOk = !h->fileTable || (copy->fileTable = RefsPageDuplicate(*h->fileTable));
  // An unloaded list is not copied; the duplicate then has extentsLoaded false as well.
  if (!tableOk || (h->extentsLoaded && !ExtentListCopy(copy->extents, h->extents))) {
    delete copy;
    return nullptr;
  }
  return copy;
}

int64_t RefsReader::GetFileSize(FsHandle* handle, bool allocated) {
  const RefsFileHandle* h = AsRefsHandle(handle);
  if (!h) return 0;
  if (allocated) {
    // The product is formed in 128 bits and capped, as it may pass INT64_MAX. An end of 3 with
    // 65536-byte units gives 196608. The list is not loaded here.
    const __int128 bytes = __int128(ExtentListEnd(h->extents)) * runSource.unitSize;
    return bytes > INT64_MAX ? INT64_MAX : int64_t(bytes);
  }
  return int64_t(std::min<uint64_t>(h->fileSize, INT64_MAX));
}

int32_t RefsReader::GetBlockSize(FsHandle*) { return int32_t(runSource.unitSize); }

ExtentList* RefsReader::GetExtentList(FsHandle* handle) {
  // The pointer leads into the handle and ends with it.
  RefsFileHandle* h = AsRefsHandle(handle);
  return h ? &h->extents : nullptr;
}

}  // namespace zova
