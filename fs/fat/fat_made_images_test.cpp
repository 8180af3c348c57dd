// Volumes made at test time by mkfs.fat, mtools and mkfs.exfat in the
// geometries the fixtures lack (4 KiB sectors, 64 KiB clusters), walked by
// the cursor and the reader and compared with what was written and with
// fls.
#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <fstream>
#include <regex>

#include "base/codepage.h"
#include "fs/fat/fat_image_test_support.h"
#include "volume/fixed_folders.h"

namespace zova {
namespace {

using test::FatImage;
using test::FatTreeWalk;
using test::TempFolder;

bool HasTool(const char* name) {
  return std::system(("command -v " + std::string(name) + " >/dev/null 2>&1").c_str()) == 0;
}

#define REQUIRE_TOOLS(...)                                                                  \
  for (const char* tool : {__VA_ARGS__})                                                    \
    if (!HasTool(tool))                                                                     \
  GTEST_SKIP() << tool << " is not installed (Debian packages dosfstools, exfatprogs, mtools, sleuthkit)"

// Runs a shell command in the folder; its standard output, or "" on failure.
std::string Shell(const TempFolder& dir, const std::string& command, bool* ok = nullptr) {
  const std::string out = (dir / "out.txt").string();
  const std::string line =
      "cd '" + dir.path().string() + "' && { " + command + " ; } > '" + out + "' 2>/dev/null";
  const bool done = std::system(line.c_str()) == 0;
  if (ok) *ok = done;
  const std::vector<uint8_t> text = test::ReadBytes(out);
  return done ? std::string(text.begin(), text.end()) : "";
}

std::vector<uint8_t> Pattern(size_t n, uint32_t seed) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = uint8_t((i * 2654435761u + seed) >> 13);
  return bytes;
}

// What was written: path -> md5 (deleted files too).
struct Written {
  std::map<std::string, std::string> live;
  std::map<std::string, std::string> deleted;
};

// A tree through mtools: long names, case, a nested folder, a big file, a
// file fragmented around another, and a deleted one whose clusters stay free.
Written Populate(const TempFolder& dir, const std::string& image) {
  Written w;
  const std::string m = "MTOOLS_SKIP_CHECK=1 ";
  auto put = [&](const std::string& name, const std::vector<uint8_t>& data) {
    dir.WriteBytes("file.bin", data);
    bool ok = false;
    Shell(dir, m + "mcopy -o -i '" + image + "' file.bin '::/" + name + "'", &ok);
    EXPECT_TRUE(ok) << name;
    return test::Md5Hex(data);
  };
  bool ok = false;
  Shell(dir, m + "mmd -i '" + image + "' ::/Folder ::/Folder/Nested", &ok);
  EXPECT_TRUE(ok);
  w.live["A long file name with spaces.txt"] = put("A long file name with spaces.txt", Pattern(1500, 1));
  w.live["lower.txt"] = put("lower.txt", Pattern(70, 2));
  w.live["Folder/Nested/deep.bin"] = put("Folder/Nested/deep.bin", Pattern(20000, 3));
  w.live["big.bin"] = put("big.bin", Pattern(300000, 4));
  put("gap.bin", Pattern(5000, 5));
  w.live["after.bin"] = put("after.bin", Pattern(3000, 6));
  Shell(dir, m + "mdel -i '" + image + "' ::/gap.bin", &ok);
  EXPECT_TRUE(ok);
  w.live["fragmented.bin"] = put("fragmented.bin", Pattern(200000, 7));
  const std::string gone = put("Folder/Gone with a long name.txt", Pattern(900, 8));
  Shell(dir, m + "mdel -i '" + image + "' '::/Folder/Gone with a long name.txt'", &ok);
  EXPECT_TRUE(ok);
  w.deleted["Folder/Gone with a long name.txt"] = gone;
  return w;
}

struct Made {
  const char* what;
  const char* mkfs;  // options of mkfs.fat
  int64_t kib;
  uint32_t sectorSize;
  uint32_t clusterBytes;
  bool withFls;  // compared with fls too (which takes fewer than 65525 clusters
                 // for FAT16, and reads the whole of a 4 GiB image)
};

TEST(FatMadeImages, TheReaderWalksWhatMtoolsWrote) {
  REQUIRE_TOOLS("mkfs.fat", "mcopy", "mmd", "mdel", "fls");
  const Made cases[] = {
      {"FAT32 with 4 KiB sectors", "-F 32 -S 4096 -s 1", 300 * 1024, 4096, 4096, true},
      {"FAT32 with 64 KiB clusters", "-F 32 -S 512 -s 128", 4200 * 1024, 512, 65536, false},
      {"a small FAT32", "-F 32 -S 512 -s 1", 64 * 1024, 512, 512, false},
  };
  for (const Made& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder dir("zova-fat");
    bool ok = false;
    Shell(dir, "mkfs.fat " + std::string(c.mkfs) + " -n MADE -C volume.img " + std::to_string(c.kib), &ok);
    ASSERT_TRUE(ok);
    const Written w = Populate(dir, "volume.img");
    FatImage image(dir / "volume.img", 0, c.sectorSize);
    ASSERT_TRUE(image.found);
    EXPECT_EQ(image.params.fatType, kFatType32);
    EXPECT_EQ(image.params.bytesPerSector, c.sectorSize);
    EXPECT_EQ(image.params.bytesPerSector * image.params.sectorsPerCluster, c.clusterBytes);
    FatTreeWalk walk(image.reader());
    walk.Run();
    ASSERT_EQ(walk.rootStatus, kFsOk);
    std::map<std::string, const test::WalkedItem*> byPath;
    for (const test::WalkedItem& i : walk.items) byPath[i.path] = &i;
    for (const auto& [path, md5] : w.live) {
      SCOPED_TRACE(path);
      ASSERT_TRUE(byPath.count(path));
      EXPECT_FALSE(byPath[path]->deleted);
      EXPECT_EQ(byPath[path]->md5, md5);
    }
    for (const auto& [path, md5] : w.deleted) {
      SCOPED_TRACE(path);
      ASSERT_TRUE(byPath.count(path));
      EXPECT_TRUE(byPath[path]->deleted);
      EXPECT_EQ(byPath[path]->md5, md5);
      EXPECT_EQ(byPath[path]->overwritten, 0u);
    }
    if (c.withFls) {
      const std::string fls = Shell(dir, "fls -r -p volume.img");
      EXPECT_EQ(test::WalkedAsFls(walk.items), test::FlsItems(fls));
    }
  }
}

// Deleting a file marks its long-name entries as it marks its short one: the
// chain in front of a deleted entry still names it, as fls shows, whatever
// the name's first character (the one the short entry lost) was.
TEST(FatMadeImages, DeletedEntriesKeepTheirLongNames) {
  REQUIRE_TOOLS("mkfs.fat", "mcopy", "mdel", "fls");
  CodepageDefaultsInit();  // CP850, as the program starts, and as mtools writes short names
  TempFolder dir("zova-fat-names");
  bool ok = false;
  Shell(dir, "mkfs.fat -n NAMES -C volume.img 8192", &ok);
  ASSERT_TRUE(ok);
  const std::string m = "MTOOLS_SKIP_CHECK=1 ";
  const char* names[] = {"Übersicht März.xlsx", "日本語のメモ.txt", "thirteen char", "A long name, deleted.txt",
                         "kept alive.txt"};
  for (size_t i = 0; i < std::size(names); ++i) {
    dir.WriteBytes("file.bin", Pattern(600 + 100 * i, uint32_t(i)));
    Shell(dir, m + "mcopy -i volume.img file.bin '::/" + names[i] + "'", &ok);
    ASSERT_TRUE(ok) << names[i];
  }
  for (size_t i = 0; i + 1 < std::size(names); ++i) {
    Shell(dir, m + "mdel -i volume.img '::/" + names[i] + "'", &ok);
    ASSERT_TRUE(ok) << names[i];
  }
  FatImage image(dir / "volume.img", 0, 512);
  ASSERT_TRUE(image.found);
  FatTreeWalk walk(image.reader());
  walk.Run();
  ASSERT_EQ(walk.rootStatus, kFsOk);
  const std::string fls = Shell(dir, "fls -r -p volume.img");
  EXPECT_EQ(test::WalkedAsFls(walk.items), test::FlsItems(fls)) << fls;
}

// mkfs.exfat takes the sector size of the device it formats: a loop device
// with 4 KiB logical sectors gives BytesPerSectorShift 12. That needs root
// and loop devices; the test is skipped without them.
class LoopDevice {
 public:
  LoopDevice(const TempFolder& dir, const std::string& image) : dir_(dir) {
    name_ = Shell(dir, "losetup -f --show -b 4096 '" + image + "'");
    while (!name_.empty() && (name_.back() == '\n' || name_.back() == ' ')) name_.pop_back();
  }
  ~LoopDevice() {
    if (!name_.empty()) Shell(dir_, "losetup -d '" + name_ + "'");
  }
  const std::string& name() const { return name_; }

