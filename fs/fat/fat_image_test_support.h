#pragma once
// Test support: a FAT or exFAT volume of an image file opened as the program
// opens it (a BIOS disk of a headless machine, the module's probe of its
// boot sector, the registered reader), and a walk of its tree through the
// directory cursor and the reader, in the form of The Sleuth Kit's fls.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "base/digest.h"
#include "device/transfer.h"
#include "fs/fat/fat_dir_cursor.h"
#include "fs/fat/fat_module.h"
#include "fs/fat/fat_names.h"
#include "fs/fat/fat_reader_nav.h"
#include "fs/fat/fat_test_support.h"
#include "fs/fat/fat_volume.h"
#include "volume/file_ref.h"
#include "volume/test_device.h"
#include "volume/volume_tree_walk.h"

namespace zova::test {

class FatImage {
 public:
  // The volume whose boot sector lies at startSector (device sectors).
  explicit FatImage(const std::filesystem::path& image, int64_t startSector = 0, uint32_t sectorSize = 512)
      : disk_(image, sectorSize) {
    DeviceObject* d = disk_.device();
    if (!d) return;
    std::vector<uint8_t> boot(sectorSize);
    const int64_t at = startSector * sectorSize;
    if (DevReadWrite(*d, boot.data(), sectorSize, at, nullptr, kIoNone, 0) != kDevOk) return;
    VolumeProbe probe;
    FatModule fat;
    ExfatModule exfat;
    found = fat.ProbeBootRecord(boot.data(), sectorSize, &params, probe, kProbeSlotPrimary, sectorSize, at, kDevOk) ||
            exfat.ProbeBootRecord(boot.data(), sectorSize, &params, probe, kProbeSlotPrimary, sectorSize, at, kDevOk);
    if (found) reader_ = std::make_unique<FatReaderNav>(d, params);
  }
  // A volume laid out as params says (no boot sector needed).
  FatImage(const std::filesystem::path& image, const FatParams& p, uint32_t sectorSize = 512)
      : found(true), params(p), disk_(image, sectorSize) {
    if (disk_.device()) reader_ = std::make_unique<FatReaderNav>(disk_.device(), p);
  }
  DeviceObject* device() { return disk_.device(); }
  FatReaderNav& reader() { return *reader_; }
  void Open(const FatParams& p) { reader_ = std::make_unique<FatReaderNav>(disk_.device(), p); }

  bool found = false;
  FatParams params;

 private:
  ImageDisk disk_;
  std::unique_ptr<FatReaderNav> reader_;
};

inline std::string Md5Hex(const std::vector<uint8_t>& data) {
  uint8_t digest[kMd5DigestSize];
  Md5Buffer(data.data(), data.size(), digest);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (uint8_t b : digest) {
    hex += kDigits[b >> 4];
    hex += kDigits[b & 15];
  }
  return hex;
}

// What a walk met of one item.
struct WalkedItem {
  std::string path;
  bool directory = false;
  bool deleted = false;        // itself, or inside a deleted directory
  FsStatus openStatus = kFsOk;
  FsStatus readStatus = kFsOk;
  std::string md5;             // files
  uint64_t overwritten = 0;    // clusters another file now holds
};

// The whole file through FileRefReadData.
inline std::vector<uint8_t> ReadAll(const FileRef& ref, FsStatus& status) {
  const int64_t size = FileRefGetSize(ref, false);
  std::vector<uint8_t> data(size_t(std::max<int64_t>(size, 0)));
  status = kFsOk;
  constexpr int32_t kPiece = 65536;
  for (int64_t at = 0; at < size; at += kPiece) {
    const int32_t n = int32_t(std::min<int64_t>(kPiece, size - at));
    const FsRead r = FileRefReadData(ref, n, data.data() + at, at, ReadOptions{}, 0);
    if (r.status != kFsOk && status == kFsOk) status = r.status;
  }
  return data;
}

// The md5 of a walked item's data, empty when it does not open.
inline std::string WalkedMd5(FatVolume& v, const VolumeWalkEntry& e) {
  FileRef ref;
  if (!VolumeWalkOpen(v, e.id, ref)) return "";
  FsStatus s = kFsOk;
  const std::string md5 = Md5Hex(ReadAll(ref, s));
  FileRefClose(ref);
  return md5;
}

class FatTreeWalk {
 public:
  explicit FatTreeWalk(FatReader& reader) : reader_(reader) {}

