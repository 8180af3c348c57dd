#pragma once
// The record a panel or the recovery reads of an ext or Btrfs item: both
// keep the Unix times beside the entry record, under the same names.
#include <cstdint>

#include "base/strings.h"
#include "volume/vfs_item_file_record.h"

namespace zova {

template <class Info>
void UnixItemFileRecord(const Info& info, int64_t itemNumber, ItemFileRecord& record) {
  record = ItemFileRecord();
  record.itemNumber = itemNumber;
  record.displayFlags = info.displayFlags;
  record.attributes = info.attributes;
  record.created = info.created;
  record.accessed = info.accessed;
  record.modified = info.modified;
  record.changed = info.changed;
  record.size = info.size;
  record.nameLength = WStrLCopy(record.name, info.name, kItemFileNameMax);
}

}  // namespace zova
