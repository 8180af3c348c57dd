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
#include "fs/ext_btrfs/ext_block_list.h"
#include "fs/ext_btrfs/ext_group.h"
#include "fs/ext_btrfs/ext_inode.h"
#include "fs/ext_btrfs/ext_memory_source.h"
#include "fs/ext_btrfs/ext_params.h"
#include "host/test_temp_folder.h"

namespace zova::test {

// A whole file in one read (the images run to tens of MiB).
inline std::vector<uint8_t> ReadImage(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  std::vector<uint8_t> bytes(in ? size_t(in.tellg()) : 0);
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
  return in ? bytes : std::vector<uint8_t>();
}

// A fixture image, unpacked once per test program; a missing one stops the
// test, one that cannot be read is empty.
inline const std::vector<uint8_t>& FixtureImage(const std::string& fixture) {
  static std::map<std::string, std::vector<uint8_t>> images;
  auto it = images.find(fixture);
  if (it == images.end()) {
    TempFolder folder("zova-ext");
    const std::filesystem::path path = folder.Unpack(fixture, "volume.img");
    it = images.emplace(fixture, ReadImage(path)).first;
  }
  return it->second;
}

inline std::string ReadText(const std::string& fixture) {
  const std::vector<uint8_t> bytes = ReadBytes(FixturePath(fixture));
  return std::string(bytes.begin(), bytes.end());
}

// The lines of a listing that belong to the volume at sector (disk images
// list every partition under a "# partition at sector N" header), or all of
// them with sector 0.
inline std::vector<std::string> ListingLines(const std::string& text, int64_t sector) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string s;
  bool inside = sector == 0;
  const std::string header = "# partition at sector ";
  while (std::getline(in, s)) {
    if (s.rfind(header, 0) == 0) inside = std::stoll(s.substr(header.size())) == sector;
    if (inside && !s.empty() && s[0] != '#') lines.push_back(s);
  }
  return lines;
}

struct Md5Row {
  std::string md5;
  uint64_t size = 0;
  uint32_t inode = 0;
  std::string state;
  std::string path;
};

// "md5  bytes  address  state  path" rows of a .md5.txt listing.
inline std::vector<Md5Row> ParseMd5Listing(const std::string& text, int64_t sector) {
  std::vector<Md5Row> rows;
  const std::regex row(R"(^([0-9a-f]{32})  (\d+)  (\d+)  (\S+)  (.*)$)");
  for (const std::string& s : ListingLines(text, sector)) {
    std::smatch m;
    if (std::regex_match(s, m, row))
      rows.push_back({m[1], std::stoull(m[2]), uint32_t(std::stoul(m[3])), m[4], m[5]});
  }
  return rows;
}

struct FlsRow {
  char type = 0;  // r, d, l, V …
  bool deleted = false;
  uint32_t inode = 0;
  std::string path;
};

inline std::vector<FlsRow> ParseFls(const std::string& text, int64_t sector) {
  std::vector<FlsRow> rows;
  const std::regex row(R"(^(\S)/\S (\* )?(\d+):\t(.*)$)");
  for (const std::string& s : ListingLines(text, sector)) {
    std::smatch m;
    if (std::regex_match(s, m, row)) rows.push_back({s[0], m[2].matched, uint32_t(std::stoul(m[3])), m[4]});
  }
  return rows;
}

// "-  bytes  symlink->target  path" rows of a .source-md5.txt listing.
inline std::vector<std::pair<std::string, std::string>> ParseSymlinkTargets(const std::string& text,
                                                                            int64_t sector) {
  std::vector<std::pair<std::string, std::string>> links;
  const std::regex row(R"(^-  \d+  symlink->(\S+)  (.*)$)");
  for (const std::string& s : ListingLines(text, sector)) {
    std::smatch m;
    if (std::regex_match(s, m, row)) links.emplace_back(m[2], m[1]);
  }
  return links;
}

inline std::string Md5Hex(const std::vector<uint8_t>& bytes) {
  uint8_t digest[kMd5DigestSize];
  Md5Buffer(bytes.data(), bytes.size(), digest);
  std::string hex;
  char two[3];
  for (uint8_t b : digest) {
    std::snprintf(two, sizeof two, "%02x", b);
    hex += two;
  }
  return hex;
}

// "file+length@device" per run of a list; runs without a place as @none,
// runs that read as zeros as @zeros.
inline std::string RunsText(const ExtentList& list) {
  std::string s;
  int64_t file = 0;
  ExtentRun run;
  for (int32_t i = 0; ExtentListGetRun(list, i, run); ++i) {
    file += run.gap;
    if (!s.empty()) s += ' ';
    s += std::to_string(file) + "+" + std::to_string(run.length) + "@";
    s += run.devPos == kRunHole ? "none" : run.devPos == kRunUnallocated ? "zeros" : std::to_string(run.devPos);
    file += run.length;
  }
  return s;
}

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
