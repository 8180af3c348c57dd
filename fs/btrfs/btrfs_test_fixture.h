#pragma once
// Test support: the real Btrfs image of testdata (made by mkfs.btrfs and
// the kernel; its listings beside it), unpacked once per test binary, and
// its parameter record as the probe of its primary superblock gives it.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fs/btrfs/btrfs_params.h"
#include "fs/btrfs/btrfs_super.h"
#include "host/test_temp_folder.h"

namespace zova::test {

// 120 MiB: read at once rather than byte by byte.
inline std::vector<uint8_t> ReadWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  std::vector<uint8_t> bytes(in ? size_t(in.tellg()) : 0);
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
  if (!in) bytes.clear();
  return bytes;
}

// The unpacked image, kept for the life of the test binary; empty path
// when the fixture is missing.
inline const std::filesystem::path& BtrfsFixtureImage() {
  static const TempFolder folder("zova-btrfs");
  static const std::filesystem::path path = folder.Unpack("local/btrfs.img.xz", "btrfs.img");
  return path;
}

inline const std::vector<uint8_t>& BtrfsFixtureBytes() {
  static const std::vector<uint8_t> bytes =
      BtrfsFixtureImage().empty() ? std::vector<uint8_t>() : ReadWhole(BtrfsFixtureImage());
  return bytes;
}

// False when the image is missing or its superblock is not taken.
inline bool BtrfsFixtureParams(BtrfsParams& p) {
  const std::vector<uint8_t>& image = BtrfsFixtureBytes();
  if (image.size() < uint64_t(kBtrfsSuperblockOffset) + kBtrfsSuperblockBytes) return false;
  VolumeProbe probe;
  return BtrfsProbeSuperblock(image.data() + kBtrfsSuperblockOffset, kBtrfsSuperblockBytes, &p, probe,
                              kBtrfsSuperblockOffset, kFsOk);
}

// The text of a listing beside the image.
inline std::string BtrfsListing(const std::string& name) {
  const std::vector<uint8_t> bytes = ReadBytes(FixturePath("local/" + name));
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace zova::test
