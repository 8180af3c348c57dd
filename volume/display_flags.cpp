#include "volume/display_flags.h"

#include "volume/scan_results.h"
#include "volume/vfs_marks.h"
#include "volume/volume_panel.h"

namespace zova {

namespace {

constexpr int kGroupShift = 12;
constexpr int kNameClassShift = 28;
constexpr uint32_t kNameClassMask = 0x7;

// Three characters a glyph; 29 is a bar, a full stop and a bar.
constexpr char16_t kGlyphTable[] =
    u"[\\][.]{f}[ ]{ }(x)(.]( )[^][x]"
    u"[f][x}{x}[>](>)==>[>][.](x}( }"
    u"{.}{.)(f)(r} .  f  x  xf[ ]|.|"
    u"~=>==>+. +.++.-+.~ .+(f](f}(.}"
    u"{f-{ -+. +f +x +xf-. -f -x -xf"
    u"?. ?f ?x ?xf+.?.?....";
static_assert(sizeof(kGlyphTable) / sizeof(char16_t) == kGlyphCount * kGlyphChars + 1);

bool HasLists(const VfsTree& tree, int32_t node) {
  const VfsNodeRow& row = tree.Row(node);
  return row.children.Count() > 0 || row.entries.Count() > 0;
}

int32_t EntryGlyph(const VolumePanel& volume, VfsItemId item, GlyphChoice& choice) {
  const VfsListEntry& e = volume.Row(item.node).entries.At(item.entry);
  const bool removed = e.word & kVfsEntryRemoved;
  const bool found = e.word & kVfsEntryFound;
  if (e.word & kVfsEntryLinked) return removed && found ? 19 : removed ? 7 : found ? 4 : 3;
  const int32_t base = removed && found ? kGlyphFileFoundRemoved
                       : removed        ? kGlyphFileRemoved
                       : found          ? kGlyphFileFound
                                        : kGlyphFileNormal;
  if (volume.Node(item.node).key1 == kVfsKindRawType) {
    const int32_t rawClass = int32_t((e.name >> kNameClassShift) & kNameClassMask);
    choice.rawClass = rawClass;
    return rawClass >= 1 && rawClass <= 5 ? kGlyphRawFirst + rawClass - 1 : kGlyphRawFirst;
  }
  if (size_t(item.node) < volume.rawVerdicts.size()) {
    const std::vector<uint8_t>& verdicts = volume.rawVerdicts[size_t(item.node)];
    const uint8_t v = size_t(item.entry) < verdicts.size() ? verdicts[size_t(item.entry)] : uint8_t(kVerdictNone);
    if (v == kVerdictConfirmed) return base + kGlyphConfirmedOffset;
    if (v == kVerdictRejected || v == kVerdictNoRuns) return base + kGlyphRejectedOffset;
  }
  return base;
}

// Nodes 5 and 6 and the raw-type folders.
int32_t RawFolderGlyph(const VolumePanel& volume, int32_t node, uint32_t f) {
  if (!VfsContentKnown(f) || (f & kVfsNotLoaded)) return kGlyphNotRead;
  const VfsNode& n = volume.Node(node);
  const bool lists = HasLists(volume, node);
  if (n.key1 == kVfsKindRawType && n.key2 > 0 && ScanResults().RawTypeSelected(volume.device, n.key2))
    return lists ? 40 : 41;
  if (n.key1 == kVfsKindRawType && n.parent == kVfsRawNode && !(f & kVfsGroups)) return 4;
  return lists ? 2 : 4;
}

int32_t FolderGlyph(uint32_t d) {
  const bool known = VfsContentKnown(d);
  const bool found = d & kVfsFound;
  if (!(d & kVfsRemoved)) {
    if (!known) return 13;
    if (found) {
      if (d & (kVfsGroupNormal | kVfsGroupRemoved)) return (d & (kVfsGroupRemoved | kVfsGroupFoundRemoved)) ? 21 : 20;
      return (d & kVfsGroupFoundRemoved) ? 12 : (d & kVfsGroupFound) ? 2 : 4;
    }
    if (d & (kVfsGroupFound | kVfsGroupFoundRemoved)) return (d & (kVfsGroupRemoved | kVfsGroupFoundRemoved)) ? 11 : 10;
    return (d & kVfsGroupRemoved) ? 9 : (d & kVfsGroupNormal) ? 1 : 3;
  }
  if (!known) return 14;
  if (found) {
    if (d & (kVfsGroupNormal | kVfsGroupFound)) return (d & (kVfsGroupNormal | kVfsGroupRemoved)) ? 39 : 38;
    return (d & kVfsGroupRemoved) ? 23 : (d & kVfsGroupFoundRemoved) ? 18 : 19;
  }
  if (d & kVfsGroupNormal) return (d & (kVfsGroupFound | kVfsGroupFoundRemoved)) ? 37 : 6;
  if (d & (kVfsGroupFound | kVfsGroupFoundRemoved)) return 22;
  return (d & kVfsGroupRemoved) ? 5 : 7;
}

int32_t NodeGlyph(const VolumePanel& volume, int32_t node) {
  uint32_t g = 0;
  if (volume.Node(node).key1 == kVfsKindAlias) {
    g = volume.Flags(node) & (kVfsRemoved | kVfsFound);
    node = volume.Node(node).key2;
    if (!volume.InRange(node)) return kGlyphVolume;
  }
  const uint32_t f = volume.Flags(node);
  const int32_t kind = volume.Node(node).key1;
  switch (node) {
    case kVfsVolumeNode: return kGlyphVolume;
    case kVfsOtherResultsNode: return 31;
    case kVfsAllFoundNode: return volume.vfsAssembled ? 30 : 15;
    case kVfsRawSubNode: return 30;
    default: break;
  }
  if (node == kVfsNonameNode || node == kVfsRawNode || kind == kVfsKindRawType) return RawFolderGlyph(volume, node, f);
  if ((node == kVfsFragmentsNode || node == kVfsMetaDataNode || kind == kVfsKindFragments) && g == 0) {
    if (!VfsContentKnown(f) || ((f & kVfsVirtual) && (f & kVfsNotLoaded))) return kGlyphNotRead;
    return 17;
  }
  if ((f & kVfsDetached) && g == 0) return 29;
  return FolderGlyph(f | g);
}

}  // namespace

const char16_t* RowGlyph(int32_t index) {
  if (index < 0 || index >= kGlyphCount) index = 0;
  return kGlyphTable + index * kGlyphChars;
}

uint32_t NodeFlagsToDisplayFlags(int32_t markKind, uint32_t f) {
  uint32_t d = 0;
  if (VfsContentKnown(f)) d |= ((f & kVfsGroups) >> kGroupShift) | kDisplayContentKnown;
  if (f & kVfsRemoved) d |= kDisplayRemoved;
  if (f & kVfsFound) d |= kDisplayFound;
  if (f & kVfsDetached) d |= kDisplayDetached;
  if (f & kVfsVirtual) d |= kDisplayVirtual;
  if (markKind == kVfsWhollyMarked) d |= kDisplayMarked;
  if (markKind == kVfsPartlyMarkedState) {
    if (f & kVfsMarked)
      d |= kDisplayMarked;
    else if (f & kVfsPartlyMarked)
      d |= kDisplayPartlyMarked;
  }
  return d;
}

uint32_t EntryFlagsToDisplayFlags(int32_t markKind, uint32_t w, uint32_t v) {
  uint32_t d = VfsEntryGroup(w) >> kGroupShift;
  if (w & kVfsEntryRemoved) d |= kDisplayRemoved;
  if (w & kVfsEntryFound) d |= kDisplayFound;
  if (w & kVfsEntryInvalid) d |= kDisplayDetached;
  if (w & 0x04000000u) d |= kDisplayEntryBit26;
  if (w & kVfsEntryLinked)
    d |= kDisplayContentKnown;
  else
    d |= ((v >> kNameClassShift) & kNameClassMask) << kDisplayRawClassShift;
  if (markKind == kVfsWhollyMarked || (markKind == kVfsPartlyMarkedState && (w & kVfsEntryMarked)))
    d |= kDisplayPartlyMarked;
  return d;
}

NodeDisplay VolumeNodeDisplayFlags(const VolumePanel& volume, int32_t node) {
  NodeDisplay r;
  if (!volume.InRange(node)) return r;
  r.markKind = VfsNodeMarkKind(volume, node);
  r.flags = NodeFlagsToDisplayFlags(r.markKind, volume.Flags(node));
  if (node == kVfsVolumeNode) r.flags |= kDisplayVolumeRoot;
  if (volume.Node(node).key1 == kVfsKindRawType) r.flags |= kDisplayRawFolder;
  if (!volume.removedInherits || (r.flags & kDisplayFoundRemovedGroup)) return r;
  for (int32_t p = volume.Node(node).parent, steps = 0; volume.InRange(p) && steps <= volume.NodeCount();
       p = volume.Node(p).parent, ++steps) {
    const uint32_t pf = volume.Flags(p);
    if ((pf & kVfsRemoved) && !(r.flags & (kDisplayRemoved | kDisplayInRemovedFolder)))
      r.flags |= kDisplayInRemovedFolder;
    if (pf & kVfsFound) r.flags |= kDisplayFound;
    if ((r.flags & (kDisplayRemoved | kDisplayInRemovedFolder)) && (r.flags & kDisplayFound)) break;
    if (p == kVfsVolumeNode) break;
  }
  return r;
}

GlyphChoice VolumeItemGlyphIndex(const VolumePanel& volume, VfsItemId item) {
  GlyphChoice choice;
  if (!volume.InRange(item.node)) return choice;
  if (!VfsItemIsNode(item)) {
    if (VfsEntryInRange(volume, item.node, item.entry)) choice.glyph = EntryGlyph(volume, item, choice);
    return choice;
  }
  choice.glyph = NodeGlyph(volume, item.node);
  return choice;
}

GlyphChoice VolumeItemGlyph(VolumePanel& volume, VfsItemId item) {
  VfsUpdate update(volume);
  return VolumeItemGlyphIndex(volume, item);
}

}  // namespace zova
