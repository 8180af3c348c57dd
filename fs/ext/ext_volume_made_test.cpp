// Volumes made at test time, opened through the volume as the panels open
// them: a folder of 100,000 entries (an htree of two levels) and a volume
// without the filetype feature.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include "base/digest.h"
#include "fs/common/volume_tree_test_support.h"
#include "fs/ext/ext_test_device.h"
#include "fs/ext/ext_volume.h"
#include "volume/fixed_folders.h"
#include "volume/volume_views_test_support.h"

namespace zova {
namespace {

class ExtMadeFolders : public testing::Test {
 protected:
  std::filesystem::path Source() const { return folder_ / "source"; }
  // The image of mkfs (with options) over the source folder, opened.
  void Make(const std::string& options, const std::string& size) {
    const std::string image = (folder_ / "made.img").string();
    ASSERT_TRUE(test::RunTool("mkfs.ext4 -q -F " + options + " -d '" + Source().string() + "' '" + image + "' " + size))
        << "e2fsprogs is needed";
    disk_ = std::make_unique<test::ExtDeviceVolume>(image, 0);
    ASSERT_NE(disk_->reader(), nullptr);
    volume_ = std::make_unique<ExtVolume>(*disk_->reader());
  }

  test::RecordingViews views_;
  test::TempFolder folder_{"zova-ext-made"};
  std::unique_ptr<test::ExtDeviceVolume> disk_;
  std::unique_ptr<ExtVolume> volume_;
};

// An image mounted through a loop device while files are made in it (the
// kernel builds htree folders; mkfs -d does not); unmounted on every way out.
class LoopMount {
 public:
  LoopMount(const std::string& image, const std::filesystem::path& at) : at_(at) {
    std::filesystem::create_directories(at_);
    mounted_ = test::RunTool("mount -o loop '" + image + "' '" + at_.string() + "'");
  }
  ~LoopMount() { Unmount(); }
  bool mounted() const { return mounted_; }
  void Unmount() {
    if (mounted_) test::RunTool("umount '" + at_.string() + "'");
    mounted_ = false;
  }

