// The partition search through the modules the program registers: an APFS
// container with no partition map around it is found at the disk's start,
// and its volumes are listed under it as they are under a GPT partition.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/file_systems.h"
#include "fs/apfs/apfs_facts.h"
#include "host/test_temp_folder.h"
#include "partition/memory_disk.h"
#include "partition/rebuild.h"
#include "partition/search.h"
#include "volume/fs_descriptor.h"

namespace zova {
namespace {

TEST(ApfsContainerSearch, TheContainerIsFoundAtTheDisksStart) {
  InstallFileSystems();
  test::TempFolder folder;
  test::MemoryDisk disk(test::ReadBytes(folder.Unpack("external/dfvfs/apfs.raw.xz", "apfs.raw")));
  PartitionList& list = *DevEnsurePartList(disk);
  uint8_t abort = 0;
  PartListRebuild(list, false, abort);
  list.model.requestedMode = kSearchBasic;
  PartListSearch(list, kSearchBasic, false, abort);
  ASSERT_FALSE(abort);
  int containers = 0;
  for (const PartitionRecord& r : list.model.records)
    if (PartHasVolume(r) && r.start == 0 && r.volume.match.fsType == kFsApfsContainer) {
      ++containers;
      EXPECT_EQ(r.size, 1014 * 4096);
    }
  EXPECT_EQ(containers, 1);
}

// The volumes of the container, by the records that hold them.
std::vector<const PartitionRecord*> ApfsVolumes(const PartitionModel& m) {
  std::vector<const PartitionRecord*> out;
  for (const PartitionRecord& r : m.records)
    if (PartHasVolume(r) && r.volume.match.fsType == kFsApfsVolume) out.push_back(&r);
  return out;
}

// An image file read as the program reads a disk, without holding it in
// memory: the made containers are hundreds of MiB.
class FileDisk : public PartDevice {
 public:
  explicit FileDisk(const std::filesystem::path& image) : file_(image, std::ios::binary) {
    geometry_.bytesPerSector = 512;
    geometry_.totalSectors = int64_t(std::filesystem::file_size(image) / 512);
    descriptor_.fixedMedia = -1;  // an image file
    descriptor_.geometry = geometry_;
  }
  ~FileDisk() override { PartListFree(*this); }

  DevStatus ReadBytes(int64_t position, void* buffer, uint32_t count, DevIoFlags, int32_t,
                      uint32_t* bytesDone) override {
    std::memset(buffer, 0, count);
    const int64_t size = geometry_.totalSectors * 512;
    const int64_t good = position < 0 || position >= size ? 0 : std::min<int64_t>(count, size - position);
    file_.clear();
    file_.seekg(std::streamoff(position));
    if (good > 0) file_.read(static_cast<char*>(buffer), std::streamsize(good));
    if (bytesDone) *bytesDone = uint32_t(good);
    return good == count && file_ ? kDevOk : kDevErrInvalidSector;
  }
  DeviceDescriptor& Descriptor() override { return descriptor_; }
  DeviceGeometry& Geometry() override { return geometry_; }
  bool HasPendingChanges() const override { return false; }
  int32_t DirectWriteCount() const override { return 0; }
  int32_t ChangeSequence() const override { return 0; }

 private:
  std::ifstream file_;
  DeviceGeometry geometry_;
  DeviceDescriptor descriptor_;
};

// The device's partitions read, then the basic search for lost volumes, as
// the program runs them when a disk is chosen.
const PartitionModel& Listed(PartDevice& device) {
  PartitionList& list = *DevEnsurePartList(device);
  uint8_t abort = 0;
  PartListRebuild(list, false, abort);
  list.model.requestedMode = kSearchBasic;
  PartListSearch(list, kSearchBasic, false, abort);
  EXPECT_FALSE(abort);
  return list.model;
}

// Runs a shell command; false when it fails.
bool Shell(const std::string& command) { return std::system((command + " > /dev/null 2>&1").c_str()) == 0; }

// The container at sector 2048 of a GPT disk, in an APFS partition of its size.
bool InGptDisk(const std::filesystem::path& container, const std::filesystem::path& disk) {
  const uintmax_t sectors = std::filesystem::file_size(container) / 512;
  return Shell("truncate -s " + std::to_string((sectors + 4096) * 512) + " '" + disk.string() + "'") &&
         Shell("sgdisk -a 1 -n 1:2048:+" + std::to_string(sectors) + " -t 1:7C3457EF-0000-11AA-AA11-00306543ECAC '" +
             disk.string() + "'") &&
         Shell("dd if='" + container.string() + "' of='" + disk.string() +
             "' bs=512 seek=2048 conv=notrunc,sparse status=none");
}

TEST(ApfsContainerSearch, ABareContainerListsItsVolumes) {
  InstallFileSystems();
  test::TempFolder folder;
  const std::vector<uint8_t> container = test::ReadBytes(folder.Unpack("external/dfvfs/apfs.raw.xz", "apfs.raw"));
  // The container alone, and the same bytes in the partition of a GPT disk.
  test::MemoryDisk bare(container);
  const auto volumes = ApfsVolumes(Listed(bare));
  ASSERT_EQ(volumes.size(), 1u);
  // Searched again, the volume keeps its one record.
  EXPECT_EQ(ApfsVolumes(Listed(bare)).size(), 1u);
  if (!Shell("command -v sgdisk")) GTEST_SKIP() << "sgdisk not installed";
  ASSERT_TRUE(InGptDisk(folder / "apfs.raw", folder / "disk.img"));
  FileDisk partitioned(folder / "disk.img");
  const auto inPartition = ApfsVolumes(Listed(partitioned));
  ASSERT_EQ(inPartition.size(), 1u);
  EXPECT_EQ(inPartition[0]->kind, kKindContained);
  EXPECT_EQ(inPartition[0]->start - 2048 * 512, volumes[0]->start);
}

// Containers mkapfs makes, alone and in a GPT partition: each lists its one
// volume under the container.
TEST(ApfsContainerSearch, MadeContainersListTheirVolumeAloneAndInAPartition) {
  if (!Shell("command -v mkapfs") || !Shell("command -v sgdisk")) GTEST_SKIP() << "mkapfs or sgdisk not installed";
  InstallFileSystems();
  test::TempFolder folder;
  struct Made {
    int mebibytes;
    const char* options;
  };
  for (const Made& m : {Made{256, ""}, Made{512, "-s"}}) {
    SCOPED_TRACE(m.mebibytes);
    const std::filesystem::path container = folder / "container.img";
    const std::filesystem::path disk = folder / "disk.img";
    std::filesystem::remove(container);
    std::filesystem::remove(disk);
    ASSERT_TRUE(Shell("truncate -s " + std::to_string(m.mebibytes) + "M '" + container.string() + "'"));
    ASSERT_TRUE(Shell(std::string("mkapfs -L MADE ") + m.options + " '" + container.string() + "'"));
    ASSERT_TRUE(InGptDisk(container, disk));
    for (const std::filesystem::path& image : {container, disk}) {
      SCOPED_TRACE(image.filename().string());
      FileDisk device(image);
      const auto volumes = ApfsVolumes(Listed(device));
      ASSERT_EQ(volumes.size(), 1u);
      EXPECT_EQ(volumes[0]->start, image == disk ? 2048 * 512 : 0);
    }
  }
}

}  // namespace
}  // namespace zova
