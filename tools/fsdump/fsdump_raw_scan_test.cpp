// fsdump scan with the raw signature search alone over real JPEG, PNG, PDF
// and ZIP files of the machine planted in random filler, the planted area
// at an odd sector of a larger disk: opening a raw result lists every
// planted file, named by its sector, with its size and md5, and nothing
// else; cat writes one of them byte for byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/digest.h"
#include "host/test_temp_folder.h"
#include "tools/fsdump/fsdump.h"
#include "tools/fsdump/fsdump_scan_test_support.h"

namespace zova {
namespace {

struct Planted {
  int64_t start = 0, size = 0;
  std::string md5;
};

struct Listed {
  std::string size, md5, path;
};

// The regular files of a `list` by the sector in their name ("f123.jpg").
std::map<int64_t, Listed> ListedBySector(const std::string& text) {
  std::map<int64_t, Listed> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::istringstream f(line);
    std::string type, state;
    Listed l;
    std::getline(f, type, '\t');
    std::getline(f, state, '\t');
    std::getline(f, l.size, '\t');
    std::getline(f, l.md5, '\t');
    std::getline(f, l.path);
    if (type != "r") continue;
    const size_t name = l.path.rfind("/f");
    EXPECT_NE(name, std::string::npos) << l.path;
    if (name != std::string::npos) out[std::stoll(l.path.substr(name + 2))] = l;
  }
  return out;
}

std::string Md5Hex(const std::string& bytes) {
  uint8_t d[kMd5DigestSize];
  Md5Buffer(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), d);
  char text[2 * kMd5DigestSize + 1];
  for (size_t i = 0; i < kMd5DigestSize; ++i) std::snprintf(text + 2 * i, 3, "%02x", d[i]);
  return text;
}

TEST(FsDumpRawScanTest, TheRawResultListsThePlantedFilesByTypeWithTheirMd5s) {
  test::TempFolder folder;
  const std::string image = (folder / "disk.img").string();
  const std::string manifest = (folder / "planted.txt").string();
  // The planted area starts 1 MiB + 7 sectors into the disk.
  const std::string command = std::string("python3 ") + ZOVA_SOURCE_DIR + "/tools/raw-carve-image.py --out '" + image +
                              "' --manifest '" + manifest + "' --size " + std::to_string(12 << 20) + " --at " +
                              std::to_string((1 << 20) + 7 * 512) +
                              " --count 10 --seed 5 --max-file 300000 >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) GTEST_SKIP() << "no carving image could be made";
  std::vector<Planted> planted;
  {
    std::ifstream in(manifest);
    Planted p;
    std::string kind, source;
    while (in >> p.start >> p.size >> p.md5 >> kind && std::getline(in, source)) planted.push_back(p);
  }
  ASSERT_FALSE(planted.empty());

  int code = -1;
  const std::vector<test::ScanResultLine> results =
      test::ScanResults(test::Dump({"fsdump", image, "scan", "--kinds", "raw"}, code));
  ASSERT_EQ(code, kFsDumpOk);
  ASSERT_FALSE(results.empty());
  for (const test::ScanResultLine& r : results) EXPECT_EQ(r.kind, "raw");

  const std::string text = test::Dump({"fsdump", image, "scan", "--kinds", "raw", "--open", "1", "list"}, code);
  ASSERT_EQ(code, kFsDumpOk);
  const std::map<int64_t, Listed> listed = ListedBySector(text);
  EXPECT_EQ(listed.size(), planted.size()) << text;
  for (const Planted& p : planted) {
    const auto it = listed.find(p.start / 512);
    ASSERT_NE(it, listed.end()) << "planted at sector " << p.start / 512;
    EXPECT_EQ(it->second.size, std::to_string(p.size)) << it->second.path;
    EXPECT_EQ(it->second.md5, p.md5) << it->second.path;
    // Under the raw folder, a category and the type.
    EXPECT_EQ(it->second.path.rfind("/$Raw/", 0), 0u) << it->second.path;
  }

  // Every raw result opens the same pseudo-volume; cat writes the file.
  const Listed& first = listed.begin()->second;
  const std::string last = std::to_string(results.size());
  const std::string bytes =
      test::Dump({"fsdump", image, "scan", "--kinds", "raw", "--open", last, "cat", first.path}, code);
  EXPECT_EQ(code, kFsDumpOk);
  EXPECT_EQ(Md5Hex(bytes), first.md5);
  test::Dump({"fsdump", image, "scan", "--kinds", "raw", "--open", last, "cat", "/$Raw/none.jpg"}, code);
  EXPECT_EQ(code, kFsDumpFailed);
}

}  // namespace
}  // namespace zova