  std::vector<WalkedItem> items;
  FsStatus rootStatus = kFsOk;

  void Run() {
    FileRef root;
    rootStatus = reader_.FatHandleOpenRoot(root, kIoNone);
    if (rootStatus != kFsOk) return;
    Walk(root, "", 0, false, -1, 0);
    FileRefClose(root);
  }

 private:
  static constexpr int kMaxDepth = 8;

  void Walk(const FileRef& dirRef, const std::string& prefix, uint64_t dirCluster, bool inDeleted,
            int64_t expectedParent, int depth) {
    const auto& dir = *static_cast<FatHandle*>(dirRef.handle);
    FatDirCursorOptions options;
    options.expectedParent = expectedParent;
    FatDirCursor cursor;
    if (!cursor.Open(reader_, dir.extents, options)) return;
    do {
      if (!cursor.realEntry || cursor.systemEntry) continue;
      const uint8_t* e = cursor.record.entry;
      if (!cursor.record.exfat && (e[fat_entry::kAttributes] & kFatAttrVolume)) continue;
      char16_t name[kFatLongNameMax + 1];
      const int n = FatEntryWideName(e, cursor.longName, cursor.longNameLength, false, kFatLongNameMax, name);
      WalkedItem item;
      item.path = prefix + Utf8(name, n);
      item.directory = e[fat_entry::kAttributes] & kFatAttrDirectory;
      item.deleted = cursor.deleted || inDeleted;
      FatHandle source;
      source.entry = cursor.record;
      source.parent.cluster = int64_t(dirCluster);
      FileRef child;
      item.openStatus = reader_.FatHandleOpenFrom(child, source, kIoNone);
      const size_t at = items.size();
      items.push_back(item);
      if (item.openStatus != kFsOk) continue;
      const auto& h = *static_cast<FatHandle*>(child.handle);
      items[at].overwritten = h.overwrittenClusters;
      if (item.directory) {
        if (depth < kMaxDepth)
          Walk(child, item.path + "/", FatDirEntryFirstCluster(e), item.deleted, int64_t(dirCluster), depth + 1);
      } else {
        items[at].md5 = Md5Hex(ReadAll(child, items[at].readStatus));
      }
      FileRefClose(child);
    } while (cursor.Advance());
  }

  FatReader& reader_;
};

// fls's items as "d path" or "r * path", without the virtual ones, labels
// and exFAT's bitmap and up-case table.
inline std::vector<std::string> FlsItems(const std::string& text) {
  const std::regex line(R"(^([-dr])/([-dr]) (\* )?[0-9-]+:\t(.*)$)");
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string s; std::getline(in, s);) {
    std::smatch m;
    if (!std::regex_match(s, m, line)) continue;
    const std::string path = m[4];
    if (path.find("(Volume Label Entry)") != std::string::npos || path == "$ALLOC_BITMAP" ||
        path == "$UPCASE_TABLE")
      continue;
    out.push_back(std::string(m[2] == "d" ? "d " : "r ") + (m[3].matched ? "* " : "") + path);
  }
  return out;
}

inline std::vector<std::string> WalkedAsFls(const std::vector<WalkedItem>& items) {
  std::vector<std::string> out;
  for (const WalkedItem& i : items)
    out.push_back(std::string(i.directory ? "d " : "r ") + (i.deleted ? "* " : "") + i.path);
  return out;
}

// path -> md5 of the files a .md5.txt listing gives in a state
// ("allocated" or "deleted"), without labels and metadata files.
inline std::map<std::string, std::string> ListedMd5s(const std::string& text, const std::string& state) {
  const std::regex line(R"(^([0-9a-f]{32})  \d+  \S+  (\w+)  (.*)$)");
  std::map<std::string, std::string> out;
  std::istringstream in(text);
  for (std::string s; std::getline(in, s);) {
    std::smatch m;
    if (!std::regex_match(s, m, line) || m[2] != state) continue;
    const std::string path = m[3];
    if (path.find("(Volume Label Entry)") != std::string::npos || path[0] == '$') continue;
    out[path] = m[1];
  }
  return out;
}

}  // namespace zova::test
