#pragma once
// What the FAT and exFAT scanner tests share.
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace zova::test {

// The live files of a fixture's md5 listing: path -> md5.
inline std::map<std::string, std::string> ListedFiles(const std::filesystem::path& listing) {
  std::map<std::string, std::string> out;
  std::ifstream in(listing);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string md5, bytes, address, state;
    fields >> md5 >> bytes >> address >> state;
    std::string path;
    std::getline(fields, path);
    path.erase(0, path.find_first_not_of(' '));
    if (state != "allocated" || path.empty() || path[0] == '$' || path.find("(Volume Label Entry)") != std::string::npos)
      continue;
    out[path] = md5;
  }
  return out;
}

}  // namespace zova::test
