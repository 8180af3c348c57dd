// ReFS volumes made by tools/refsgen (written from the layout tables, no code
// shared with the reader) at test time: the boot record is probed and the
// tables located, every page the classifier reports over the image is one
// the generator lists (and the other way round), and the tree walked through
// the reader's cursors and file handles gives the generator's manifest of
// paths, sizes and md5s.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "base/digest.h"
#include "fs/refs/refs_classify.h"
#include "fs/refs/refs_file.h"
#include "fs/refs/refs_module.h"
#include "fs/refs/refs_page_read.h"
#include "fs/refs/refs_rows.h"
#include "host/test_temp_folder.h"

namespace zova {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Stops at the first zero unit, so the text has to be terminated. A surrogate without its partner
// is not rejected but written as a three-byte sequence.
std::string Utf8(const char16_t* s) {
  std::string out;
  for (; *s; ++s) {
    uint32_t c = *s;
    // Reading s[1] is in bounds because *s is not the terminator. D83D DE00 gives 0x10000 + (0x3D
    // << 10) + 0x200 = 0x1F600, and the extra ++s steps over the low half.
    if (c >= 0xD800 && c < 0xDC00 && s[1] >= 0xDC00 && s[1] < 0xE000) c = 0x10000 + ((c - 0xD800) << 10) + (*++s - 0xDC00);
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      // U+00E9 becomes C3 A9: 0xE9 >> 6 is 3, and the low six bits are 0x29.
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | (c >> 18));
      out += char(0x80 | ((c >> 12) & 0x3F));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Lower case with the high nibble first, to compare as text with the manifest's md5s; 0x0A gives
// "0a".
std::string Hex(const uint8_t* d, size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += digits[d[i] >> 4];
    s += digits[d[i] & 15];
  }
  return s;
}

// Sorted containers on both sides make the comparisons independent of the order in which pages and
// files turn up.
struct Generated {
  Bytes image;
  std::string label;
  std::map<std::string, std::string> manifest;  // path -> "size\tmd5"
  std::set<std::string> pages;                  // "position kind table level"
};

// Runs the generator; false (the test is skipped) when it cannot run here.
bool Generate(const std::vector<std::string>& args, Generated& g) {
  const fs::path tool = fs::path(ZOVA_SOURCE_DIR) / "tools" / "refsgen" / "refsgen.py";
  // The empty python3 script only shows that the interpreter starts; it is not run when the
  // generator script is absent.
  if (!fs::exists(tool) || std::system("python3 -c '' 2>/dev/null") != 0) return false;
  const test::TempFolder folder("zova-refsgen");
  const fs::path& out = folder.path();
  std::string command = "python3 '" + tool.string() + "' --out '" + (out / "v.img").string() + "' --manifest '" +
                        (out / "v.man").string() + "' --pages '" + (out / "v.pages").string() + "'";
  // The paths are quoted against spaces, but the arguments are not, so a case may only use words
  // the shell takes literally.
  for (const std::string& a : args) command += " " + a;
  const bool ok = std::system(command.c_str()) == 0;
  if (ok) {
    std::ifstream img(out / "v.img", std::ios::binary);
    g.image.assign(std::istreambuf_iterator<char>(img), {});
    std::ifstream man(out / "v.man");
    for (std::string line; std::getline(man, line);) {
      // The header also starts with '#', so the label has to be taken before the comment lines are
      // skipped below.
      if (line.rfind("# refsgen", 0) == 0) {
        const size_t at = line.find("label=");
        // The label runs to the next " key=" word of the header.
        static const std::regex rest(" [a-z0-9-]+=.*$");
        // The 6 is the length of "label=". From "label=My Disk size=5" this keeps "My Disk", so a
        // label may contain spaces.
        if (at != std::string::npos) g.label = std::regex_replace(line.substr(at + 6), rest, "");
      }
      if (line.empty() || line[0] == '#') continue;
      const size_t tab = line.find('\t');
      // Only the first tab splits the line; the value keeps the tab between size and md5, the form
      // the walker builds.
      g.manifest[line.substr(0, tab)] = line.substr(tab + 1);
    }
    std::ifstream pages(out / "v.pages");
    for (std::string line; std::getline(pages, line);) {
      std::istringstream in(line);
      std::string position, cluster, table, kind, level, role;
      in >> position >> cluster >> table >> kind >> level >> role;
      // The table id is hexadecimal in the listing and decimal in the test's keys: "600" becomes
      // "1536". Cluster and role are read only to get past them.
      g.pages.insert(position + " " + kind + " " + std::to_string(std::stoull(table, nullptr, 16)) + " " + level);
    }
  }
  return ok;
}

// Lists a directory tree through the reader into a map of the manifest's form. Directory recurses
// over object ids, and Md5 hashes each file from the image bytes its extents point at, so wrong
// extents show up as a wrong digest.
class Walker {
 public:
  Walker(RefsReader& reader, const Bytes& image) : reader_(reader), image_(image) {}

