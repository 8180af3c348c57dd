/*
 * Translates between a 32-byte FAT directory entry and the fields that an editor shows for it.
 * FatDirDecode spreads an entry into a wider record of plain values, and the item tables say where
 * each field lies in that record and on the screen. FatDirGetField hands out the table rows,
 * FatDirValueMark judges a field by the raw entry and the decoded record, and FatDirViewSetValue
 * packs an edited value back into the entry. Every step first asks whether the entry is a
 * long-name one, because the two layouts use the same bytes differently. A field therefore belongs
 * to the layout the entry had when the field was fetched.
 */
#include "fs/fat/editor/fat_dir_entry.h"

#include <algorithm>
#include <cstring>

#include "base/datetime.h"
#include "base/endian.h"

namespace zova {
namespace {

constexpr uint8_t kAttrVolume = 0x08;
constexpr uint8_t kAttrDirectory = 0x10;
constexpr int kMark = 8;
// The name and extension are text of the editor's code page, as its
// character columns show the bytes.
constexpr char kNameText[] = "C";
constexpr char16_t kNameFiller = 0xFFFF;
constexpr uint8_t kSeqDeletedBit = 0x20;  // bit 5
constexpr uint8_t kSeqLastBit = 0x40;     // bit 6
constexpr uint8_t kSeqNumberMask = 0x1F;
constexpr int kLongNameUnits = 13;
constexpr int kLetters = 8;
// The index is the attribute bit: R is bit 0, A is bit 5, and the two top bits show as plus signs.
constexpr char kLetterChars[kLetters + 1] = "RHSVDA++";

// Offsets in the decoded record.
constexpr int kRecName = 0;
constexpr int kRecSequence = 4;
constexpr int kRecChecksum = 6;
constexpr int kRecChars = 8;
constexpr int kRecSize = 12;
constexpr int kRecCluster = 36;
// Eight slots of 4 bytes, one for each attribute bit, which end where the modified time starts.
constexpr int kRecLetters = 40;
constexpr int kRecModified = 72;
constexpr int kRecCreated = 84;
constexpr int kRecAccessed = 98;

// Offsets in the entry.
constexpr int kAttrAt = 11;
constexpr int kCreatedTenthsAt = 13;
constexpr int kLfnChecksumAt = 13;
constexpr int kCreatedAt = 14;
constexpr int kAccessedAt = 18;
constexpr int kClusterHighAt = 20;
constexpr int kModifiedAt = 22;
constexpr int kClusterLowAt = 26;
constexpr int kSizeAt = 28;
constexpr int kCharPieces[3][2] = {{1, 5}, {14, 6}, {28, 2}};  // offset, units

// Short-entry item kinds that name a value.
enum ShortKind : int32_t {
  // The kinds of a date group are consecutive from year to second, so kind minus the group's year
  // kind is the part index that BadTime, Clamp and StoreDatePart take: kModMinute is 16 - 12 = 4.
  kName = 0, kExt = 1, kSize = 2, kCluster = 3, kLetterV = 7, kLetterD = 8, kModYear = 12, kModMonth = 13,
  kModDay = 14, kModHour = 15, kModMinute = 16, kModSecond = 17, kCreYear = 18, kCreMonth = 19, kCreDay = 20,
  kCreHour = 21, kCreMinute = 22, kCreSecond = 23, kCreHundredths = 24, kAccYear = 25, kAccMonth = 26, kAccDay = 27,
};
// Long-name kinds start at 30, clear of the short ones, and leave 34 to 41 for the attribute
// letters.
enum LongKind : int32_t { kLfnMarker = 30, kLfnSequence = 31, kLfnChars = 32, kLfnCluster = 33, kLfnChecksum = 42 };

// Offset and size refer to the decoded record, not to the entry on disk. A size of 0 marks fixed
// text, such as the dash inside a date.
struct DirItem {
  int32_t kind;
  int32_t offset;
  int32_t size;
  int32_t column;
  int32_t width;
  const char* text;
};

// The attribute letter of kind k (4-11, or 34-41 in a long-name entry).
constexpr DirItem L(int32_t k, int32_t column) {
  // k % 30 - 4 is the attribute bit for both layouts: 8 and 38 both give bit 4, whose slot is at
  // 40 + 16 = 56.
  return DirItem{k, kRecLetters + 4 * (k % 30 - 4), 1, column, 1, "%c"};
}

const DirItem kShortItems[kFatShortItems] = {
    {kName, kRecName, 8, 1, 8, kNameText}, {kExt, 8, 3, 10, 3, kNameText}, {kSize, kRecSize, 4, 14, 10, "-%u"},
    {kCluster, kRecCluster, 4, 25, 9, "-%u"}, L(4, 35), L(5, 36), L(6, 37), L(7, 38), L(8, 39), L(9, 40), L(10, 41),
    L(11, 42), {kModYear, 72, 2, 44, 4, "-%04hu"}, {kModMonth, 74, 2, 49, 2, "%02hu"}, {kModDay, 76, 2, 52, 2, "%02hu"},
    {kModHour, 78, 2, 55, 2, "%02hu"}, {kModMinute, 80, 2, 58, 2, "%02hu"}, {kModSecond, 82, 2, 61, 2, "%02hu"},
    {kCreYear, 84, 2, 64, 4, "-%04hu"}, {kCreMonth, 86, 2, 69, 2, "%02hu"}, {kCreDay, 88, 2, 72, 2, "%02hu"},
    {kCreHour, 90, 2, 75, 2, "%02hu"}, {kCreMinute, 92, 2, 78, 2, "%02hu"}, {kCreSecond, 94, 2, 81, 2, "%02hu"},
    {kCreHundredths, 96, 2, 84, 2, "%02hu"}, {kAccYear, 98, 2, 87, 4, "-%04hu"}, {kAccMonth, 100, 2, 92, 2, "%02hu"},
    {kAccDay, 102, 2, 95, 2, "%02hu"}, {28, 0, 0, 48, 1, "-"}, {29, 0, 0, 51, 1, "-"}, {28, 0, 0, 57, 1, ":"},
    {28, 0, 0, 60, 1, ":"}, {28, 0, 0, 68, 1, "-"}, {28, 0, 0, 71, 1, "-"}, {28, 0, 0, 77, 1, ":"},
    {28, 0, 0, 80, 1, ":"}, {28, 0, 0, 83, 1, "."}, {28, 0, 0, 91, 1, "-"}, {28, 0, 0, 94, 1, "-"},
};

const DirItem kLongItems[kFatLongItems] = {
    {kLfnMarker, kRecName, 1, 1, 1, "%c"}, {kLfnSequence, kRecSequence, 1, 2, 2, "-%hu"},
    {kLfnChars, kRecChars, 26, 10, 13, "U"}, {kLfnCluster, kRecCluster, 4, 25, 9, "-%u"},
    L(34, 35), L(35, 36), L(36, 37), L(37, 38), L(38, 39), L(39, 40), L(40, 41), L(41, 42),
    {kLfnChecksum, kRecChecksum, 1, 44, 2, "%02hX"},
};

// Writes 16-bit parts from the year on, six with a time and three without. A packed value of 0
// means no date: it is not converted, and the year is written as 0.
void PutDate(uint8_t* record, int at, uint32_t packed, bool withTime) {
  DateTimeRec t;
  if (packed) DosDateTimeToDateTime(packed, &t);
  const uint16_t parts[6] = {uint16_t(packed ? t.year : 0), t.month, t.day, t.hour, t.minute, t.second};
  for (int i = 0; i < (withTime ? 6 : 3); ++i) StoreLe16(record + at + 2 * i, parts[i]);
}

uint32_t Size(const uint8_t* e) { return LoadLe32(e + kSizeAt); }
bool Live(const uint8_t* e) { return e[0] != 0 && e[0] != kFatDeleted; }

void LongNameUnits(const uint8_t* e, char16_t* units) {
  int n = 0;
  for (const auto& piece : kCharPieces)
    for (int i = 0; i < piece[1]; ++i) units[n++] = char16_t(LoadLe16(e + piece[0] + 2 * i));
}

// The year is not judged, and neither is an index outside the group. The packed fields can hold
// more than a calendar allows, for instance month 13 or hour 31, which is what this finds.
bool BadTime(uint32_t v, int32_t kindOffset) {
  switch (kindOffset) {
    case 1: return v == 0 || v > 12;  // month
    case 2: return v == 0 || v > 31;  // day
    case 3: return v > 23;            // hour
    case 4:
    case 5: return v > 59;            // minute, second
    default: return false;
  }
}

// The limits of a packed DOS date-time part.
uint16_t Clamp(int32_t part, uint32_t v) {
  // The limits are what the bit fields can hold, not what a calendar allows, so a bad value such
  // as month 15 can still be typed and is then marked by FatDirValueMark.
  static constexpr uint16_t kLow[6] = {1980, 0, 0, 0, 0, 0};
  static constexpr uint16_t kHigh[6] = {2107, 15, 31, 31, 63, 63};
  return uint16_t(std::clamp<uint32_t>(v, kLow[part], kHigh[part]));
}

// A date or time part edited: field group at (date-time offset), part index.
bool StoreDatePart(uint8_t* e, int at, bool withTime, int32_t part, uint32_t v) {
  DateTimeRec t;
  // The date belongs in the high half and the time in the low one, so a field with only a date is
  // shifted up to look like a pair with time 0.
  const uint32_t packed = withTime ? LoadLe32(e + at) : uint32_t(LoadLe16(e + at)) << 16;
  DosDateTimeToDateTime(packed, &t);
  // An empty field has no year to keep; 1980 is the zero of the 7-bit year, so the edited part is
  // stored without a stray year.
  if (!packed) t.year = 1980;
  uint16_t* parts[6] = {&t.year, &t.month, &t.day, &t.hour, &t.minute, &t.second};
  *parts[part] = Clamp(part, v);
  const uint32_t date = uint32_t((t.year - 1980) & 0x7F) << 9 | uint32_t(t.month & 0xF) << 5 | (t.day & 0x1F);
  // Seconds are stored in steps of two, so an odd one loses its last bit here: 37 becomes 18,
  // which reads back as 36.
  const uint32_t time = uint32_t(t.hour & 0x1F) << 11 | uint32_t(t.minute & 0x3F) << 5 | (t.second / 2 & 0x1F);
  if (withTime) {
    StoreLe32(e + at, date << 16 | time);
  } else {
    StoreLe16(e + at, uint16_t(date));
  }
  return true;
}

}  // namespace

// The two top attribute bits are left out of the comparison, so an entry with one of them set
// still counts as a long name.
bool FatEntryIsLongName(const uint8_t* e) { return (e[kAttrAt] & 0x3F) == kFatAttrLongName; }

bool FatEntryDimmed(const uint8_t* e) {
  if (e[0] == 0) return true;
  // In a long-name entry the first byte is a sequence number, and bit 5 alone is enough to make it
  // count as deleted.
  if (FatEntryIsLongName(e)) return e[0] == kFatDeleted || (e[0] & kSeqDeletedBit);
  return e[0] == kFatDeleted;
}

bool FatEntryIsDirectory(const uint8_t* e) { return (e[kAttrAt] & kAttrDirectory) && !(e[kAttrAt] & kAttrVolume); }

// For short entries only: in a long-name entry the bytes at 20 hold a character of the name.
uint32_t FatEntryCluster(const uint8_t* e) {
  return uint32_t(LoadLe16(e + kClusterHighAt)) << 16 | LoadLe16(e + kClusterLowAt);
}

bool FatEntryOpenable(const uint8_t* e) {
  // Data clusters are numbered from 2, so 1 can't be followed. Cluster 0 is let through, as the
  // ".." entry of a first-level folder holds it for the root. Deleted entries are not refused
  // either.
  if (e[0] == 0 || FatEntryCluster(e) == 1 || FatEntryIsLongName(e) || (e[kAttrAt] & kAttrVolume)) return false;
  return FatEntryIsDirectory(e) || Size(e) != 0;
}

// r must have room for kFatDirRecordBytes. It is cleared first, so the parts that the entry's
// layout doesn't fill read as 0.
void FatDirDecode(const uint8_t* e, uint8_t* r) {
  std::memset(r, 0, kFatDirRecordBytes);
  for (int i = 0; i < kLetters; ++i)
    StoreLe32(r + kRecLetters + 4 * i, uint8_t((e[kAttrAt] >> i) & 1 ? kLetterChars[i] : '-'));
  if (FatEntryIsLongName(e)) {
    const uint8_t seq = e[0];
    // Deletion is tested first and hides the number: 0x43 decodes to '.' and 3, while 0xE5 has bit
    // 5 set and decodes to 'x' and 0.
    r[kRecName] = (seq & kSeqDeletedBit) ? 'x' : (seq & kSeqLastBit) ? '.' : ' ';
    StoreLe16(r + kRecSequence, (seq & kSeqDeletedBit) ? 0 : seq & kSeqNumberMask);
    StoreLe16(r + kRecChecksum, e[kLfnChecksumAt]);
    char16_t units[kLongNameUnits];
    LongNameUnits(e, units);
    // Only the last piece of a name is padded. Working back from the end turns the fillers into
    // zeros and stops at the first other unit: "abc", its terminator and nine fillers come out as
    // "abc" and ten zeros.
    if (seq & kSeqLastBit)
      for (int i = kLongNameUnits - 1; i >= 0 && units[i] == kNameFiller; --i) units[i] = 0;
    for (int i = 0; i < kLongNameUnits; ++i) StoreLe16(r + kRecChars + 2 * i, uint16_t(units[i]));
    // Just the low word, as the place of the high word is taken by the name.
    StoreLe32(r + kRecCluster, LoadLe16(e + kClusterLowAt));
    return;
  }
  // Name and extension are adjacent in the entry and in the record, so one copy of 8 + 3 bytes
  // fills both fields.
  std::memcpy(r + kRecName, e, 11);
  StoreLe32(r + kRecSize, Size(e));
  StoreLe32(r + kRecCluster, FatEntryCluster(e));
  PutDate(r, kRecModified, LoadLe32(e + kModifiedAt), true);
  const uint8_t tenths = e[kCreatedTenthsAt];
  PutDate(r, kRecCreated, LoadLe32(e + kCreatedAt), true);
  // The byte counts hundredths of a second up to 199 and so carries the odd second that the DOS
  // time can't hold: 137 adds 1 to the seconds and leaves 37 hundredths.
  StoreLe16(r + kRecCreated + 10, uint16_t(LoadLe16(r + kRecCreated + 10) + tenths / 100));
  StoreLe16(r + kRecCreated + 12, tenths % 100);
  PutDate(r, kRecAccessed, uint32_t(LoadLe16(e + kAccessedAt)) << 16, false);
}

int32_t FatDirFieldCount(const uint8_t* e) { return FatEntryIsLongName(e) ? kFatLongItems : kFatShortItems; }

bool FatDirGetField(const uint8_t* e, int32_t field, EditorField& out) {
  // out is cleared even when the call fails, so a caller never sees the values of an earlier
  // field.
  out = EditorField{};
  const bool longName = FatEntryIsLongName(e);
  if (field < 0 || field >= (longName ? kFatLongItems : kFatShortItems)) return false;
  const DirItem& it = longName ? kLongItems[field] : kShortItems[field];
  // Separators have size 0 and go without the flag, since no bytes of the record stand behind
  // them.
  if (it.size != 0) out.flags |= kFieldInData;
  out.itemKind = uint32_t(it.kind);
  out.offset = it.offset;
  out.size = it.size;
  out.column = it.column;
  out.textWidth = it.width;
  out.typeText = it.text;
  return true;
}

// Returns kMark for a field whose value is invalid or contradicts another field, otherwise 0.
// Where two fields disagree, each of them is marked when its own turn comes.
int32_t FatDirValueMark(const uint8_t* e, const EditorField& f) {
  const int32_t kind = int32_t(f.itemKind);
  const uint8_t attr = e[kAttrAt];
  const bool letterOf67 = kind == 10 || kind == 11 || kind == 40 || kind == 41;
  if (letterOf67 && (attr >> ((kind % 30) - 4) & 1)) return kMark;
  // A long-name entry has no data, so its cluster word must be 0; nothing else in it is judged
  // apart from the two top attribute bits.
  if (FatEntryIsLongName(e)) return kind == kLfnCluster && LoadLe16(e + kClusterLowAt) != 0 ? kMark : 0;
  const uint32_t size = Size(e);
  const uint32_t cluster = FatEntryCluster(e);
  // FAT32 cluster numbers have 28 bits, so the top four must be clear.
  if (kind == kCluster && (cluster & 0xF0000000)) return kMark;
  // A volume label is no folder and owns no data: the directory bit, a size or a cluster beside it
  // each mark both the V letter and the field that clashes.
  if (attr & kAttrVolume) {
    if ((attr & kAttrDirectory) && (kind == kLetterD || kind == kLetterV)) return kMark;
    if (size && (kind == kSize || kind == kLetterV)) return kMark;
    if (cluster && (kind == kCluster || kind == kLetterV)) return kMark;
  } else if (Live(e)) {
    if (attr & kAttrDirectory) {
      if (size && (kind == kSize || kind == kLetterD)) return kMark;
    } else if ((size == 0) != (cluster == 0)) {
      if (kind == kSize || kind == kCluster) return kMark;
      if (size == 0 && kind == kLetterD) return kMark;
    }
  }
  uint8_t r[kFatDirRecordBytes];
  FatDirDecode(e, r);
  // A stamp that is wholly 0 means not set and is left unmarked, although its month and day would
  // fail the test.
  if (kind > kModYear && kind <= kModSecond && LoadLe32(e + kModifiedAt))
    return BadTime(LoadLe16(r + f.offset), kind - kModYear) ? kMark : 0;
  if (kind > kCreYear && kind <= kCreSecond && (LoadLe32(e + kCreatedAt) || e[kCreatedTenthsAt]))
    return BadTime(LoadLe16(r + f.offset), kind - kCreYear) ? kMark : 0;
  if (kind == kCreHundredths && e[kCreatedTenthsAt] >= 200) return kMark;
  if (kind > kAccYear && kind <= kAccDay && LoadLe16(e + kAccessedAt))
    return BadTime(LoadLe16(r + f.offset), kind - kAccYear) ? kMark : 0;
  return 0;
}

// Returns false for a field that can't be set this way, such as the attribute letters and the
// long-name marker, which have functions of their own below. value must have at least 4 readable
// bytes even for a 1-byte field, because v is loaded before the kind is known.
bool FatDirViewSetValue(uint8_t* e, const EditorField& f, const uint8_t* value) {
  const int32_t kind = int32_t(f.itemKind);
  const uint32_t v = LoadLe32(value);
  if (FatEntryIsLongName(e)) {
    switch (kind) {
      case kLfnSequence: {
        const uint32_t n = std::min<uint32_t>(value[0], kSeqNumberMask);
        // A deleted entry comes back to life through a number above 0; its old first byte is
        // dropped whole, so 0xE5 set to 3 becomes 0x03. A live entry keeps its last-piece bit:
        // 0x43 set to 5 becomes 0x45.
        if (e[0] & kSeqDeletedBit) {
          if (n == 0) return false;
          e[0] = 0;
        }
        e[0] = uint8_t((e[0] & kSeqLastBit) | n);
        return true;
      }
      case kLfnChecksum: e[kLfnChecksumAt] = value[0]; return true;
      case kLfnCluster: StoreLe16(e + kClusterLowAt, uint16_t(v)); return true;
      case kLfnChars: {
        bool ended = false;
        int n = 0;
        for (const auto& piece : kCharPieces)
          for (int i = 0; i < piece[1]; ++i, ++n) {
            uint16_t unit = LoadLe16(value + 2 * n);
            // In the last piece the first 0 is stored as the terminator and all units after it
            // become fillers, whatever the caller passed. This test comes before ended is set, or
            // the terminator itself would be overwritten. The other pieces are stored as given.
            if ((e[0] & kSeqLastBit) && ended) unit = kNameFiller;
            if (unit == 0) ended = true;
            StoreLe16(e + piece[0] + 2 * i, unit);
          }
        return true;
      }
      default: return false;
    }
  }
  switch (kind) {
    case kName:
    case kExt: {
      const int at = kind == kName ? 0 : 8;
      const int n = kind == kName ? 8 : 3;
      // A shorter text leaves the rest blank, as names are padded.
      std::replace_copy(value, value + n, e + at, uint8_t(0), uint8_t(' '));
      return true;
    }
    case kSize: StoreLe32(e + kSizeAt, v); return true;
    case kCluster:
      StoreLe16(e + kClusterLowAt, uint16_t(v));
      StoreLe16(e + kClusterHighAt, uint16_t(v >> 16));
      return true;
    default: break;
  }
  // Date and time parts are 2 bytes wide, so the upper half of v is not part of the value.
  const uint32_t part16 = LoadLe16(value);
  if (kind >= kModYear && kind <= kModSecond) return StoreDatePart(e, kModifiedAt, true, kind - kModYear, part16);
  if (kind == kCreHundredths) {
    // The odd second in the same byte is kept: with 137 stored, setting 5 gives 105.
    e[kCreatedTenthsAt] = uint8_t(e[kCreatedTenthsAt] / 100 * 100 + std::min<uint32_t>(part16, 99));
    return true;
  }
  if (kind >= kCreYear && kind <= kCreSecond) {
    if (kind == kCreSecond) {
      // The DOS time keeps even seconds; an odd one is 100 hundredths.
      const uint32_t second = std::min<uint32_t>(part16, 63);
      // Must use the same limit of 63 as Clamp, so that the odd bit kept here belongs to the
      // second stored below. Setting 37 stores 36 in the time and 100 plus the old hundredths in
      // this byte.
      e[kCreatedTenthsAt] = uint8_t(e[kCreatedTenthsAt] % 100 + (second & 1) * 100);
    }
    return StoreDatePart(e, kCreatedAt, true, kind - kCreYear, part16);
  }
  if (kind >= kAccYear && kind <= kAccDay) return StoreDatePart(e, kAccessedAt, false, kind - kAccYear, part16);
  return false;
}

// bit runs from 0 to 7. Flipping one of the lower six can turn a short entry into a long-name one
// or back, and fields fetched before that no longer fit.
void FatDirToggleAttribute(uint8_t* e, int32_t bit) { e[kAttrAt] ^= uint8_t(1 << bit); }

// Steps the marker in a circle from plain to last piece to deleted and back to plain. The number
// is lost on deletion, so it is taken from the entry on disk if that is given and not deleted
// itself, otherwise it is 0. With 0x43 on disk the steps are 0x43, deleted, 0x03, 0x43.
void FatDirStepSequence(uint8_t* e, const uint8_t* onDisk) {
  if (e[0] & kSeqDeletedBit) {
    const bool keep = onDisk && !(onDisk[0] & kSeqDeletedBit);
    e[0] = keep ? uint8_t(onDisk[0] & ~kSeqLastBit) : 0;
  } else if (e[0] & kSeqLastBit) {
    e[0] = kFatDeleted;
  } else {
    e[0] |= kSeqLastBit;
  }
}

}  // namespace zova