 private:
  std::filesystem::path at_;
  bool mounted_ = false;
};

TEST_F(ExtMadeFolders, AFolderOfAHundredThousandEntriesListsEachOnce) {
  constexpr int kFiles = 100000;
  if (geteuid() != 0) GTEST_SKIP() << "the htree folder is made through a loop mount, which needs root";
  const std::string image = (folder_ / "made.img").string();
  ASSERT_TRUE(test::RunTool("mkfs.ext4 -q -F -N 110000 '" + image + "' 256M")) << "e2fsprogs is needed";
  {
    LoopMount mount(image, folder_ / "mnt");
    if (!mount.mounted()) GTEST_SKIP() << "no loop mount here";
    std::filesystem::create_directories(folder_ / "mnt" / "big");
    for (int i = 0; i < kFiles; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "entry-%06d.txt", i);
      std::ofstream(folder_ / "mnt" / "big" / name);
    }
  }
  disk_ = std::make_unique<test::ExtDeviceVolume>(image, 0);
  ASSERT_NE(disk_->reader(), nullptr);
  volume_ = std::make_unique<ExtVolume>(*disk_->reader());
  // Splitting a full leaf block leaves the moved entries' bytes behind in
  // its slack: debugfs (ls -d) lists them as deleted, and so does the
  // volume, never as live entries and never with names that were not there.
  std::map<std::string, int> live;
  std::vector<std::string> stale;
  for (const test::Listed& l : test::ListTree(*volume_)) {
    if (l.path.rfind("big/", 0) != 0) continue;
    if (l.deleted)
      stale.push_back(l.path);
    else
      ++live[l.path];
  }
  EXPECT_EQ(live.size(), size_t(kFiles));
  for (const auto& [path, count] : live) EXPECT_EQ(count, 1) << path;
  for (const std::string& path : stale) EXPECT_TRUE(live.count(path)) << path;
  const std::string named = test::ToolOutput(folder_, "debugfs -R 'ls -d -p /big' '" + image + "' | grep -c entry-");
  ASSERT_FALSE(named.empty());
  EXPECT_GE(int(stale.size()), std::stoi(named) - kFiles) << "the deleted entries debugfs finds";
  for (int32_t n = kVfsRootNode; n < volume_->NodeCount(); ++n)
    EXPECT_FALSE(volume_->Flags(n) & kVfsReadError) << "the index blocks of a healthy htree are no damage: node " << n;
}

TEST_F(ExtMadeFolders, WithoutFileTypesTheInodesTell) {
  std::filesystem::create_directories(Source() / "folder" / "inner");
  const std::string text(5000, 'x');
  std::ofstream(Source() / "folder" / "inner" / "file.txt") << text;
  std::ofstream(Source() / "top.txt") << "top";
  ASSERT_NO_FATAL_FAILURE(Make("-O ^filetype", "8M"));
  std::map<std::string, test::Listed> byPath;
  for (const test::Listed& l : test::ListTree(*volume_)) byPath[l.path] = l;
  ASSERT_TRUE(byPath.count("folder/inner/file.txt"));
  EXPECT_TRUE(byPath["folder"].folder);
  EXPECT_TRUE(byPath["folder/inner"].folder);
  EXPECT_FALSE(byPath["top.txt"].folder);
  FileRef ref;
  ItemFileRecord record;
  ASSERT_TRUE(volume_->VolumeReadItemEntry(byPath["folder/inner/file.txt"].id, 0, &record, 0, &ref, nullptr));
  const test::ExtDeviceVolume::Content c = test::ExtDeviceVolume::ReadAll(ref);
  FileRefClose(ref);
  EXPECT_EQ(c.status, kFsOk);
  EXPECT_EQ(std::string(c.bytes.begin(), c.bytes.end()), text);
}

// An inode freed while no folder names it any more (unlinked, then freed
// with its blocks) is a removed file in "$NonameFiles"; one still in use
// that no folder names stays a live one.
TEST_F(ExtMadeFolders, AFreedInodeNoFolderNamesIsARemovedFile) {
  std::filesystem::create_directories(Source());
  std::ofstream(Source() / "gone.txt") << "gone";
  std::ofstream(Source() / "lost.txt") << "lost";
  std::ofstream(Source() / "kept.txt") << "kept";
  ASSERT_NO_FATAL_FAILURE(Make("", "8M"));
  volume_.reset();
  disk_.reset();
  const std::string image = (folder_ / "made.img").string();
  const std::string gone = test::ToolOutput(folder_, "debugfs -R 'stat /gone.txt' '" + image + "' | head -1");
  const std::string lost = test::ToolOutput(folder_, "debugfs -R 'stat /lost.txt' '" + image + "' | head -1");
  const int goneInode = std::atoi(gone.c_str() + gone.find("Inode: ") + 7);
  const int lostInode = std::atoi(lost.c_str() + lost.find("Inode: ") + 7);
  ASSERT_GT(goneInode, 11) << gone;
  ASSERT_GT(lostInode, 11) << lost;
  ASSERT_TRUE(test::RunTool("debugfs -w -R 'unlink /gone.txt' '" + image + "'"));
  ASSERT_TRUE(test::RunTool("debugfs -w -R 'kill_file <" + std::to_string(goneInode) + ">' '" + image + "'"));
  ASSERT_TRUE(test::RunTool("debugfs -w -R 'unlink /lost.txt' '" + image + "'"));
  disk_ = std::make_unique<test::ExtDeviceVolume>(image, 0);
  ASSERT_NE(disk_->reader(), nullptr);
  volume_ = std::make_unique<ExtVolume>(*disk_->reader());
  ASSERT_TRUE(volume_->VolumeAssembleVfs(nullptr, 0));
  std::map<std::string, test::Listed> byPath;
  for (const test::Listed& l : test::ListTree(*volume_)) byPath[l.path] = l;
  const std::string freed = "$NonameFiles/I" + std::to_string(goneInode);
  const std::string unnamed = "$NonameFiles/I" + std::to_string(lostInode);
  ASSERT_TRUE(byPath.count(freed));
  ASSERT_TRUE(byPath.count(unnamed));
  EXPECT_TRUE(byPath[freed].deleted);
  EXPECT_FALSE(byPath[unnamed].deleted);
  EXPECT_FALSE(byPath["kept.txt"].deleted);
}

}  // namespace
}  // namespace zova
