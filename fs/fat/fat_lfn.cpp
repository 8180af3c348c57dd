/*
 * Rebuilds a long name by walking backwards from the short entry, since the part nearest to it
 * holds the name's beginning. The order is taken from position; sequence numbers are not compared.
 */
#include "fs/fat/fat_lfn.h"

#include "base/endian.h"
#include "fs/fat/fat_dir_entry.h"

namespace zova {
namespace {

using namespace fat_lfn;

struct CharField {
  size_t offset;
  int units;
};
constexpr CharField kCharFields[] = {{kChars1, 5}, {kChars2, 6}, {kChars3, 2}};

}  // namespace

void FatLfnEntryChars(const uint8_t* entry, char16_t* units) {
  for (const CharField& f : kCharFields)
    for (int i = 0; i < f.units; ++i) *units++ = char16_t(LoadLe16(entry + f.offset + 2 * i));
}

int FatLongNameAssemble(std::span<const uint8_t> entries, size_t shortIndex, char16_t* out, int expectedChecksum,
                        bool strict) {
  const size_t count = entries.size() / kFatDirEntryBytes;
  int length = 0;
  int checksum = expectedChecksum;
  // A shortIndex past the end starts at the last entry held; 0 yields an empty name.
  for (size_t i = shortIndex < count ? shortIndex : count; i-- > 0 && length < kFatLongNameMax;) {
    const uint8_t* e = entries.data() + i * kFatDirEntryBytes;
    if (e[fat_entry::kAttributes] != kFatAttrLongName) break;
    if (checksum == kFatAnyChecksum) checksum = e[kChecksum];
    if (e[kChecksum] != checksum) break;
    const uint8_t sequence = e[kSequence];
    if (strict && (sequence & kNeverSet)) break;

    char16_t units[kCharsPerEntry];
    FatLfnEntryChars(e, units);
    int used = 0;
    while (used < kCharsPerEntry && units[used]) ++used;
    for (int u = 0; u < used && length < kFatLongNameMax; ++u) out[length++] = units[u];
    // A 20-unit name takes 13 units, then 7 and a terminator, and ends here. One of 26 has no
    // terminator and needs the last-part flag below.
    if (used < kCharsPerEntry) break;
    if ((sequence & kLastPart) && !(sequence & kNeverSet)) break;
  }
  out[length] = 0;
  return length;
}

}  // namespace zova
