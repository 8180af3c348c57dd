/*
 * Reduces device numbers to disks by way of sysfs and compares them. FolderOnSource drives it:
 * MountedDevice first replaces an anonymous file system number, UnderlyingDisks then walks down
 * from the folder's device, and SourceDevices yields the numbers to walk down from for the source.
 * A lookup that finds nothing leaves the number as it is or adds nothing to the set.
 */
#include "host/storage_overlap.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

namespace zova {
namespace {

namespace fs = std::filesystem;

// Device-mapper over md over partitions is as deep as stacks go; the limit
// only stops a loop in a damaged sysfs.
constexpr int kMaxStackDepth = 16;

std::optional<uint64_t> ReadDevFile(const fs::path& file) {
  std::ifstream in(file);
  unsigned major = 0, minor = 0;
  char colon = 0;
  if (!(in >> major >> colon >> minor) || colon != ':') return std::nullopt;
  return makedev(major, minor);
}

std::string DevName(uint64_t dev) { return std::to_string(major(dev)) + ":" + std::to_string(minor(dev)); }

// The sysfs folder of a block device, symlinks resolved.
std::optional<fs::path> DeviceFolder(uint64_t dev, const std::string& sysRoot) {
  // CollectDisks relies on the link being resolved: in the real path a partition's folder lies
  // inside its disk's folder, so parent_path() leads to the disk.
  std::error_code ec;
  const fs::path folder = fs::canonical(fs::path(sysRoot) / "dev" / "block" / DevName(dev), ec);
  if (ec) return std::nullopt;
  return folder;
}

// Adds the disks under dev to out, recursing through the slaves. With dm-0 (253:0) on sdb1 (8:17)
// on sdb (8:16), the first call finds slave 8:17, and the second sees its partition file and adds
// 8:16.
void CollectDisks(uint64_t dev, const std::string& sysRoot, int depth, std::set<uint64_t>& out) {
  const std::optional<fs::path> folder = DeviceFolder(dev, sysRoot);
  if (!folder || depth > kMaxStackDepth) {
    out.insert(dev);
    return;
  }
  std::error_code ec;
  if (fs::exists(*folder / "partition", ec)) {
    const std::optional<uint64_t> disk = ReadDevFile(folder->parent_path() / "dev");
    out.insert(disk ? *disk : dev);
    return;
  }
  bool stacked = false;
  // A missing slaves folder sets ec and gives an empty range, so stacked stays false and the
  // device counts as its own disk.
  for (const fs::directory_entry& slave : fs::directory_iterator(*folder / "slaves", ec)) {
    if (const std::optional<uint64_t> member = ReadDevFile(slave.path() / "dev")) {
      CollectDisks(*member, sysRoot, depth + 1, out);
      stacked = true;
    }
  }
  if (!stacked) out.insert(dev);
}

// Device and inode identify the file, so a link or another spelling of the path still matches.
bool SameFile(const fs::path& a, const struct stat& b) {
  struct stat st {};
  return ::stat(a.c_str(), &st) == 0 && st.st_dev == b.st_dev && st.st_ino == b.st_ino;
}

// "major:minor" of a mount table line.
std::optional<uint64_t> ParseDevField(const std::string& field) {
  unsigned major = 0, minor = 0;
  char colon = 0;
  std::istringstream in(field);
  if (!(in >> major >> colon >> minor) || colon != ':') return std::nullopt;
  return makedev(major, minor);
}

}  // namespace

uint64_t MountedDevice(uint64_t dev, const std::string& mountInfo) {
  // Major 0 marks an anonymous number; any other is returned without reading the table.
  if (major(dev) != 0) return dev;
  std::ifstream in(mountInfo);
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string id, parent, devField;
    if (!(fields >> id >> parent >> devField) || ParseDevField(devField) != dev) continue;
    // The fields after the " - " separator: type, source, options.
    const size_t dash = line.find(" - ");
    if (dash == std::string::npos) continue;
    // The optional fields before the separator vary in number, so type and source are counted from
    // here.
    std::istringstream tail(line.substr(dash + 3));
    std::string type, source;
    struct stat st {};
    // A source such as "overlay" or a character device fails this test, and the scan goes on to
    // the next line.
    if (tail >> type >> source && ::stat(source.c_str(), &st) == 0 && S_ISBLK(st.st_mode)) return st.st_rdev;
  }
  return dev;
}

std::set<uint64_t> UnderlyingDisks(uint64_t dev, const std::string& sysRoot) {
  std::set<uint64_t> disks;
  CollectDisks(dev, sysRoot, 0, disks);
  return disks;
}

std::set<uint64_t> SourceDevices(const std::string& sourcePath, const std::string& sysRoot) {
  std::set<uint64_t> devices;
  struct stat st {};
  if (::stat(sourcePath.c_str(), &st) != 0) return devices;
  if (S_ISBLK(st.st_mode)) {
    devices.insert(st.st_rdev);
    return devices;
  }
  if (!S_ISREG(st.st_mode)) return devices;
  std::error_code ec;
  for (const fs::directory_entry& block : fs::directory_iterator(fs::path(sysRoot) / "block", ec)) {
    std::ifstream in(block.path() / "loop" / "backing_file");
    std::string backing;
    if (!std::getline(in, backing) || !SameFile(backing, st)) continue;
    if (const std::optional<uint64_t> loop = ReadDevFile(block.path() / "dev")) devices.insert(*loop);
  }
  return devices;
}

bool FolderOnSource(uint64_t folderDev, const std::string& sourcePath, const StorageFacts& facts) {
  const uint64_t dev = MountedDevice(folderDev, facts.mountInfo);
  const std::set<uint64_t> folderDisks = UnderlyingDisks(dev, facts.sysRoot);
  for (const uint64_t source : SourceDevices(sourcePath, facts.sysRoot)) {
    if (source == dev) return true;
    // One common disk is enough: partitions 8:17 and 8:18 of one disk both reduce to 8:16 and
    // count as shared storage.
    for (const uint64_t disk : UnderlyingDisks(source, facts.sysRoot))
      if (folderDisks.count(disk)) return true;
  }
  return false;
}

}  // namespace zova
