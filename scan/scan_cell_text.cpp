// The cell texts of the FS Fragments list as the scanner base writes them.
#include <cstring>

#include "base/format.h"
#include "scan/cell_writer.h"
#include "scan/scan_module.h"

namespace zova {
namespace {

// Most of these numbers are also passed to the module as item field codes, so they cannot be
// renumbered here alone.
constexpr int32_t kColumnEntry = 0;
constexpr int32_t kColumnStart = 1;
constexpr int32_t kColumnParameter = 2;
constexpr int32_t kColumnCluster = 3;
constexpr int32_t kColumnNumber = 4;
constexpr int32_t kColumnLength = 5;
constexpr int32_t kColumnCount = 6;
constexpr int32_t kColumnTotal = 7;
constexpr int32_t kColumnPair = 8;
constexpr int32_t kColumnFragment = 9;
constexpr int32_t kColumnFragmentPair = 10;
constexpr int32_t kColumnFragmentList = 11;
constexpr int32_t kColumnEnd = 14;

// For an end, bytes is the first byte behind the item and the text names the last one inside it.
// With 512-byte sectors, 1030 is written as "2:6" for a start and "2:5" for an end.
void AddPosition(CellWriter& out, int64_t bytes, uint32_t sectorBytes, bool end) {
  SectorSplit s = SplitSectors(bytes, sectorBytes);
  ArgRecord args;
  // An end on a sector boundary belongs to the sector before it: 1024 gives 1, not 2.
  if (s.offset == 0) {
    args.u64(uint64_t(end ? s.sector - 1 : s.sector));
    out.Add("%~I", args);
    return;
  }
  args.u64(uint64_t(s.sector)).u32(uint32_t(end ? s.offset - 1 : s.offset));
  out.Add("%I:%u", args);
}

// Writes the first number and the distance to the second: 5 and 8 give "5/3". A second number not
// above the first leaves "5" alone.
void AddPair(CellWriter& out, int32_t first, int32_t second) {
  ArgRecord args;
  // Widened first, so that two numbers far apart cannot overflow the subtraction.
  const int64_t rest = int64_t(second) - first;
  args.i32(first);
  if (rest < 1) {
    out.Add("%l", args);
    return;
  }
  args.i32(int32_t(rest));
  out.Add("%l/%l", args);
}

// The fragment's sector, with "::offset" when it is not sector-aligned.
void AddFragmentPosition(CellWriter& out, const FsFragmentPiece& piece, uint32_t sectorBytes) {
  SectorSplit s = SplitSectors(piece.position, sectorBytes);
  ArgRecord args;
  args.u64(uint64_t(s.sector));
  out.Add("%~I", args);
  if (s.offset != 0) {
    ArgRecord offset;
    offset.i32(int32_t(s.offset));
    out.Add("::%l", offset);
  }
}

// Null for an index outside the row or a row without pieces; callers then leave their part of the
// cell empty.
const FsFragmentPiece* FragmentAt(const FsFragmentRow& row, int32_t index) {
  if (index < 0 || index >= row.fragmentCount || !row.fragments) return nullptr;
  return &row.fragments[index];
}

void AddFragmentList(CellWriter& out, const FsFragmentRow& row, int32_t subIndex, uint32_t sectorBytes) {
  const int32_t n = row.fragmentCount;
  if (n < 1) return;
  // The summary line (-1) and the first sub-line (0) show the second fragment, other sub-lines the
  // first. Three fragments, with the shown one at sector 64 and the pair 5 and 8, give "3: 64
  // (5/3)".
  const bool second = subIndex == -1 || subIndex == 0;
  if (second && n < 2) return;
  const FsFragmentPiece* piece = FragmentAt(row, second ? 1 : 0);
  if (!piece) return;
  ArgRecord count;
  count.i32(n);
  out.Add("%l: ", count);
  AddFragmentPosition(out, *piece, sectorBytes);
  if (piece->extra != 0) {
    ArgRecord extra;
    extra.i32(piece->extra);
    out.Add(" / %l", extra);
  }
  out.Add(" (");
  AddPair(out, piece->first, piece->second);
  out.Add(")");
}

}  // namespace

int32_t ScanModuleFragmentCellText(ScanModuleBase& module, const ScanTable& table, int32_t entry, int32_t column,
                                   const FsFragmentRow* row, int32_t mode, int32_t subIndex, char16_t* buffer,
                                   int32_t capacity) {
  CellWriter out(buffer, capacity);
  const uint32_t sectorBytes = module.ownerState ? module.ownerState->sectorBytes : kScanDefaultSectorBytes;
  auto field = [&](int32_t code) { return module.ItemField(table, entry, code); };
  // A row is used only for its own entry. Below 0 the mode takes counts, pair and fragments from
  // it; mode 0 takes the fragments alone and asks the module for the rest; from 1 on the row is
  // ignored and the fragment columns stay empty.
  const bool rowCounts = row && row->entry == entry && mode < 1;
  const bool fromRow = rowCounts && mode < 0;
  ArgRecord args;
  switch (column) {
    case kColumnEntry:
    case kColumnParameter:
      args.i32(int32_t(field(column)));
      out.Add("%l", args);
      break;
    case kColumnCluster:
    case kColumnLength:
      // Tests the same 32 bits that are printed, so a zero leaves the cell empty instead of
      // showing 0.
      if (uint32_t(field(column)) != 0) {
        args.i32(int32_t(field(column)));
        out.Add("%l", args);
      }
      break;
    case kColumnNumber:
      args.u64(uint64_t(field(column)));
      out.Add("%I", args);
      break;
    case kColumnStart: AddPosition(out, field(kItemFieldPosition), sectorBytes, false); break;
    case kColumnEnd:
      // No size, no end.
      if (int64_t end = field(kItemFieldEnd); end != 0) AddPosition(out, end, sectorBytes, true);
      break;
    case kColumnCount:
    case kColumnTotal: {
      const int64_t value = fromRow ? (column == kColumnCount ? row->count : row->total) : field(column);
      if (value > 0) {
        args.u64(uint64_t(value));
        out.Add("%I", args);
      }
      break;
    }
    case kColumnPair: {
      const int32_t first = fromRow ? row->first : int32_t(field(kColumnPair));
      // Without a row the second number equals the first, which makes AddPair write a single
      // number.
      const int32_t second = fromRow ? row->second : first;
      if (first >= 1) AddPair(out, first, second);
      break;
    }
    case kColumnFragment:
      if (rowCounts) {
        // A dash means the row is known to have no fragments; an empty cell means that no row
        // applies or the index is out of range.
        if (row->fragmentCount < 1) {
          out.Add("-");
        } else if (const FsFragmentPiece* piece = FragmentAt(*row, subIndex < 0 ? 0 : subIndex)) {
          AddFragmentPosition(out, *piece, sectorBytes);
        }
      }
      break;
    case kColumnFragmentPair:
      if (rowCounts)
        if (const FsFragmentPiece* piece = FragmentAt(*row, subIndex < 0 ? 0 : subIndex))
          AddPair(out, piece->first, piece->second);
      break;
    case kColumnFragmentList:
      if (rowCounts) AddFragmentList(out, *row, subIndex, sectorBytes);
      break;
    // Column codes without a case, such as 12 and 13, give an empty text.
    default: break;
  }
  return out.Length();
}

}  // namespace zova
