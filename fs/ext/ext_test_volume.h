#pragma once
// Test support: an ext volume of a fixture image held in memory, its inodes
// and file contents read through the block lists, and the listings that
// independent tools made of it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "base/digest.h"
#include "fs/common/fixture_listing_test_support.h"
#include "fs/ext/ext_block_list.h"
#include "fs/ext/ext_group.h"
#include "fs/ext/ext_inode.h"
#include "fs/ext/ext_memory_source.h"
#include "fs/ext/ext_params.h"
#include "host/test_temp_folder.h"

namespace zova::test {

// A file's bytes as its runs give them: holes and uninitialised extents
// read as zeros.
struct ExtFileRead {
  std::vector<uint8_t> bytes;
  ExtBlockListResult list;
  bool inlineData = false;
};

class ExtTestVolume {
 public:
  // The volume at byte start of image (held by the caller).
  bool Open(std::span<const uint8_t> image, int64_t start) {
    image_ = image;
    start_ = start;
    if (image.size() < uint64_t(start) + kExtSuperblockOffset + kExtSuperblockBytes) return false;
    if (!ExtParseSuperblock(image.subspan(size_t(start + kExtSuperblockOffset), kExtSuperblockBytes), sb_))
      return false;
    ExtPlacement place;
    if (!ExtSuperblockPlacement(sb_, true, start + kExtSuperblockOffset, place)) return false;
    ExtParamsFromSuperblock(sb_, place.start, place.backupPosition, ExtSuperblockTest(sb_), kCopyAbsent, params_);
    return true;
  }

  const ExtSuperblock& superblock() const { return sb_; }
  const ExtParams& params() const { return params_; }
  ExtMemorySource Source() const { return ExtMemorySource(image_, uint64_t(start_)); }

  std::span<const uint8_t> VolumeBytes(uint64_t position, size_t count) const {
    const uint64_t at = uint64_t(start_) + position;
    if (at >= image_.size()) return {};
    return image_.subspan(size_t(at), std::min<size_t>(count, image_.size() - size_t(at)));
  }
  std::span<const uint8_t> Block(uint64_t block) const { return VolumeBytes(block * params_.blockSize, params_.blockSize); }

  ExtGroupDescriptor Descriptor(uint32_t group) const {
    const ExtDescriptorPlace place = ExtGroupDescriptorPosition(group, params_);
    const std::span<const uint8_t> block = Block(uint64_t(place.block));
    if (block.size() < place.offset + params_.descriptorSize) return {};
    return ExtParseGroupDescriptor(block.subspan(place.offset, params_.descriptorSize), params_.is64Bit);
  }

  std::vector<uint8_t> Inode(uint32_t n) const {
    ExtInodePlace place;
    if (!ExtInodeLocation(params_, n, place)) return {};
    const uint64_t table = Descriptor(place.group).inodeTable;
    const std::span<const uint8_t> bytes =
        VolumeBytes(table * params_.blockSize + place.offsetInTable, params_.inodeSize);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
  }

  ExtFileRead ReadFile(uint32_t n) const {
    ExtFileRead read;
    const std::vector<uint8_t> bytes = Inode(n);
    ExtInode inode;
    if (!ExtParseInode(bytes, inode)) return read;
    const uint64_t size = ExtInodeFileSize(inode);
    ExtMemorySource source = Source();
    ExtentList runs;
    read.list = ExtBuildBlockList(source, params_, bytes, 0, runs);
    read.inlineData = ExtInodeIsInline(inode, params_.blockSize);
    if (read.inlineData) {
      read.bytes.assign(inode.blockArray, inode.blockArray + std::min<uint64_t>(size, kExtBlockArrayBytes));
      return read;
    }
    read.bytes.assign(size, 0);
    const uint32_t b = params_.blockSize;
    int64_t file = 0;
    ExtentRun run;
    for (int32_t i = 0; ExtentListGetRun(runs, i, run); ++i) {
      file += run.gap;
      for (int64_t k = 0; run.devPos >= 0 && k < run.length && uint64_t(file + k) * b < size; ++k) {
        const std::span<const uint8_t> data = Block(uint64_t(run.devPos + k));
        const uint64_t at = uint64_t(file + k) * b;
        std::copy_n(data.begin(), std::min<uint64_t>(data.size(), size - at), read.bytes.begin() + long(at));
      }
      file += run.length;
    }
    return read;
  }

 private:
  std::span<const uint8_t> image_;
  int64_t start_ = 0;
  ExtSuperblock sb_;
  ExtParams params_{};
};

// The ext volumes of the fixtures: image, sector of the volume (0 for whole
// images) and the stem of its listings.
struct ExtFixture {
  const char* image;
  int64_t sector;
  const char* stem;
};

inline constexpr ExtFixture kExtFixtures[] = {
    {"local/ext2.img.xz", 0, "local/ext2"},
    {"local/ext3.img.xz", 0, "local/ext3"},
    {"local/ext4.img.xz", 0, "local/ext4"},
    {"local/mbr-disk.img.xz", 18432, "local/mbr-disk"},
    {"local/gpt-disk.img.xz", 18432, "local/gpt-disk"},
};

inline void PrintTo(const ExtFixture& f, std::ostream* os) { *os << f.stem; }

// Runs a shell command of e2fsprogs (mkfs.ext*, debugfs, dumpe2fs); false
// when it fails or the tool is missing.
inline bool RunTool(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// What a command prints.
inline std::string ToolOutput(const TempFolder& folder, const std::string& command) {
  const std::filesystem::path out = folder / "tool-output.txt";
  if (std::system((command + " > '" + out.string() + "' 2>/dev/null").c_str()) != 0) return "";
  const std::vector<uint8_t> bytes = ReadBytes(out);
  return std::string(bytes.begin(), bytes.end());
}

inline std::string FixtureName(const ::testing::TestParamInfo<ExtFixture>& info) {
  std::string s = info.param.stem + 6;
  for (char& c : s)
    if (c == '-') c = '_';
  return s;
}

}  // namespace zova::test