 private:
  const TempFolder& dir_;
  std::string name_;
};

TEST(FatMadeImages, ExfatWith4KiBSectors) {
  REQUIRE_TOOLS("mkfs.exfat", "losetup");
  TempFolder dir("zova-fat");
  std::ofstream(dir / "volume.img").close();
  std::filesystem::resize_file(dir / "volume.img", 64 << 20);
  {
    LoopDevice loop(dir, (dir / "volume.img").string());
    if (loop.name().empty()) GTEST_SKIP() << "no loop device with 4 KiB sectors (needs root)";
    bool ok = false;
    Shell(dir, "mkfs.exfat -L EXFAT4K '" + loop.name() + "'", &ok);
    ASSERT_TRUE(ok);
  }
  FatImage image(dir / "volume.img", 0, 4096);
  ASSERT_TRUE(image.found);
  EXPECT_EQ(image.params.fatType, kFatTypeExfat);
  EXPECT_EQ(image.params.bytesPerSector, 4096u);
  // The root holds the bitmap and the up-case table; the table is the one
  // of the 512-byte fixture (exfat.md5.txt: $UPCASE_TABLE).
  FileRef root;
  ASSERT_EQ(image.reader().FatHandleOpenRoot(root, kIoNone), kFsOk);
  FatDirCursor cursor;
  ASSERT_TRUE(cursor.Open(image.reader(), static_cast<FatHandle*>(root.handle)->extents, {}));
  std::vector<std::string> names;
  std::string upcase;
  do {
    if (!cursor.realEntry) continue;
    names.push_back(test::Utf8(cursor.longName, cursor.longNameLength));
    FatHandle source;
    source.entry = cursor.record;
    FileRef item;
    ASSERT_EQ(image.reader().FatHandleOpenFrom(item, source, kIoNone), kFsOk);
    FsStatus status = kFsOk;
    const std::vector<uint8_t> data = test::ReadAll(item, status);
    EXPECT_EQ(status, kFsOk);
    if (names.back() == "$Upcase") upcase = test::Md5Hex(data);
    FileRefClose(item);
  } while (cursor.Advance());
  FileRefClose(root);
  EXPECT_EQ(names, (std::vector<std::string>{"$Bitmap", "$Upcase"}));
  EXPECT_EQ(upcase, "ac9963c2a3292858c4f109763d721dfa");
  EXPECT_NE(image.reader().bitmapCluster, 0u);
}

// A card whose FAT32 root cluster was overwritten: the boot sector and the
// FATs stand, the root lists nothing, and All Found's cluster scan brings
// back the folders with their files under the root.
TEST(FatMadeImages, TheFoldersOfAnOverwrittenFat32RootComeBackInAllFound) {
  REQUIRE_TOOLS("mkfs.fat", "mcopy", "mmd", "fsstat");
  TempFolder dir("zova-fat-card");
  bool ok = false;
  Shell(dir, "mkfs.fat -F 32 -s 1 -n CARD -C card.img 40960", &ok);
  ASSERT_TRUE(ok);
  const std::string m = "MTOOLS_SKIP_CHECK=1 ";
  Shell(dir, m + "mmd -i card.img ::/DCIM ::/DCIM/100CANON ::/Music ::/Docs", &ok);
  ASSERT_TRUE(ok);
  const std::map<std::string, std::vector<uint8_t>> files = {
      {"DCIM/100CANON/IMG_0001.JPG", Pattern(5000, 11)}, {"DCIM/IMG_0002.JPG", Pattern(3000, 12)},
      {"Music/A song with a long name.mp3", Pattern(20000, 13)}, {"Docs/readme.txt", Pattern(777, 14)},
      {"in the root.txt", Pattern(900, 15)}};
  for (const auto& [path, data] : files) {
    dir.WriteBytes("file.bin", data);
    Shell(dir, m + "mcopy -i card.img file.bin '::/" + path + "'", &ok);
    ASSERT_TRUE(ok) << path;
  }
  const std::string fsstat = Shell(dir, "fsstat card.img");
  std::smatch root;
  ASSERT_TRUE(std::regex_search(fsstat, root, std::regex(R"(Root Directory: (\d+) - )")));
  const int64_t rootSector = std::stoll(root[1]);
  {
    std::fstream f(dir / "card.img", std::ios::in | std::ios::out | std::ios::binary);
    const std::vector<uint8_t> noise = Pattern(512, 99);
    f.seekp(rootSector * 512);
    f.write(reinterpret_cast<const char*>(noise.data()), std::streamsize(noise.size()));
  }
  FatImage image(dir / "card.img", 0, 512);
  ASSERT_TRUE(image.found);
  FatVolume volume(image.reader());
  VolumeEnsureExtraRoot(volume);
  ASSERT_TRUE(FatAssembleVfs(volume, FatAssemblyChoice::kRescan));
  std::map<std::string, std::string> listed;
  VolumeWalkTree(volume, [&](const VolumeWalkEntry& e) {
    if (!e.folder) listed[e.path] = test::WalkedMd5(volume, e);
  });
  for (const auto& [path, data] : files) {
    if (path.find('/') == std::string::npos) continue;  // its entry was in the overwritten root
    const std::string tail = path.substr(path.find('/'));
    const auto at = std::find_if(listed.begin(), listed.end(), [&](const auto& item) {
      const std::string& p = item.first;
      return p.size() > tail.size() && p.compare(p.size() - tail.size(), tail.size(), tail) == 0;
    });
    ASSERT_NE(at, listed.end()) << path;
    EXPECT_EQ(at->second, test::Md5Hex(data)) << path;
  }
}

}  // namespace
}  // namespace zova
