#pragma once
// Test support: volume bytes in memory as a FatByteSource, the fixture
// images, and the parts of The Sleuth Kit's listings the FAT tests compare
// with.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "base/endian.h"
#include "base/utf.h"
#include "fs/fat/fat_byte_source.h"
#include "fs/fat/fat_params.h"
#include "fs/fat/fat_table.h"
#include "host/test_temp_folder.h"

namespace zova::test {

class MemorySource : public FatByteSource {
 public:
  explicit MemorySource(std::vector<uint8_t> bytes, uint32_t chunk = 65536) : bytes_(std::move(bytes)), chunk_(chunk) {}

  // Bytes past the end read as zeros with an error, as the device layer
  // fills what it cannot read.
  DevStatus Read(int64_t position, std::span<uint8_t> out, DevIoFlags flags) override {
    ++reads;
    lastFlags = flags;
    std::fill(out.begin(), out.end(), 0);
    const int64_t end = position + int64_t(out.size());
    if (abortFrom >= 0 && end > abortFrom) return kDevErrAborted;
    const int64_t size = int64_t(bytes_.size());
    const int64_t from = std::clamp<int64_t>(position, 0, size);
    const int64_t to = std::clamp<int64_t>(end, 0, size);
    if (to > from) std::memcpy(out.data() + (from - position), bytes_.data() + from, size_t(to - from));
    const bool failed = failLength > 0 && end > failFrom && position < failFrom + failLength;
    return to - from == int64_t(out.size()) && !failed ? kDevOk : kDevErrInvalidSector;
  }
  uint32_t TransferChunkBytes() override { return chunk_; }

  std::vector<uint8_t>& bytes() { return bytes_; }
  uint8_t* at(int64_t position) { return bytes_.data() + position; }

  int reads = 0;
  DevIoFlags lastFlags = {};
  int64_t abortFrom = -1;  // reads reaching this position report a user abort
  int64_t failFrom = 0;
  int64_t failLength = 0;

 private:
  std::vector<uint8_t> bytes_;
  uint32_t chunk_;
};

// A FAT32 (FAT16, exFAT) volume in memory: 512-byte sectors, one per cluster
// unless told, the FATs from sector 32, the data area zeros.
struct MemoryFat {
  explicit MemoryFat(uint32_t clusters, uint32_t type = kFatType32, uint32_t sectorsPerCluster = 1) {
    p.fatType = type;
    p.bytesPerSector = 512;
    p.sectorsPerCluster = sectorsPerCluster;
    p.reservedSectors = 32;
    p.fatCount = 2;
    p.sectorsPerFat = uint32_t((FatEntryBytes(type, clusters + 2) + 511) / 512);
    p.clusterCount = clusters;
    p.dataStartSector = 32 + 2 * p.sectorsPerFat;
    p.totalSectors = p.dataStartSector + int64_t(clusters) * sectorsPerCluster;
    source.bytes().resize(size_t(p.dataStartSector) * 512);
    Set(0, 0x0FFFFFF8);
    Set(1, 0x0FFFFFFF);
  }
  void Set(uint32_t cluster, uint32_t value) {
    uint8_t* fat = source.at(int64_t(p.reservedSectors) * 512);
    if (p.fatType == kFatType16)
      StoreLe16(fat + 2 * cluster, uint16_t(value));
    else
      StoreLe32(fat + 4 * cluster, value);
  }
  void Chain(uint32_t from, uint32_t to, uint32_t last = 0x0FFFFFFF) {
    for (uint32_t c = from; c < to; ++c) Set(c, c + 1);
    Set(to, last);
  }
  // The data area too, so that clusters can be read.
  void WithData() { source.bytes().resize(size_t(p.totalSectors) * 512); }
  int64_t ClusterAt(uint32_t cluster) const {
    return (int64_t(p.dataStartSector) + int64_t(cluster - 2) * p.sectorsPerCluster) * 512;
  }
  uint32_t ClusterBytes() const { return 512 * p.sectorsPerCluster; }

  MemorySource source{{}};
  FatParams p;
};

inline std::vector<uint8_t> ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  std::vector<uint8_t> bytes(in ? size_t(in.tellg()) : 0);
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
  return bytes;
}

// The decompressed image, unpacked once per test program; empty when missing.
inline std::vector<uint8_t> LoadImage(const std::string& fixture) {
  static std::map<std::string, std::vector<uint8_t>> unpacked;
  auto it = unpacked.find(fixture);
  if (it == unpacked.end()) {
    TempFolder folder("zova-fat");
    const std::filesystem::path image = folder.Unpack(fixture, "volume.img");
    it = unpacked.emplace(fixture, image.empty() ? std::vector<uint8_t>() : ReadWholeFile(image)).first;
  }
  return it->second;
}

inline std::string ReadListing(const std::string& fixture) {
  const std::vector<uint8_t> bytes = ReadBytes(FixturePath(fixture));
  return std::string(bytes.begin(), bytes.end());
}

// One file system of a listing: the partition's sector ("-o N"), 0 without.
struct ListingSection {
  int64_t sector = 0;
  std::string text;
};

inline std::vector<ListingSection> ListingSections(const std::string& text) {
  std::vector<ListingSection> sections;
  const std::regex header(R"(^# partition at sector (\d+))");
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (sections.empty() || std::regex_search(line, m, header))
      sections.push_back({std::regex_search(line, m, header) ? std::stoll(m[1]) : 0, ""});
    sections.back().text += line + "\n";
  }
  return sections;
}

inline ListingSection ListingSectionAt(const std::string& fixture, int64_t sector) {
  for (ListingSection& s : ListingSections(ReadListing(fixture)))
    if (s.sector == sector) return s;
  return {};
}

// The first match's groups of a pattern, as numbers; empty when absent.
inline std::vector<int64_t> ListingNumbers(const std::string& text, const std::string& pattern) {
  std::smatch m;
  std::vector<int64_t> out;
  if (!std::regex_search(text, m, std::regex(pattern))) return out;
  for (size_t i = 1; i < m.size(); ++i) out.push_back(std::stoll(m[i]));
  return out;
}

inline std::string ListingText(const std::string& text, const std::string& pattern) {
  std::smatch m;
  if (!std::regex_search(text, m, std::regex(pattern))) return "";
  std::string s = m[1];
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

inline std::string Utf8(const char16_t* units, int length) {
  std::string out(size_t(length) * 3 + 1, '\0');
  out.resize(size_t(WideToUtf8(units, out.data(), length, int(out.size()) - 1)));
  return out;
}

}  // namespace zova::test
