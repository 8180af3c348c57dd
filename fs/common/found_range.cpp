/*
 * Turns a device position and a count of units into an open FileRef by opening it as sectors and
 * then narrowing the handle's range. A failure leaves the file closed.
 */
#include "fs/common/found_range.h"

#include <algorithm>

#include "device/device.h"
#include "volume/editor_link.h"
#include "volume/sector_range_reader.h"

namespace zova {

bool FileRefInitFoundRange(FileRef& file, DeviceObject* device, int64_t position, int32_t unit, int64_t units) {
  FileRefClose(file);
  if (!device || unit <= 0 || units <= 0 || position < 0) return false;
  const int64_t room = DevSizeBytes(*device) - position;
  if (room <= 0) return false;
  FileRefInitSectors(file, device, nullptr, unit);
  auto* range = dynamic_cast<SectorRangeHandle*>(file.handle);
  if (!range) {
    FileRefClose(file);
    return false;
  }
  range->start = position;
  // Comparing with room / unit keeps units * unit from overflowing. With 10000 bytes left, three
  // units of 4096 are cut to 10000 bytes, still three blocks.
  range->size = std::min(room, units > room / unit ? room : units * unit);
  range->blockCount = (range->size + unit - 1) / unit;
  file.viewMode = EditorDefaultViewMode();
  return true;
}

}  // namespace zova
