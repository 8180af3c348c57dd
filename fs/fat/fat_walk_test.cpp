// The real images walked with the parsers alone: directories through their
// chains, names from the entries (long names, the case byte, exFAT sets),
// and the files' data through their chains, against fls and icat.
#include <gtest/gtest.h>

#include <map>

#include "base/digest.h"
#include "base/endian.h"
#include "fs/fat/exfat_boot.h"
#include "fs/fat/exfat_entry_set.h"
#include "fs/fat/fat_boot.h"
#include "fs/fat/fat_chain.h"
#include "fs/fat/fat_lfn.h"
#include "fs/fat/fat_names.h"
#include "fs/fat/fat_root.h"
#include "fs/fat/fat_image_test_support.h"
#include "fs/fat/fat_test_support.h"

namespace zova {
namespace {

using test::MemorySource;

constexpr uint64_t kMaxDirBytes = 2u << 20;
// The root is depth 0, so directories down to depth 8 are read and a folder found at depth 8 is
// listed but not entered. This bounds the recursion when a stale directory leads back to one above
// it.
constexpr int kMaxDepth = 8;

std::string Md5Hex(const std::vector<uint8_t>& data) {
  uint8_t digest[kMd5DigestSize];
  Md5Buffer(data.data(), data.size(), digest);
  std::string hex;
  for (uint8_t b : digest) {
    static constexpr char kDigits[] = "0123456789abcdef";
    hex += kDigits[b >> 4];
    hex += kDigits[b & 15];
  }
  return hex;
}

// Walks one volume depth first, adding each folder before its contents, so items keeps the on-disk
// order that the test compares without sorting. The source is held by reference and must outlive
// the walk.
class ImageWalk {
 public:
  ImageWalk(MemorySource& source, const FatParams& p) : source_(source), p_(p), cache_(source, p) {}

  // "d path" or "r * path" for every item, and the md5 of live files.
  std::vector<std::string> items;
  std::map<std::string, std::string> md5;

  void Run() {
    const FatRootPlace root = FatRootPlaceOf(p_);
    // FAT12 and FAT16 keep the root in a fixed run of sectors outside the cluster area; for the
    // other types it is a cluster chain like any directory.
    if (p_.fatType == kFatType12 || p_.fatType == kFatType16) {
      Walk(Bytes(FatSectorPosition(p_, root.rootSector), root.rootBytes), "", 0, false);
    } else {
      Walk(ChainBytes(p_.rootCluster, true, 0, false, kMaxDirBytes), "", 0, false);
    }
  }

 private:
  std::vector<uint8_t> Bytes(int64_t position, uint64_t size) {
    std::vector<uint8_t> out(static_cast<size_t>(size));
    source_.Read(position, out, kIoNone);
    return out;
  }

  int64_t ClusterPosition(uint64_t cluster) {
    // Cluster numbers start at 2: with 8 sectors per cluster, cluster 5 lies 24 sectors after
    // dataStartSector. A number below 2 would wrap the unsigned subtraction.
    return FatSectorPosition(p_, p_.dataStartSector + (cluster - 2) * p_.sectorsPerCluster);
  }

  std::vector<uint8_t> ChainBytes(uint64_t first, bool directory, uint64_t size, bool contiguous, uint64_t limit) {
    const uint64_t clusterBytes = uint64_t(p_.bytesPerSector) * p_.sectorsPerCluster;
    // Rounds up to whole clusters: 5000 bytes in clusters of 4096 give 2. A size of 0 gives 0,
    // which the contiguous case raises to one cluster.
    const uint64_t clusters = (size + clusterBytes - 1) / clusterBytes;
    std::vector<FatClusterRun> runs;
    if (contiguous)
      runs.push_back({first, std::max<uint64_t>(clusters, 1)});
    else
      runs = FatChainToExtents(cache_, first, directory, directory ? 0 : clusters, true).runs;
    std::vector<uint8_t> out;
    for (const FatClusterRun& r : runs) {
      const std::vector<uint8_t> piece = Bytes(ClusterPosition(r.first), r.count * clusterBytes);
      out.insert(out.end(), piece.begin(), piece.end());
      if (out.size() >= limit) break;
    }
    // Whole runs were read, so the tail is cut here; callers pass a file's size as the limit to
    // drop the slack of its last cluster. A chain that is too short stays short and shows up as a
    // wrong md5.
    out.resize(std::min<uint64_t>(out.size(), limit));
    return out;
  }