  // The path is empty for the root, so its children become "/name" and the root itself is not
  // listed. The depth limit ends the recursion if damaged tables make a directory its own
  // descendant.
  void Directory(uint64_t id, const std::string& path, int depth) {
    ASSERT_LT(depth, 64) << path;
    const RefsTables& t = reader_.tables();
    FsStatus s = kFsOk;
    const uint64_t root = RefsReaderLookupObject(t, s, id);
    ASSERT_NE(root, 0u) << path;
    RefsContainerCtx ctx;
    RefsContainerCtxInit(ctx, &t, t.containerRoot.get(), reader_.source(), t.params);
    RefsCursor c;
    ASSERT_TRUE(c.Open(reader_.source(), t.params, s,
                       RefsReaderReadPage(t, &ctx, -2, s, kRefsNoPosition, root, id), &ctx))
        << path;
    ASSERT_TRUE(c.FirstLeaf(false)) << path;
    // Subdirectories are collected first and entered only after this directory's rows are done and
    // its container context is released.
    std::vector<std::pair<uint64_t, std::string>> subdirs;
    do {
      RefsDirRow info;
      char16_t name[kRefsHandleNameUnits] = {};
      const int32_t n = RefsParseDirRow(t.params.version3, c.row(), name, kRefsNameUnits, false, info);
      // Links and rows that do not parse as a name add nothing to the list.
      if (n < 0 || info.isLink) continue;
      const std::string child = path + "/" + Utf8(name);
      if (info.isSubdirectory) {
        // Directories have no size or digest, and the manifest must show the same two dashes for
        // them.
        listed[child] = "-\t-";
        subdirs.emplace_back(info.objectId, child);
        continue;
      }
      RefsFileHandle h;
      RefsOpenRequest q;
      q.ctx = &ctx;
      // The row index counts within the cursor's current page, so the file has to be opened before
      // the cursor moves on.
      q.rowIndex = c.rowIndex();
      q.parentId = id;
      ASSERT_TRUE(RefsFileOpenFromRow(h, reader_, q, *c.page())) << child;
      EXPECT_EQ(h.extentStatus, kFsOk) << child;
      listed[child] = std::to_string(h.fileSize) + "\t" + Md5(h);
    } while (c.NextRow(false) || c.NextLeaf());
    // Running off the last leaf is the normal end; any other status means the walk stopped early
    // and the list may be short.
    EXPECT_TRUE(c.status() == kFsOk || c.status() == kFsAtEnd) << path << ": " << c.status();
    RefsContainerCtxDone(ctx);
    for (const auto& [sub, subPath] : subdirs) Directory(sub, subPath, depth + 1);
  }

  std::map<std::string, std::string> listed;

 private:
  std::string Md5(const RefsFileHandle& h) {
    HashContext md5;
    Md5Init(md5);
    const uint64_t unit = RefsExtentUnit(reader_.params());
    uint64_t left = h.fileSize;
    Bytes buffer;
    for (const ExtentEntry& e : h.extents.items) {
      if (left == 0) break;
      // Extents must follow each other from offset 0. With a unit of 4096, a 10000-byte file in
      // extents of 2 and 1 units leaves 1808 bytes after the first, and the second must start at
      // 8192 = 10000 - 1808.
      EXPECT_EQ(uint64_t(e.filePos) * unit, h.fileSize - left) << "a gap in the extents";
      const uint64_t bytes = std::min<uint64_t>(uint64_t(e.Length()) * unit, left);
      const uint64_t at = uint64_t(reader_.params().volumeStart) + uint64_t(e.devPos) * unit;
      EXPECT_LE(at + bytes, image_.size());
      // EXPECT_LE does not stop the test, so the loop must leave before hashing past the image.
      if (at + bytes > image_.size()) break;
      Md5Update(md5, image_.data() + at, size_t(bytes));
      left -= bytes;
    }
    EXPECT_EQ(left, 0u) << "extents shorter than the file";
    Md5Final(md5);
    return Hex(HashDigest(md5), kMd5DigestSize);
  }

