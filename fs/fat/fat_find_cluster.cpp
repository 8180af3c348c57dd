/*
 * Picks the cluster where a directory entry's data begins. FatFindDirCluster takes the stored
 * number for live entries and for volumes other than FAT32; for a deleted FAT32 entry with a zero
 * high word it tries the numbers sharing the low word, 10000h apart. Directories are settled by
 * FindDirectory, files by PlaceByRawType and, failing that, PlaceDeletedFile. Whatever cluster
 * they choose passes through Validated before it is returned. The evidence comes from the volume's
 * bytes, the FAT cache and the device scan's results.
 */
#include "fs/fat/fat_find_cluster.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/endian.h"
#include "fs/fat/fat_reader.h"
#include "volume/scan_results.h"

namespace zova {

namespace {

constexpr uint64_t kFirstCluster = 2;
constexpr uint32_t kMaxFat32Cluster = 0x0FFFFFFF;
constexpr char kDotName[] = ".          ";
constexpr char kDotDotName[] = "..         ";
constexpr int32_t kBaseNameBytes = 8;
constexpr int32_t kExtensionBytes = 3;

bool IsFree(FatReader& reader, uint64_t cluster, uint64_t count) {
  return reader.cache.ChainNextRun(cluster, count, FatWalkMode::kFree, true).clusters >= count;
}

// The lowest usable number with this low word. Data clusters start at 2, so the low words 0 and 1
// begin one step up: 2029Bh gives 29Bh, but 30001h gives 10001h.
uint64_t FirstWithLowWord(uint32_t cluster) {
  uint64_t c = cluster & (kFatLowWordStep - 1);
  return c < kFirstCluster ? c + kFatLowWordStep : c;
}

// Cluster offsets count from the start of the volume, so volumeStart is added to reach the
// source's position.
DevStatus ReadVolumeBytes(FatReader& reader, int64_t offset, std::span<uint8_t> out, DevIoFlags flags) {
  return reader.source.Read(reader.volumeStart + offset, out, flags);
}

int64_t FindDirectory(FatReader& reader, uint32_t start, int64_t parent, DevIoFlags flags, bool checkFat) {
  for (uint64_t c = start; c <= reader.highestCluster; c += kFatLowWordStep) {
    // A FAT32 root directory has no dot entries and cannot be the deleted one, so it is passed
    // over even without the FAT check.
    if (c == reader.rootCluster || (checkFat && !IsFree(reader, c, 1))) continue;
    if (FatIsDirectoryStart(reader, c, parent, flags)) return int64_t(c);
  }
  return -1;
}

// The raw file type of a short entry's extension (up to three characters
// before a blank); -1 when it has none or the device was not scanned.
int32_t RawTypeOfEntry(const FatReader& reader, const uint8_t* entry) {
  const DeviceScanResults& scan = ScanResults();
  if (!reader.device || !scan.HasScanState(reader.device)) return -1;
  char16_t name[1 + kExtensionBytes] = {u'.'};
  int32_t length = 1;
  // Deletion overwrites the first byte of the name only, so the extension is still readable.
  // "PHOTO   JPG" gives ".JPG" with length 4; the name has no terminator, the length alone ends
  // it.
  for (int32_t k = 0; k < kExtensionBytes && entry[kBaseNameBytes + k] != ' '; ++k)
    name[length++] = char16_t(entry[kBaseNameBytes + k]);
  return length > 1 ? scan.RawExtOfName(reader.device, name, length) : -1;
}

// The first candidate where the signature search found a file of the
// entry's type and that is free; else the first such candidate at all, a
// guess since another file holds it now. Cluster -1: none found.
FatClusterFind PlaceByRawType(FatReader& reader, int32_t type, uint32_t entryCluster, bool checkFat) {
  const DeviceScanResults& scan = ScanResults();
  FatClusterFind typed;
  for (uint64_t c = FirstWithLowWord(entryCluster); c <= reader.highestCluster; c += kFatLowWordStep) {
    const int64_t at = reader.FatClusterOffset(c);
    // The signature search is asked by device position, hence volumeStart on top of the cluster's
    // offset.
    if (at < 0 || scan.RawFoundTypeAt(reader.device, type, reader.volumeStart + at) < 0) continue;
    if (!checkFat || IsFree(reader, c, 1)) return FatClusterFind{int64_t(c), false};
    if (typed.cluster < 0) typed = FatClusterFind{int64_t(c), true};
  }
  return typed;
}

// The candidate whose sector holding the file's last byte ends with zeros
// right after it (and has data before); else one whose sector is all zero.
FatClusterFind PlaceDeletedFile(FatReader& reader, uint64_t start, uint32_t entryCluster, uint64_t size,
                                DevIoFlags flags, bool checkFat) {
  // The fallback when no sector fits: the start handed in, marked as a guess only if it differs
  // from entryCluster.
  FatClusterFind found{int64_t(start), start != entryCluster};
  const uint32_t sector = reader.bytesPerSector;
  // A size that exactly fills its last sector leaves no bytes after the end to judge by.
  if (sector == 0 || size % sector == 0 || reader.clusterSize == 0) return found;
  // The size is no multiple of a sector here, so dividing and adding one rounds up. With 512-byte
  // sectors and 4096-byte clusters, 5000 bytes need 2 clusters; the last sector starts at 4608 and
  // holds 392 bytes of the file, so its bytes 392 to 511 must be zero. The file is taken to lie in
  // one piece.
  const uint64_t needed = size / reader.clusterSize + 1;
  const int64_t lastSector = int64_t(size / sector) * sector;
  const size_t tail = size_t(size % sector);
  std::vector<uint8_t> bytes(sector);
  int64_t zeroSector = -1;
  for (uint64_t c = FirstWithLowWord(entryCluster); c <= reader.highestCluster; c += kFatLowWordStep) {
    if (checkFat && !IsFree(reader, c, needed)) continue;
    const int64_t at = reader.FatClusterOffset(c);
    if (at < 0 || ReadVolumeBytes(reader, at + lastSector, bytes, flags) != kDevOk) continue;
    const auto zero = [](uint8_t b) { return b == 0; };
    const bool restZero = std::all_of(bytes.begin() + ptrdiff_t(tail), bytes.end(), zero);
    const bool headZero = std::all_of(bytes.begin(), bytes.begin() + ptrdiff_t(tail), zero);
    if (restZero && !headZero) return FatClusterFind{int64_t(c), false};
    // An all-zero sector is weaker evidence, since unused space looks the same; the first one is
    // kept in case no better candidate follows.
    if (restZero && zeroSector < 0) zeroSector = int64_t(c);
  }
  if (zeroSector >= 0) return FatClusterFind{zeroSector, uint64_t(zeroSector) != entryCluster};
  return found;
}

// The last check of a chosen cluster. 0 stands only without an entry, for ".." (which names the
// root that way) and for an empty file. 1, numbers past the volume's highest cluster and negative
// ones, which turn huge in the unsigned comparison, become the -1 result.
FatClusterFind Validated(FatReader& reader, FatClusterFind f, const uint8_t* entry) {
  if (f.cluster == 0) {
    const bool dotDot = entry && std::memcmp(entry, kDotDotName, kFatShortNameBytes) == 0;
    const bool empty = entry && !(entry[fat_entry::kAttributes] & kFatAttrDirectory) &&
                       LoadLe32(entry + fat_entry::kSize) == 0;
    if (!entry || dotDot || empty) return f;
    return FatClusterFind{};
  }
  if (f.cluster == 1 || f.cluster > kMaxFat32Cluster || uint64_t(f.cluster) > reader.highestCluster)
    return FatClusterFind{};
  return f;
}

}  // namespace

bool FatIsDirectoryStart(FatReader& reader, uint64_t cluster, int64_t parent, DevIoFlags flags) {
  const int64_t at = reader.FatClusterOffset(cluster);
  if (at < 0) return false;
  uint8_t pair[2 * kFatDirEntryBytes] = {};
  if (ReadVolumeBytes(reader, at, pair, flags) != kDevOk) return false;
  const uint8_t* dot = pair;
  const uint8_t* dotDot = pair + kFatDirEntryBytes;
  if (std::memcmp(dot, kDotName, kFatShortNameBytes) != 0 || std::memcmp(dotDot, kDotDotName, kFatShortNameBytes))
    return false;
  // Intact dot names are not enough: the "." entry must name this very cluster, or the pair
  // belongs to a directory that began elsewhere.
  if (FatDirEntryFirstCluster(dot) != cluster) return false;
  if (parent < 0) return true;
  const uint64_t up = FatDirEntryFirstCluster(dotDot);
  // ".." stores 0 when the parent is the root, while the caller may pass the root's real number.
  // With the root at cluster 2 and parent 2, both 2 and 0 match.
  return up == uint64_t(parent) || (parent == int64_t(reader.rootCluster) && up == 0);
}

FatClusterFind FatFindDirCluster(FatReader& reader, const uint8_t* entry, int64_t parent, DevIoFlags flags,
                                 uint32_t candidate, bool checkFat) {
  uint32_t cluster = entry ? FatDirEntryFirstCluster(entry) : candidate;
  FatClusterFind f{int64_t(cluster), false};
  if (reader.params.fatType != kFatType32 || (entry && !FatDirEntryIsDeleted(entry))) return Validated(reader, f, entry);
  const bool directory = !entry || (entry[fat_entry::kAttributes] & kFatAttrDirectory);
  const uint64_t size = entry ? LoadLe32(entry + fat_entry::kSize) : 0;
  // A high word that is still there needs no search. A directory must yet prove itself by its dot
  // pair; a file's number is only range-checked.
  if (cluster >= kFatLowWordStep) {
    if (directory && !FatIsDirectoryStart(reader, cluster, parent, flags)) return FatClusterFind{};
    return Validated(reader, f, entry);
  }
  if (!directory && size == 0) return Validated(reader, f, entry);
  // A higher high word in the candidate is taken over: candidate 30000h with cluster 29Bh gives
  // 3029Bh. The candidate loops mask it off again, so it matters for the free-run lookup and the
  // fallback.
  if ((candidate >> 16) > (cluster >> 16)) cluster = (candidate & ~(kFatLowWordStep - 1)) | cluster;
  if (directory) {
    f.cluster = FindDirectory(reader, uint32_t(FirstWithLowWord(cluster)), parent, flags, checkFat);
    return f.cluster < 0 ? FatClusterFind{} : Validated(reader, f, entry);
  }
  uint64_t start = cluster;
  if (checkFat) {
    const int64_t free = reader.cache.FindFreeByLowWord(cluster, size);
    // Without a free run the file is not placed at all, not even where the signature search found
    // one of its type.
    if (free < 0) return FatClusterFind{};
    start = uint64_t(free);
  }
  // A signature hit outranks the zero-tail test, which runs only when the type is unknown or no
  // candidate has a hit.
  if (const int32_t type = RawTypeOfEntry(reader, entry); type >= 0) {
    const FatClusterFind raw = PlaceByRawType(reader, type, cluster, checkFat);
    if (raw.cluster >= 0) return Validated(reader, raw, entry);
  }
  return Validated(reader, PlaceDeletedFile(reader, start, cluster, size, flags, checkFat), entry);
}

}  // namespace zova
