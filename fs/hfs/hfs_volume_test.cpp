#include "fs/hfs/hfs_volume.h"

#include <gtest/gtest.h>

#include <set>

#include "fs/common/fixture_listing_test_support.h"
#include "fs/common/volume_tree_test_support.h"
#include "fs/hfs/hfs_test_volume.h"
#include "volume/item_entries.h"
#include "volume/item_filter.h"
#include "volume/recovery_options.h"
#include "volume/recovery_walk_test_support.h"

namespace zova {
namespace {

struct HfsFixture {
  const char* image;  // .xz fixture
  const char* stem;   // its listings
  int64_t sector;     // of the volume, in 512-byte sectors
};

const HfsFixture kFixtures[] = {
    {"external/dfvfs/hfsplus.raw.xz", "external/dfvfs/hfsplus", 0},
    {"local/hfsplus.img.xz", "local/hfsplus", 0},
    {"local/hfsplus-hybrid-apm512.iso.xz", "local/hfsplus-hybrid-apm512", 136},
    {"local/hfsplus-hybrid-apm2048.iso.xz", "local/hfsplus-hybrid-apm2048", 136},
};

// The Sleuth Kit lists the volume's own files and private folders in the
// root; the volume keeps them in "$MetaData", named as the file system's
// own files, NUL units shown as "_". The bad-block file is not listed.
std::string ExpectedPath(std::string path) {
  static const std::map<std::string, std::string> kSpecial = {
      {"$ExtentsFile", "HFSExtentsFile"},     {"$CatalogFile", "HFSCatalogFile"},
      {"$AllocationFile", "HFSAllocationFile"}, {"$AttributesFile", "HFSAttributesFile"},
      {"$StartupFile", "HFSStartupFile"}};
  if (const auto it = kSpecial.find(path); it != kSpecial.end()) return "/$MetaData/" + it->second;
  if (path.find("HFS+ Private") != std::string::npos) {
    if (path.rfind("^^^^", 0) == 0) path = "____" + path.substr(4);
    if (path.back() == '^') path.back() = '\r';
    return "/$MetaData/" + path;
  }
  return "/" + path;
}

class HfsVolumeFixture : public ::testing::TestWithParam<HfsFixture> {
 protected:
  void SetUp() override {
    image_ = folder_.Unpack(GetParam().image, "volume.img");
    open_ = std::make_unique<test::HfsImageVolume>(image_, GetParam().sector * 512);
    ASSERT_NE(open_->volume(), nullptr);
  }
  std::string Listing(const char* suffix) { return test::ReadText(std::string(GetParam().stem) + suffix); }

  test::TempFolder folder_{"zova-hfs-volume"};
  std::filesystem::path image_;
  std::unique_ptr<test::HfsImageVolume> open_;
};

std::set<std::string> FlsPaths(const std::string& text) {
  std::set<std::string> paths;
  const std::regex header(R"(^# HFS\+ partition .*)");
  bool hfs = true;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("# ", 0) == 0 && line.find("partition") != std::string::npos) hfs = std::regex_match(line, header);
    if (line.rfind("# ISO 9660", 0) == 0) hfs = false;
    if (!hfs || line.empty() || line[0] == '#') continue;
    const size_t tab = line.find('\t');
    if (tab == std::string::npos || line.find(" * ") != std::string::npos) continue;
    const std::string path = line.substr(tab + 1);
    if (path != "$BadBlockFile") paths.insert(ExpectedPath(path));
  }
  return paths;
}

TEST_P(HfsVolumeFixture, TreeListsAsFlsDoes) {
  std::set<std::string> got;
  for (const auto& [path, item] : open_->Walk())
    if (path != "/$MetaData") got.insert(path);
  const std::set<std::string> expected = FlsPaths(Listing(".fls.txt"));
  EXPECT_GT(expected.size(), 10u);
  EXPECT_EQ(got, expected);
}

TEST_P(HfsVolumeFixture, ContentsMatchTheirMd5sInBothViews) {
  for (const bool assembled : {false, true}) {
    SCOPED_TRACE(assembled ? "assembled" : "plain");
    if (assembled) {
      ASSERT_TRUE(open_->volume()->VolumeAssembleVfs(nullptr, kAssembleUpdate | kAssembleAllFound));
    }
    const auto items = open_->Walk();
    const std::string text = Listing(".md5.txt");
    const std::string hfs = text.substr(0, text.find("# ISO 9660"));
    const auto rows = test::ParseMd5Listing(hfs, 0);
    ASSERT_FALSE(rows.empty());
    for (const test::Md5Row& row : rows) {
      if (row.path == "$BadBlockFile") continue;
      const auto it = items.find(ExpectedPath(row.path));
      ASSERT_NE(it, items.end()) << row.path;
      EXPECT_EQ(it->second.size, int64_t(row.size)) << row.path;
      EXPECT_EQ(open_->Md5(it->second.id), row.md5) << row.path;
      EXPECT_EQ(it->second.state, '-') << row.path;
    }
  }
}

