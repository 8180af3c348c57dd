#pragma once
// Whether a host folder lies on the storage a disk image or block device
// reads, decided from device numbers and sysfs: the folder's device (or the
// whole disks below it: a partition's disk, the members of a device-mapper
// or md device) against the source's (a block device itself and its disk,
// or the loop devices an image file backs).
#include <cstdint>
#include <set>
#include <string>

namespace zova {

// Where the facts are read: sysfs and the mount table.
struct StorageFacts {
  std::string sysRoot = "/sys";
  std::string mountInfo = "/proc/self/mountinfo";
};

// The whole disks that hold a block device (itself when it is one).
std::set<uint64_t> UnderlyingDisks(uint64_t dev, const std::string& sysRoot);
// A file system without a device number of its own (btrfs, for one, gives
// each subvolume an anonymous number): the block device it was mounted
// from, when the mount table names one; else the number as it is.
uint64_t MountedDevice(uint64_t dev, const std::string& mountInfo);
// The block devices whose data is the source's: a block device's own
// number, or the loop devices backed by a regular file.
std::set<uint64_t> SourceDevices(const std::string& sourcePath, const std::string& sysRoot);
// The folder's device and the source share storage.
bool FolderOnSource(uint64_t folderDev, const std::string& sourcePath, const StorageFacts& facts);

}  // namespace zova
