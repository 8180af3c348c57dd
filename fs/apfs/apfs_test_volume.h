#pragma once
// Test support: an APFS container of an image file opened as fsdump opens
// it (container probe, the first volume it lists, reader, volume),
// Fletcher-64 re-summing for patched copies of a fixture, and the found-object
// folders browsed as the panels open them.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fs/apfs/apfs_module.h"
#include "fs/apfs/apfs_volume.h"
#include "fs/common/volume_tree_test_support.h"
#include "volume/test_device.h"
#include "volume/vfs_link.h"
#include "volume/volume_tree_walk.h"

namespace zova::test {

// Stores the block's checksum, as a patched copy needs.
inline void ApfsReseal(uint8_t* block, size_t bytes) {
  const uint64_t sum = ApfsComputeChecksum(block, bytes);
  for (int i = 0; i < 8; ++i) block[i] = uint8_t(sum >> (8 * i));
}

class ApfsImageVolume {
 public:
  explicit ApfsImageVolume(const std::filesystem::path& image) : disk_(image, 512) {
    DeviceObject* device = disk_.device();
    if (!device) return;
    read_ = ApfsDeviceReader(*device);
    std::vector<uint8_t> sb(kApfsMaxBlockSize);
    DevReadWrite(*device, sb.data(), kApfsMinBlockSize, 0, nullptr, kIoNone, 0);
    VolumeProbe probe;
    if (!ApfsContainerProbe(sb.data(), kApfsMinBlockSize, &container_, probe, true, 0)) return;
    ApfsContainerEnumVolumes(container_, read_, true, [&](int32_t, const ApfsVolumeParams& v, const VolumeProbe&) {
      volumes_.push_back(v);
      return true;
    });
    if (volumes_.empty()) return;
    reader_ = module_.CreateReader(*device, &volumes_[0]);
    if (reader_) volume_ = MakeApfsVolume(*reader_);
  }
  ~ApfsImageVolume() {
    volume_.reset();
    reader_.reset();
  }

  DeviceObject* device() { return disk_.device(); }
  const ApfsContainerParams& container() const { return container_; }
  const std::vector<ApfsVolumeParams>& volumes() const { return volumes_; }
  ApfsVolume* volume() { return static_cast<ApfsVolume*>(volume_.get()); }
  ApfsReader* reader() { return static_cast<ApfsReader*>(reader_.get()); }
  const ApfsDeviceRead& read() const { return read_; }

  struct Item {
    VfsItemId id;
    bool folder = false;
    char state = '-';
    int64_t size = 0;
  };
  std::map<std::string, Item> Walk() {
    std::map<std::string, Item> items;
    VolumeWalkTree(*volume_, [&](const VolumeWalkEntry& e) {
      items[e.path] = Item{e.id, e.folder, e.state, e.record.size};
    });
    return items;
  }
  std::string Md5(VfsItemId id) {
    FileRef ref;
    if (!VolumeWalkOpen(*volume_, id, ref)) return "";
    const std::string md5 = FileRefMd5(ref);
    FileRefClose(ref);
    return md5;
  }

 private:
  ImageDisk disk_;
  ApfsVolumeModule module_;
  ApfsDeviceRead read_;
  ApfsContainerParams container_{};
  std::vector<ApfsVolumeParams> volumes_;
  std::unique_ptr<FsReader> reader_;
  std::unique_ptr<FsVolume> volume_;
};

// The found-object folders of a volume, each found node loaded on its
// opening as the panels open it.
class ApfsFoundFolders {
 public:
  explicit ApfsFoundFolders(FsVolume& volume) : v_(volume) {}

  // "$FSFragTree" under "$FSFragments", or -1.
  int32_t Results() {
    if (!v_.VolumeVirtualNodeCommand(kVfsFragmentsNode)) return -1;
    for (const auto& [name, id] : Children(kVfsFragmentsNode))
      if (name == "$FSFragTree") return id.node;
    return -1;
  }
  // The node's rows (opened first) by name: nodes and entries.
  std::map<std::string, VfsItemId> Children(int32_t node) {
    std::map<std::string, VfsItemId> out;
    v_.VolumeVirtualNodeCommand(node);
    const int32_t target = VfsResolveAlias(v_, node);
    const VfsNodeRow& row = v_.Row(target);
    for (int32_t i = 0; i < row.children.Count(); ++i) {
      const VfsItemId id{row.children.At(i), kVfsNodeItem};
      out[Name(id)] = id;
    }
    for (int32_t i = 0; i < row.entries.Count(); ++i) out[Name(VfsItemId{target, i})] = VfsItemId{target, i};
    return out;
  }
  std::string Name(VfsItemId id) {
    VfsEntryRecord record;
    if (!v_.VfsReadEntry(id, record, kVfsReadComplete, 0).ok) return "?";
    std::string name;
    for (const char16_t* c = record.name; *c; ++c) name += char(*c);
    return name;
  }

 private:
  FsVolume& v_;
};

inline std::set<std::string> ApfsFoundNames(const std::map<std::string, VfsItemId>& rows) {
  std::set<std::string> names;
  for (const auto& [name, id] : rows) names.insert(name);
  return names;
}

struct ApfsListingRow {
  std::string md5;
  int64_t size = 0;
};

// An md5 listing ("md5 size address state path" lines) by "/path".
inline std::map<std::string, ApfsListingRow> ApfsListingRows(const std::string& listing) {
  std::map<std::string, ApfsListingRow> rows;
  std::istringstream in(listing);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream f(line);
    ApfsListingRow r;
    std::string address, state, path;
    f >> r.md5 >> r.size >> address >> state >> path;
    rows["/" + path] = r;
  }
  return rows;
}

// Every file of an md5 listing among the rows, by its name, as a file
// with that data.
inline void ExpectApfsFixtureFiles(FsVolume& volume, const std::map<std::string, VfsItemId>& rows,
                                   const std::string& listing) {
  int files = 0;
  for (const auto& [path, listed] : ApfsListingRows(listing)) {
    const std::string name = path.substr(path.rfind('/') + 1);
    ++files;
    const auto it = rows.find(name);
    ASSERT_NE(it, rows.end()) << name;
    EXPECT_FALSE(VfsItemIsNode(it->second)) << name;
    FileRef ref;
    std::string got;
    if (VolumeWalkOpen(volume, it->second, ref)) got = FileRefMd5(ref);
    FileRefClose(ref);
    EXPECT_EQ(got, listed.md5) << name;
  }
  EXPECT_GT(files, 0);
}

}  // namespace zova::test
