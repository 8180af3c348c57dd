#include "recovery/recovery_destination.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "recovery/recovery_test_support.h"

namespace zova {
namespace {

using test::DirItem;
using test::FileItem;
using test::RecoveryMachine;
using test::ScriptedAsker;
using test::TestRecovery;
using test::TestVolume;

class RecoveryDestinationTest : public ::testing::Test {
 protected:
  RecoveryDestinationTest() { volume_.Attach(machine_.device()); }

  TestVolume volume_{DirItem(u"", {FileItem(u"a", test::Bytes(5))})};
  RecoveryMachine machine_{volume_.Image()};
  ScriptedAsker asker_;
};

TEST_F(RecoveryDestinationTest, FormsOfTheDestination) {
  TestRecovery r(volume_, machine_.device());
  EXPECT_TRUE(r.SetDestination(u"T:\\new\\deeper"));
  EXPECT_EQ(r.run.wide.root, u"T:\\new\\deeper\\");
  EXPECT_TRUE(std::filesystem::is_directory(machine_.t() / "new" / "deeper"));
  r.options.skipDestinationCheck = 1;
  EXPECT_TRUE(r.SetDestination(u"U:"));
  EXPECT_EQ(r.run.wide.root, u"U:");
  EXPECT_FALSE(r.SetDestination(u""));
  EXPECT_FALSE(r.SetDestination(std::u16string(kDestinationUnitsMax + 1, u'x')));
  EXPECT_TRUE(r.SetDestination(u"NULL"));
  EXPECT_TRUE(r.run.wide.root.empty());
  EXPECT_TRUE(r.run.narrow.root.empty());
  EXPECT_EQ(asker_.Count(kMsgCouldNotCreate), 0);
}

TEST_F(RecoveryDestinationTest, TheDifferentDiskQuestionIsAskedOncePerVolumeAndDestination) {
  TestRecovery r(volume_, machine_.device());
  r.options.skipDestinationCheck = 0;
  asker_.questionAnswer = kRecoveryAnswerNo;
  EXPECT_FALSE(r.SetDestination(u"T:\\"));
  asker_.questionAnswer = kRecoveryAnswerYes;
  EXPECT_TRUE(r.SetDestination(u"T:\\"));
  EXPECT_TRUE(r.SetDestination(u"T:\\"));
  EXPECT_EQ(asker_.Count(kMsgDifferentDisk), 2);
  EXPECT_TRUE(r.SetDestination(u"U:\\"));
  EXPECT_EQ(asker_.Count(kMsgDifferentDisk), 3);
}

TEST_F(RecoveryDestinationTest, AFolderOnAnotherHostDiskThanTheImageIsNotRefused) {
  // The image is a plain file beside the destination, held by no loop
  // device: writing there cannot reach its data.
  TestRecovery r(volume_, machine_.device());
  EXPECT_TRUE(r.SetDestination(u"T:\\"));
  EXPECT_EQ(asker_.Count(kMsgDifferentDiskWhy), 0);
}

// The host's own tools: their output, trailing blanks cut; ok tells success.
std::string Run(const std::string& command, bool& ok) {
  std::string out;
  FILE* p = popen((command + " 2>/dev/null").c_str(), "r");
  if (!p) return ok = false, out;
  char buffer[256];
  while (fgets(buffer, sizeof buffer, p)) out += buffer;
  ok = pclose(p) == 0;
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// The source image attached as a loop device, its file system (the whole
// image, or its first partition) mounted where the test says; all undone at
// the end. Needs root, loop devices and an ext2 driver.
class MountedSource {
 public:
  MountedSource(const std::filesystem::path& image, const std::filesystem::path& at, bool partitioned) : at_(at) {
    bool ok = false;
    if (partitioned) Run("echo 'start=2048, type=83' | sfdisk -q '" + image.string() + "'", ok);
    loop_ = Run("losetup -f --show " + std::string(partitioned ? "-P " : "") + "'" + image.string() + "'", ok);
    if (!ok) {
      loop_.clear();
      return;
    }
    const std::string device = partitioned ? loop_ + "p1" : loop_;
    Run("mke2fs -q -F -t ext2 '" + device + "'", ok);
    if (ok) Run("mount '" + device + "' '" + at.string() + "'", mounted_);
  }
  ~MountedSource() {
    bool ok = false;
    // Lazily: the machine may still hold the folder open.
    if (mounted_) Run("umount -l '" + at_.string() + "'", ok);
    if (!loop_.empty()) Run("losetup -d '" + loop_ + "'", ok);
  }
  bool mounted() const { return mounted_; }

 private:
  std::filesystem::path at_;
  std::string loop_;
  bool mounted_ = false;
};

// A drive mapped onto a file system that lies on the source itself: writing
// there overwrites the data being recovered, so the destination is refused
// (not merely questioned).
TEST(RecoveryDestinationOnSourceTest, ADriveOnTheSourcesOwnFileSystemIsRefused) {
  int mounted = 0;
  for (const bool partitioned : {false, true}) {
    SCOPED_TRACE(partitioned ? "its first partition" : "the whole image");
    TestVolume volume(DirItem(u"", {FileItem(u"a", test::Bytes(5))}));
    std::vector<uint8_t> image = volume.Image();
    image.resize(8 << 20);
    // Mounted before the program starts, as a user has it.
    std::unique_ptr<MountedSource> mount;
    RecoveryMachine machine(image, "", true, [&](const std::filesystem::path& source, const std::filesystem::path& t) {
      mount = std::make_unique<MountedSource>(source, t, partitioned);
    });
    // A partition's device node needs udev.
    if (!mount->mounted()) continue;
    ++mounted;
    volume.Attach(machine.device());
    // The drive itself, and a folder below it that is still to be made.
    for (const char16_t* destination : {u"T:\\", u"T:\\recovered\\today"}) {
      ScriptedAsker asker;
      asker.questionAnswer = kRecoveryAnswerYes;
      TestRecovery r(volume, machine.device());
      EXPECT_FALSE(r.SetDestination(destination));
      EXPECT_EQ(asker.Count(kMsgDifferentDiskWhy), 1) << "refused, with the reason";
      EXPECT_EQ(asker.Count(kMsgDifferentDisk), 0) << "not asked";
    }
    EXPECT_FALSE(std::filesystem::exists(machine.t() / "recovered"));
    mount.reset();  // before the machine's folders go
  }
  if (mounted == 0) GTEST_SKIP() << "the image could not be mounted (needs root, loop devices and ext2)";
}

TEST_F(RecoveryDestinationTest, AFileWhereTheRootShouldBeIsRefused) {
  std::ofstream(machine_.t() / "out") << "x";
  TestRecovery r(volume_, machine_.device());
  EXPECT_FALSE(r.SetDestination(u"T:\\out\\sub"));
  EXPECT_EQ(asker_.messages.back(), kMsgCouldNotCreate);
}

TEST(RecoveryDestinationNoLfnTest, WithoutLongNamesTheUserChoosesSubstitution) {
  TestVolume volume(DirItem(u"", {FileItem(u"Long name.text", test::Bytes(5))}));
  RecoveryMachine machine(volume.Image(), "", false);
  volume.Attach(machine.device());
  ScriptedAsker asker;
  TestRecovery r(volume, machine.device());
  asker.optionsAnswer = 0;  // substitute names
  ASSERT_TRUE(r.SetDestination(u"T:\\"));
  EXPECT_EQ(asker.Count(kMsgLongNamesUnsupported), 1);
  EXPECT_TRUE(r.run.substituteNames);
  r.Walk();
  LrenameBatClose(r.run);
  const auto tree = test::Tree(machine.t());
  EXPECT_EQ(tree.count("00000000.TEX"), 1u);
  EXPECT_NE(machine.ReadT("LRENAME.BAT").find("ren 00000000.TEX \"Long name.text\""), std::string::npos);
}

}  // namespace
}  // namespace zova
