#include "fs/fat/fat_dir_entry.h"

#include <array>

#include "base/codepage.h"
#include "base/codepage_case.h"
#include "base/codepage_convert.h"
#include "base/endian.h"

namespace zova {
namespace {

using namespace fat_entry;

constexpr uint16_t kClusterHighTopBits = 0xF000;
constexpr uint8_t kControlEnd = 0x20;
constexpr uint8_t kDelete = 0x7F;
constexpr char kForbiddenPunctuation[] = "\"*+,/:;<=>?\\|";
constexpr char kShortNameSubstitute = '_';  // for a character a short name cannot hold

using ByteClass = std::array<bool, 256>;

constexpr ByteClass MakeForbidden() {
  ByteClass c{};
  for (int b = 0; b < kControlEnd; ++b) c[b] = true;
  c[kDelete] = true;
  for (const char* p = kForbiddenPunctuation; *p; ++p) c[uint8_t(*p)] = true;
  return c;
}

// The forbidden bytes plus "." and the lower-case letters.
constexpr ByteClass MakeImplausible() {
  ByteClass c = MakeForbidden();
  c['.'] = true;
  for (int b = 'a'; b <= 'z'; ++b) c[b] = true;
  return c;
}

// As inside a name, and the space; 05h stands for E5h and is allowed.
constexpr ByteClass MakeFirstImplausible() {
  ByteClass c = MakeImplausible();
  c[' '] = true;
  c[kFatNameE5] = false;
  return c;
}

constexpr ByteClass kForbidden = MakeForbidden();
constexpr ByteClass kImplausible = MakeImplausible();
constexpr ByteClass kFirstImplausible = MakeFirstImplausible();

// Bytes that make a name doubtful though not invalid.
constexpr bool DoubtfulNameByte(uint8_t b) {
  return (b >= 0xA0 && b <= 0xEF) || b >= 0xF8 || (b >= 'a' && b <= 'z') || b == '[' || b == '\\' || b == ']';
}

// A packed DOS date-time, the date in the high word. The day has no upper
// bound here.
bool DosDateTimePlausible(uint32_t v) {
  const uint32_t seconds = (v & 0x1F) * 2;
  const uint32_t minute = (v >> 5) & 0x3F;
  const uint32_t hour = (v >> 11) & 0x1F;
  const uint32_t day = (v >> 16) & 0x1F;
  const uint32_t month = (v >> 21) & 0x0F;
  return day != 0 && month >= 1 && month <= 12 && hour <= 23 && minute <= 59 && seconds <= 59;
}

// A space followed by a non-space inside the base (after its first byte) or
// inside the extension.
bool HasEmbeddedSpace(const uint8_t* name) {
  for (size_t i = 1; i + 1 < kFatShortBaseBytes; ++i)
    if (name[i] == ' ' && name[i + 1] != ' ') return true;
  for (size_t i = kExtension; i + 1 < kFatShortNameBytes; ++i)
    if (name[i] == ' ' && name[i + 1] != ' ') return true;
  return false;
}

bool HasDoubtfulByte(const uint8_t* name) {
  const size_t from = (name[0] == kFatNameDeleted || name[0] == kFatNameE5) ? 1 : 0;
  for (size_t i = from; i < kFatShortNameBytes; ++i)
    if (DoubtfulNameByte(name[i])) return true;
  return false;
}

// What makes a plausible directory or file entry doubtful.
bool LooksDoubtful(const uint8_t* e, bool embeddedSpace) {
  const uint32_t written = LoadLe32(e + kWriteTime);
  const uint32_t created = LoadLe32(e + kCreateTime);
  return embeddedSpace || (e[kAttributes] & kFatAttrReserved) || written == 0 || !DosDateTimePlausible(written) ||
         (created != 0 && !DosDateTimePlausible(created)) || HasDoubtfulByte(e);
}

}  // namespace

bool FatNameByteForbidden(uint8_t b) { return kForbidden[b]; }

uint32_t FatDirEntryFirstCluster(const uint8_t* entry) {
  return (uint32_t(LoadLe16(entry + kClusterHigh)) << 16) | LoadLe16(entry + kClusterLow);
}

bool FatDirEntryIsDeleted(const uint8_t* entry) { return entry[kName] == kFatNameDeleted; }

uint8_t FatShortNameChecksum(const uint8_t* name, uint8_t substituteFirst) {
  uint8_t first = name[0];
  if (first == kFatNameDeleted && substituteFirst) first = substituteFirst == kFatNameDeleted ? kFatNameE5 : substituteFirst;
  uint8_t sum = 0;
  for (size_t i = 0; i < kFatShortNameBytes; ++i) sum = uint8_t(((sum & 1) << 7) + (sum >> 1) + (i ? name[i] : first));
  return sum;
}

FatLfnInfo FatLfnEntryInfo(const uint8_t* entry) {
  FatLfnInfo info;
  if (!FatIsLongNameEntry(entry)) return info;
  info.checksum = entry[fat_lfn::kChecksum];
  const uint16_t c = LoadLe16(entry + fat_lfn::kChars1);
  if (c < 0x80) {
    info.firstChar = uint8_t(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return info;
  }
  // A short name made from the long one starts with its first character in
  // upper case, in the OEM code page, or "_" where that has none.
  char16_t upper = char16_t(c);
  WideUpcaseInPlace(&upper, 1);
  char oem = 0;
  if (WideToCodepageBytes(&upper, &oem, 1, kShortNameSubstitute, false, OemCodepage, 1) == 1)
    info.firstChar = uint8_t(oem);
  return info;
}

FatEntryScore FatCheckDirEntry(const uint8_t* e, uint64_t highestCluster, uint16_t expectedChecksum,
                               uint8_t substituteFirst) {
  const FatEntryScore fault = FatDirEntryIsDeleted(e) ? kFatEntryNeutral : kFatEntryInvalid;
  if (FatIsLongNameEntry(e)) return LoadLe16(e + fat_lfn::kCluster) == 0 ? kFatEntryNeutral : fault;
  if (LoadLe16(e + kClusterHigh) & kClusterHighTopBits) return fault;

  const uint8_t attributes = e[kAttributes];
  const uint32_t cluster = FatDirEntryFirstCluster(e);
  const uint32_t size = LoadLe32(e + kSize);
  if (attributes & kFatAttrVolume) return (attributes & kFatAttrDirectory) || cluster ? fault : kFatEntryNeutral;

  FatEntryScore provisional = kFatEntryDoubtful;
  if (attributes & kFatAttrDirectory) {
    if (size && !FatDirEntryIsDeleted(e)) return kFatEntryInvalid;
    if (size > kFatMaxDirSize || cluster == 0) return fault;
  } else {
    if ((size == 0) != (cluster == 0)) return fault;
    if (size == 0) provisional = kFatEntryNeutral;
  }

  if (expectedChecksum != kFatNoChecksum && FatShortNameChecksum(e, substituteFirst) == expectedChecksum) {
    for (size_t i = 0; i < kFatShortNameBytes; ++i)
      if (e[i] == 0) return kFatEntryInvalid;
    return kFatEntryGood;
  }

  if (kFirstImplausible[e[0]]) return kFatEntryInvalid;
  for (size_t i = 1; i < kFatShortNameBytes; ++i)
    if (kImplausible[e[i]]) return fault;
  const bool embeddedSpace = HasEmbeddedSpace(e);
  if (cluster > highestCluster) return fault;

  if (provisional != kFatEntryDoubtful) return provisional;
  return LooksDoubtful(e, embeddedSpace) ? kFatEntryDoubtful : kFatEntryGood;
}

}  // namespace zova
