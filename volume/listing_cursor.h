#pragma once
// A file system's place in one folder's listing, through which the panels
// and the search in folders read the folder's entries. Each file system
// derives its own; the volume core only creates, positions, releases and
// frees it (VolumeCursorCreate, VolumeCursorSeek, VolumeCursorState).
#include <cstdint>

namespace zova {

class ListingCursor {
 public:
  virtual ~ListingCursor() = default;

  int32_t node = -1;  // the folder it stands in; -1 released
  uint32_t displayFlags = 0;  // of that folder, from VolumeCursorState
  bool live = false;  // the folder is an object of the file system
};

}  // namespace zova
