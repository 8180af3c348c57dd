#pragma once
// Test support: running the real tools the tests check our results
// against (sfdisk, mmls, md5sum, ...).
#include <array>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>

namespace zova::test {

// What the command prints, its error output included.
inline std::string RunTool(const std::string& command) {
  std::string out;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return out;
  std::array<char, 4096> buffer;
  size_t n = 0;
  while ((n = fread(buffer.data(), 1, buffer.size(), p)) > 0) out.append(buffer.data(), n);
  pclose(p);
  return out;
}

// The digest a coreutils tool (md5sum, sha256sum) prints for the file,
// upper-cased as our reports write it.
inline std::string ToolDigest(const char* tool, const std::filesystem::path& file) {
  std::string digest = RunTool(std::string(tool) + " '" + file.string() + "'");
  digest = digest.substr(0, digest.find(' '));
  for (char& c : digest) c = char(std::toupper(static_cast<unsigned char>(c)));
  return digest;
}

}  // namespace zova::test
