// Damaged copies of the ext fixtures, each made at test time by changing
// bytes of the superblock or of an inode: the volume opens through the
// module, the listing and the assembly end, bounded by what the volume
// holds, and the sound files still read.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>

#include "base/endian.h"
#include "fs/common/progress_test_support.h"
#include "fs/ext/ext_test_device.h"
#include "fs/ext/ext_volume.h"

namespace zova {
namespace {

constexpr const char* kSoundPath = "A long file name with spaces.txt";
constexpr const char* kSoundMd5 = "d85a315394beb23bdb8a8b5ecab64939";

void WriteAt(const std::filesystem::path& image, int64_t at, const std::vector<uint8_t>& bytes) {
  std::fstream f(image, std::ios::binary | std::ios::in | std::ios::out);
  f.seekp(at);
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  ASSERT_TRUE(f.good());
}

struct Read {
  std::string md5;
  int64_t bytes = 0;
  FsStatus status = kFsOk;
};

Read Md5Of(FsVolume& volume, VfsItemId id) {
  FileRef ref;
  if (!volume.VolumeReadItemEntry(id, 0, nullptr, 0, &ref, nullptr)) return Read{"", 0, kFsNotMapped};
  test::ExtDeviceVolume::Content c = test::ExtDeviceVolume::ReadAll(ref);
  const FsStatus handle = ref.reader ? ref.reader->GetHandleStatus(ref.handle) : kFsNotMapped;
  FileRefClose(ref);
  return Read{test::Md5Hex(c.bytes), int64_t(c.bytes.size()), c.status != kFsOk ? c.status : handle};
}

// The largest total a scan progress title ("...~# done/total") showed.
uint64_t LargestScanTotal(const test::ProgressViews& views) {
  uint64_t largest = 0;
  for (const test::WalkProgressText& t : views.texts) {
    const size_t slash = t.title.rfind('/');
    if (slash != std::string::npos) largest = std::max<uint64_t>(largest, std::stoull(t.title.substr(slash + 1)));
  }
  return largest;
}

// Byte field of inode n on the image (the volume starts at byte 0).
int64_t InodeField(test::ExtDeviceVolume& ext, int64_t n, int64_t field) {
  std::vector<uint8_t> inode(ext.params().inodeSize);
  const ExtInodeRead read = ExtReadInode(*ext.reader(), n, inode, ExtIo{});
  return read.ok ? read.position + field : -1;
}

// The inode number the fixture's listing gives a path.
int64_t InodeOf(const std::string& fixture, const std::string& path) {
  for (const test::FlsRow& r : test::ParseFls(test::ReadText("local/" + fixture + ".fls.txt"), 0))
    if (r.path == path && !r.deleted) return r.inode;
  return -1;
}

constexpr int64_t kSizeLow = 4;
constexpr int64_t kSizeHigh = 108;

struct Patch {
  int64_t offset;  // from the place the case finds
  std::vector<uint8_t> bytes;
};

struct Damage {
  const char* label;
  const char* fixture;
  // Where the patches go, found on the sound volume.
  std::function<int64_t(test::ExtDeviceVolume&, const std::string&)> at;
  std::vector<Patch> patches;
  const char* damagedFolder;  // flagged, the entries of its blocks still listed
  const char* damagedFile;    // flagged, read no further than its blocks
};

int64_t Superblock(test::ExtDeviceVolume&, const std::string&) { return int64_t(kExtSuperblockOffset); }
int64_t DocsInode(test::ExtDeviceVolume& ext, const std::string& fixture) {
  return InodeField(ext, InodeOf(fixture, "docs"), 0);
}
int64_t ReadmeInode(test::ExtDeviceVolume& ext, const std::string& fixture) {
  return InodeField(ext, InodeOf(fixture, "README.TXT"), 0);
}

TEST(ExtDamage, DamagedCountsAndSizesAreBoundedByTheVolume) {
  const std::vector<uint8_t> ones = {0xFF, 0xFF, 0xFF, 0xFF};
  const Patch hugeFolder = {kSizeHigh + 3, {0x02}};  // about 1.4 * 10^17 bytes
  const std::vector<Patch> largestSize = {{kSizeLow, ones}, {kSizeHigh, {0xFF, 0xFF, 0xFF, 0x7F}}};
  const Damage cases[] = {
      {"s_inodes_count all ones", "ext2", Superblock, {{0, ones}}, nullptr, nullptr},
      {"folder size of 10^17 bytes, ext2", "ext2", DocsInode, {hugeFolder}, "docs", nullptr},
      {"folder size of 10^17 bytes, ext3", "ext3", DocsInode, {hugeFolder}, "docs", nullptr},
      {"file size 2^63 - 1, ext2", "ext2", ReadmeInode, largestSize, nullptr, "README.TXT"},
  };
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.label);
    test::TempFolder folder("zova-ext-damage");
    const std::filesystem::path image = folder.Unpack(std::string("local/") + c.fixture + ".img.xz", "volume.img");
    ExtParams sound{};
    int64_t at = -1;
    {
      test::ExtDeviceVolume before(image, 0);
      ASSERT_NE(before.reader(), nullptr);
      sound = before.params();
      at = c.at(before, c.fixture);
    }
    ASSERT_GT(at, 0);
    for (const Patch& p : c.patches) WriteAt(image, at + p.offset, p.bytes);
    test::ExtDeviceVolume ext(image, 0);
    ASSERT_NE(ext.reader(), nullptr);
    ExtVolume volume(*ext.reader());
    test::ProgressViews views;
    std::map<std::string, test::Listed> byPath;
    for (const test::Listed& l : test::ListTree(volume)) byPath[l.path] = l;
    ASSERT_TRUE(byPath.count(kSoundPath));
    EXPECT_EQ(Md5Of(volume, byPath[kSoundPath].id).md5, kSoundMd5);
    if (c.damagedFolder) {
      const std::string name = c.damagedFolder;
      ASSERT_TRUE(byPath.count(name));
      EXPECT_TRUE(volume.Attr(byPath[name].id.node).flags & kVfsReadError);
      EXPECT_TRUE(byPath.count(name + "/report-2024.md")) << "the entries of its blocks";
    }
    if (c.damagedFile) {
      ASSERT_TRUE(byPath.count(c.damagedFile));
      const Read r = Md5Of(volume, byPath[c.damagedFile].id);
      EXPECT_LE(r.bytes, int64_t(sound.blockSize)) << "one block mapped";
      EXPECT_NE(r.status, kFsOk);
    }
    ASSERT_TRUE(volume.VolumeAssembleVfs(nullptr, 0));
    EXPECT_LE(LargestScanTotal(views), uint64_t(ExtGroupCount(sound)) * sound.inodesPerGroup);
  }
}

}  // namespace
}  // namespace zova
