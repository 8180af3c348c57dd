/*
 * Searches the root directory for the volume label. Both label functions locate the root from the
 * parameters and pass a visitor to FatReadRootChunks, which reads one contiguous run of bytes and
 * follows no FAT chain. The visitor keeps its finding in the caller's result and returns false
 * once the answer is settled. That result starts at -1, so an abort before the first chunk leaves
 * it there.
 */
#include "fs/fat/fat_label.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/codepage_convert.h"
#include "base/endian.h"
#include "fs/fat/exfat_entry_set.h"
#include "fs/fat/fat_classify.h"
#include "fs/fat/fat_dir_entry.h"
#include "fs/fat/fat_root.h"

namespace zova {
namespace {

using namespace fat_entry;

// The blank-padded name fields of "." and "..", back to back; the second starts at
// kFatShortNameBytes.
constexpr char kDotPair[] = ".          ..         ";

// Long-name entries carry the volume bit as well, so they are ruled out first. A label owns no
// data, hence both cluster words must be 0.
bool IsLabelEntry(const uint8_t* e) {
  const uint8_t a = e[kAttributes];
  return !FatIsLongNameEntry(e) && !FatDirEntryIsDeleted(e) && (a & (kFatAttrVolume | kFatAttrDirectory)) == kFatAttrVolume &&
         LoadLe16(e + kClusterHigh) == 0 && LoadLe16(e + kClusterLow) == 0;
}

// A subdirectory begins with this pair and a root does not, so a match means the position is not
// that of a root.
bool StartsWithDotPair(std::span<const uint8_t> chunk) {
  return chunk.size() >= 2 * kFatDirEntryBytes && std::memcmp(chunk.data(), kDotPair, kFatShortNameBytes) == 0 &&
         std::memcmp(chunk.data() + kFatDirEntryBytes, kDotPair + kFatShortNameBytes, kFatShortNameBytes) == 0;
}

int CopyShortLabel(const uint8_t* e, char16_t* out, int maxLength) {
  int n = int(kFatShortNameBytes);
  while (n > 0 && e[n - 1] == ' ') --n;
  // Cutting to maxLength before the conversion leaves room for the terminator in the maxLength + 1
  // units of out.
  n = std::min(n, maxLength);
  const int units = OemToWideUiCodepage(reinterpret_cast<const char*>(e), out, n, n);
  out[units] = 0;
  return units;
}

}  // namespace

void FatReadRootChunks(FatByteSource& source, int64_t position, uint64_t size, DevIoFlags flags, bool& abort,
                       const std::function<bool(std::span<const uint8_t>, bool)>& visit) {
  const uint64_t total = std::min<uint64_t>(size, uint64_t(kFatLabelMaxEntries) * kFatDirEntryBytes);
  // Rounded down to whole entries so that none is split between two chunks: 1000 bytes become 992.
  // A transfer below 32 bytes would give 0 and the loop would never advance, so the next line
  // raises it to one entry.
  const uint32_t transfer = source.TransferChunkBytes() / kFatDirEntryBytes * kFatDirEntryBytes;
  const uint64_t chunkBytes = std::min<uint64_t>(total, std::max<uint32_t>(transfer, kFatDirEntryBytes));
  std::vector<uint8_t> buffer(static_cast<size_t>(chunkBytes));
  for (uint64_t done = 0; done < total && !abort; done += chunkBytes) {
    const std::span<uint8_t> chunk(buffer.data(), size_t(std::min(chunkBytes, total - done)));
    // Only an abort ends the reading here; after another result the chunk still goes to visit.
    if (source.Read(position + int64_t(done), chunk, flags) == kDevErrAborted) {
      abort = true;
      return;
    }
    if (!visit(chunk, done == 0)) return;
  }
}

int FatVolumeLabel(FatByteSource& source, const FatParams& p, DevIoFlags flags, bool& abort, char16_t* out,
                   int maxLength) {
  out[0] = 0;
  const FatRootPlace root = FatRootPlaceOf(p);
  if (!root.valid || root.rootSector == 0 || p.fatCount == 0 || p.sectorsPerFat == 0 ||
      root.dataSector >= uint64_t(p.totalSectors))
    return -1;
  int result = -1;
  FatReadRootChunks(source, FatSectorPosition(p, root.rootSector), root.rootBytes, flags, abort,
                    [&](std::span<const uint8_t> chunk, bool first) {
                      // Only the start of the root is judged as a directory. If it fails, the
                      // result stays -1, yet the entries are still searched and a label found
                      // there replaces it.
                      if (first && FatCheckDirSector(chunk, 0, true).isDirectory && !StartsWithDotPair(chunk))
                        result = 0;
                      for (size_t at = 0; at + kFatDirEntryBytes <= chunk.size(); at += kFatDirEntryBytes) {
                        const uint8_t* e = chunk.data() + at;
                        // A zero first byte marks the end of the directory, so nothing behind it
                        // is looked at and the result so far stands.
                        if (e[kName] == kFatNameEnd) return false;
                        if (!IsLabelEntry(e)) continue;
                        result = CopyShortLabel(e, out, maxLength);
                        return false;
                      }
                      return true;
                    });
  return result;
}

int ExfatVolumeLabel(FatByteSource& source, const FatParams& p, DevIoFlags flags, bool& abort, char16_t* out,
                     int maxLength) {
  out[0] = 0;
  const FatRootPlace root = FatRootPlaceOf(p);
  if (!root.valid) return -1;
  int result = -1;
  FatReadRootChunks(source, FatSectorPosition(p, root.rootSector), root.rootBytes, flags, abort,
                    [&](std::span<const uint8_t> chunk, bool) {
                      for (size_t at = 0; at + kExfatEntryBytes <= chunk.size(); at += kExfatEntryBytes) {
                        const uint8_t* e = chunk.data() + at;
                        if (ExfatEntryType(e) != kExfatTypeLabel) continue;
                        // An unused label entry proves there is a label slot but no label; the
                        // search goes on because one in use may follow and replace the 0. With no
                        // label entry at all the result stays -1.
                        if (!ExfatEntryInUse(e)) {
                          result = 0;
                          continue;
                        }
                        // The length byte comes from the disk and can say up to 255: one limit
                        // keeps the loop inside the entry's label field, the other inside out.
                        const int n = std::min({int(e[exfat_entry::kLabelLength]), kExfatLabelMaxUnits, maxLength});
                        for (int i = 0; i < n; ++i) out[i] = char16_t(LoadLe16(e + exfat_entry::kLabel + 2 * i));
                        out[n] = 0;
                        result = n;
                        return false;
                      }
                      return true;
                    });
  return result;
}

}  // namespace zova