  void Add(const std::string& path, bool directory, bool deleted) {
    items.push_back(std::string(directory ? "d " : "r ") + (deleted ? "* " : "") + path);
  }

  // Everything inside a deleted directory counts as deleted, as fls lists it.
  void Walk(const std::vector<uint8_t>& dir, const std::string& prefix, int depth, bool inDeleted) {
    if (p_.fatType == kFatTypeExfat)
      WalkExfat(dir, prefix, depth, inDeleted);
    else
      WalkFat(dir, prefix, depth, inDeleted);
  }

  void WalkFat(const std::vector<uint8_t>& dir, const std::string& prefix, int depth, bool inDeleted) {
    for (size_t i = 0; (i + 1) * kFatDirEntryBytes <= dir.size(); ++i) {
      const uint8_t* e = dir.data() + i * kFatDirEntryBytes;
      if (e[0] == kFatNameEnd) break;
      // Long-name entries are skipped because they are read backwards from the short entry they
      // belong to. Skipping "." and ".." keeps the walk from entering the same directory or its
      // parent again.
      if (FatIsLongNameEntry(e) || (e[fat_entry::kAttributes] & kFatAttrVolume) || e[0] == '.') continue;
      const bool deleted = FatDirEntryIsDeleted(e);
      // Deletion overwrites the first character of the short name, which the long name's checksum
      // covers. It is taken back from the long-name entry just before; the first entry of a
      // directory has none before it.
      const uint8_t substitute = deleted && i ? FatLfnEntryInfo(e - kFatDirEntryBytes).firstChar : 0;
      char16_t longName[kFatLongNameMax + 1];
      const int longLength =
          FatLongNameAssemble(dir, i, longName, FatShortNameChecksum(e, substitute), !deleted);
      char16_t name[kFatLongNameMax + 1];
      const int length = FatEntryWideName(e, longName, longLength, false, kFatLongNameMax, name);
      const std::string path = prefix + test::Utf8(name, length);
      const bool directory = e[fat_entry::kAttributes] & kFatAttrDirectory;
      Add(path, directory, deleted || inDeleted);
      const uint32_t first = FatDirEntryFirstCluster(e);
      const uint32_t size = LoadLe32(e + fat_entry::kSize);
      if (directory && depth < kMaxDepth) {
        // Deleted directories are entered too, as their clusters may still hold entries; what is
        // found there inherits the deleted state.
        Walk(ChainBytes(first, true, 0, false, kMaxDirBytes), path + "/", depth + 1, deleted || inDeleted);
      } else if (!directory && !deleted && !inDeleted) {
        // First cluster 0 means the file has no data, so there is no chain to follow and the md5
        // is that of empty input.
        std::vector<uint8_t> data = first ? ChainBytes(first, false, size, false, size) : std::vector<uint8_t>();
        md5[path] = Md5Hex(data);
      }
    }
  }

