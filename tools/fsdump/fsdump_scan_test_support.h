#pragma once
// What the headless-scan tests share: a shell command in a scratch folder,
// a run of fsdump in the process, the result lines of `scan`, the files of a
// `list` and the allocated files of a fixture's md5 listing.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/test_temp_folder.h"
#include "tools/fsdump/fsdump.h"

namespace zova::test {

// The standard output of a shell command run in the folder (its errors
// dropped).
inline std::string Shell(const TempFolder& folder, const std::string& command) {
  std::string out;
  if (FILE* p = popen(("cd '" + folder.path().string() + "' && ( " + command + " ) 2>/dev/null").c_str(), "r")) {
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
    pclose(p);
  }
  return out;
}

// The standard output of fsdump with the words; code is its exit code.
inline std::string Dump(const std::vector<std::string>& args, int& code) {
  std::vector<const char*> words;
  for (const std::string& a : args) words.push_back(a.c_str());
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  code = FsDumpMain(int(words.size()), words.data(), out, err);
  std::rewind(out);
  std::string text;
  for (int c; (c = std::fgetc(out)) != EOF;) text += char(c);
  std::fclose(out);
  std::fclose(err);
  return text;
}

struct ScanResultLine {
  std::string kind;
  int64_t start = 0, sectors = 0;
};

// The KIND, START_SECTOR (-1 for "-", unknown) and SECTORS of each result
// line of `scan`.
inline std::vector<ScanResultLine> ScanResults(const std::string& text) {
  std::vector<ScanResultLine> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::istringstream f(line);
    std::string kind, start, sectors;
    std::getline(f, kind, '\t');
    std::getline(f, start, '\t');
    std::getline(f, sectors, '\t');
    if (!start.empty() && !sectors.empty())
      out.push_back({kind, start == "-" ? -1 : std::stoll(start), std::stoll(sectors)});
  }
  return out;
}

// Allocated files of the md5 listing of the partition at sector (whole
// fixture: -1): path -> md5, without the paths `skip` names.
inline std::map<std::string, std::string> ListingFiles(const std::string& listing, int64_t sector,
                                                       const std::function<bool(const std::string&)>& skip) {
  std::ifstream in(FixturePath(listing));
  std::map<std::string, std::string> out;
  bool inside = sector < 0;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("# partition at sector ", 0) == 0) {
      inside = std::stoll(line.substr(22)) == sector;
      continue;
    }
    if (!inside || line.empty() || line[0] == '#') continue;
    std::istringstream f(line);
    std::string md5, bytes, address, state;
    f >> md5 >> bytes >> address >> state;
    std::string path;
    std::getline(f, path);
    path = path.substr(path.find_first_not_of(' '));
    if (state != "allocated" || skip(path)) continue;
    out["/" + path] = md5;
  }
  return out;
}

// The regular files of a `list`: path -> md5.
inline std::map<std::string, std::string> ListedFiles(const std::string& text) {
  std::map<std::string, std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::istringstream f(line);
    std::string type, state, size, md5, path;
    std::getline(f, type, '\t');
    std::getline(f, state, '\t');
    std::getline(f, size, '\t');
    std::getline(f, md5, '\t');
    std::getline(f, path);
    if (type == "r") out[path] = md5;
  }
  return out;
}

}  // namespace zova::test
