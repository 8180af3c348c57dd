#pragma once
// The entry record: what a volume reports of one item for its panels, and
// what the tree's entry cache keeps. Each volume class extends it with fields
// of its own (its record size is given to the tree); records are copied as
// bytes, so every extension stays trivially copyable.
#include <cstdint>
#include <type_traits>

#include "volume/vfs_types.h"

namespace zova {

constexpr uint32_t kVfsAttrFolder = 0x10;
constexpr int32_t kVfsEntryNameMax = 255;

struct VfsEntryRecord {
  VfsItemId id;
  int32_t firstWord = 0;  // the volume's; rows are ordered by it before any column
  int64_t secondWord = 0;  // the volume's; the last tie-break of the row order
  uint32_t attributes = 0;  // DOS bits in the low half (0x10 folder), Unix permissions in the high half
  uint32_t displayFlags = 0;
  CoarseDate firstDate = 0;
  CoarseDate lastDate = 0;  // the date shown
  // Made by a failed, aborted or incomplete read, or a default record.
  uint8_t partial = 0;
  int64_t size = 0;
  int64_t modified = 0;  // FILETIME
  int64_t position = 0;  // on the device, in bytes
  char16_t name[kVfsEntryNameMax + 1] = {};
};
static_assert(std::is_trivially_copyable_v<VfsEntryRecord>);

}  // namespace zova
