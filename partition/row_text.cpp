/*
 * Produces the text of a single cell of the partitions list. PartRowCellText resolves the record,
 * then picks the column: DescriptionCell covers name, kind and file system, and SectorText the
 * first and last sector. The helpers all append to one shared RowCell, which cuts text at the
 * maximum, so the order of calls is the order of the text. The line flags decide which part of a
 * record a line speaks for, and narrow selects shorter wording and plain numbers.
 */
#include "partition/row_text.h"

#include <cstring>

#include "base/bits.h"
#include "base/message_ids.h"
#include "partition/display_rows.h"
#include "partition/fs_type_name.h"
#include "partition/guid.h"
#include "partition/part_types.h"
#include "partition/row_cell.h"

namespace zova {

bool HighlightPastErrors = false;

namespace {

constexpr int kNarrowCap = 63;
constexpr uint32_t kStandardSector = 512;

bool IsActive(const PartitionRecord& r) { return r.entry.isTableEntry && r.entry.active; }

// "(A)" after the narrow kind text.
void NarrowActive(RowCell& c, bool extended) {
  const int max = c.max() > kNarrowCap ? kNarrowCap : c.max();
  if (extended) {
    // The four units of "(A) " fit only if length + 4 <= max. Otherwise the text is cut to make
    // room for ".(A)", and below four units it stays without a marker.
    if (c.length() + 3 < max) {
      c.Wide(u"(A) ", 4);
    } else if (max >= 4) {
      c.Truncate(max - 4);
      c.Wide(u".(A)", 4);
    }
    return;
  }
  // Cutting to three units replaces the point of an abbreviation: "Pri." becomes "Pri(A)".
  if (c.length() >= 3) c.Truncate(3);
  c.Wide(u"(A)", 3);
}

void SectorTag(RowCell& c, uint32_t size, bool narrow) {
  if (!narrow && c.length() > 0) c.Blank();
  ArgRecord args;
  // Multiples of 1024 are shown in K: 4096 gives [4K], while 512 gives [512].
  if (size % 1024 == 0) {
    args.i32(int32_t(size / 1024));
    c.Format("\\^[%lK]\\^", args);
  } else {
    args.i32(int32_t(size));
    c.Format("\\^[%l]\\^", args);
  }
}

void TypeByte(RowCell& c, uint8_t type, bool narrow) {
  if (narrow) {
    // Right-aligns the four units of "(07)" in an empty cell. With 63 units this writes 59 blanks
    // first, and the cap of 59 keeps wider cells at the same 63.
    int blanks = c.max() - 4;
    if (blanks > 59) blanks = 59;
    for (int i = 0; i < blanks; ++i) c.Blank();
  }
  ArgRecord args;
  args.u32(type);
  c.Format("(%02lX)", args);
}

void FsName(const PartitionModel& m, const PartitionRecord& r, RowCell& c, int width) {
  char16_t name[kFsNameUnits + 1];
  const int n = PartFsTypeName(m, &r, width, name);
  c.Wide(name, n);
}

void NameColumn(const PartitionRecord& r, uint8_t flags, RowCell& c) {
  const PartVolumePart& v = r.volume;
  const bool gpt = PartIsGptEntry(r);
  // The main line falls back from the volume's name to its copy's name and then to the GPT entry's
  // name. The other lines show just the name of their own source, even if it is empty.
  if (flags == kLineMain) {
    if (v.nameLength >= 1) {
      c.Wide(v.name, v.nameLength);
    } else if (v.copyNameLength >= 1) {
      c.Wide(v.copyName, v.copyNameLength);
    } else if (gpt) {
      c.Wide(r.entry.raw.gpt.name, kGptNameUnits);
    }
  } else if (flags == kLineEntry) {
    if (gpt) c.Wide(r.entry.raw.gpt.name, kGptNameUnits);
  } else if (flags & kLineBoot) {
    c.Wide(v.name, v.nameLength);
  } else if (flags & kLineCopy) {
    c.Wide(v.copyName, v.copyNameLength);
  }
  // The drive letter follows on any kind of line, also when no name was found.
  if (v.driveLetter && c.length() < c.max()) {
    ArgRecord args;
    args.bytes(&v.driveLetter, 1);
    c.Format(" \\^(%c:)\\^", args);
  }
}

void KindColumn(const PartitionModel& m, const PartitionRecord& r, uint8_t flags, bool narrow, RowCell& c) {
  // An unlisted record is called deleted if it stems from a table and found if not; its former
  // kind is not shown.
  if (r.kind == kKindOther || !PartIsListed(r)) {
    if (PartFromTable(m, r)) {
      c.Msg(narrow ? kMsgDeletedNarrow : kMsgDeleted);
    } else {
      c.Msg(narrow ? kMsgFoundNarrow : kMsgFound);
    }
    return;
  }
  // Lines past the entry line describe a volume copy, so they leave the kind empty.
  if (flags > kLineEntry) return;
  switch (r.kind) {
    case kKindAppleEntry:
      c.Utf8("Apple");
      break;
    case kKindGptEntry:
      c.Utf8("GUID");
      break;
    case kKindPrimary:
      c.Msg(narrow ? kMsgPrimaryNarrow : kMsgPrimary);
      break;
    case kKindLogical:
      c.Msg(narrow ? kMsgLogicalNarrow : kMsgLogical);
      break;
    default:
      break;
  }
  if (!IsActive(r)) return;
  if (narrow) {
    NarrowActive(c, false);
  } else {
    c.Utf8(" (A)");
  }
}

// Columns 0 to 2.
void DescriptionCell(const PartitionModel& m, int32_t index, const PartitionRecord& r, uint8_t flags, bool narrow,
                     RowCell& c, int column) {
  // The cases are tried in order and each one returns. The root and the extended containers must
  // come before the volume case at the end, whose columns would describe them as ordinary
  // partitions.
  const uint32_t ss = m.sectorSize;
  if (r.kind == kKindCdTrack) {
    if (column == 0) c.Wide(r.volume.name, r.volume.nameLength);
    if (column == 1) c.Utf8("CD track/session");
    return;
  }
  if (index == 0 || PartIsExtendedContainer(r)) {
    if (column == 1 && index != 0) {
      if (r.kind == kKindTable) {
        c.Msg(PartIsListed(r) ? kMsgTable : narrow ? kMsgFoundTableNarrow : kMsgFoundTable);
      } else if (flags <= kLineEntry) {
        c.Msg(narrow ? kMsgExtendedNarrow : kMsgExtended);
        if (IsActive(r)) {
          if (narrow) {
            NarrowActive(c, true);
          } else {
            c.Utf8(" (A)");
          }
        }
      }
    } else if (column == 2 && index == 0) {
      char16_t name[kFsNameUnits + 1];
      // The null record asks for the name of the partitioning style, such as "MBR", which the root
      // shows in place of a file system.
      c.Wide(name, PartFsTypeName(m, nullptr, 0, name));
      if (ss != kStandardSector) SectorTag(c, ss, narrow);
    } else if (column == 2 && flags <= kLineEntry && PartIsMbrEntry(r)) {
      TypeByte(c, r.entry.raw.mbr.type, narrow);
    }
    return;
  }
  if (r.kind == kKindGpt) {
    if (column == 0 && !GuidIsZero(r.table.diskGuid)) {
      char16_t text[kGuidTextUnits + 1];
      c.Wide(text, GuidText(r.table.diskGuid, text));
    } else if (column == 1) {
      if (PartIsListed(r)) {
        c.Utf8("GPT");
      } else {
        c.Msg(kMsgFound);
        c.Utf8(" (GPT)");
      }
    } else if (column == 2 && flags <= kLineEntry && PartIsMbrEntry(r)) {
      TypeByte(c, r.entry.raw.mbr.type, narrow);
    }
    return;
  }
  if (r.kind == kKindAppleMap) {
    if (column == 0) {
      // One byte longer than the field and zeroed, so a name that fills the whole field is still
      // terminated.
      char name[kAppleNameBytes + 1] = {};
      std::memcpy(name, r.table.mapName, kAppleNameBytes);
      char16_t wide[kAppleNameBytes + 1];
      c.Wide(wide, Utf8ToWideTranslit(wide, name, kAppleNameBytes));
    } else if (column == 1) {
      if (PartIsListed(r)) {
        c.Utf8("Apple");
      } else {
        c.Msg(kMsgFound);
        c.Utf8(" Apple");
      }
    }
    return;
  }
  if (PartIsGap(r)) {
    if (column == 1) c.Msg(r.kind == kKindSurplus ? kMsgSurplus : kMsgUnallocated);
    return;
  }
  if (!PartHasVolume(r)) return;
  if (column == 0) {
    NameColumn(r, flags, c);
  } else if (column == 1) {
    KindColumn(m, r, flags, narrow, c);
  } else {
    const int32_t t = r.volume.match.sectorSize;
    // A tag appears only where the volume's sector size is known and differs from the disk's: a
    // 512-byte volume on a 4096-byte disk reads "NTFS (07) [512]". The tag needs the space after
    // the name, so no width is passed then.
    const bool ownSize = t != 0 && uint32_t(t) != ss;
    const int width = narrow && !ownSize ? (c.max() > kNarrowCap ? kNarrowCap : c.max()) : 0;
    FsName(m, r, c, width);
    if (ownSize) SectorTag(c, uint32_t(t), narrow);
  }
}

// A remainder in bytes follows the sector number: byte 512100 with 512-byte sectors is sector
// 1000, remainder 100, narrow "1000:100".
void SectorText(RowCell& c, int64_t sector, uint32_t rest, bool narrow) {
  ArgRecord args;
  args.u64(uint64_t(sector));
  if (rest) {
    args.u32(rest);
    c.Format(narrow ? "%I:%u" : "%~I::%u", args);
  } else {
    c.Format(narrow ? "%I" : "%~I", args);
  }
}

}  // namespace

int PartRowCellText(const PartitionModel& m, const PartitionDisplayRow* row, int32_t index, bool narrow, int maxUnits,
                    char16_t* out, int column) {
  RowCell c(out, maxUnits);
  // This also replaces index with the row's record, so the tests for the root (index 0) must come
  // after it.
  const PartitionRecord& r = PartRowRecord(m, row, index);
  const uint8_t flags = row ? row->lineFlags : kLineMain;
  const int64_t extent = index == 0 ? r.size : PartVolumeExtent(r, flags);
  // Falls back to 512 so that the divisions below never divide by zero.
  const uint32_t ss = m.sectorSize ? m.sectorSize : kStandardSector;
  switch (column) {
    case 0:
    case 1:
    case 2:
      DescriptionCell(m, index, r, flags, narrow, c, column);
      break;
    case 3:
      if (extent != 0) {
        ArgRecord args;
        args.u64(uint64_t(extent));
        c.Format("%IV", args);
      }
      break;
    case 4:
      if (!PartIsGap(r)) {
        char16_t marks[kIndicatorMarks + 1];
        c.Wide(marks, PartIndicatorMarks(m, row, r, marks));
      }
      break;
    case 5: {
      if (r.kind == kKindGpt) {
        // A GPT shows its usable range in the two sector columns, not the place of its header.
        SectorText(c, r.table.firstUsableLba, 0, narrow);
        break;
      }
      int64_t p = r.start;
      // A table that fails the strict check is shown at its recorded table position, if there is
      // one.
      if (r.kind == kKindTable && !CopyStateStrict(r.table.tableState) && r.table.tablePosition != 0)
        p = r.table.tablePosition;
      uint32_t rest = 0;
      const int64_t sector = FloorDivMod(p, ss, &rest);
      SectorText(c, sector, rest, narrow);
      break;
    }
    case 6: {
      if (extent == 0) break;
      if (r.kind == kKindGpt) {
        SectorText(c, r.table.lastUsableLba, 0, narrow);
        break;
      }
      uint32_t rest = 0;
      const int64_t sector = FloorDivMod(r.start + extent, ss, &rest);
      // start + extent is the first byte after the record, so an aligned end steps back one
      // sector: 2048 + 4096 = 6144 shows 6143. An unaligned end shows the sector it falls in with
      // the remainder: byte 517220 is 1010, remainder 100.
      SectorText(c, rest ? sector : sector - 1, rest, narrow);
      break;
    }
    default:
      break;
  }
  return c.length();
}

}  // namespace zova
