#pragma once
// Test support: fixture images read whole, and the listings that
// independent tools made of them (TSK's md5 and fls listings, the source
// tree's symlinks), as rows.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/digest.h"
#include "host/test_temp_folder.h"
#include "volume/extent_list.h"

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

}  // namespace zova::test
