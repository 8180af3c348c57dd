#pragma once
// The listing cursor of the ext and Btrfs volumes: it stands in a folder
// node and carries that node's display state; rows are read by item.
#include <cstdint>

#include "volume/display_flags.h"
#include "volume/listing_cursor.h"
#include "volume/volume_panel.h"

namespace zova {

class FolderCursor : public ListingCursor {};

inline void FolderCursorState(const VolumePanel& volume, ListingCursor& cursor) {
  const NodeDisplay d = VolumeNodeDisplayFlags(volume, cursor.node);
  cursor.displayFlags = d.flags;
  cursor.live = !(d.flags & kDisplayVirtual);
}

// Node -1 releases the cursor.
inline bool FolderCursorSeek(const VolumePanel& volume, ListingCursor& cursor, int32_t node) {
  cursor.node = node;
  if (node >= 0) FolderCursorState(volume, cursor);
  return node < 0 || volume.InRange(node);
}

}  // namespace zova
