/*
 * Judges whether a stretch of the volume holds a root directory, reading it in pieces of at most
 * one cluster. Each piece read is first judged as a whole, then walked entry by entry, and live
 * subdirectories are followed to their first cluster until one is confirmed by its dot pair. One
 * RegionState runs through all the pieces, so an end mark in one affects how later ones count. The
 * collected signs are turned into a verdict at the end.
 */
#include "fs/fat/fat_dir_region.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/endian.h"
#include "fs/fat/fat_classify.h"
#include "fs/fat/fat_dir_entry.h"

namespace zova {
namespace {

using namespace fat_entry;

constexpr uint64_t kMaxPieceBytes = 4u << 20;  // the largest FAT cluster
constexpr size_t kDotPairBytes = 2 * kFatDirEntryBytes;
// Padded to the 11 bytes of a stored name; the comparison stops before the literal's NUL.
constexpr char kDotName[] = ".          ";
constexpr char kDotDotName[] = "..         ";

struct RegionState {
  bool endSeen = false;
  // Limits entries found after the end mark to one bad sign for the whole region, however many
  // there are.
  bool badAfterEndCounted = false;
  int badSigns = 0;
  int readErrors = 0;
  int goodSectors = 0;
  bool confirmed = false;
  CopyState subdirectory = kCopyAbsent;
};

bool IsLiveDirectory(const uint8_t* e) {
  const uint8_t a = e[kAttributes];
  return !FatDirEntryIsDeleted(e) && !FatIsLongNameEntry(e) && (a & kFatAttrDirectory) && !(a & kFatAttrVolume);
}

// The "." of a subdirectory names its own cluster and ".." the root.
bool DotPairFits(const uint8_t* pair, uint32_t cluster) {
  const uint8_t* dotDot = pair + kFatDirEntryBytes;
  return std::memcmp(pair, kDotName, kFatShortNameBytes) == 0 && FatDirEntryFirstCluster(pair) == cluster &&
         std::memcmp(dotDot, kDotDotName, kFatShortNameBytes) == 0 && LoadLe16(dotDot + kClusterLow) == 0;
}

void FollowSubdirectory(FatByteSource& source, const FatDirRegion& region, DevIoFlags flags, const uint8_t* e,
                        RegionState& s) {
  const uint32_t cluster = FatDirEntryFirstCluster(e);
  // Data clusters are numbered from 2, so this test must come before the subtraction below, which
  // would wrap for 0 or 1.
  if (cluster < 2 || cluster > region.highestCluster) {
    if (!s.endSeen) ++s.badSigns;
    return;
  }
  uint8_t pair[kDotPairBytes];
  // With 4096-byte clusters, cluster 5 lies 3 * 4096 = 12288 bytes after dataPosition.
  const int64_t at = region.dataPosition + int64_t(cluster - 2) * region.clusterSize;
  const bool readOk = source.Read(at, pair, flags) == kDevOk;
  if (readOk && DotPairFits(pair, cluster)) {
    s.confirmed = true;
    // A success after an earlier miss gives kCopyCorrected rather than kCopyValid.
    s.subdirectory = s.subdirectory == kCopyInvalid ? kCopyCorrected : kCopyValid;
    return;
  }
  // Entries behind the end mark may be leftovers, so a miss there is not held against the region,
  // though a fit above still confirms it.
  if (s.endSeen) return;
  ++(readOk ? s.badSigns : s.readErrors);
  if (s.subdirectory == kCopyAbsent) s.subdirectory = kCopyInvalid;
  if (s.subdirectory == kCopyValid || s.subdirectory == kCopyValidSecond) s.subdirectory = kCopyCorrected;
}

void JudgePiece(std::span<const uint8_t> piece, const FatDirRegion& region, RegionState& s) {
  const FatDirSectorResult lenient = FatCheckDirSector(piece, region.highestCluster, true);
  if (!lenient.isDirectory || lenient.dotPair) {
    if (!piece.empty() && piece[0] == kFatNameEnd) s.endSeen = true;
    if (lenient.dotPair) s.badSigns += 2;  // the root has no dot pair
    s.badSigns += lenient.badSigns;
    return;
  }
  // Only the strict pass adds its signs here; adding the lenient ones too could count the same
  // fault twice.
  const FatDirSectorResult strict = FatCheckDirSector(piece, region.highestCluster, false);
  if (strict.isDirectory) ++s.goodSectors;
  s.badSigns += strict.badSigns;
}

void WalkPieceEntries(FatByteSource& source, const FatDirRegion& region, DevIoFlags flags,
                      std::span<const uint8_t> piece, RegionState& s) {
  for (size_t at = 0; at + kFatDirEntryBytes <= piece.size(); at += kFatDirEntryBytes) {
    const uint8_t* e = piece.data() + at;
    if (e[kName] == kFatNameEnd) {
      // The walk goes on past the end mark, since later entries can still count as a bad sign or
      // lead to a subdirectory.
      s.endSeen = true;
      continue;
    }
    if (s.endSeen && !s.badAfterEndCounted) {
      ++s.badSigns;
      s.badAfterEndCounted = true;
    }
    if (!s.confirmed && IsLiveDirectory(e)) FollowSubdirectory(source, region, flags, e, s);
  }
}

}  // namespace

FatDirRegionResult FatCheckDirRegion(FatByteSource& source, const FatDirRegion& region, DevIoFlags flags) {
  // A cluster size of 0 makes the whole region one piece, within the 4 MiB limit.
  const uint64_t pieceBytes =
      std::min({region.clusterSize ? uint64_t(region.clusterSize) : region.size, region.size, kMaxPieceBytes});
  std::vector<uint8_t> buffer(pieceBytes);
  RegionState s;
  for (uint64_t done = 0; done < region.size && pieceBytes;) {
    // The last piece may be shorter: 10000 bytes in 4096-byte pieces give 4096, 4096 and 1808.
    const std::span<uint8_t> piece(buffer.data(), size_t(std::min(pieceBytes, region.size - done)));
    if (source.Read(region.position + int64_t(done), piece, flags) == kDevOk) {
      JudgePiece(piece, region, s);
    } else {
      ++s.readErrors;
    }
    WalkPieceEntries(source, region, flags, piece, s);
    done += piece.size();
  }
  const bool troubled = s.badSigns || s.readErrors;
  FatDirRegionResult r;
  r.subdirectory = s.subdirectory;
  // One confirmed subdirectory or one good piece is enough evidence, and trouble then only lowers
  // the verdict to corrected. An empty region has neither evidence nor trouble and comes out as
  // absent.
  if (s.confirmed || s.goodSectors)
    r.verdict = troubled ? kCopyCorrected : kCopyValid;
  else
    r.verdict = troubled ? kCopyInvalid : kCopyAbsent;
  return r;
}

}  // namespace zova