  RefsReader& reader_;
  const Bytes& image_;
};

// The name becomes part of the test's name, and args go to the generator's command line as they
// are.
struct GeneratedCase {
  const char* name;
  std::vector<std::string> args;
};

class RefsGenerated : public testing::TestWithParam<GeneratedCase> {};

// The steps build on each other: the probe fills the parameters, verifying adds the table
// locations and label, and the reader then starts from those located parameters.
TEST_P(RefsGenerated, ClassifierLocatorAndTreeMatchTheGenerator) {
  Generated g;
  if (!Generate(GetParam().args, g)) GTEST_SKIP() << "python3 or tools/refsgen not available";
  ASSERT_GE(g.image.size(), 512u);

  RefsParams p;
  VolumeProbe probe;
  ASSERT_TRUE(RefsProbeBoot(true, true, g.image.data(), 512, 512, 0, probe, &p, kDevOk));
  RefsMemorySource source(g.image);
  CopyState c0 = kCopyAbsent;
  CopyState c1 = kCopyAbsent;
  ASSERT_TRUE(RefsVerifyParams(source, p, c0, c1));
  EXPECT_EQ(c0, kCopyValid);
  EXPECT_EQ(Utf8(p.label), g.label);

  // The classifier over every cluster-aligned block of a page.
  std::set<std::string> found;
  // The step decides which offsets can be reported, so the generator's page list has to use
  // positions that are multiples of it.
  const uint32_t step = p.version3 ? p.clusterSize : kRefsV1PageSize;
  std::vector<uint64_t> children(kRefsMaxChildren);
  Bytes block;
  for (uint64_t at = 0; at < g.image.size(); at += step) {
    // The last clusters are handed over padded, as a page read past the end.
    const size_t n = std::min<size_t>(p.pageSize, g.image.size() - at);
    // The zero fill reaches only the classifier's minimum; a longer tail keeps its own length and
    // is not grown to a full page.
    block.assign(std::max<size_t>(n, kRefsClassifyMinBytes), 0);
    std::copy_n(g.image.begin() + ptrdiff_t(at), n, block.begin());
    RefsPageInfo info;
    uint32_t count = 0;
    if (!RefsClassifyMetadataPage(block, info, count, children)) continue;
    found.insert(std::to_string(at) + " " + std::to_string(uint32_t(info.kind)) + " " +
                 std::to_string(info.tableId) + " " + std::to_string(info.level));
  }
  EXPECT_EQ(found, g.pages);

  RefsReader reader(nullptr, p, DevIoFlags{}, std::make_unique<RefsMemorySource>(g.image));
  Walker w(reader, g.image);
  w.Directory(kRefsTableRootDir, "", 0);
  EXPECT_EQ(w.listed, g.manifest);
}

// GoogleTest accepts only letters, digits and underscores in these names, and they have to be
// unique within the suite.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefsGenerated,
    testing::Values(GeneratedCase{"v3_4k_basic", {"--version", "3", "--cluster", "4096", "--case", "basic"}},
                    GeneratedCase{"v3_64k_basic", {"--version", "3", "--cluster", "65536", "--case", "basic"}},
                    GeneratedCase{"v1_basic", {"--version", "1", "--case", "basic"}},
                    GeneratedCase{"v1_64k_extents", {"--version", "1", "--case", "extents", "--v1-extent-unit", "65536"}},
                    GeneratedCase{"v3_deep", {"--version", "3", "--cluster", "4096", "--case", "deep"}},
                    GeneratedCase{"v3_extents", {"--version", "3", "--cluster", "4096", "--case", "extents"}},
                    GeneratedCase{"v3_crc32c", {"--version", "3", "--cluster", "4096", "--case", "basic", "--ref-checksum", "crc32c"}},
                    GeneratedCase{"v3_checkpoints", {"--version", "3", "--cluster", "4096", "--case", "checkpoints"}},
                    GeneratedCase{"v3_damaged_ct", {"--version", "3", "--cluster", "4096", "--case", "damaged-ct"}},
                    GeneratedCase{"v3_bigdir", {"--version", "3", "--cluster", "4096", "--case", "bigdir"}}),
    [](const testing::TestParamInfo<GeneratedCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zova