// The recovery engine's walk over the whole volume: each file's data as the
// copy opens it, and its further streams, by name.
std::map<std::string, std::string> RecoveryWalk(HfsVolume& volume, RecoveryOptions& o) {
  std::map<std::string, std::string> md5s;
  test::RecoveryWalkFiles(volume, o, [&](VfsItemId item, ItemFileRecord& record) {
    FileRef ref;
    o.fileRef = &ref;
    if (volume.VolumeReadItemEntry(item, 0, &record, 0, &ref, &o)) {
      md5s[test::Utf8(record.name)] = test::HfsImageVolume::DataMd5(ref);
      for (bool first = true; volume.FsVolumeNextExtraStream(o, first, &record); first = false)
        if (volume.FsVolumeOpenExtraStream(o)) md5s[test::Utf8(record.name)] = test::HfsImageVolume::DataMd5(ref);
    }
    FileRefClose(ref);
    o.fileRef = nullptr;
  });
  return md5s;
}

TEST_P(HfsVolumeFixture, RecoveryWalkTakesEveryFile) {
  RecoveryOptions o;
  o.volume = open_->volume();
  o.selection = kStateMaskStates;
  o.filterCheck = 1;
  o.sourceItem = {kVfsVolumeNode, kNodeItself};
  VolumeOpenNode(*open_->volume(), kVfsRootNode, 0);
  const std::map<std::string, std::string> all = RecoveryWalk(*open_->volume(), o);
  const std::string text = Listing(".md5.txt");
  for (const test::Md5Row& row : test::ParseMd5Listing(text.substr(0, text.find("# ISO 9660")), 0)) {
    if (row.path[0] == '$') continue;
    const std::string name = row.path.substr(row.path.rfind('/') + 1);
    EXPECT_EQ(all.count(name) ? all.at(name) : "missing", row.md5) << row.path;
  }
  if (std::string(GetParam().stem) == "external/dfvfs/hfsplus") {
    EXPECT_EQ(all.count("a_resourcefork:resfork") ? all.at("a_resourcefork:resfork") : "missing",
              "53bda94f4eadbce7b92fbec603de3103");
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, HfsVolumeFixture, ::testing::ValuesIn(kFixtures));

TEST(HfsVolumeTest, ResourceForkIsOfferedAsAStream) {
  test::TempFolder folder("zova-hfs-resfork");
  test::HfsImageVolume open(folder.Unpack("external/dfvfs/hfsplus.raw.xz", "volume.img"), 0);
  ASSERT_NE(open.volume(), nullptr);
  EXPECT_EQ(std::u16string(open.params().volumeName), u"hfsplus_test");
  const auto items = open.Walk();
  HfsVolume& volume = *open.volume();
  for (const char* path : {"/a_directory/a_resourcefork", "/a_directory/a_file"}) {
    SCOPED_TRACE(path);
    const bool hasFork = std::string(path).find("resource") != std::string::npos;
    FileRef ref;
    ItemFileRecord entry;
    ASSERT_TRUE(volume.VolumeReadItemEntry(items.at(path).id, 0, &entry, 0, &ref, nullptr));
    RecoveryOptions options;
    options.fileRef = &ref;
    ASSERT_EQ(volume.FsVolumeNextExtraStream(options, true, &entry), hasFork);
    if (hasFork) {
      EXPECT_EQ(std::u16string(entry.name), u"a_resourcefork:resfork");
      EXPECT_EQ(entry.nameLength, 14);
      EXPECT_EQ(entry.size, 17);
      ASSERT_TRUE(volume.FsVolumeOpenExtraStream(options));
      EXPECT_EQ(test::HfsImageVolume::DataMd5(ref), "53bda94f4eadbce7b92fbec603de3103");
      char16_t name[64];
      ref.reader->GetHandleName(ref.handle, name, 64, true, false);
      EXPECT_EQ(std::u16string(name), u"a_resourcefork:resfork");
      EXPECT_FALSE(volume.FsVolumeNextExtraStream(options, false, &entry));
    }
    FileRefClose(ref);
  }
}

}  // namespace
}  // namespace zova
