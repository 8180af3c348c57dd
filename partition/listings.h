#pragma once
// Test support: the listings that independent tools give of an image.
#include <cstdint>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace zova::test {

struct MmlsRow {
  bool meta = false;
  int64_t start = 0;
  int64_t length = 0;
  std::string description;
};

// The partitions and table rows of an mmls listing (unallocated rows left out).
inline std::vector<MmlsRow> ParseMmls(const std::string& text) {
  std::vector<MmlsRow> rows;
  const std::regex line(R"(^\d+:\s+(\S+)\s+(\d+)\s+(\d+)\s+(\d+)\s+(.*)$)");
  std::istringstream in(text);
  std::string s;
  while (std::getline(in, s)) {
    std::smatch m;
    if (!std::regex_match(s, m, line) || m[1] == "-------") continue;
    MmlsRow r;
    r.meta = m[1] == "Meta";
    r.start = std::stoll(m[2]);
    r.length = std::stoll(m[4]);
    r.description = m[5];
    rows.push_back(r);
  }
  return rows;
}

struct TestdiskFind {
  std::string line;
  int64_t start = 0;
  int64_t length = 0;
};

// The partitions of testdisk's search_part() listing: CHS of start and end
// on its 255-head, 63-sector geometry, and the length in sectors.
inline std::vector<TestdiskFind> ParseTestdiskSearch(const std::string& text) {
  constexpr int64_t kHeads = 255;
  constexpr int64_t kSpt = 63;
  std::vector<TestdiskFind> out;
  const size_t from = text.find("search_part()");
  const size_t to = text.find("interface_write()");
  if (from == std::string::npos || to == std::string::npos || to < from) return out;
  std::istringstream in(text.substr(from, to - from));
  const std::regex row(R"(^\s+\S.*?\s(\d+)\s+(\d+)\s+(\d+)\s+\d+\s+\d+\s+\d+\s+(\d+)(\s|$).*)");
  for (std::string line; std::getline(in, line);) {
    std::smatch mt;
    if (!std::regex_match(line, mt, row)) continue;
    const int64_t c = std::stoll(mt[1]), h = std::stoll(mt[2]), sec = std::stoll(mt[3]);
    out.push_back({line, (c * kHeads + h) * kSpt + sec - 1, std::stoll(mt[4])});
  }
  return out;
}

}  // namespace zova::test
