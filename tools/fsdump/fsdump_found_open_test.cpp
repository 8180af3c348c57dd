// Found volumes opened headless as the Full Scan window's Open opens them,
// on images made by mkntfs, ntfscp, mkfs.vfat and mtools and then damaged:
// every file comes back with the md5 that The Sleuth Kit's icat gives on
// the volume before the damage, without --all.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/test_temp_folder.h"
#include "tools/fsdump/fsdump.h"
#include "tools/fsdump/fsdump_scan_test_support.h"

namespace zova {
namespace {

constexpr int64_t kVolumeSector = 2048;

bool Have(const std::string& tools) {
  std::string check;
  for (std::istringstream in(tools); in >> check;) {
    if (test::Shell(test::TempFolder("zova-probe"), "command -v " + check).empty()) return false;
  }
  return true;
}

// Path -> md5 of every regular file TSK lists in the image (streams as
// "path:stream"), read with icat.
std::map<std::string, std::string> TskFiles(const test::TempFolder& folder, const std::string& image) {
  std::map<std::string, std::string> out;
  std::istringstream fls(test::Shell(folder, "fls -r -p " + image));
  for (std::string line; std::getline(fls, line);) {
    const size_t tab = line.find('\t');
    if (line.rfind("r/r ", 0) != 0 || line.rfind("r/r * ", 0) == 0 || tab == std::string::npos) continue;
    const std::string address = line.substr(4, line.find(':') - 4);
    const std::string path = "/" + line.substr(tab + 1);
    if (path.find("/$") != std::string::npos || path.find("(Volume Label Entry)") != std::string::npos)
      continue;  // the file system's own
    out[path] = test::Shell(folder, "icat " + image + " " + address + " | md5sum").substr(0, 32);
  }
  return out;
}

// The same through tsk_recover, one run for a volume of many files (no
// streams).
std::map<std::string, std::string> TskRecovered(const test::TempFolder& folder, const std::string& image) {
  std::map<std::string, std::string> out;
  std::istringstream sums(test::Shell(folder, "rm -rf tsk && tsk_recover -a " + image +
                                            " tsk >/dev/null && cd tsk && find . -type f -exec md5sum {} +"));
  for (std::string line; std::getline(sums, line);) {
    const size_t dot = line.find("  ./");
    if (dot == 32 && line.find("/$") == std::string::npos) out[line.substr(dot + 3)] = line.substr(0, 32);
  }
  return out;
}

void ExpectListed(const std::map<std::string, std::string>& expected, const std::string& list) {
  const std::map<std::string, std::string> listed = test::ListedFiles(list);
  for (const auto& [path, md5] : expected) {
    const auto it = listed.find(path);
    ASSERT_NE(it, listed.end()) << path << " in\n" << list;
    EXPECT_EQ(it->second, md5) << path;
  }
}

// The volume image vol.img placed at kVolumeSector of disk.img.
std::string Place(const test::TempFolder& folder, int diskMiB) {
  return test::Shell(folder, "truncate -s " + std::to_string(diskMiB) +
                           "M disk.img && dd if=vol.img of=disk.img bs=512 seek=" + std::to_string(kVolumeSector) +
                           " conv=notrunc,sparse status=none && echo ok");
}

// A 32 MiB NTFS made by mkntfs into vol.img, with files f1.bin..fN.bin
// of growing sizes copied in by ntfscp; TSK's listing of it.
std::map<std::string, std::string> MakeNtfsOfFiles(const test::TempFolder& folder, int files) {
  const std::string made = test::Shell(
      folder, "truncate -s 32M vol.img && mkntfs -F -f -q vol.img >/dev/null && for i in $(seq 1 " +
                  std::to_string(files) +
                  "); do head -c $((i * 2501)) /dev/urandom > f$i.bin; ntfscp -q vol.img f$i.bin f$i.bin || exit 1; "
                  "done && echo ok");
  return made.find("ok") == std::string::npos ? std::map<std::string, std::string>{} : TskFiles(folder, "vol.img");
}

// Zeroes count bytes at the byte offset of the disk image.
std::string Zero(const test::TempFolder& folder, int64_t offset, int64_t count) {
  return test::Shell(folder, "dd if=/dev/zero of=disk.img bs=1 seek=" + std::to_string(offset) +
                                 " count=" + std::to_string(count) + " conv=notrunc status=none && echo ok");
}

struct FoundOpen {
  test::ScanResultLine found;  // kind empty: no result was taken
  int scanCode = -1;
  std::string list;
  int listCode = -1;
};

// The scan of the image (its folded pages too when asked), and the first
// result that take() accepts opened and listed as the window's Open opens it.
FoundOpen ScanAndOpen(const std::string& image, const std::string& kinds, bool folded,
                      const std::function<bool(const test::ScanResultLine&)>& take) {
  FoundOpen out;
  std::vector<std::string> words = {"fsdump", image, "scan", "--kinds", kinds};
  if (folded) words.push_back("--folded");
  const std::vector<test::ScanResultLine> found = test::ScanResults(test::Dump(words, out.scanCode));
  size_t n = 0;
  while (n < found.size() && !take(found[n])) ++n;
  if (n == found.size()) return out;
  out.found = found[n];
  words.insert(words.end(), {"--open", std::to_string(n + 1), "list"});
  out.list = test::Dump(words, out.listCode);
  return out;
}

// An NTFS whose boot sector and first 16 MFT records are zeroed (its backup
// boot sector and $MFTMirr stay): the scan finds it, and its open lists the
// files the MFT still holds, as the window shows them under its root.
TEST(FsDumpFoundOpenTest, AnNtfsWithoutItsRootListsItsFilesWithoutAll) {
  if (!Have("mkntfs ntfscp fls icat")) GTEST_SKIP() << "mkntfs, ntfscp and sleuthkit are needed";
  test::TempFolder folder("zova-foundopen");
  ASSERT_NE(test::Shell(folder, "truncate -s 32M vol.img && mkntfs -F -f -q vol.img >/dev/null && for i in $(seq 1 24); do "
                          "head -c $((i * 2501)) /dev/urandom > f$i.bin; ntfscp -q vol.img f$i.bin f$i.bin || exit 1; "
                          "done && echo ok")
                .find("ok"),
            std::string::npos);
  const std::map<std::string, std::string> expected = TskFiles(folder, "vol.img");
  ASSERT_EQ(expected.size(), 24u);
  ASSERT_NE(Place(folder, 40).find("ok"), std::string::npos);
  // The MFT begins at the cluster the boot sector names (mkntfs: 4 of 4 KiB).
  const std::string mft = std::to_string(kVolumeSector * 512 + 4 * 4096);
  ASSERT_NE(test::Shell(folder, "dd if=/dev/zero of=disk.img bs=512 seek=" + std::to_string(kVolumeSector) +
                              " count=1 conv=notrunc status=none && dd if=/dev/zero of=disk.img bs=1 seek=" + mft +
                              " count=16384 conv=notrunc status=none && echo ok")
                .find("ok"),
            std::string::npos);
  const std::string image = (folder / "disk.img").string();
  int code = 0;
  const std::vector<test::ScanResultLine> found =
      test::ScanResults(test::Dump({"fsdump", image, "scan", "--kinds", "ntfs"}, code));
  ASSERT_EQ(code, kFsDumpOk);
  size_t n = 0;
  while (n < found.size() && found[n].start != kVolumeSector) ++n;
  ASSERT_LT(n, found.size());
  EXPECT_EQ(found[n].sectors, 65536) << "the size its backup boot sector tells";
  const std::string list =
      test::Dump({"fsdump", image, "scan", "--kinds", "ntfs", "--open", std::to_string(n + 1), "list"}, code);
  EXPECT_EQ(code, kFsDumpOk);
  ExpectListed(expected, list);
}

// An NTFS whose boot sector and backup boot sector are both zeroed: the
// scan places it from its MFT alone, every rating at its best, and lists it
// with the main results (not folded behind anything), with its files. Its
// size is the one $BadClus's $Bad stream spans, so the last file, past the
// records' reach, reads too.
TEST(FsDumpFoundOpenTest, AnNtfsWithoutBootSectorsIsAMainResult) {
  if (!Have("mkntfs ntfscp fls icat")) GTEST_SKIP() << "mkntfs, ntfscp and sleuthkit are needed";
  test::TempFolder folder("zova-foundopen");
  const std::map<std::string, std::string> expected = MakeNtfsOfFiles(folder, 30);
  ASSERT_EQ(expected.size(), 30u);
  ASSERT_NE(Place(folder, 40).find("ok"), std::string::npos);
  constexpr int64_t kLastSector = kVolumeSector + 65535;  // the backup boot sector of 32 MiB
  ASSERT_NE(Zero(folder, kVolumeSector * 512, 512).find("ok"), std::string::npos);
  ASSERT_NE(Zero(folder, kLastSector * 512, 512).find("ok"), std::string::npos);
  const std::string image = (folder / "disk.img").string();
  const FoundOpen open = ScanAndOpen(image, "ntfs", false, [](const test::ScanResultLine&) { return true; });
  ASSERT_EQ(open.scanCode, kFsDumpOk);
  ASSERT_FALSE(open.found.kind.empty()) << "the main results are empty";
  EXPECT_EQ(open.found.start, kVolumeSector);
  EXPECT_EQ(open.found.sectors, 65536) << "the size its cluster count tells";
  EXPECT_EQ(open.listCode, kFsDumpOk);
  ExpectListed(expected, open.list);
}

// An NTFS of folders (made through ntfs-3g) without its boot sectors, its
// first 16 MFT records and its $MFTMirr: nothing tells where $MFT begins,
// its folders place the volume; it is a main result and opens with every
// file from the records the scan found.
TEST(FsDumpFoundOpenTest, AnNtfsPlacedByItsFoldersAloneOpensWithItsFiles) {
  if (!Have("mkntfs ntfs-3g fusermount tsk_recover istat")) GTEST_SKIP() << "ntfs-3g and sleuthkit are needed";
  test::TempFolder folder("zova-foundopen");
  const std::string made = test::Shell(
      folder,
      "truncate -s 32M vol.img && mkntfs -F -f -q vol.img >/dev/null && mkdir m && "
      "{ ntfs-3g vol.img m >/dev/null 2>&1 || exit 1; } && for d in A B C; do mkdir m/$d; for i in $(seq 1 12); do "
      "head -c $((i * 2501)) /dev/urandom > m/$d/f$i.bin; done; done; fusermount -u m || umount m; echo made");
  if (made.find("made") == std::string::npos) GTEST_SKIP() << "ntfs-3g cannot mount here (needs FUSE)";
  const std::map<std::string, std::string> expected = TskRecovered(folder, "vol.img");
  ASSERT_EQ(expected.size(), 36u);
  // mkntfs: $MFT at cluster 4 of 4 KiB; $MFTMirr where its record says.
  const std::string mirror = test::Shell(folder, "istat vol.img 1 | grep -A1 '^Type: \\$DATA' | tail -1 | cut -d' ' -f1");
  ASSERT_FALSE(mirror.empty());
  ASSERT_NE(Place(folder, 40).find("ok"), std::string::npos);
  constexpr int64_t kBytes = kVolumeSector * 512;
  for (const auto& [offset, count] : std::vector<std::pair<int64_t, int64_t>>{
           {kBytes, 512}, {kBytes + 65535 * 512, 512}, {kBytes + 4 * 4096, 16 * 1024},
           {kBytes + std::stoll(mirror) * 4096, 4096}})
    ASSERT_NE(Zero(folder, offset, count).find("ok"), std::string::npos);
  const std::string image = (folder / "disk.img").string();
  const FoundOpen open = ScanAndOpen(image, "ntfs", false, [](const test::ScanResultLine&) { return true; });
  ASSERT_EQ(open.scanCode, kFsDumpOk);
  ASSERT_FALSE(open.found.kind.empty()) << "the main results are empty";
  EXPECT_EQ(open.found.start, kVolumeSector);
  EXPECT_EQ(open.listCode, kFsDumpOk);
  ExpectListed(expected, open.list);
}

// A FAT12 quick-formatted over a FAT16 with files: the new volume, whole
// with its boot sector and both FATs but with no folder to confirm it, is a
// main result ahead of the old one's candidates, and opens with its files.
TEST(FsDumpFoundOpenTest, AnIntactFatWithoutFoldersIsAMainResult) {
  if (!Have("mkfs.vfat mcopy mmd fls icat")) GTEST_SKIP() << "dosfstools, mtools and sleuthkit are needed";
  test::TempFolder folder("zova-foundopen");
  ASSERT_NE(test::Shell(folder, "truncate -s 16M vol.img && mkfs.vfat -F 16 vol.img >/dev/null && mmd -i vol.img ::/OLD && "
                          "for i in 1 2 3 4 5 6; do head -c $((i * 7001)) /dev/urandom > o$i.bin; "
                          "mcopy -i vol.img o$i.bin ::/OLD/ && mcopy -i vol.img o$i.bin ::/ || exit 1; done && "
                          "mkfs.vfat -F 12 vol.img >/dev/null && for i in 1 2 3; do head -c $((i * 5003)) "
                          "/dev/urandom > n$i.bin; mcopy -i vol.img n$i.bin ::/ || exit 1; done && echo ok")
                .find("ok"),
            std::string::npos);
  const std::map<std::string, std::string> expected = TskFiles(folder, "vol.img");
  ASSERT_EQ(expected.size(), 3u);
  ASSERT_NE(Place(folder, 20).find("ok"), std::string::npos);
  const std::string image = (folder / "disk.img").string();
  int code = 0;
  const std::vector<test::ScanResultLine> found =
      test::ScanResults(test::Dump({"fsdump", image, "scan", "--kinds", "fat"}, code));
  ASSERT_EQ(code, kFsDumpOk);
  ASSERT_FALSE(found.empty()) << "the main results are empty";
  EXPECT_EQ(found[0].kind, "fat12");
  EXPECT_EQ(found[0].start, kVolumeSector);
  EXPECT_EQ(found[0].sectors, 32768);
  const std::string list = test::Dump({"fsdump", image, "scan", "--kinds", "fat", "--open", "1", "list"}, code);
  EXPECT_EQ(code, kFsDumpOk);
  ExpectListed(expected, list);
}

// A 300 MiB FAT32 at kVolumeSector of a disk with an empty MBR opens with
// its files whatever room the disk leaves behind it.
TEST(FsDumpFoundOpenTest, AFoundFat32OpensWithItsFilesOnDisksOfEverySize) {
  if (!Have("mkfs.vfat mcopy mmd tsk_recover")) GTEST_SKIP() << "dosfstools, mtools and sleuthkit are needed";
  test::TempFolder folder("zova-foundopen");
  ASSERT_NE(test::Shell(folder, "truncate -s 300M vol.img && mkfs.vfat -F 32 vol.img >/dev/null && mmd -i vol.img ::/SUB && "
                          "for i in 1 2 3; do head -c $((i * 70000)) /dev/urandom > r$i.bin; mcopy -i vol.img r$i.bin "
                          "::/ || exit 1; done && mcopy -i vol.img r1.bin ::/SUB/IN.BIN && echo ok")
                .find("ok"),
            std::string::npos);
  const std::map<std::string, std::string> expected = TskRecovered(folder, "vol.img");
  ASSERT_EQ(expected.size(), 4u);
  for (const int diskMiB : {309, 310}) {
    SCOPED_TRACE(std::to_string(diskMiB) + " MiB disk");
    test::Shell(folder, "rm -f disk.img");
    ASSERT_NE(Place(folder, diskMiB).find("ok"), std::string::npos);
    ASSERT_NE(test::Shell(folder, "printf '\\125\\252' | dd of=disk.img bs=1 seek=510 conv=notrunc status=none && echo ok")
                  .find("ok"),
              std::string::npos);
    const std::string image = (folder / "disk.img").string();
    int code = 0;
    const std::vector<test::ScanResultLine> found =
        test::ScanResults(test::Dump({"fsdump", image, "scan", "--kinds", "fat"}, code));
    ASSERT_EQ(code, kFsDumpOk);
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found[0].start, kVolumeSector);
    EXPECT_EQ(found[0].sectors, 614376);
    const std::string list = test::Dump({"fsdump", image, "scan", "--kinds", "fat", "--open", "1", "list"}, code);
    EXPECT_EQ(code, kFsDumpOk);
    ExpectListed(expected, list);
  }
}

// An exFAT of 100 files (written through exfat-fuse) in a 600 MiB
// partition at kVolumeSector, then quick-formatted as FAT32 with 8-sector
// clusters and given three new files: the exFAT's boot regions are gone and
// its table lies under the FAT32's. The scan places the old volume at the
// partition's start with the partition's size, as the FAT32's boot sector
// and the exFAT's own allocation bitmap tell, and every file reads back.
TEST(FsDumpFoundOpenTest, AnExfatUnderAQuickFormatIsPlacedAtItsPartition) {
  if (!Have("mkfs.exfat mount.exfat-fuse losetup mkfs.vfat mcopy tsk_recover"))
    GTEST_SKIP() << "exfatprogs, exfat-fuse, dosfstools, mtools and sleuthkit are needed";
  test::TempFolder folder("zova-foundopen");
  const std::string made = test::Shell(
      folder,
      "truncate -s 600M vol.img && mkfs.exfat vol.img >/dev/null && mkdir m && L=$(losetup -f --show vol.img) && "
      "{ mount.exfat-fuse \"$L\" m >/dev/null 2>&1 || { losetup -d \"$L\"; exit 1; }; } && "
      "mkdir -p m/D1/E1 m/D2 m/D3/E2 && for i in $(seq 1 100); do case $((i % 5)) in 0) p=m;; 1) p=m/D1;; "
      "2) p=m/D1/E1;; 3) p=m/D2;; 4) p=m/D3/E2;; esac; head -c $((i * 3001 + 500)) /dev/urandom > $p/F$i.TXT; "
      "done; umount m; losetup -d \"$L\"; echo made");
  if (made.find("made") == std::string::npos) GTEST_SKIP() << "exfat-fuse cannot mount here (needs root and FUSE)";
  const std::map<std::string, std::string> expected = TskRecovered(folder, "vol.img");
  ASSERT_EQ(expected.size(), 100u);
  ASSERT_NE(test::Shell(folder, "mkfs.vfat -F 32 -s 8 vol.img >/dev/null && for i in 1 2 3; do head -c $((i * 5000)) "
                          "/dev/urandom > n$i.bin; mcopy -i vol.img n$i.bin ::/ || exit 1; done && echo ok")
                .find("ok"),
            std::string::npos);
  ASSERT_NE(Place(folder, 602).find("ok"), std::string::npos);
  const std::string image = (folder / "disk.img").string();
  int code = 0;
  const std::vector<test::ScanResultLine> found =
      test::ScanResults(test::Dump({"fsdump", image, "scan", "--folded"}, code));
  ASSERT_EQ(code, kFsDumpOk);
  size_t n = 0;
  while (n < found.size() && found[n].kind != "exfat") ++n;
  ASSERT_LT(n, found.size()) << "the old exFAT is found";
  EXPECT_EQ(found[n].start, kVolumeSector);
  EXPECT_EQ(found[n].sectors, 1228800);
  const std::string list =
      test::Dump({"fsdump", image, "scan", "--folded", "--open", std::to_string(n + 1), "list"}, code);
  EXPECT_EQ(code, kFsDumpOk);
  ExpectListed(expected, list);
}

// A FAT16 made by mkfs.vfat whose boot sector is zeroed: its two FATs, root
// folder and folders place it at its partition's start, sized as far as its
// FATs reach (within one FAT sector's clusters of its own size), and it
// opens with every file.
TEST(FsDumpFoundOpenTest, AFat16WithoutItsBootSectorIsPlacedAndSizedByItsFats) {
  if (!Have("mkfs.vfat mcopy mmd tsk_recover")) GTEST_SKIP() << "dosfstools, mtools and sleuthkit are needed";
  test::TempFolder folder("zova-foundopen");
  ASSERT_NE(test::Shell(folder, "truncate -s 32M vol.img && mkfs.vfat -F 16 vol.img >/dev/null && mmd -i vol.img ::/D1 && "
                          "for i in $(seq 1 15); do head -c $((i * 3001)) /dev/urandom > f$i.bin; if [ $((i % 3)) = 0 ]; "
                          "then mcopy -i vol.img f$i.bin ::/D1/; else mcopy -i vol.img f$i.bin ::/; fi || exit 1; "
                          "done && echo ok")
                .find("ok"),
            std::string::npos);
  const std::map<std::string, std::string> expected = TskRecovered(folder, "vol.img");
  ASSERT_EQ(expected.size(), 15u);
  ASSERT_NE(Place(folder, 40).find("ok"), std::string::npos);
  ASSERT_NE(Zero(folder, kVolumeSector * 512, 512).find("ok"), std::string::npos);
  const std::string image = (folder / "disk.img").string();
  const FoundOpen open = ScanAndOpen(image, "fat", true, [](const test::ScanResultLine& r) {
    return r.kind == "fat16" && r.start == kVolumeSector;
  });
  ASSERT_EQ(open.scanCode, kFsDumpOk);
  ASSERT_FALSE(open.found.kind.empty()) << "no FAT16 at the partition's start";
  constexpr int64_t kSectors = 65536, kFatSectorReach = 256 * 4;  // 2 KiB clusters
  EXPECT_GE(open.found.sectors, kSectors);
  EXPECT_LT(open.found.sectors, kSectors + kFatSectorReach);
  EXPECT_EQ(open.listCode, kFsDumpOk);
  ExpectListed(expected, open.list);
}

// NTFS alternate data streams are items of their own, "PATH:STREAM", as the
// recovery writes them; cat takes a path with or without its leading "/".
TEST(FsDumpFoundOpenTest, NtfsStreamsAreListedAndCatTakesARelativePath) {
  if (!Have("mkntfs ntfscp fls icat")) GTEST_SKIP() << "mkntfs, ntfscp and sleuthkit are needed";
  test::TempFolder folder("zova-foundopen");
  ASSERT_NE(test::Shell(folder, "truncate -s 8M vol.img && mkntfs -F -f -q vol.img >/dev/null && head -c 15006 /dev/urandom "
                          "> main.bin && head -c 17507 /dev/urandom > meta.bin && head -c 99 /dev/urandom > two.bin && "
                          "ntfscp -q vol.img main.bin README.TXT && ntfscp -q -N meta vol.img meta.bin README.TXT && "
                          "ntfscp -q -N two vol.img two.bin README.TXT && echo ok")
                .find("ok"),
            std::string::npos);
  const std::map<std::string, std::string> expected = TskFiles(folder, "vol.img");
  ASSERT_EQ(expected.size(), 3u) << "README.TXT and its two streams";
  const std::string image = (folder / "vol.img").string();
  for (const char* all : {"", "--all"}) {
    SCOPED_TRACE(*all ? "assembled" : "plain");
    int code = 0;
    std::vector<std::string> words = {"fsdump", image, "list"};
    if (*all) words.insert(words.begin() + 2, all);
    const std::string list = test::Dump(words, code);
    EXPECT_EQ(code, kFsDumpOk);
    ExpectListed(expected, list);
    EXPECT_EQ(list.find("/README.TXT:meta\n"), list.rfind("/README.TXT:meta\n")) << "listed once";
  }
  for (const auto& [path, md5] : expected) {
    SCOPED_TRACE(path);
    const std::string data = (folder / "cat.out").string();
    const std::string relative = path.substr(1);
    std::FILE* out = std::fopen(data.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::FILE* err = std::tmpfile();
    std::vector<const char*> words = {"fsdump", image.c_str(), "cat", relative.c_str()};
    EXPECT_EQ(FsDumpMain(int(words.size()), words.data(), out, err), kFsDumpOk);
    std::fclose(out);
    std::fclose(err);
    EXPECT_EQ(test::Shell(folder, "md5sum cat.out").substr(0, 32), md5);
  }
}

}  // namespace
}  // namespace zova
