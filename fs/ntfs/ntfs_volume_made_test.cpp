// The assembled tree of NTFS volumes made at test time by mkntfs and
// ntfscp (ntfs-3g) in other geometries than the fixtures have, with a file
// whose streams overflow its record into an attribute list; The Sleuth
// Kit's fls and icat are the oracle.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>

#include "fs/ntfs/ntfs_volume_test_support.h"
#include "volume/recovery_options.h"

namespace zova {
namespace {

using test::NtfsVolumeOver;
using test::TempFolder;

bool HasTool(const std::string& name) {
  return std::system(("PATH=$PATH:/usr/sbin:/sbin command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// The standard output of a shell command run in the folder; "" on failure.
std::string Shell(const TempFolder& dir, const std::string& command) {
  const std::string out = (dir / "out.txt").string();
  const std::string line = "cd '" + dir.path().string() + "' && { PATH=$PATH:/usr/sbin:/sbin; " + command + " ; } > '" +
                           out + "' 2>/dev/null";
  if (std::system(line.c_str()) != 0) return "";
  std::ifstream in(out);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Geometry {
  uint32_t cluster;
  uint32_t sector;
};

TEST(NtfsVolumeMade, FilesAndStreamsOfOtherGeometries) {
  for (const char* tool : {"mkntfs", "ntfscp", "fls", "icat"})
    if (!HasTool(tool)) GTEST_SKIP() << tool << " is not installed (Debian packages ntfs-3g, sleuthkit)";
  constexpr int kStreams = 40;
  for (const Geometry g : {Geometry{512, 512}, Geometry{65536, 512}, Geometry{4096, 4096}}) {
    TempFolder dir("ntfs-made-volume");
    ASSERT_FALSE(Shell(dir, "truncate -s 48M vol.img && mkntfs -F -f -q -c " + std::to_string(g.cluster) + " -s " +
                                std::to_string(g.sector) + " vol.img && head -c 300000 /dev/urandom > big.bin && "
                                "printf 'hello, resident' > small.txt && ntfscp -q vol.img big.bin big.bin && "
                                "ntfscp -q vol.img small.txt small.txt && for i in $(seq 1 " +
                                std::to_string(kStreams) +
                                "); do printf 'stream %d %0300d' $i $i > s.txt; "
                                "ntfscp -q -N ads$i vol.img s.txt small.txt || exit 1; done; echo ok")
                     .empty());
    // The files fls lists at the root, with icat's digests.
    std::map<std::string, std::string> oracle;
    const std::regex row(R"(^r/r (\d+)-128-(\d+):\t([^$:][^:]*)$)");
    std::istringstream fls(Shell(dir, "fls -p vol.img"));
    for (std::string s; std::getline(fls, s);) {
      std::smatch m;
      if (!std::regex_match(s, m, row)) continue;
      const std::string md5 = Shell(dir, "icat vol.img " + std::string(m[1]) + "-128-" + std::string(m[2]) +
                                             " | md5sum | cut -c1-32");
      oracle[m[3]] = md5.substr(0, 32);
    }
    ASSERT_EQ(oracle.size(), 2u) << "cluster " << g.cluster;
    NtfsVolumeOver over(dir / "vol.img", 0);
    ASSERT_TRUE(over.volume);
    ASSERT_TRUE(over.volume->VolumeAssembleVfs(nullptr, kAssembleUpdate));
    const test::SeenTree tree = over.Walk();
    for (const auto& [name, md5] : oracle) {
      ASSERT_TRUE(tree.count(name)) << "cluster " << g.cluster << " " << name;
      EXPECT_EQ(tree.at(name).md5, md5) << "cluster " << g.cluster << " " << name;
    }
    // The streams held in extension records are listed beside their file,
    // each with its own data.
    for (int i = 1; i <= kStreams; ++i) {
      const std::string name = "small.txt:ads" + std::to_string(i);
      ASSERT_TRUE(tree.count(name)) << "cluster " << g.cluster << " " << name;
      char text[400];
      std::snprintf(text, sizeof text, "stream %d %0300d", i, i);
      EXPECT_EQ(tree.at(name).md5,
                test::Md5Hex(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text), std::strlen(text))))
          << name;
    }
    // The record that is not whole in itself also shows as its folder
    // "[small.txt]", linked beside the file, which holds the record's item.
    ASSERT_TRUE(tree.count("[small.txt]")) << "cluster " << g.cluster;
    EXPECT_TRUE(tree.at("[small.txt]").folder);
    EXPECT_EQ(tree.at("[small.txt]").record, tree.at("small.txt").record);
    int held = 0;
    for (const auto& [path, item] : tree)
      if (path.rfind("[small.txt]/", 0) == 0 && item.md5 == tree.at("small.txt").md5) ++held;
    EXPECT_EQ(held, 1) << "cluster " << g.cluster;
    // The streams held in extension records come with their file.
    RecoveryOptions options;
    options.selection = kRecoveryAlternateStreams;
    FileRef ref;
    ItemFileRecord entry;
    ASSERT_TRUE(over.volume->VolumeReadItemEntry(tree.at("small.txt").id, 0, &entry, 0, &ref, nullptr));
    options.fileRef = &ref;
    int streams = 0;
    for (bool first = true; over.volume->NtfsRecoverNextStream(options, first, &entry); first = false) {
      ASSERT_TRUE(over.volume->FsVolumeOpenExtraStream(options));
      const std::string name = test::Utf8Of(entry.name);
      const std::string number = name.substr(name.find(":ads") + 4);
      char expected[400];
      std::snprintf(expected, sizeof expected, "stream %s %0300d", number.c_str(), std::atoi(number.c_str()));
      const std::string text(expected);
      EXPECT_EQ(test::DataMd5Of(ref), test::Md5Hex(std::span<const uint8_t>(
                                          reinterpret_cast<const uint8_t*>(text.data()), text.size())))
          << name;
      ++streams;
    }
    EXPECT_EQ(streams, kStreams) << "cluster " << g.cluster;
    FileRefClose(ref);
  }
}

}  // namespace
}  // namespace zova
