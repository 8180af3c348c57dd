#pragma once
// The texts of a volume's rows: the suffix a tree line shows after a node's
// name, the columns of a listing and their cells, and the attribute and state
// characters the attributes column and the recovery log print.
#include <cstdint>

#include "base/command_ids.h"
#include "base/msgtext.h"
#include "volume/vfs_entry_record.h"

namespace zova {

class VolumePanel;

// Column ids of a volume listing.
constexpr int32_t kColumnName = 0;
constexpr int32_t kColumnSize = 1;
constexpr int32_t kColumnModified = 2;
constexpr int32_t kColumnId = 3;
constexpr int32_t kColumnAttributes = 4;
constexpr int32_t kColumnPath = 5;

struct VolumeColumnSpec {
  TextArg title;
  int32_t width;
  int32_t id;
  uint8_t leftAligned;
  uint8_t ellipsis;
  uint8_t reserved;
};
constexpr int32_t kVolumeColumnCount = 6;
// In order; the Path column only in panels that show paths.
extern const VolumeColumnSpec kVolumeColumns[kVolumeColumnCount];

// Commands of the row menus.

int32_t VolumeNodeTitle(VolumePanel& volume, int32_t node, char16_t* out, int32_t capacity);
bool VolumeNodeHasSummary(VolumePanel& volume, int32_t node);

// The attributes column: ten attribute characters and three state ones.
struct StateGlyphs {
  bool shown = false;
  char16_t attributes[10] = {};
  char16_t state[3] = {};
};
StateGlyphs VolumeStateGlyphs(const VolumePanel& volume, uint32_t attributes, uint32_t displayFlags);

// The default cell texts (VolumePanel::VolumeColumnText).
int32_t VolumeDefaultColumnText(const VolumePanel& volume, const VfsEntryRecord& record, int32_t column,
                                char16_t* out, int32_t capacity);

}  // namespace zova
