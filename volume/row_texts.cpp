#include "volume/row_texts.h"

#include <algorithm>

#include "base/datetime.h"
#include "base/format.h"
#include "base/message_ids.h"
#include "base/path_shorten.h"
#include "base/strings.h"
#include "volume/cluster_map_dump.h"
#include "volume/display_flags.h"
#include "volume/item_entries.h"
#include "volume/volume_menu.h"
#include "volume/vfs_node_text.h"
#include "volume/volume_panel.h"
#include "volume/volume_settings.h"

namespace zova {

const VolumeColumnSpec kVolumeColumns[kVolumeColumnCount] = {
    {kMsgColumnName, 28, kColumnName, 1, 1, 1},
    {kMsgColumnPath, 40, kColumnPath, 1, 1, 0},
    {kMsgColumnSize, 12, kColumnSize, 0, 1, 0},
    {kMsgColumnModified, 17, kColumnModified, 1, 1, 0},
    {TextPtr("ID"), 13, kColumnId, 1, 1, 0},
    {kMsgColumnAttributes, 17, kColumnAttributes, 1, 1, 0},
};

namespace {

// The debug-features entries.
constexpr char kDumpExtentsText[] = "Dump the File Extent(s) to a Virtual RAID";
constexpr char kHoleInRaidText[] = "Replace the File with a hole in a Virtual RAID";
// Room a title keeps for ", ...)" while names are added.
constexpr int32_t kTitleReserve = 7;
constexpr int32_t kAttributeChars = 10;
constexpr int32_t kStateChars = 3;

// Appends at most room characters of text; false when it was cut.
bool Append(char16_t* out, int32_t& n, int32_t room, const char16_t* text, int32_t length) {
  const int32_t take = std::max(0, std::min(room, length));
  std::copy(text, text + take, out + n);
  n += take;
  out[n] = 0;
  return take == length;
}

bool Append(char16_t* out, int32_t& n, int32_t room, const char16_t* text) {
  return Append(out, n, room, text, WStrLenMax(text, kVfsEntryNameMax));
}

bool IsNamelessPlaceholder(const VfsTree& tree, int32_t node) {
  return VfsIsPlaceholder(tree.Attr(node).code) && tree.Node(node).name == 0;
}

int32_t AliasTitle(VolumePanel& volume, int32_t node, char16_t* out, int32_t capacity) {
  int32_t n = 0;
  const int32_t target = volume.Node(node).key2;
  if (volume.Flags(node) & kVfsReferenceAlias) return Append(out, n, capacity, u" (ref)"), n;
  if (!volume.InRange(target) || volume.Node(target).name == 0) return Append(out, n, capacity, u" (dup)"), n;
  Append(out, n, capacity, u" > ");
  n += VfsNodeShownName(volume, target, out + n, capacity - n);
  return n;
}

int32_t FixedTitle(TextArg text, char16_t* out, int32_t capacity) {
  int32_t n = 0;
  Append(out, n, capacity, u" - ");
  return n + TextCopyWide(out + n, text, std::max(0, capacity - n));
}

}  // namespace

bool VolumeNodeHasSummary(VolumePanel& volume, int32_t node) {
  if (node == kVfsRawNode || node == kVfsRawSubNode) return true;
  if (node == kVfsVolumeNode || !volume.InRange(node)) return false;
  const VfsNode& n = volume.Node(node);
  const bool raw = n.key1 == kVfsKindRawType;
  if ((!VfsIsPlaceholder(volume.Attr(node).code) || n.name != 0) && n.parent != kVfsVolumeNode &&
      n.parent != kVfsRawNode && !raw)
    return false;
  const VfsNodeRow& row = volume.Row(node);
  if (row.children.Count() > 0 && (!raw || n.key2 != 0)) return true;
  return row.entries.Caption()[0] != 0;
}

int32_t VolumeNodeTitle(VolumePanel& volume, int32_t node, char16_t* out, int32_t capacity) {
  VfsUpdate update(volume);
  if (capacity <= 0) return 0;
  out[0] = 0;
  if (!volume.InRange(node)) return 0;
  if (volume.Node(node).key1 == kVfsKindAlias) return AliasTitle(volume, node, out, capacity);
  if (!VolumeNodeHasSummary(volume, node)) return 0;
  if (node == kVfsRawNode) return FixedTitle(kMsgRawTypesFolder, out, capacity);
  if (node == kVfsRawSubNode) return FixedTitle(kMsgFilterRawResults, out, capacity);
  const int32_t c = capacity;
  int32_t n = 0;
  Append(out, n, c, u" (");
  bool more = false;
  bool pending = false;
  const VfsNodeRow& row = volume.Row(node);
  const int32_t children = row.children.Count();
  bool placeholders = false;  // nameless children were skipped
  if (volume.Node(node).key1 != kVfsKindRawType && children > 0) {
    if (n + kTitleReserve >= c) more = true;
    for (int32_t i = 0; !more && i < children; ++i) {
      const int32_t child = row.children.At(i);
      if (!volume.InRange(child) || IsNamelessPlaceholder(volume, child)) {
        placeholders = true;
        continue;
      }
      char16_t name[kVfsEntryNameMax + 1];
      const int32_t length = VfsNodeShownName(volume, child, name, kVfsEntryNameMax);
      Append(out, n, c - n - kTitleReserve, name, length);
      pending = true;
      if (i == children - 1) break;
      Append(out, n, c - n, u", ");
      pending = false;
      if (n + kTitleReserve >= c) {
        more = true;
        break;
      }
    }
  }
  more = more || placeholders;
  const char16_t* caption = row.entries.Caption();
  if (n + kTitleReserve < c && caption[0]) {
    if (pending) Append(out, n, c - n, u", ");
    if (!Append(out, n, c - n - kTitleReserve, caption)) more = true;
    pending = true;
  }
  if (more && n + kTitleReserve <= c) {
    if (pending) Append(out, n, c - n - 5, u", ");
    Append(out, n, c - n - 2, u"...");
  }
  if (n < c) Append(out, n, c - n, u")");
  return n;
}

StateGlyphs VolumeStateGlyphs(const VolumePanel& volume, uint32_t attributes, uint32_t display) {
  StateGlyphs g;
  if ((display & (kDisplayVolumeRoot | kDisplayDetached)) && attributes == 0) return g;
  g.shown = true;
  std::fill(g.attributes, g.attributes + kAttributeChars, u'-');
  const bool folder = attributes & kVfsAttrFolder;
  if (volume.unixModes) {
    g.attributes[0] = folder ? u'D' : u'-';
    const uint32_t m = attributes >> 16;
    constexpr char16_t kRwx[] = u"rwxrwxrwx";
    for (int i = 0; i < 9; ++i)
      if (m & (0x100u >> i)) g.attributes[1 + i] = kRwx[i];
    if (m & 0x800) g.attributes[3] = u's';
    if (m & 0x400) g.attributes[6] = u's';
    if (m & 0x200) g.attributes[9] = u't';
  } else {
    g.attributes[0] = folder ? u'D' : u' ';
    if (volume.extendedAttributes) {
      if (attributes & 0x200) g.attributes[1] = u's';
      if (attributes & 0x400) g.attributes[2] = u'r';
      if (attributes & 0x800) g.attributes[3] = u'C';
      if (attributes & 0x4000) g.attributes[4] = u'E';
    }
    g.attributes[5] = u' ';
    if (attributes & 0x1) g.attributes[6] = u'R';
    if (attributes & 0x2) g.attributes[7] = u'H';
    if (attributes & 0x4) g.attributes[8] = u'S';
    if (attributes & 0x20) g.attributes[9] = u'A';
  }
  const int32_t rawClass = int32_t((display & kDisplayRawClassMask) >> kDisplayRawClassShift);
  if (rawClass >= 1 && rawClass <= 5) {
    std::copy_n(RowGlyph(kGlyphRawFirst + rawClass - 1), kStateChars, g.state);
    return g;
  }
  std::fill(g.state, g.state + kStateChars, u' ');
  if (rawClass != 0) return g;
  const uint32_t verdict = display & kDisplayVerdictMask;
  if (verdict == kDisplayVerdictConfirmed) g.state[0] = u'+';
  if (verdict == kDisplayVerdictRejected) g.state[0] = u'-';
  if (display & kDisplayRemoved) {
    g.state[1] = u'x';
    if (display & kDisplayFound) g.state[2] = u'f';
  } else if (display & kDisplayFound) {
    g.state[1] = u'f';
  } else if (!folder) {
    g.state[1] = u'.';
  }
  return g;
}

int32_t VolumeDefaultColumnText(const VolumePanel& volume, const VfsEntryRecord& r, int32_t column, char16_t* out,
                                int32_t capacity) {
  if (capacity <= 0) return 0;
  out[0] = 0;
  const bool folder = r.attributes & kVfsAttrFolder;
  switch (column) {
    case kColumnName: return ShortenPathText(r.name, -1, out, !folder, capacity);
    case kColumnSize: {
      if ((r.displayFlags & (kDisplayVolumeRoot | kDisplayDetached)) && r.size == 0) return 0;
      if (folder) return TextCopyWide(out, kMsgFolderSize, capacity);
      ArgRecord a;
      a.u64(uint64_t(r.size));
      return FormatWide(out, "%I", a, capacity);
    }
    case kColumnModified: {
      DateTimeRec t;
      ArgRecord a;
      if (r.modified != 0) {
        FileTimeToDateTime(&t, uint64_t(r.modified));
        a.u16(t.year).u16(t.month).u16(t.day).u16(t.hour).u16(t.minute);
        return FormatWide(out, "%04hu-%02hu-%02hu %02hu:%02hu", a, capacity);
      }
      if (r.lastDate == 0) return 0;
      CoarseDateToFileTime(r.lastDate, &t);
      a.u16(t.year).u16(t.month).u16(t.day);
      return FormatWide(out, "%04hu-%02hu-%02hu", a, capacity);
    }
    case kColumnAttributes: {
      const StateGlyphs g = VolumeStateGlyphs(volume, r.attributes, r.displayFlags);
      if (!g.shown) return 0;
      int32_t n = 0;
      Append(out, n, capacity, g.attributes, kAttributeChars);
      Append(out, n, capacity - n, u" ");
      Append(out, n, capacity - n, g.state, kStateChars);
      return n;
    }
    default: return 0;
  }
}

int32_t VolumePanel::VolumeColumnText(const VfsEntryRecord& record, int32_t column, char16_t* out,
                                      int32_t capacity) {
  return VolumeDefaultColumnText(*this, record, column, out, capacity);
}

bool VolumePanel::VolumeContextMenu(FilePanel* panel, VolumeMenu& menu, bool onListRow) {
  if (onListRow) {
    menu.AddItem(kMsgOpenEntryHex, TextPtr("Ctrl+Enter"), kCmdOpenEntryHex);
    return true;
  }
  const bool add = panel && !VfsItemIsVirtual(*this, panel->currentItem) &&
                   (!panel->searchMode || VfsItemIsNode(panel->currentItem));
  if (add) menu.AddItem(kMsgOpenEntryHex, TextPtr("Ctrl+Enter"), kCmdOpenEntryHex);
  if (VolSettings().expertMode && panel && panel->kind == kPanelKindFileList && !panel->searchMode &&
      panel->PanelHasCurrentItem()) {
    menu.AddItem(TextPtr(kDumpExtentsText), 0, kCmdDumpExtentsToRaid);
    menu.AddItem(TextPtr(kHoleInRaidText), 0, kCmdHoleInVirtualRaid);
  }
  return add;
}

}  // namespace zova
