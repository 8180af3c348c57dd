/*
 * Shows and edits GPT headers, partition entry arrays and MBR tables, and follows the sector
 * addresses in them. LayoutOf classifies a block from its bytes, its place and the view mode, and
 * the row, field, drawing, hint and follow code all depend on that answer. Loading or changing a
 * block runs BlockLoaded, which computes the checksum of the entry array into entriesCrc;
 * GetFieldValue hands it on for display and StoreHeaderCrc writes it into the header. Followed
 * links either move within the object or go to the shell as a request to open sectors.
 */
#include "editor/ui/gpt_view.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/crc.h"
#include "base/endian.h"
#include "base/format.h"
#include "base/translit.h"
#include "device/device.h"
#include "device/transfer.h"
#include "device/sector_open_request.h"
#include "editor/editor_state.h"
#include "editor/gpt_values.h"
#include "partition/boot_probe.h"
#include "partition/device_part.h"
#include "partition/part_types.h"
#include "ui/app_commands.h"
#include "ui/events.h"

namespace zova {
namespace {

constexpr uint16_t kKeyGreyPlus = 0x4E00;
constexpr uint32_t kHintGoto = 1860;
constexpr uint32_t kHintGotoFlags = 0x100000;
constexpr char kGptSignature[] = "EFI PART";
constexpr uint32_t kSignatureBytes = 8;
// The following offsets locate the little-endian fields of a GPT header; the standard header takes
// 92 bytes.
constexpr uint32_t kHeaderSizeAt = 12;
constexpr uint32_t kHeaderCrcAt = 16;
constexpr uint32_t kCurrentLbaAt = 24;
constexpr uint32_t kBackupLbaAt = 32;
constexpr uint32_t kEntryLbaAt = 72;
constexpr uint32_t kEntryCountAt = 80;
constexpr uint32_t kEntrySizeAt = 84;
constexpr uint32_t kEntriesCrcAt = 88;
constexpr uint32_t kStandardHeaderSize = 92;
// These limits keep a damaged header from causing a huge read. The usual 128 entries of 128 bytes
// need 16384 bytes; the array limit of 0x40000 would allow 2048 such entries.
constexpr uint32_t kMaxEntryValue = 0x10000;
constexpr uint32_t kMaxEntryArray = 0x40000;
// Row numbers in the header layout. They must stay in step with the rows that GptViewGetField
// describes, as the cursor row is compared with them.
constexpr int32_t kRowHeaderCrc = 3;
constexpr int32_t kRowCurrentLba = 5;
constexpr int32_t kRowBackupLba = 6;
constexpr int32_t kRowEntryLba = 10;
constexpr int32_t kRowEntriesCrc = 13;
constexpr int32_t kEntryRowFirst = 3;
constexpr int32_t kEntryRowLast = 4;
constexpr uint32_t kEntryFirstLbaAt = 32;
constexpr uint32_t kEntryLastLbaAt = 40;
constexpr int32_t kTypeNameNarrow = 3;
constexpr int32_t kTypeNameWide = 36;
// Cells up to the separator after the type name; a longer name (NTFS/exFAT)
// takes the blank in front of it instead.
constexpr int32_t kTypeNameCells = 9;
constexpr int32_t kTypeNameLead = 1;
constexpr int kColorNotEditable = 7;
constexpr int32_t kModeFat32Boot = 9;
constexpr int32_t kModeHfsHeader = 141;
constexpr int64_t kHfsHeaderAt = 1024;
constexpr FsTypeCode kSearchAny = kFsRaw;
constexpr FsTypeCode kSearchNtfs = kFsClassNtfsMbr;
constexpr FsTypeCode kSearchLinux = kFsClassLinux;

// Never returns 0, even without a device or with an empty geometry, because callers divide by it.
uint32_t SectorSize(const GptView* v) {
  const uint32_t ss = v->dataRef->device ? v->dataRef->device->geometry.bytesPerSector : 0;
  return ss ? ss : kMbrSectorBytes;
}
int64_t TotalSectors(const GptView* v) { return v->dataRef->device ? v->dataRef->device->geometry.totalSectors : 0; }

// The result is a byte position on the device: callers compare it with multiples of the sector
// size or divide by it. A negative value means there is none.
int64_t BlockDevicePosition(GptView* v, int64_t block) {
  return v->OffsetToLba(FileRefBlockOffset(*v->dataRef, 0, block));
}

bool AllZero(const uint8_t* p, uint32_t n) {
  return std::all_of(p, p + n, [](uint8_t b) { return b == 0; });
}

bool IsTableMode(int32_t mode) { return mode == kGptModeDisk || mode == kGptModeCopy; }

// Sends the request of a followed link; the shell opens it.
bool OpenSectors(GptView* v, int64_t lba, int64_t displacement, int32_t mode) {
  // The request lives on this stack frame, so the receiver must be done with it when the command
  // returns. The result is true whatever the shell makes of it.
  SectorOpenRequest r;
  r.device = v->dataRef->device;
  r.cursorLba = lba;
  r.displacement = displacement;
  r.viewMode = mode;
  AppSendCommand<kCmdOpenSectors>(&r);
  return true;
}

// The view mode and displacement of the boot record a search finds at lba.
bool OpenBootRecord(GptView* v, int64_t lba, FsTypeCode search) {
  DeviceObjectPart part(*v->dataRef->device);
  int64_t at = -1;
  int32_t kind = 0;
  // If no boot record is found, kind stays 0 and the sector is opened in the default raw mode at
  // its start.
  PartFindBootSector(part, search, at, lba, -1, &kind);
  return OpenSectors(v, lba, kind ? std::max<int64_t>(at, 0) : 0, kind ? kind : EditorDefaultRawMode());
}

// Tries three ways in turn: a move inside the object, the address stored in the header, and the
// standard places if the header can't be read.
bool FollowHeader(GptView* v, int32_t row) {
  const EditorBlock& b = v->currentBlock;
  // Lands on the matching field of the header that is opened, not on its first byte.
  const int64_t displacement = row == kRowCurrentLba ? kCurrentLbaAt : row == kRowBackupLba ? kBackupLbaAt : 0;
  // In an object that isn't the whole device, the addresses may not fit its own sectors, but the
  // distance between header and entries does. With the header at 1 and the entries at 2, the
  // target is one sector behind the header, wherever that lies. If it overflows or falls outside
  // the object, the ways below are used.
  if (row == kRowEntryLba && !FileRefIsWholeDevice(*v->dataRef) && b.data && b.length >= kEntryLbaAt + 8) {
    const int64_t delta =
        int64_t(LoadLe64(b.data.get() + kEntryLbaAt)) - int64_t(LoadLe64(b.data.get() + kCurrentLbaAt));
    const int64_t start = FileRefBlockOffset(*v->dataRef, 0, b.number);
    int64_t at = 0;
    if (start >= 0 && !__builtin_mul_overflow(delta, int64_t(SectorSize(v)), &at) &&
        !__builtin_add_overflow(at, start, &at) && at >= 0 && at < FileRefGetSize(*v->dataRef, false)) {
      const BlockPosition p = FileRefSplitOffset(*v->dataRef, at);
      EditorViewSetPosition(v, EditorViewTopWindow(v), kRowAtOffset, p.block, p.remainder, MoveMode::kMinimal);
      return true;
    }
  }
  if (b.data && b.length >= kStandardHeaderSize) {
    const uint32_t at = row == kRowCurrentLba ? kCurrentLbaAt : row == kRowBackupLba ? kBackupLbaAt : kEntryLbaAt;
    return OpenSectors(v, int64_t(LoadLe64(b.data.get() + at)), displacement, kGptModeDisk);
  }
  // Without header data, the layout's fixed places serve: primary header in sector 1, entries from
  // sector 2, backup header in the last sector. In the copy view the current address is the
  // backup, so the two rows swap roles.
  const bool backup =
      (v->viewMode == kGptModeDisk && row == kRowBackupLba) || (v->viewMode == kGptModeCopy && row == kRowCurrentLba);
  if (backup) return OpenSectors(v, TotalSectors(v) - 1, displacement, kGptModeCopy);
  return OpenSectors(v, row == kRowEntryLba ? 2 : 1, displacement, kGptModeDisk);
}

bool FollowEntry(GptView* v, int32_t row) {
  const int32_t inEntry = row % kGptRowsPerEntry;
  if (inEntry != kEntryRowFirst && inEntry != kEntryRowLast) return false;
  // Rows map to entries by division. The check below is needed because the last entry may be cut
  // off by the end of the block.
  const uint32_t entry = uint32_t(row / kGptRowsPerEntry) * kGptEntryBytes;
  const EditorBlock& b = v->currentBlock;
  if (!b.data || entry + kGptEntryBytes > b.length) return false;
  const uint64_t first = LoadLe64(b.data.get() + entry + kEntryFirstLbaAt);
  const uint64_t last = LoadLe64(b.data.get() + entry + kEntryLastLbaAt);
  // An inverted range marks an entry that describes no partition, so there is nothing to open.
  if (first > last) return false;
  return OpenBootRecord(v, int64_t(inEntry == kEntryRowFirst ? first : last), kSearchAny);
}

// The base of an EBR chain: the primary extended entry that holds the
// table, else the first extended one; -1 none.
int64_t ChainBase(GptView* v, int64_t tableLba) {
  uint8_t mbr[kMbrSectorBytes];
  if (DevReadWrite(*v->dataRef->device, mbr, sizeof mbr, 0, nullptr, kIoNone, 0) != kDevOk) return -1;
  int64_t first = -1;
  for (int32_t i = 0; i < kMbrSlots; ++i) {
    const uint8_t* e = mbr + kMbrEntriesAt + kMbrSlotBytes * i;
    if (e[4] != 0x05 && e[4] != 0x0F) continue;
    const int64_t start = LoadLe32(e + 8);
    // With an extended entry starting at 2048 and 1000 sectors long, a table at 2500 belongs to it
    // and the base is 2048.
    if (tableLba >= start && tableLba < start + int64_t(LoadLe32(e + 12))) return start;
    // Remembered for tables outside all extended entries, which would otherwise have no base.
    if (first < 0) first = start;
  }
  return first;
}

// Returns false for empty slots, zero start addresses and targets behind the end of the device.
// How the start address is read depends on the entry type and on where the table lies.
bool FollowMbr(GptView* v, int32_t row) {
  const int32_t slot = GptMbrSlot(v->LayoutOf(v->currentBlock), row, nullptr);
  const EditorBlock& b = v->currentBlock;
  if (slot < 0 || !b.data || b.length < kMbrSectorBytes) return false;
  const uint8_t* e = b.data.get() + kMbrEntriesAt + kMbrSlotBytes * slot;
  const uint8_t type = e[4];
  const int64_t relative = LoadLe32(e + 8);
  const int64_t position = BlockDevicePosition(v, b.number);
  if (type == 0 || relative == 0 || position < 0) return false;
  const uint32_t ss = SectorSize(v);
  const int64_t tableLba = position / ss;
  const bool extended = type == 0x05 || type == 0x0F;
  // In a table other than that of sector 0, an extended entry links to the next table and counts
  // from the base of the chain, not from this table: base 2048 and start 5000 give sector 7048.
  if (extended && position != 0) {
    const int64_t base = ChainBase(v, tableLba);
    if (base < 0 || base + relative >= TotalSectors(v)) return false;
    return OpenSectors(v, base + relative, 0, kGptModeMbr);
  }
  // A protective entry covers the GPT, so its start is the sector of the GPT header.
  if (type == 0xEE) return OpenSectors(v, relative, 0, kGptModeDisk);
  // Other entries count from their own table. For the MBR in sector 0 this is the plain address.
  const int64_t lba = tableLba + relative;
  if (lba >= TotalSectors(v)) return false;
  switch (type) {
    // Only entries of sector 0 get here; extended links of later tables have been handled above.
    case 0x05:
    case 0x0F:
      return OpenSectors(v, lba, 0, kGptModeMbr);
    case 0x0B:
    case 0x0C:
    case 0x1B:
    case 0x1C:
      return OpenSectors(v, lba, 0, kModeFat32Boot);
    // The HFS volume header lies 1024 bytes into the partition, so the cursor goes there rather
    // than to the first sector.
    case 0xAF:
      return OpenSectors(v, lba, kHfsHeaderAt, kModeHfsHeader);
    case 0x07:
    case 0x17:
      // The type alone doesn't settle the file system here, so the sector is searched and the
      // record found picks the view mode.
      return OpenBootRecord(v, lba, kSearchNtfs);
    case 0x83:
      return OpenBootRecord(v, lba, kSearchLinux);
    default:
      return OpenBootRecord(v, lba, kSearchAny);
  }
}

// Stores a CRC into the header block and writes it back as a change.
void StoreHeaderCrc(GptView* v, int32_t row) {
  EditorBlock& b = v->currentBlock;
  uint8_t* d = b.data.get();
  if (row == kRowHeaderCrc) {
    const uint32_t size = LoadLe32(d + kHeaderSizeAt);
    // The size comes from the header itself. It must stay inside the block and reach at least past
    // the checksum field, which means 20 bytes or more.
    if (size > b.length || size < kHeaderCrcAt + 4) return;
    StoreLe32(d + kHeaderCrcAt, GptHeaderCrc(d, b.length, size));
  } else {
    // This field lies inside the range covered by the header checksum. When both are to be
    // updated, this one has to be stored first and the header's afterwards.
    StoreLe32(d + kEntriesCrcAt, v->entriesCrc);
  }
  EditorViewWriteBack(v, EditorViewTopWindow(v));
}

}  // namespace

// MBR tables are shown one block at a time as records; the GPT modes scroll continuously over
// header and entries.
GptView::GptView(FileRef* ref, FileRef* target) : EditorView(ref, target, 0, 0) {
  recordView = viewMode == kGptModeMbr;
  continuous = !recordView;
}

GptView* GptViewNew(FileRef* ref, FileRef* target) { return new GptView(ref, target); }

// Looks at the contents first and falls back on the position, so that a header with a damaged
// signature, or one that is entirely overwritten, is still shown as a header where one belongs.
bool GptIsHeaderBlock(GptView* v, const uint8_t* d, uint32_t length, int64_t block) {
  if (!d) return false;
  // Block 0 may be an MBR or the start of an image that begins with the header. Zeros throughout
  // the first sector, or data behind the 92 header bytes, rule out a header.
  if (block == 0 && (AllZero(d, std::min<uint32_t>(length, kMbrSectorBytes)) ||
                     (length > kStandardHeaderSize && !AllZero(d + kStandardHeaderSize, length - kStandardHeaderSize))))
    return false;
  // A nonzero word at the place of the boot signature marks block 0 as an MBR, so the header tests
  // are skipped for it.
  const bool noSignature = length < kMbrSignatureAt + 2 || LoadLe16(d + kMbrSignatureAt) == 0;
  if (block != 0 || noSignature) {
    // One match is enough: the signature, a current address equal to the block number, or the
    // standard header size. The last two aren't used for block 0, where they would prove little.
    if (length >= kSignatureBytes && std::memcmp(d, kGptSignature, kSignatureBytes) == 0) return true;
    if (block != 0 && length >= kCurrentLbaAt + 8 && int64_t(LoadLe64(d + kCurrentLbaAt)) == block) return true;
    if (block != 0 && length >= kHeaderSizeAt + 4 && LoadLe32(d + kHeaderSizeAt) == kStandardHeaderSize) return true;
  }
  const int64_t position = BlockDevicePosition(v, block);
  const DeviceObject* device = v->dataRef->device;
  const int64_t ss = SectorSize(v);
  // No content matched, so the place decides: the second sector of the device, or block 0 of an
  // image in disk mode, and the last sector in copy mode.
  if (v->viewMode == kGptModeDisk)
    return position == ss || (block == 0 && device && device->descriptor.unit == -1 &&
                              device->descriptor.interface == DevInterface::Image);
  if (v->viewMode == kGptModeCopy)
    return (position >= 0 && position == (TotalSectors(v) - 1) * ss) || block == v->BlockCount() - 1;
  return false;
}

// In the GPT modes, what is neither a header nor the device's first sector in disk mode counts as
// entries. That includes empty sectors, whose contents can't tell.
bool GptIsEntriesBlock(GptView* v, const uint8_t* d, uint32_t length, int64_t block) {
  if (!IsTableMode(v->viewMode) || GptIsHeaderBlock(v, d, length, block)) return false;
  return !(v->viewMode == kGptModeDisk && BlockDevicePosition(v, block) == 0);
}

// The header test comes first. A block without data, and any block in MBR mode, gets an MBR layout
// whose narrow or wide form follows the window width.
GptLayoutKind GptView::LayoutOf(const EditorBlock& b) {
  if (IsTableMode(viewMode) && b.data) {
    if (GptIsHeaderBlock(this, b.data.get(), b.length, b.number)) return GptLayoutKind::kHeader;
    if (GptIsEntriesBlock(this, b.data.get(), b.length, b.number)) return GptLayoutKind::kEntries;
  }
  return GptMbrLayout(EditorViewContentWidth(this));
}

void GptViewComputeEntriesCrc(GptView* v) {
  // 0 stands for "not computed". It remains if the block is no header, the sizes are implausible
  // or the array can't be read in full.
  v->entriesCrc = 0;
  const EditorBlock& b = v->currentBlock;
  if (!b.data || b.length < kStandardHeaderSize || v->LayoutOf(b) != GptLayoutKind::kHeader) return;
  const uint8_t* d = b.data.get();
  const uint32_t n = LoadLe32(d + kEntryCountAt);
  const uint32_t s = LoadLe32(d + kEntrySizeAt);
  if (n > kMaxEntryValue || s > kMaxEntryValue) return;
  const uint64_t bytes = uint64_t(n) * s;
  if (bytes == 0 || bytes > kMaxEntryArray) return;
  std::vector<uint8_t> array(bytes);
  const uint64_t entryLba = LoadLe64(d + kEntryLbaAt);
  // The subtraction wraps on purpose of sign: for a backup header the entries lie in front of it
  // and the distance is negative.
  const int64_t delta = int64_t(entryLba - LoadLe64(d + kCurrentLbaAt));
  const int64_t start = FileRefBlockOffset(*v->dataRef, 0, b.number);
  int64_t at = 0;
  // Reading through the object is preferred. The upper limit subtracts the array size instead of
  // adding to the position, so that the check itself can't overflow.
  const bool inObject = start >= 0 && !__builtin_mul_overflow(delta, int64_t(SectorSize(v)), &at) &&
                        !__builtin_add_overflow(at, start, &at) && at >= 0 &&
                        at <= FileRefGetSize(*v->dataRef, false) - int64_t(bytes);
  bool read = false;
  if (inObject) {
    const FsRead r = FileRefReadData(*v->dataRef, int32_t(bytes), array.data(), at, ReadOptions{}, 0);
    read = r.status == kFsOk && r.done == int32_t(bytes);
  } else if (v->dataRef->device && entryLba < uint64_t(TotalSectors(v))) {
    // Outside the object the entry address is taken as an absolute sector of the device.
    uint32_t done = 0;
    read = DevReadWriteSectors(*v->dataRef->device, array.data(), uint32_t(bytes), int64_t(entryLba), &done, nullptr, kIoNone,
                               0) == kDevOk &&
           done == bytes;
  }
  if (read) v->entriesCrc = Crc32(array.data(), array.size());
}

// Plus or '=' on one of the two checksum rows stores the computed checksum. This is tested before
// the base class sees the key, which would otherwise type it into the field.
void GptView::OnEvent(UiEvent& e) {
  const bool fixKey = e.kind == kEventKeyDown && (e.keyWord() == kKeyGreyPlus || e.character() == '=');
  if (fixKey && loaded && currentBlock.data && LayoutOf(currentBlock) == GptLayoutKind::kHeader &&
      (cursorRow == kRowHeaderCrc || cursorRow == kRowEntriesCrc)) {
    StoreHeaderCrc(this, cursorRow);
    UiEventClear(e, this);
    return;
  }
  EditorView::OnEvent(e);
}

bool GptView::EnterOnField(View* window, bool) { return GptViewFollow(this, window); }

bool GptViewFollow(GptView* v, View*) {
  if (!v->dataRef->device) return false;
  // Header links work even if the block couldn't be read, because FollowHeader then uses the
  // standard places. Entries and MBR slots have no such fallback.
  if (!v->loaded || !v->currentBlock.data) {
    if (!IsTableMode(v->viewMode)) return false;
    const int32_t row = v->cursorRow;
    return (row == kRowCurrentLba || row == kRowBackupLba || row == kRowEntryLba) && FollowHeader(v, row);
  }
  switch (v->LayoutOf(v->currentBlock)) {
    case GptLayoutKind::kHeader: {
      const int32_t row = v->cursorRow;
      return (row == kRowCurrentLba || row == kRowBackupLba || row == kRowEntryLba) && FollowHeader(v, row);
    }
    case GptLayoutKind::kEntries:
      return FollowEntry(v, v->cursorRow);
    case GptLayoutKind::kMbrWide:
    case GptLayoutKind::kMbrNarrow:
      return FollowMbr(v, v->cursorRow);
    case GptLayoutKind::kNone:
      break;
  }
  return false;
}

// Also runs after each in-memory edit through StoreEditValue, so the shown checksum follows
// changes to the entry count, size or address at once.
void GptView::BlockLoaded(bool) { GptViewComputeEntriesCrc(this); }

// The first row of each entry is its heading and can't take the cursor.
bool GptView::IsRowSelectable(int32_t row) {
  return !(loaded && LayoutOf(currentBlock) == GptLayoutKind::kEntries && row % kGptRowsPerEntry == 0);
}

bool GptView::BlocksArePages() { return IsTableMode(viewMode); }

int32_t GptView::RowCount(const EditorBlock& b) { return GptRowCount(LayoutOf(b), b.length); }

int32_t GptView::FieldCount(const EditorBlock& b, int32_t row) {
  return GptFieldCount(LayoutOf(b), row, b.data.get(), b.length);
}

bool GptView::GetFieldDesc(int32_t row, const EditorBlock& b, int32_t field, EditorField& out) {
  return GptViewGetField(LayoutOf(b), row, field, out);
}

bool GptView::GetFieldValue(const uint8_t* data, const EditorBlock& b, int32_t row, int32_t field,
                            const EditorField& desc, int32_t* colorIndex, uint8_t* value) {
  // Plain text has no value to read; success lets the row be drawn.
  if (EditorFieldIsText(desc)) return true;
  const GptBlockFacts facts{LayoutOf(b), entriesCrc, SectorSize(this)};
  // Computed values take precedence, and only fields without one are read from the block's bytes.
  // The mark below can then color a value and overrides the color chosen before.
  if (!GptComputedValue(facts, data, b.length, row, desc, value) &&
      !EditorView::GetFieldValue(data, b, row, field, desc, colorIndex, value))
    return false;
  if (colorIndex)
    if (const int32_t mark = GptValueMark(facts, data, b.length, row, desc)) *colorIndex = mark;
  return true;
}

bool GptView::SetFieldValue(uint8_t* data, int32_t length, int64_t block, const EditorField& desc,
                            const uint8_t* value) {
  // GptChsStore gets the first go in MBR layouts. If it handles the field its result is final,
  // even a failure; the plain store would write the bytes in another form.
  if (GptIsMbrLayout(LayoutOf(currentBlock))) {
    bool handled = false;
    const bool stored = GptChsStore(data, uint32_t(length), desc, LoadLe16(value), &handled);
    if (handled) return stored;
  }
  return EditorView::SetFieldValue(data, length, block, desc, value);
}

int32_t GptView::TitleText(char16_t* buffer, int32_t capacity) {
  if (capacity <= 0) return 0;
  const char* title = viewMode == kGptModeDisk ? "GPT" : viewMode == kGptModeCopy ? "GPT Copy" : "MBR";
  ArgRecord none;
  return FormatWide(buffer, title, none, capacity - 1);
}

void GptView::DrawRow(const EditorBlock& b, int32_t row, uint8_t headerAttr, uint8_t attr, Cell* cells, int32_t width) {
  // The base class draws the row first, as the type name is then written over the finished cells.
  EditorView::DrawRow(b, row, headerAttr, attr, cells, width);
  const GptLayoutKind layout = LayoutOf(b);
  bool second = false;
  const int32_t slot = GptIsMbrLayout(layout) ? GptMbrSlot(layout, row, &second) : -1;
  // The name belongs to the second row of a slot only, and needs a full sector of data because the
  // type byte is read from the table.
  if (slot < 0 || !second || !b.data || b.length < kMbrSectorBytes) return;
  const uint8_t type = b.data[size_t(kMbrEntriesAt + kMbrSlotBytes * slot + 4)];
  if (type == 0) return;
  const char* name = PartTypeName(type);
  char16_t text[kEditorLineCells + 1];
  const int32_t n = Utf8ToWide(text, name ? name : "??", kTypeNameCells + kTypeNameLead);
  // Up to 9 characters begin at the fixed column. One of 10 starts a cell earlier, at 35 instead
  // of 36 in the wide layout, so the separator behind it isn't overwritten.
  const int32_t column =
      (layout == GptLayoutKind::kMbrWide ? kTypeNameWide : kTypeNameNarrow) - std::max(n - kTypeNameCells, 0);
  bool wide = true;
  CellBufWriteText(cells + column, TextPtr(text), n, &wide, EditorForegroundOf(this, attr, kColorNotEditable),
                   kEditorLineCells - column);
}

// Offers the hint on rows whose links GptViewFollow can follow. Both switch over the same layouts
// and rows, so a change to one must be made in the other.
uint32_t GptView::StatusHint() {
  if (!loaded || !currentBlock.data) return 0;
  const int32_t row = cursorRow;
  bool served = false;
  switch (LayoutOf(currentBlock)) {
    case GptLayoutKind::kHeader:
      served = row == kRowCurrentLba || row == kRowBackupLba || row == kRowEntryLba;
      break;
    case GptLayoutKind::kEntries: {
      const int32_t inEntry = row % kGptRowsPerEntry;
      served = inEntry == kEntryRowFirst || inEntry == kEntryRowLast;
      break;
    }
    case GptLayoutKind::kMbrWide:
    case GptLayoutKind::kMbrNarrow: {
      const int32_t slot = GptMbrSlot(LayoutOf(currentBlock), row, nullptr);
      served = slot >= 0 && currentBlock.length >= kMbrSectorBytes &&
               currentBlock.data[size_t(kMbrEntriesAt + kMbrSlotBytes * slot + 4)] != 0;
      break;
    }
    case GptLayoutKind::kNone:
      break;
  }
  return served ? kHintGoto | kHintGotoFlags : 0;
}

}  // namespace zova
