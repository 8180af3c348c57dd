#pragma once
// Records of a volume that its assembly met but could not read: the files
// they held are in no folder, so a recovery names them instead.
#include <cstdint>
#include <string>

#include "volume/fs_status.h"

namespace zova {

struct UnreadItem {
  std::u16string name;  // what the volume calls them ("MFT #80-82")
  int64_t count = 1;    // records they stand for
  FsStatus status = kFsDamaged;  // kFsIoError: the device failed; else the records failed their checks
};

// The reason in a word or two, for reports and listings.
constexpr const char* UnreadItemReason(const UnreadItem& item) {
  return item.status == kFsIoError ? "I/O error" : item.status == kFsNotMapped ? "unmapped" : "damaged";
}

}  // namespace zova
