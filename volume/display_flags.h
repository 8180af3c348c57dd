#pragma once
// The display flag word that describes every row of a volume's panels (a
// node or a listing entry), made from the tree's node flags and entry words,
// and the three-character state glyphs the panels, the recovery log and the
// file-state filter show for it.
#include <cstdint>

#include "volume/vfs_types.h"

namespace zova {

class VolumePanel;

// Display flag bits.
constexpr uint32_t kDisplayGroupMask = 0xF;  // 1 normal, 2 removed, 4 found, 8 found removed
constexpr uint32_t kDisplayNormal = 0x1;
constexpr uint32_t kDisplayRemovedGroup = 0x2;
constexpr uint32_t kDisplayFoundGroup = 0x4;
constexpr uint32_t kDisplayFoundRemovedGroup = 0x8;
constexpr uint32_t kDisplayRemoved = 0x10;
constexpr uint32_t kDisplayFound = 0x20;
constexpr uint32_t kDisplayEntryBit26 = 0x40;
constexpr uint32_t kDisplayInRemovedFolder = 0x100;
constexpr uint32_t kDisplayRawClassMask = 0x7000;
constexpr int kDisplayRawClassShift = 12;
constexpr uint32_t kDisplayVerdictMask = 0x30000;
constexpr uint32_t kDisplayVerdictConfirmed = 0x10000;
constexpr uint32_t kDisplayVerdictRejected = 0x20000;
constexpr uint32_t kDisplayVerdictUndecided = 0x30000;
constexpr uint32_t kDisplayRawFolder = 0x200000;
constexpr uint32_t kDisplayContentKnown = 0x1000000;
constexpr uint32_t kDisplayVolumeRoot = 0x2000000;
constexpr uint32_t kDisplayVirtual = 0x4000000;
constexpr uint32_t kDisplayDetached = 0x8000000;
constexpr uint32_t kDisplayMarkLow = 0x40000000;
constexpr uint32_t kDisplayPartlyMarked = 0x80000000;
constexpr uint32_t kDisplayMarked = 0xC0000000;

// What a folder holds is known once it was read (or it is known empty).
constexpr bool VfsContentKnown(uint32_t nodeFlags) {
  return (nodeFlags & kVfsEmpty) || !(nodeFlags & kVfsNotLoaded);
}

uint32_t NodeFlagsToDisplayFlags(int32_t markKind, uint32_t nodeFlags);
uint32_t EntryFlagsToDisplayFlags(int32_t markKind, uint32_t entryWord, uint32_t nameRefWord);

struct NodeDisplay {
  uint32_t flags = 0;
  int32_t markKind = 0;
};
NodeDisplay VolumeNodeDisplayFlags(const VolumePanel& volume, int32_t node);

// The glyph table: 57 glyphs of three characters.
constexpr int32_t kGlyphCount = 57;
constexpr int32_t kGlyphChars = 3;
// Cells named by other code.
constexpr int32_t kGlyphVolume = 0;
constexpr int32_t kGlyphNotRead = 16;
constexpr int32_t kGlyphFileNormal = 24;
constexpr int32_t kGlyphFileFound = 25;
constexpr int32_t kGlyphFileRemoved = 26;
constexpr int32_t kGlyphFileFoundRemoved = 27;
constexpr int32_t kGlyphManyEntries = 28;
constexpr int32_t kGlyphRawFirst = 32;  // classes 1 to 5: 32 to 36
constexpr int32_t kGlyphConfirmedOffset = 18;  // "+" before the state's letter
constexpr int32_t kGlyphRejectedOffset = 22;   // "-"
constexpr int32_t kGlyphUncertainOffset = 26;  // "?"
constexpr int32_t kGlyphRawPartial = 54;
// The three characters of glyph i (0 ... kGlyphCount - 1).
const char16_t* RowGlyph(int32_t index);

struct GlyphChoice {
  int32_t glyph = 0;
  int32_t rawClass = 0;
};
GlyphChoice VolumeItemGlyphIndex(const VolumePanel& volume, VfsItemId item);
// The same inside a tree update.
GlyphChoice VolumeItemGlyph(VolumePanel& volume, VfsItemId item);

}  // namespace zova
