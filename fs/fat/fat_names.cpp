#include "fs/fat/fat_names.h"

#include <algorithm>
#include <cstring>

#include "base/codepage_convert.h"
#include "base/path_shorten.h"
#include "fs/fat/fat_dir_entry.h"

namespace zova {
namespace {

constexpr int kExtensionBytes = 3;
constexpr int kShortDotsFrom = 4;  // limits up to this end in one "."
constexpr uint32_t kDecimalLostLimit = 100000000;
constexpr char kHexDigits[] = "0123456789abcdef";

int TrimmedLength(const uint8_t* p, int n) {
  while (n > 0 && (p[n - 1] == ' ' || p[n - 1] == 0)) --n;
  return n;
}

void LowerAscii(uint8_t* p, int n) {
  for (int i = 0; i < n; ++i)
    if (p[i] >= 'A' && p[i] <= 'Z') p[i] = uint8_t(p[i] - 'A' + 'a');
}

// The bytes of the display form, before character conversion; returns the
// length (at most maxLen).
int ShortNameBytes(const uint8_t* name, uint8_t caseFlags, int maxLen, bool shorten, uint8_t* text) {
  uint8_t bytes[kFatShortNameBytes];
  std::memcpy(bytes, name, kFatShortNameBytes);
  if (caseFlags & kFatCaseLowerBase) LowerAscii(bytes, int(kFatShortBaseBytes));
  if (caseFlags & kFatCaseLowerExtension) LowerAscii(bytes + kFatShortBaseBytes, kExtensionBytes);
  int baseLen = TrimmedLength(bytes, int(kFatShortBaseBytes));
  const int extLen = TrimmedLength(bytes + kFatShortBaseBytes, kExtensionBytes);

  const int full = baseLen + (extLen ? 1 + extLen : 0);
  const bool cutBase = shorten && extLen && full > maxLen && extLen + 3 < maxLen;
  if (cutBase) baseLen = maxLen - 1 - extLen;
  int n = 0;
  for (int i = 0; i < baseLen; ++i) text[n++] = bytes[i];
  if (cutBase) text[n - 1] = text[n - 2] = '.';
  if (extLen) {
    text[n++] = '.';
    for (int i = 0; i < extLen; ++i) text[n++] = bytes[kFatShortBaseBytes + i];
  }
  if (n == 0) text[n++] = '_';
  if (n > maxLen) {
    n = std::max(maxLen, 0);
    const int dots = std::min(maxLen <= kShortDotsFrom ? 1 : 3, n);
    for (int i = n - dots; i < n; ++i) text[i] = '.';
  }
  return n;
}

}  // namespace

int FatShortNameToWide(const uint8_t* name, uint8_t caseFlags, char16_t* out, int maxLen, bool shorten) {
  uint8_t text[kFatShortNameDisplayMax];
  const int n = ShortNameBytes(name, caseFlags, std::min(maxLen, kFatShortNameDisplayMax), shorten, text);
  if (n > 0 && (text[0] == kFatNameDeleted || text[0] == kFatNameE5)) text[0] = '_';
  bool ascii = true;
  for (int i = 0; i < n; ++i) {
    if (FatNameByteForbidden(text[i])) text[i] = '_';
    ascii = ascii && text[i] < 0x80;
  }
  if (ascii) {
    for (int i = 0; i < n; ++i) out[i] = text[i];
  } else {
    OemToWideUiCodepage(reinterpret_cast<const char*>(text), out, n, n);
  }
  out[n] = 0;
  return n;
}

int FatEntryWideName(const uint8_t* entry, const char16_t* longName, int longLen, bool shorten, int limit,
                     char16_t* out) {
  if (longLen > 0 && limit > 0) return ShortenPathText(longName, longLen, out, shorten, limit);
  if (longLen > 0) {
    const int n = std::min(longLen, -limit);
    std::copy(longName, longName + n, out);
    return n;
  }
  if (limit > 0) return FatShortNameToWide(entry, entry[fat_entry::kCase], out, limit, shorten);
  char16_t shortName[kFatShortNameDisplayMax + 1];
  const int n = std::min(FatShortNameToWide(entry, entry[fat_entry::kCase], shortName, kFatShortNameDisplayMax,
                                            shorten),
                         -limit);
  std::copy(shortName, shortName + n, out);
  return n;
}

void FatLostShortName(uint8_t* entry, uint32_t cluster) {
  static constexpr char kRoot[] = "$Root      ";
  if (cluster == 0) {
    std::memcpy(entry, kRoot, kFatShortNameBytes);
    return;
  }
  const bool decimal = cluster < kDecimalLostLimit;
  std::memcpy(entry, decimal ? "$F_" : "$Fx", 3);
  const uint32_t base = decimal ? 10 : 16;
  for (int i = int(kFatShortNameBytes) - 1; i >= 3; --i, cluster /= base) entry[i] = uint8_t(kHexDigits[cluster % base]);
}

}  // namespace zova