  void WalkExfat(const std::vector<uint8_t>& dir, const std::string& prefix, int depth, bool inDeleted) {
    for (size_t at = 0; at + kExfatEntryBytes <= dir.size();) {
      const uint8_t* e = dir.data() + at;
      if (e[0] == kExfatTypeEnd) break;
      if (ExfatEntryType(e) != kExfatTypeFile) {
        at += kExfatEntryBytes;
        continue;
      }
      // The set is the file entry plus its secondary entries: a count of 2 gives 96 bytes. It is
      // cut at the directory's end but is never under one entry, so the loop always advances.
      const size_t setBytes = std::min(dir.size() - at, (size_t(e[exfat_entry::kSecondaryCount]) + 1) * 32);
      FatEntryRecord r;
      char16_t name[kFatLongNameMax + 1];
      int length = 0;
      // A failure returns from this call only: the rest of this directory is skipped while the
      // walk of its parent goes on.
      ASSERT_TRUE(ExfatEntrySetToFatEntry(std::span<const uint8_t>(e, setBytes), r, name, &length));
      const std::string path = prefix + test::Utf8(name, length);
      const bool directory = r.entry[fat_entry::kAttributes] & kFatAttrDirectory;
      const bool deleted = !ExfatEntryInUse(e) || inDeleted;
      Add(path, directory, deleted);
      const uint32_t first = FatDirEntryFirstCluster(r.entry);
      if (directory && depth < kMaxDepth) {
        // Unlike FAT, the entry records the directory's size, which gives the number of clusters
        // to read when noFatChain says they are contiguous.
        Walk(ChainBytes(first, true, r.allocatedSize, r.noFatChain, kMaxDirBytes), path + "/", depth + 1, deleted);
      } else if (!directory && !deleted) {
        // Both the size and the limit are the valid size, so allocated bytes beyond it are not
        // hashed.
        md5[path] = Md5Hex(first ? ChainBytes(first, false, r.validSize, r.noFatChain, r.validSize)
                                 : std::vector<uint8_t>());
      }
      at += setBytes;
    }
  }

  MemorySource& source_;
  FatParams p_;
  FatTableCache cache_;
};

struct RealVolume {
  const char* image;
  const char* listing;  // without the extension
  // In units of 512 bytes from the start of the image; the two mbr-disk rows pick two volumes of
  // one disk.
  int64_t sector;
  // Checked against the number of sums parsed, so that a listing section that comes out empty
  // cannot pass unnoticed.
  size_t liveFiles;  // with md5s in the listing
};

TEST(FatRealImages, ParsersWalkTheTreeAsFlsListsIt) {
  const RealVolume volumes[] = {
      {"local/fat12.img.xz", "local/fat12", 0, 10},
      {"local/fat16.img.xz", "local/fat16", 0, 10},
      {"local/fat32.img.xz", "local/fat32", 0, 10},
      {"local/exfat.img.xz", "local/exfat", 0, 9},
      {"local/mbr-disk.img.xz", "local/mbr-disk", 2048, 10},
      {"local/mbr-disk.img.xz", "local/mbr-disk", 55296, 9},
      {"local/gpt-disk.img.xz", "local/gpt-disk", 2048, 10},
      {"external/dftt/6-fat-undel.dd.xz", "external/dftt/6-fat-undel", 0, 0},
  };
  for (const RealVolume& v : volumes) {
    SCOPED_TRACE(std::string(v.image) + " at " + std::to_string(v.sector));
    MemorySource source(test::LoadImage(v.image));
    // The image must reach beyond the volume's boot sector before it is read: for sector 2048 that
    // is more than 1049088 bytes.
    ASSERT_GT(source.bytes().size(), size_t(v.sector + 1) * 512);
    const uint8_t* boot = source.at(v.sector * 512);
    // The name field is 8 bytes, five letters padded with three spaces, and it decides which boot
    // parser supplies the parameters.
    const bool exfat = std::memcmp(boot + exfat_boot::kFileSystemName, "EXFAT   ", 8) == 0;
    const FatParams p = exfat ? ExfatParamsFromBoot(boot, kCopyAbsent, kCopyValid, 0, v.sector * 512)
                              : FatParamsFromBoot(boot, kCopyAbsent, kCopyValid, 0, v.sector * 512);
    ImageWalk walk(source, p);
    walk.Run();
    const std::string base = v.listing;
    EXPECT_EQ(walk.items, test::FlsItems(test::ListingSectionAt(base + ".fls.txt", v.sector).text));
    const auto expected = test::ListedMd5s(test::ListingSectionAt(base + ".md5.txt", v.sector).text, "allocated");
    EXPECT_EQ(expected.size(), v.liveFiles);
    for (const auto& [path, sum] : expected) {
      const auto it = walk.md5.find(path);
      // Stops the whole test at a missing path, since the iterator is dereferenced next.
      ASSERT_NE(it, walk.md5.end()) << path;
      EXPECT_EQ(it->second, sum) << path;
    }
  }
}

}  // namespace
}  // namespace zova
