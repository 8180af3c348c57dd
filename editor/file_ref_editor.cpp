#include "editor/file_ref_editor.h"

#include <algorithm>

#include "volume/sector_range_reader.h"

namespace zova {

bool FileRefHasData(const FileRef& ref) { return FileRefGetBlockCount(ref) != 0; }

bool FileRefViewToggleState(const FileRef& ref) { return ref.reader ? ref.reader->AltViewState(ref.handle) : true; }

bool FileRefHasViewToggle(const FileRef& ref) { return ref.reader && ref.reader->OffersAltView(ref.handle); }

bool FileRefToggleView(const FileRef& ref) { return ref.reader ? ref.reader->ToggleAltView(ref.handle) : true; }

void FileRefInitDevice(FileRef& ref, DeviceObject& device) {
  FileRefInitSectors(ref, &device, nullptr, int32_t(device.blockSize));
}

void FileRefClearInitDevice(FileRef& ref, DeviceObject& device) {
  ref = FileRef{};
  FileRefInitDevice(ref, device);
}

void FileRefInitSectorRange(FileRef& ref, DeviceObject& device, int64_t firstLba, int64_t count) {
  FileRefClearInitDevice(ref, device);
  SectorRangeHandle* h = AsSectorRange(ref.handle);
  if (!h) return;
  const int64_t total = h->blockCount;
  if (firstLba < 0 || firstLba >= total) {
    FileRefClose(ref);
    return;
  }
  const int64_t blocks = count <= 0 ? total - firstLba : std::min(count, total - firstLba);
  h->start = firstLba * h->unit;
  h->size = std::min(blocks * h->unit, h->size - h->start);
  h->blockCount = blocks;
}

void DeviceFreeWholeReader(DeviceObject& device) { device.wholeDeviceReader.reset(); }

}  // namespace zova
