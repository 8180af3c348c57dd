// NTFS volumes made at test time on a plain file by mkntfs and filled by
// ntfscp (ntfs-3g): other cluster and record sizes than the fixtures have,
// and a file whose streams overflow its record into an attribute list.
// The Sleuth Kit reads every stream back as the oracle.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <sstream>

#include "fs/ntfs/ntfs_test_reader.h"

namespace zova {
namespace {

using test::TempFolder;

bool HasTool(const char* name) {
  return std::system(("PATH=$PATH:/usr/sbin:/sbin command -v " + std::string(name) + " >/dev/null 2>&1").c_str()) == 0;
}

#define REQUIRE_TOOL(name) \
  if (!HasTool(name)) GTEST_SKIP() << name << " is not installed (Debian packages ntfs-3g, sleuthkit)"

// Runs a shell command in the folder; its standard output, or "" on failure.
std::string Shell(const TempFolder& dir, const std::string& command) {
  const std::string out = (dir / "out.txt").string();
  const std::string line = "cd '" + dir.path().string() + "' && { PATH=$PATH:/usr/sbin:/sbin; " + command + " ; } > '" +
                           out + "' 2>/dev/null";
  if (std::system(line.c_str()) != 0) return "";
  std::ifstream in(out);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Address {
  int64_t record;
  uint32_t type;
  uint16_t id;
  std::string name;
};

// The files and streams fls lists, with their addresses.
std::vector<Address> Listed(const std::string& fls) {
  std::vector<Address> out;
  const std::regex row(R"(^r/r (\d+)-(\d+)-(\d+):\t(.*)$)");
  std::istringstream in(fls);
  for (std::string s; std::getline(in, s);) {
    std::smatch m;
    if (std::regex_match(s, m, row))
      out.push_back({std::stoll(m[1]), uint32_t(std::stoul(m[2])), uint16_t(std::stoul(m[3])), m[4]});
  }
  return out;
}

struct Made {
  uint32_t cluster;
  uint32_t sector;
  uint32_t recordSize;  // what mkntfs chooses
};

void MakeVolume(const TempFolder& dir, const Made& m) {
  ASSERT_FALSE(Shell(dir, "truncate -s 48M vol.img && mkntfs -F -f -q -c " + std::to_string(m.cluster) + " -s " +
                              std::to_string(m.sector) + " -L MADE vol.img && echo ok")
                   .empty());
  ASSERT_FALSE(Shell(dir,
                     "head -c 300000 /dev/urandom > big.bin && printf 'hello, resident' > small.txt && "
                     "ntfscp -q vol.img big.bin big.bin && ntfscp -q vol.img small.txt small.txt && echo ok")
                   .empty());
  // Streams enough that the record overflows into extension records.
  std::string streams =
      "for i in $(seq 1 60); do printf 'stream %d %0300d' $i $i > s.txt; "
      "ntfscp -q -N ads$i vol.img s.txt small.txt || exit 1; done; echo ok";
  ASSERT_FALSE(Shell(dir, streams).empty());
}

TEST(NtfsMadeImages, EveryStreamReadsAsTheSleuthKitReadsIt) {
  REQUIRE_TOOL("mkntfs");
  REQUIRE_TOOL("ntfscp");
  REQUIRE_TOOL("icat");
  const Made cases[] = {{512, 512, 1024}, {65536, 512, 1024}, {4096, 4096, 4096}};
  for (const Made& m : cases) {
    TempFolder dir("ntfs-made");
    MakeVolume(dir, m);
    if (HasFatalFailure()) return;
    const std::vector<Address> listed = Listed(Shell(dir, "fls -r -p vol.img"));
    ASSERT_GT(listed.size(), 60u) << "cluster " << m.cluster;
    test::NtfsTestReader t(dir / "vol.img", 0);
    ASSERT_NE(t.reader, nullptr);
    EXPECT_EQ(t.reader->clusterSize, m.cluster);
    EXPECT_EQ(t.reader->mftRecordSize, m.recordSize);
    int streams = 0, listedInExtension = 0;
    for (const Address& a : listed) {
      if (a.name == "$BadClus:$Bad") continue;
      const std::string address = std::to_string(a.record) + "-" + std::to_string(a.type) + "-" + std::to_string(a.id);
      const std::string oracle = Shell(dir, "icat vol.img " + address + " | md5sum | cut -c1-32");
      ASSERT_EQ(oracle.size(), 33u) << address;
      // The Sleuth Kit numbers the attributes of extension records its own
      // way: the stream is found by its name.
      const size_t colon = a.name.rfind(':');
      const std::string stream = colon == std::string::npos ? "" : a.name.substr(colon + 1);
      FsStatus status = kFsOk;
      std::unique_ptr<NtfsFileHandle> h = t.OpenNamed(a.record, a.type, test::U16(stream), status);
      ASSERT_NE(h, nullptr) << "cluster " << m.cluster << " " << a.name << " status " << status;
      const std::vector<uint8_t> bytes = t.ReadAll(*h, status);
      EXPECT_EQ(test::Md5Hex(bytes), oracle.substr(0, 32)) << "cluster " << m.cluster << " " << a.name;
      const NtfsAttrEntry* s = h->Stream();
      listedInExtension += s->record.number != uint32_t(a.record);
      ++streams;
    }
    EXPECT_GT(listedInExtension, 10) << "streams held in extension records, reached through the attribute list";
    EXPECT_GT(streams, 60);
  }
}

}  // namespace
}  // namespace zova
